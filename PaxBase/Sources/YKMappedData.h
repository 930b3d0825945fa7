#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

/// A file mapped read-only into memory, unmapped when the object dies. The file itself is left alone.
class YKMappedData {
public:
    /// Maps the whole file; nullptr when it cannot be opened or mapped. An empty file maps to empty bytes.
    static std::shared_ptr<const YKMappedData> mapFile(const std::filesystem::path& path);
    ~YKMappedData();
    YKMappedData(const YKMappedData&) = delete;
    YKMappedData& operator=(const YKMappedData&) = delete;

    const std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_, size_}; }

private:
    YKMappedData(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    const std::uint8_t* bytes_;
    std::size_t size_;
};

#pragma once
// The seeds of the model's fuzz targets are archives written by the model's own writers. A test per target
// reads them back; with VELORA_WRITE_FUZZ_SEEDS set it writes them afresh first (after a change of an archive
// form).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using ModelFuzzSeedList = std::map<std::string, std::vector<uint8_t>>;

/// Writes `seeds()` into fuzz/corpus/<target>/ when asked to, then hands every file of that folder to `read`;
/// answers how many there were.
inline int forEachFuzzSeed(const std::string& target, const std::function<ModelFuzzSeedList()>& seeds,
                           const std::function<void(const std::filesystem::path&, const std::vector<uint8_t>&)>& read) {
    namespace fs = std::filesystem;
    const char* data = std::getenv("VELORA_TEST_DATA");
    if (!data) {
        ADD_FAILURE() << "VELORA_TEST_DATA is not set";
        return 0;
    }
    const fs::path folder = fs::path(data) / ".." / ".." / "fuzz" / "corpus" / target;
    if (std::getenv("VELORA_WRITE_FUZZ_SEEDS")) {
        fs::create_directories(folder);
        for (const auto& [name, bytes] : seeds())
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        read(entry.path(), std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
        ++count;
    }
    return count;
}

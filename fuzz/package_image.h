#pragma once
// A whole document package as one block of bytes: the input of the document_package_save fuzz target, and what
// its seed writer makes of packages on disk. Entries follow one another, each
//   kind    1 byte: 0 a file, 1 a symbolic link, 2 a folder (other values count modulo 3)
//   name    1 byte of length, then the name: a path inside the package ("Image1.tiff", "Contents/PkgInfo")
//   content 4 bytes of length (little-endian), then the bytes: a file's contents, a link's target
// and an entry cut short ends the list. `rootStandIn` anywhere in a content stands for the folder the package
// is unpacked in; it has that folder's length, so an archive naming a file there by its absolute path stays a
// valid archive when the stand-in is replaced.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace PackageImage {

enum class Kind : uint8_t { file = 0, link = 1, folder = 2 };

struct Entry {
    Kind kind = Kind::file;
    std::string name;
    std::vector<uint8_t> content;
};

/// The folder a package is unpacked in: "/dev/shm/vlfz-XXXXXX" or "/tmp/velorafz-XXXXXX", both of this length.
inline constexpr std::string_view rootStandIn = "/VELORA-FUZZ-ROOT-AB";
inline constexpr std::size_t maximumEntries = 64;
inline constexpr std::size_t maximumNameLength = 200;

inline std::vector<uint8_t> encode(const std::vector<Entry>& entries) {
    std::vector<uint8_t> bytes;
    for (const Entry& entry : entries) {
        bytes.push_back(static_cast<uint8_t>(entry.kind));
        bytes.push_back(static_cast<uint8_t>(entry.name.size()));
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
        const auto length = static_cast<uint32_t>(entry.content.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(length >> shift));
        bytes.insert(bytes.end(), entry.content.begin(), entry.content.end());
    }
    return bytes;
}

inline std::vector<Entry> decode(const uint8_t* data, std::size_t size) {
    std::vector<Entry> entries;
    std::size_t at = 0;
    while (entries.size() < maximumEntries && size - at >= 2) {
        Entry entry;
        entry.kind = static_cast<Kind>(data[at] % 3);
        const std::size_t nameLength = data[at + 1];
        at += 2;
        if (size - at < nameLength + 4)
            break;
        entry.name.assign(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        const std::size_t length = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8 |
                                   std::size_t(data[at + 2]) << 16 | std::size_t(data[at + 3]) << 24;
        at += 4;
        if (length > size - at)
            break;
        entry.content.assign(data + at, data + at + length);
        at += length;
        entries.push_back(std::move(entry));
    }
    return entries;
}

/// The entries of the package on disk, folders before what they hold; links are kept as links.
inline std::vector<Entry> entriesOf(const std::filesystem::path& package) {
    namespace fs = std::filesystem;
    std::vector<Entry> entries;
    for (auto it = fs::recursive_directory_iterator(package); it != fs::recursive_directory_iterator(); ++it) {
        Entry entry;
        entry.name = it->path().lexically_relative(package).string();
        if (it->is_symlink()) {
            entry.kind = Kind::link;
            const std::string target = fs::read_symlink(it->path()).string();
            entry.content.assign(target.begin(), target.end());
        } else if (it->is_directory()) {
            entry.kind = Kind::folder;
        } else {
            entry.kind = Kind::file;
            const std::uintmax_t length = fs::file_size(it->path());
            entry.content.resize(static_cast<std::size_t>(length));
            if (std::FILE* file = std::fopen(it->path().c_str(), "rb")) {
                entry.content.resize(std::fread(entry.content.data(), 1, entry.content.size(), file));
                std::fclose(file);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace PackageImage

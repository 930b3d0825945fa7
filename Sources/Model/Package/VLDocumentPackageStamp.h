#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

/// What tells one state of a package on the disk from another: the package folder itself (every save makes a new
/// one and swaps it in), and the identity, size and modification time of its data archive and version file (which
/// a program writing into the package in place changes). A window records the stamp of the package it read or
/// wrote, and a save that finds another stamp knows that someone else changed the document meanwhile.
struct VLDocumentPackageStamp {
    struct Entry {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const Entry&) const = default;
    };
    Entry folder;
    Entry archive;
    Entry version;
    bool operator==(const VLDocumentPackageStamp&) const = default;
};

/// The stamp of the package at `package` as it is now, links followed; nullopt when no folder is there.
std::optional<VLDocumentPackageStamp> VLDocumentPackageStampOf(const std::filesystem::path& package);

#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

/// What tells one state of a package on the disk from another: the package folder itself (every save makes a new
/// one and swaps it in), and the number, size, modification time and bytes of its data archive and version file
/// (which a program writing into the package in place changes). A window records the stamp of the package it read
/// or wrote, and a save that finds another stamp knows that someone else changed the document meanwhile.
///
/// Device numbers are never compared: a disk plugged in again, or mounted again, gets another one. File numbers
/// (inodes) are compared only where the file system keeps them for a file's whole life: FAT and exFAT, for one,
/// number their files anew after a remount or when their cache lets them go. There the sizes, times and bytes
/// tell a write by another program, also one within the two seconds a FAT time cannot tell apart.
struct VLDocumentPackageStamp {
    struct Entry {
        bool exists = false;
        uint64_t inode = 0;
        /// A file's size, modification time and digest of its bytes; none of them for a folder (its own size and
        /// time change with what is added to it while it is written, and say nothing its number does not).
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        /// Empty when the file could not be read (or is larger than any file of ours).
        std::vector<uint8_t> digest;
    };
    Entry folder;
    Entry archive;
    Entry version;
    /// Whether the file system of the package keeps its files' numbers (VLFileSystemKeepsFileNumbers).
    bool fileNumbersKept = true;

    /// The same state of the package: the same files, of the same sizes, times and bytes, and, where both stamps
    /// come from file systems that keep file numbers, the same folder and files by number.
    bool operator==(const VLDocumentPackageStamp& other) const;
    /// Whether `other` holds the same saved document: the same bytes in its data archive and version file, wherever
    /// and whenever they were written (a copy of the package, such as a file manager leaves on another disk).
    bool holdsSameDocument(const VLDocumentPackageStamp& other) const;
};

/// The stamp of the package at `package` as it is now, links followed; nullopt when no folder is there.
std::optional<VLDocumentPackageStamp> VLDocumentPackageStampOf(const std::filesystem::path& package);

/// Whether a file system, by the type statfs gives it, keeps a file's number for the file's whole life. NO for
/// FAT, exFAT, user-space file systems (which number as their server pleases), SMB shares (which may make numbers
/// up) and overlays (whose folders are numbered anew on each mount).
bool VLFileSystemKeepsFileNumbers(uint32_t fileSystemType);

/// What a save finds where a window read or wrote a package, against the stamp the window recorded then.
enum class VLDocumentPackageState {
    /// The package as the window knew it (or one it knew no stamp of).
    unchanged,
    /// Another state: someone else wrote the package, or put another in its place.
    changed,
    /// No package there any more: it was renamed, moved (to another disk too, which copies and deletes it), put
    /// in the trash or deleted. A save there would make a new package where the user no longer keeps the document.
    missing,
};
VLDocumentPackageState VLDocumentPackageStateAt(const std::filesystem::path& package,
                                                const std::optional<VLDocumentPackageStamp>& recorded);

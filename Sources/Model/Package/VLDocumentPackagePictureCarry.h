#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class NSBitmapImageRep;
class PMTexture;
struct VLPackagePictureFile;

/// How a picture file went into a package being written.
enum class VLPictureCarry {
    linked,     ///< a hard link to the same file
    copied,     ///< a copy of its bytes
    notCarried, ///< nothing was put at the destination: the picture is to be encoded
};

/// Puts the picture file that `from` names at `destination` (a name not taken yet, in a package being written)
/// without decoding or encoding it. Only a plain file (no link) that holds exactly the bytes `from` recorded,
/// by their size and digest, is carried. With `mayLink` it is hard-linked where the file system allows it, and
/// its bytes are checked through the link; else, or where links cannot be made, it is copied and the bytes
/// checked as they are copied. Nothing ever writes to the file itself. When it answers `notCarried`, nothing is
/// left at `destination` and *why, when given, says why (for the log).
VLPictureCarry VLCarryPackagePictureFile(const VLPackagePictureFile& from, const std::filesystem::path& destination,
                                         bool mayLink, std::string* why = nullptr);

/// A file as stat sees it, to tell whether it changed between two looks: its number, size and times.
struct VLFileChangeMark {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const VLFileChangeMark&) const = default;
};
/// The mark of the plain file at `file` (no link followed); nullopt for anything else.
std::optional<VLFileChangeMark> VLFileChangeMarkOf(const std::filesystem::path& file);

/// The record of the picture file at `file` holding `picture`, the bitmap `texture` shows: the size and digest
/// of what the file holds now. nullopt when it is no plain file or cannot be read whole, or when it is no longer
/// the file `unchangedSince` (when given) saw.
std::optional<VLPackagePictureFile> VLPackagePictureFileAt(const std::shared_ptr<PMTexture>& texture,
                                                           const std::shared_ptr<NSBitmapImageRep>& picture,
                                                           const std::filesystem::path& file,
                                                           const VLFileChangeMark* unchangedSince = nullptr);

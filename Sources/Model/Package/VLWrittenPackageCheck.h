#pragma once
#include "VLDocumentPackageStamp.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

/// What a save wrote into its new package, taken before the package is moved into place and compared with what
/// arrived there: a disk that loses a renamed folder's content (some user-space FAT drivers do) leaves an empty or
/// partial package where a whole one was written, and the save must not call that saved. Every file is checked for
/// its presence and size, the data archive and the version file for their bytes too.
class VLWrittenPackage {
public:
    /// Lists what the package folder at `folder` holds now; nullopt when it cannot be listed.
    static std::optional<VLWrittenPackage> of(const std::filesystem::path& folder);

    /// What the package at `package` lacks of what was written, in words for the log ("Image2.tiff is missing");
    /// empty when it holds all of it.
    std::string whatIsLackingAt(const std::filesystem::path& package) const;

    /// How many files were written.
    size_t fileCount() const { return sizes_.size(); }

private:
    /// Every file by its name in the package ("Contents/PkgInfo"), with its size.
    std::map<std::string, std::uintmax_t> sizes_;
    VLDocumentPackageStamp stamp_;
};

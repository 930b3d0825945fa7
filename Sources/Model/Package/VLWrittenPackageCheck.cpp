/*
 * Records a folder's files and stamp, then compares a folder with that record, stopping at the
 * first difference. Names are kept relative to the folder, so a record taken in one place can be
 * checked in another.
 */
#include "VLWrittenPackageCheck.h"

#include <system_error>

namespace fs = std::filesystem;

std::optional<VLWrittenPackage> VLWrittenPackage::of(const fs::path& folder) {
    const auto stamp = VLDocumentPackageStampOf(folder);
    if (!stamp)
        return std::nullopt;
    VLWrittenPackage written;
    written.stamp_ = *stamp;
    std::error_code error;
    // The package's own files only: nothing of ours is a link to follow.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        // `is_regular_file` follows links, so a link to a file passes it and needs the second
        // test.
        if (!entry->is_regular_file(error) || entry->is_symlink(error))
            continue;
        const auto size = entry->file_size(error);
        if (error)
            return std::nullopt;
        written.sizes_.emplace(entry->path().lexically_relative(folder).generic_string(), size);
    }
    // A failed increment also ends the loop, so only `error` tells a partial listing from a whole
    // one.
    if (error)
        return std::nullopt;
    return written;
}

std::string VLWrittenPackage::whatIsLackingAt(const fs::path& package) const {
    std::error_code error;
    if (!fs::is_directory(package, error))
        return "no package is there";
    // Looks only for the recorded files; extra ones go unreported.
    for (const auto& [name, size] : sizes_) {
        const fs::path file = package / name;
        if (!fs::is_regular_file(file, error))
            return name + " is missing";
        const auto found = fs::file_size(file, error);
        if (error)
            return name + " cannot be read (" + error.message() + ")";
        if (found != size)
            return name + " holds " + std::to_string(found) + " bytes of the " + std::to_string(size) + " written";
    }
    // Equal sizes can hide different bytes, hence the stamp.
    const auto now = VLDocumentPackageStampOf(package);
    if (!now || !now->holdsSameDocument(stamp_))
        return "its data archive or version file does not hold the bytes written";
    return {};
}

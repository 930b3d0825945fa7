#include "VLDocumentPackageStamp.h"

#include "VLDocumentPackageLayout.h"

#include <sys/stat.h>

namespace {

VLDocumentPackageStamp::Entry entryOf(const std::filesystem::path& path, bool folder) {
    VLDocumentPackageStamp::Entry entry;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return entry;
    entry.exists = true;
    entry.device = uint64_t(info.st_dev);
    entry.inode = uint64_t(info.st_ino);
    // A folder's own size and time change with what is added to it while it is written, and say nothing the
    // identity does not: only the files' are compared.
    if (!folder) {
        entry.size = int64_t(info.st_size);
        entry.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
        entry.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
    }
    return entry;
}

} // namespace

std::optional<VLDocumentPackageStamp> VLDocumentPackageStampOf(const std::filesystem::path& package) {
    VLDocumentPackageStamp stamp;
    stamp.folder = entryOf(package, true);
    struct stat info {};
    if (!stamp.folder.exists || ::stat(package.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    stamp.archive = entryOf(package / VLDocumentPackage::dataArchiveName, false);
    stamp.version = entryOf(package / VLDocumentPackage::versionFileName, false);
    return stamp;
}

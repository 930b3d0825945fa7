#include "VLDocumentPackageStamp.h"

#include "VLDocumentPackageLayout.h"

#include <sys/stat.h>

namespace {

/// The entry of what `info` describes: a file's size and time besides its identity, a folder's identity alone (its
/// own size and time change with what is added to it while it is written, and say nothing the identity does not).
VLDocumentPackageStamp::Entry entryOf(const struct stat& info) {
    VLDocumentPackageStamp::Entry entry;
    entry.exists = true;
    entry.device = uint64_t(info.st_dev);
    entry.inode = uint64_t(info.st_ino);
    if (!S_ISDIR(info.st_mode)) {
        entry.size = int64_t(info.st_size);
        entry.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
        entry.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
    }
    return entry;
}

VLDocumentPackageStamp::Entry entryOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? entryOf(info) : VLDocumentPackageStamp::Entry{};
}

} // namespace

std::optional<VLDocumentPackageStamp> VLDocumentPackageStampOf(const std::filesystem::path& package) {
    struct stat info {};
    if (::stat(package.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    VLDocumentPackageStamp stamp;
    stamp.folder = entryOf(info);
    stamp.archive = entryOf(package / VLDocumentPackage::dataArchiveName);
    stamp.version = entryOf(package / VLDocumentPackage::versionFileName);
    return stamp;
}

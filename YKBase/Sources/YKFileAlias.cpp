/*
 * Remembers a file by path, device and inode, and gives the path back after checking them against
 * the disk. stat() follows symbolic links, so the identity is that of the link's target.
 */
#include "YKFileAlias.h"

#include "NSCoder.h"

#include <sys/stat.h>

std::shared_ptr<YKFileAlias> YKFileAlias::aliasWithPath(const std::filesystem::path& path) {
    auto alias = std::make_shared<YKFileAlias>();
    alias->path_ = path;
    struct stat info;
    if (!path.empty() && ::stat(path.c_str(), &info) == 0) {
        alias->device_ = uint64_t(info.st_dev);
        alias->inode_ = uint64_t(info.st_ino);
    }
    return alias;
}

std::filesystem::path YKFileAlias::resolvedPath() const {
    struct stat info;
    if (path_.empty() || ::stat(path_.c_str(), &info) != 0)
        return {};
    // A file replaced by renaming another over it has a different inode and no longer resolves;
    // one rewritten in place still does.
    if ((device_ != 0 || inode_ != 0) && (uint64_t(info.st_dev) != device_ || uint64_t(info.st_ino) != inode_))
        return {};
    return path_;
}

void YKFileAlias::encodeWithCoder(NSCoder& coder) const {
    coder.encodeString(path_.string(), "YKFileAlias_path");
    // The casts here and in initWithCoder() keep all 64 bits.
    coder.encodeInt64(int64_t(device_), "YKFileAlias_device");
    coder.encodeInt64(int64_t(inode_), "YKFileAlias_inode");
}

void YKFileAlias::initWithCoder(NSCoder& coder) {
    path_ = coder.decodeString("YKFileAlias_path");
    device_ = uint64_t(coder.decodeInt64("YKFileAlias_device"));
    inode_ = uint64_t(coder.decodeInt64("YKFileAlias_inode"));
}

#include "VLDocumentPackagePictureCarry.h"

#include "VLDocument.h"
#include "VLFileDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {

/// A file opened for reading, closed with the guard.
struct OpenedFile {
    int fd = -1;
    explicit OpenedFile(const fs::path& path)
        // Never a link: a package's picture is a file of the package. Never waiting on a pipe in its place.
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)) {}
    ~OpenedFile() {
        if (fd >= 0)
            ::close(fd);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
};

VLFileChangeMark markOf(const struct stat& info) {
    return {uint64_t(info.st_dev),        uint64_t(info.st_ino),        uint64_t(info.st_size),
            int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec), int64_t(info.st_ctim.tv_sec),
            int64_t(info.st_ctim.tv_nsec)};
}

VLPictureCarry refuse(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return VLPictureCarry::notCarried;
}

bool writeAll(int fd, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

/// Copies what `in` holds from its start into a new file at `destination`, checking the bytes on the way
/// against the size and digest `from` recorded. The new file is flushed with the rest of the package.
VLPictureCarry copyChecked(int in, const VLPackagePictureFile& from, const fs::path& destination, std::string* why) {
    if (::lseek(in, 0, SEEK_SET) != 0)
        return refuse(why, "it cannot be read from its start");
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return refuse(why, std::string("the copy cannot be created (") + std::strerror(errno) + ")");
    VLFileDigester digester;
    std::array<unsigned char, 1 << 16> chunk;
    uint64_t copied = 0;
    bool good = true;
    for (;;) {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            good = got == 0;
            break;
        }
        copied += uint64_t(got);
        // Never more than was recorded: a file grown meanwhile is not the one recorded anyway.
        if (copied > from.size || !digester.update(chunk.data(), size_t(got)) ||
            !writeAll(out, chunk.data(), size_t(got))) {
            good = false;
            break;
        }
    }
    const bool closed = ::close(out) == 0;
    if (good && closed && copied == from.size && digester.finish() == from.digest)
        return VLPictureCarry::copied;
    ::unlink(destination.c_str());
    return refuse(why, good && closed ? "its bytes are not the ones recorded" : "it cannot be copied");
}

} // namespace

VLPictureCarry VLCarryPackagePictureFile(const VLPackagePictureFile& from, const fs::path& destination, bool mayLink,
                                         std::string* why) {
    if (from.file.empty() || from.digest.empty())
        return refuse(why, "nothing is known of its bytes");
    const OpenedFile opened(from.file);
    struct stat info {};
    if (opened.fd < 0)
        return refuse(why, std::string("it cannot be opened (") + std::strerror(errno) + ")");
    if (::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return refuse(why, "it is no plain file");
    if (uint64_t(info.st_size) != from.size)
        return refuse(why, "its size is not the one recorded");
    if (mayLink) {
        if (::link(from.file.c_str(), destination.c_str()) == 0) {
            // The name may have been replaced between the open and the link: the link must lead to the file
            // opened, whose bytes are then checked.
            struct stat linked {};
            uint64_t read = 0;
            if (::lstat(destination.c_str(), &linked) == 0 && linked.st_dev == info.st_dev &&
                linked.st_ino == info.st_ino && VLDigestOfOpenFile(opened.fd, &read) == from.digest &&
                read == from.size)
                return VLPictureCarry::linked;
            ::unlink(destination.c_str());
            return refuse(why, "its bytes are not the ones recorded");
        }
        // Another disk, or one without links (FAT), or the file has all the links it may have: a copy.
    }
    return copyChecked(opened.fd, from, destination, why);
}

std::optional<VLFileChangeMark> VLFileChangeMarkOf(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return markOf(info);
}

std::optional<VLPackagePictureFile> VLPackagePictureFileAt(const std::shared_ptr<PMTexture>& texture,
                                                           const std::shared_ptr<NSBitmapImageRep>& picture,
                                                           const fs::path& file,
                                                           const VLFileChangeMark* unchangedSince) {
    const OpenedFile opened(file);
    struct stat info {};
    if (opened.fd < 0 || ::fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (unchangedSince && markOf(info) != *unchangedSince)
        return std::nullopt;
    VLPackagePictureFile record;
    record.texture = texture;
    record.picture = picture;
    record.file = file;
    record.digest = VLDigestOfOpenFile(opened.fd, &record.size);
    if (record.digest.empty() || record.size != uint64_t(info.st_size))
        return std::nullopt;
    return record;
}

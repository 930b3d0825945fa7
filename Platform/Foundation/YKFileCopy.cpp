#include "YKFileCopy.h"

#include "YKFileReplacement.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Closes a descriptor once; an error of the close (a network disk's delayed write, say) is the copy's error.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

/// The system's number of the last failure, as an error of the generic category.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

/// Lets the kernel copy (sharing the blocks where the file system can): true when all `size` bytes were copied,
/// false with `unsupported` set when it cannot copy between these files at all, so that the caller copies itself.
bool copyInKernel(int in, int out, off_t size, bool& unsupported, std::error_code& error) {
    for (off_t copied = 0; copied < size;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(size - copied), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && copied == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)) {
            unsupported = true;
            return false;
        }
        if (n < 0) {
            error = lastError();
            return false;
        }
        if (n == 0)
            break; // the file became shorter meanwhile: what it holds now is copied
        copied += n;
    }
    return true;
}

bool copyThroughBuffer(int in, int out, std::error_code& error) {
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = lastError();
            return false;
        }
        if (n == 0)
            return true;
        if (!YKWriteAll(out, std::string_view(buffer.data(), size_t(n)))) {
            error = errno ? lastError() : std::make_error_code(std::errc::io_error);
            return false;
        }
    }
}

/// `opened` tells whether `to` was opened for the copy, and so holds a partial one after a failure.
bool copy(const fs::path& from, const fs::path& to, bool& opened, std::error_code& error) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        error = lastError();
        return false;
    }
    struct stat source {};
    if (::fstat(in.get(), &source) != 0) {
        error = lastError();
        return false;
    }
    if (!S_ISREG(source.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // The mode of any new file: the process's creation mask applies, the source's mode does not.
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        error = lastError();
        return false;
    }
    opened = true;
    bool unsupported = false;
    if (!copyInKernel(in.get(), out.get(), source.st_size, unsupported, error) &&
        (!unsupported || !copyThroughBuffer(in.get(), out.get(), error)))
        return false;
    if (!out.close()) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace

bool YKCopyFileContents(const fs::path& from, const fs::path& to, std::error_code& error) {
    error.clear();
    bool opened = false;
    if (copy(from, to, opened, error))
        return true;
    // A destination that could not be opened was left as it was.
    std::error_code ignored;
    if (opened)
        fs::remove(to, ignored);
    return false;
}

#include "VLFollowedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

VLFollowedFile::VLFollowedFile(const fs::path& path)
    // Held for its path only: nothing is read through it, and no program started later inherits it.
    : path_(path), file_(path.empty() ? -1 : ::open(path.c_str(), O_PATH | O_CLOEXEC)) {}

VLFollowedFile::~VLFollowedFile() {
    if (file_ >= 0)
        ::close(file_);
}

VLFollowedFile::VLFollowedFile(VLFollowedFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::exchange(other.file_, -1)) {}

VLFollowedFile& VLFollowedFile::operator=(VLFollowedFile&& other) noexcept {
    if (this != &other) {
        if (file_ >= 0)
            ::close(file_);
        path_ = std::move(other.path_);
        file_ = std::exchange(other.file_, -1);
    }
    return *this;
}

fs::path VLFollowedFile::now() const {
    if (file_ < 0)
        return {};
    std::error_code error;
    // A file the user put at the path meanwhile is the one the path names.
    if (fs::is_regular_file(path_, error))
        return path_;
    struct stat held {};
    if (::fstat(file_, &held) != 0 || held.st_nlink == 0)
        return {};
    const fs::path link = fs::read_symlink("/proc/self/fd/" + std::to_string(file_), error);
    // The system marks a file that was removed; a path that is not absolute names no place on this system's tree.
    constexpr std::string_view removed = " (deleted)";
    if (error || !link.is_absolute() || link.native().ends_with(removed) || !fs::is_regular_file(link, error))
        return {};
    return link;
}

#include "VLPackagePlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

VLPackagePlace::VLPackagePlace(const fs::path& package)
    // Held for its path only: nothing is read through it, and no program started later inherits it.
    : folder_(::open(package.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

VLPackagePlace::~VLPackagePlace() {
    if (folder_ >= 0)
        ::close(folder_);
}

VLPackagePlace::VLPackagePlace(VLPackagePlace&& other) noexcept : folder_(std::exchange(other.folder_, -1)) {}

VLPackagePlace& VLPackagePlace::operator=(VLPackagePlace&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0)
            ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
    }
    return *this;
}

std::optional<fs::path> VLPackagePlace::now() const {
    if (folder_ < 0)
        return std::nullopt;
    std::error_code error;
    const fs::path link = fs::read_symlink("/proc/self/fd/" + std::to_string(folder_), error);
    // The system marks a folder that was removed; a path that is not absolute names no place on this system's
    // tree (a folder of another mount namespace, say).
    constexpr std::string_view removed = " (deleted)";
    if (error || !link.is_absolute() || link.native().ends_with(removed))
        return std::nullopt;
    return link;
}

bool VLIsInTrash(const fs::path& path) {
    // The folders a trash keeps its files in, from the package up.
    const fs::path files = path.lexically_normal().parent_path();
    if (files.filename() != "files")
        return false;
    const std::string trash = files.parent_path().filename().string();
    const std::string above = files.parent_path().parent_path().filename().string();
    return trash == "Trash" || trash.starts_with(".Trash-") || above == ".Trash";
}

bool VLPackagePlace::holdsAFolder() const {
    struct stat held {};
    return folder_ >= 0 && ::fstat(folder_, &held) == 0 && held.st_nlink > 0;
}

bool VLPackagePlace::holds(const fs::path& package) const {
    struct stat held {}, there {};
    return folder_ >= 0 && ::fstat(folder_, &held) == 0 && ::stat(package.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

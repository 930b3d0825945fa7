#include "VLDocumentPackageStaging.h"

#include "VLDocumentPackageFailure.h"
#include "YKDebug.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* stagingInfix = ".saving-";
/// mkdtemp replaces six characters of the pattern.
constexpr size_t uniqueLength = 6;
constexpr const char* replacedSuffix = ".old";
/// How often a save makes a new staging folder when a cleanup took the one it had just made.
constexpr int stagingAttempts = 8;

/// Opens a folder itself, never a link in its place, for locking.
int openFolder(const fs::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void closeQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/// Whether the open folder `fd` is still the entry at `path` (not removed, not replaced by another).
bool stillAt(int fd, const fs::path& path) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

fs::path VLDocumentPackageAbsolutePath(const fs::path& path) {
    std::error_code error;
    fs::path package = path.empty() ? path : fs::absolute(path, error).lexically_normal();
    if (!package.empty() && package.filename().empty())
        package = package.parent_path();
    if (package.empty() || package.filename().empty() || package == package.root_path())
        return {};
    return package;
}

fs::path VLDocumentPackageSavePlace(const fs::path& package) {
    std::error_code error;
    if (!fs::is_symlink(package, error))
        return package;
    const fs::path target = fs::canonical(package, error);
    return error ? fs::path() : target;
}

bool VLIsStagingFolderName(const std::string& name, const std::string& packageName) {
    const std::string prefix = "." + packageName + stagingInfix;
    if (packageName.empty() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string rest = name.substr(prefix.size());
    if (rest.size() == uniqueLength + std::strlen(replacedSuffix) && rest.ends_with(replacedSuffix))
        rest.resize(uniqueLength);
    if (rest.size() != uniqueLength)
        return false;
    for (unsigned char c : rest)
        if (!std::isalnum(c))
            return false;
    return true;
}

VLDocumentPackageStagingFolder::VLDocumentPackageStagingFolder(const fs::path& package) {
    const fs::path parent = package.has_parent_path() ? package.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < stagingAttempts && path_.empty(); ++attempt) {
        std::string pattern = (parent / ("." + package.filename().string() + stagingInfix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            const int reason = errno;
            // The user can do something about this one: save elsewhere.
            if (reason == EACCES || reason == EPERM || reason == EROFS)
                VLDocumentPackageFailure::raise("save_folder_not_writable",
                                                "the folder \"" + parent.string() + "\" cannot be written (" +
                                                    std::strerror(reason) + ")",
                                                parent.string());
            VLDocumentPackageFailure::raise("save_document_not_written",
                                            "The document could not be saved: no folder can be made beside it (" +
                                                std::string(std::strerror(reason)) + ").");
        }
        int fd = openFolder(pattern);
        if (fd < 0)
            continue; // a cleanup took it already
        // Waits while a cleanup holds it: the cleanup then removes it, and the save makes another.
        if (::flock(fd, LOCK_EX) != 0) {
            // A file system without locks: no cleanup can lock the folder either, so none removes it.
            YKLogWarning("The save's folder {} cannot be locked ({}); an interrupted save leaves it behind", pattern,
                         std::strerror(errno));
        }
        if (!stillAt(fd, pattern)) {
            closeQuietly(fd);
            continue;
        }
        path_ = pattern;
        lock_ = fd;
    }
    if (path_.empty())
        VLDocumentPackageFailure::raise("save_document_not_written",
                                        "The document could not be saved: its folder beside it kept disappearing.");
}

VLDocumentPackageStagingFolder::~VLDocumentPackageStagingFolder() {
    std::error_code error;
    // Removed while still locked: no cleanup can take it half-way.
    fs::remove_all(path_, error);
    if (error)
        YKLogWarning("The save's folder {} could not be removed: {}", path_.string(), error.message());
    closeQuietly(replacedLock_);
    closeQuietly(lock_);
}

void VLDocumentPackageStagingFolder::lockReplacedPackage(const fs::path& package) {
    closeQuietly(replacedLock_);
    int fd = openFolder(package);
    if (fd < 0)
        return; // nothing to replace
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        YKLogVerbose("The package {} being replaced is locked elsewhere ({})", package.string(), std::strerror(errno));
        ::close(fd);
        return;
    }
    replacedLock_ = fd;
}

size_t VLRemoveAbandonedSaves(const fs::path& path) {
    const fs::path package = VLDocumentPackageSavePlace(VLDocumentPackageAbsolutePath(path));
    std::error_code error;
    if (package.empty() || !fs::is_directory(package, error))
        return 0;
    const std::string name = package.filename().string();
    std::vector<fs::path> candidates;
    for (fs::directory_iterator entry(package.parent_path(), error), end; !error && entry != end;
         entry.increment(error))
        if (VLIsStagingFolderName(entry->path().filename().string(), name))
            candidates.push_back(entry->path());
    size_t removed = 0;
    for (const fs::path& candidate : candidates) {
        int fd = openFolder(candidate);
        if (fd < 0)
            continue; // gone meanwhile, or no folder: never ours to remove
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                YKLogWarning("The folder {} of an earlier save cannot be locked ({}); it is left", candidate.string(),
                             std::strerror(errno));
            ::close(fd); // a save still writes it
            continue;
        }
        if (stillAt(fd, candidate)) {
            fs::remove_all(candidate, error);
            if (error)
                YKLogWarning("The folder {} of an interrupted save could not be removed: {}", candidate.string(),
                             error.message());
            else
                ++removed;
        }
        ::close(fd);
    }
    if (removed > 0)
        YKLogInfo("Removed {} folders of interrupted saves beside {}", removed, package.string());
    return removed;
}

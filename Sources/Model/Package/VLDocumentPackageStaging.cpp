#include "VLDocumentPackageStaging.h"

#include "VLDocumentPackageFailure.h"
#include "VLDocumentPackageStagingLock.h"
#include "VLDocumentPackageStagingWriter.h"
#include "YKDebug.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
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

namespace {

/// What the name of a staging folder of `packageName` tells: whether it is one, and its writer when it names one.
struct StagingName {
    bool isStaging = false;
    std::optional<VLStagingWriter> writer;
};

StagingName parseStagingName(const std::string& name, const std::string& packageName) {
    const std::string prefix = "." + packageName + stagingInfix;
    if (packageName.empty() || name.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string rest = name.substr(prefix.size());
    if (rest.size() > std::strlen(replacedSuffix) && rest.ends_with(replacedSuffix))
        rest.resize(rest.size() - std::strlen(replacedSuffix));
    // "<writer>-XXXXXX", or the bare "XXXXXX" of a save that could not name its writer (or of an older program).
    StagingName parsed;
    if (rest.size() > uniqueLength) {
        const size_t dash = rest.size() - uniqueLength - 1;
        if (rest[dash] != '-' || !(parsed.writer = VLStagingWriterFromTag(rest.substr(0, dash))))
            return {};
        rest.erase(0, dash + 1);
    }
    if (rest.size() != uniqueLength)
        return {};
    for (unsigned char c : rest)
        if (!std::isalnum(c))
            return {};
    parsed.isStaging = true;
    return parsed;
}

/// The mkdtemp pattern of a new staging folder of `package`, and whether it names its writer: it does where the
/// system tells who this process is and the name stays short enough for the file system.
struct StagingPattern {
    std::string path;
    bool namesWriter = false;
};

StagingPattern stagingPattern(const fs::path& parent, const fs::path& package) {
    const std::string bare = "." + package.filename().string() + stagingInfix;
    const auto writer = VLThisStagingWriter();
    const std::string named = writer ? bare + VLStagingWriterTag(*writer) + "-" : bare;
    const long longest = ::pathconf(parent.c_str(), _PC_NAME_MAX);
    const size_t limit = longest > 0 ? size_t(longest) : size_t(NAME_MAX);
    const bool fits = named.size() + uniqueLength + std::strlen(replacedSuffix) <= limit;
    return {(parent / ((fits ? named : bare) + "XXXXXX")).string(), writer && fits};
}

} // namespace

bool VLIsStagingFolderName(const std::string& name, const std::string& packageName) {
    return parseStagingName(name, packageName).isStaging;
}

VLDocumentPackageStagingFolder::VLDocumentPackageStagingFolder(const fs::path& package) {
    const fs::path parent = package.has_parent_path() ? package.parent_path() : fs::path(".");
    const StagingPattern made = stagingPattern(parent, package);
    for (int attempt = 0; attempt < stagingAttempts && path_.empty(); ++attempt) {
        std::string pattern = made.path;
        if (!::mkdtemp(pattern.data())) {
            const int reason = errno;
            // The user can do something about this one: save elsewhere.
            if (reason == EACCES || reason == EPERM || reason == EROFS)
                VLDocumentPackageFailure::raise("save_folder_not_writable",
                                                "the folder \"" + parent.string() + "\" cannot be written (" +
                                                    std::strerror(reason) + ")",
                                                parent.string());
            VLDocumentPackageFailure::raiseWriteFailure(
                "The document could not be saved: no folder can be made beside it (" +
                    std::string(std::strerror(reason)) + ").",
                reason);
        }
        int fd = openFolder(pattern);
        if (fd < 0)
            continue; // a cleanup took it already
        // Never waited for: the window must not hang on a lock another process keeps. Held elsewhere, the folder
        // was taken for a leftover by a cleanup that does not read its writer from its name, which removes it: the
        // save makes another.
        const VLFolderLockResult lock = VLLockFolderForStaging(fd);
        if (lock == VLFolderLockResult::heldElsewhere) {
            closeQuietly(fd);
            ::rmdir(pattern.c_str());
            continue;
        }
        // Without locks the writer in its name keeps every cleanup from it while this process runs, and lets the
        // first one after it remove what is left.
        if (lock == VLFolderLockResult::unsupported && !made.namesWriter)
            YKLogWarning("The save's folder {} cannot be locked, nor does its name tell its writer; an interrupted "
                         "save leaves it behind",
                         pattern);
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
    if (!keptOnDisk_)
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
    if (VLLockFolderForStaging(fd) != VLFolderLockResult::locked) {
        YKLogVerbose("The package {} being replaced is not locked: locked elsewhere, or no locks here",
                     package.string());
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
        const auto writer = parseStagingName(candidate.filename().string(), name).writer;
        const VLStagingWriterState state = writer ? VLStagingWriterStateOf(*writer) : VLStagingWriterState::unknown;
        if (state == VLStagingWriterState::running)
            continue; // its save still writes it
        int fd = openFolder(candidate);
        if (fd < 0)
            continue; // gone meanwhile, or no folder: never ours to remove
        // A writer known to be gone leaves the folder to whoever comes, locks or none; one this process cannot
        // see (another machine's, or a folder without a writer) only a lock tells gone. A lock held elsewhere is a
        // save still writing, or another cleanup removing the folder already.
        const VLFolderLockResult lock = VLLockFolderForStaging(fd);
        const bool abandoned = lock == VLFolderLockResult::locked ||
                               (lock == VLFolderLockResult::unsupported && state == VLStagingWriterState::gone);
        if (!abandoned) {
            if (lock == VLFolderLockResult::unsupported)
                YKLogVerbose("The folder {} of an earlier save cannot be locked, nor its writer seen; it is left",
                             candidate.string());
            ::close(fd);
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

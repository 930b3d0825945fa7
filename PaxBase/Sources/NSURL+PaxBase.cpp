/*
 * Finds standard folders, picks free file names, walks and sorts files, and reads their
 * attributes, with plain paths going in and coming out. The folder functions build on the XDG
 * lookups and the text helpers, and an absent folder passes through them as an empty optional.
 * Failures are reported as an empty optional, false, zero or a filled YKError, and file system
 * queries use the forms that set an error code instead of throwing. The functions that pick a name
 * create nothing, so a name is known to be free only at the moment of the check. The resolved
 * cache folder is the only state kept between calls.
 */
#include "NSURL+PaxBase.h"

#include "NSString+PaxBase.h"
#include "YKStandardFolders.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

std::optional<fs::path> yk_temporaryDirectoryURL() {
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    // The lookup also fails when the path it finds is not a directory. The functions below that
    // need some folder then fall back to "/tmp".
    if (error)
        return std::nullopt;
    return folder;
}

std::optional<fs::path> yk_userApplicationsDirectoryURL() {
    const auto data = YKXDGBaseDirectory("XDG_DATA_HOME", ".local/share");
    return data ? std::optional(*data / "applications") : std::nullopt;
}

std::optional<fs::path> yk_applicationsDirectoryURL() { return fs::path("/usr/local/share/applications"); }

std::optional<fs::path> yk_documentsDirectoryURL() { return yk_documentsFolderPath(); }

std::optional<fs::path> yk_documentsInboxDirectoryURL() {
    const auto documents = yk_documentsDirectoryURL();
    return documents ? std::optional(*documents / "Inbox") : std::nullopt;
}

std::optional<fs::path> yk_applicationSupportDirectoryURL() { return yk_applicationSupportFolderPath(); }

std::optional<fs::path> yk_cachesDirectoryURL() {
    // A function-local static is initialised exactly once, also with concurrent first callers.
    static const std::optional<fs::path> caches = []() -> std::optional<fs::path> {
        // An absent folder is remembered as well, so a change to the environment after the first
        // call has no effect here.
        const auto folder = yk_cachesFolderPath();
        if (!folder)
            return std::nullopt;
        std::error_code error;
        // weakly_canonical resolves the part of the path that exists and only tidies the rest, so
        // this works before the cache folder has been made. If it fails, the unresolved path is
        // used.
        const fs::path resolved = fs::weakly_canonical(*folder, error);
        return error ? *folder : resolved;
    }();
    return caches;
}

std::filesystem::path yk_nonExistingURLForFileURL(const fs::path& given, bool isDirectory, bool* suffixAdded) {
    if (suffixAdded)
        *suffixAdded = false;
    const fs::path url = yk_URLByDeletingTrailingSlash(given); // "Shots/" names the folder "Shots"
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // taken.
    if (!fs::exists(fs::symlink_status(url, error)))
        return given;
    const std::string extension = isDirectory ? std::string() : url.extension().string();
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar 2.gz". A folder keeps its
    // whole name, so "Trip.v1" becomes "Trip.v1 2".
    const std::string base = isDirectory || extension.empty() ? url.string()
                                                               : (url.parent_path() / url.stem()).string();
    // Counting starts at 2 because the existing item counts as the first. A number already in the
    // name is not read: if "Photo 2.jpg" is taken, "Photo 2 2.jpg" is tried next.
    for (long n = 2;; ++n) {
        // extension() keeps its dot: "Photo" + " 2" + ".jpg"
        const fs::path candidate = base + " " + std::to_string(n) + extension;
        if (!fs::exists(fs::symlink_status(candidate, error))) {
            if (suffixAdded)
                *suffixAdded = true;
            return candidate;
        }
    }
}

std::filesystem::path yk_temporaryFileURLWithPrefix(std::string_view prefix, std::string_view extension) {
    const fs::path folder = yk_temporaryDirectoryURL().value_or("/tmp");
    auto name = [&](std::string_view unique) {
        std::string text(prefix);
        text += unique;
        if (!extension.empty()) {
            text += '.';
            text += extension;
        }
        return folder / text;
    };
    std::error_code error;
    for (int attempt = 0; attempt < 32; ++attempt) {
        // Four hexadecimal digits allow 65,536 names for one prefix and extension, so clashes can
        // happen and each candidate is checked.
        const fs::path candidate = name(yk_stringWithNewUUID().substr(0, 4));
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
    return name(yk_stringWithNewUUID());
}

std::filesystem::path yk_temporaryFileURLWithName(std::string_view name) {
    // `name` should be relative, since joining an absolute path with "/" discards the folder on
    // the left.
    return yk_temporaryDirectoryURL().value_or("/tmp") / name;
}

std::filesystem::path yk_URLByDeletingTrailingSlash(const fs::path& url) {
    std::string text = url.string();
    // The length test keeps the root: "///" shrinks to "/" and not to an empty path. Callers need
    // the slashes gone because std::filesystem sees an empty file name after a trailing one.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

void yk_enumerateDirectoryContentsRecursively(const fs::path& folder,
                                              const std::function<void(const fs::path&, bool& stop)>& block) {
    std::error_code error;
    // Links to folders are reported but not entered, as following them is not asked for. If
    // `folder` itself can't be opened, the error is set and the loop doesn't run.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    while (!error && walk != end) {
        bool stop = false;
        // The block runs before the iterator moves on, so a folder is reported ahead of its
        // contents. The path is a reference into the iterator; a block that wants to keep it must
        // copy it.
        block(walk->path(), stop);
        if (stop)
            return;
        walk.increment(error);
        if (error && walk != end) { // a folder that cannot be entered: skip it and go on with its siblings
            // The loop condition tests `error`, so it has to be cleared for the walk to go on.
            // Recursion is switched off first so that the second increment moves past the folder
            // instead of trying to enter it again. If that increment fails too, the walk ends.
            error.clear();
            walk.disable_recursion_pending();
            walk.increment(error);
        }
    }
}

namespace {
std::chrono::system_clock::time_point fileDate(const fs::path& url, YKURLResourceKey key) {
    struct stat info {};
    // stat follows links, so a link is dated by its target, and one with a missing target gets the
    // current time.
    if (::stat(url.c_str(), &info) != 0)
        return std::chrono::system_clock::now();
    const timespec& t = key == YKURLResourceKey::contentAccessDate           ? info.st_atim
                        : key == YKURLResourceKey::attributeModificationDate ? info.st_ctim
                                                                             : info.st_mtim;
    // Seconds and nanoseconds are added before the conversion, so files changed within the same
    // second can still be told apart.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                        std::chrono::nanoseconds(t.tv_nsec)));
}
} // namespace

std::vector<fs::path> yk_sortedURLsFromURLs(std::vector<fs::path> urls, YKURLResourceKey key) {
    // Read each date once, so the order cannot change while sorting.
    std::vector<std::pair<std::chrono::system_clock::time_point, fs::path>> dated;
    dated.reserve(urls.size());
    // std::move is only a cast here: the path is moved inside emplace_back, after fileDate has
    // returned, so the date is read from an intact path.
    for (auto& url : urls)
        dated.emplace_back(fileDate(url, key), std::move(url));
    // Only the dates are compared; comparing the paths as well would lose the input order of files
    // with equal dates.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> sorted;
    sorted.reserve(dated.size());
    for (auto& entry : dated)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

std::optional<std::string> yk_getUTI(const fs::path& url, std::optional<YKError>* error) {
    std::error_code code;
    // status follows links: a link to a folder gives "public.folder", and a link whose target is
    // gone is reported as missing. `error` is left untouched on success.
    const fs::file_status status = fs::status(url, code);
    if (!fs::exists(status)) {
        if (error)
            *error = YKError{NSCocoaErrorDomain, 260, "The file \"" + url.filename().string() + "\" couldn't be "
                                                          "opened because there is no such file."};
        return std::nullopt;
    }
    // Tested before the extension, so a folder named "Trip.jpg" is still a folder.
    if (fs::is_directory(status))
        return "public.folder";
    std::string extension = url.extension().string();
    // extension() includes the dot, while the type lookup is given the bare "jpg".
    if (!extension.empty())
        extension.erase(0, 1);
    return yk_preferredUTIForExtension(extension).value_or("public.data");
}

bool yk_isSymlink(const fs::path& url) {
    std::error_code error;
    // fs::status would follow the link and describe its target, so it could not report a link.
    return fs::is_symlink(fs::symlink_status(url, error));
}

void yk_getAttributesIsUbiquitous(const fs::path& url, bool* isUbiquitous, bool* exists, bool* /*isDownloaded*/,
                                  bool* /*isUploaded*/, bool* /*isInConflict*/, std::int64_t* fileSize) {
    if (isUbiquitous)
        *isUbiquitous = false;
    std::error_code error;
    const bool present = fs::exists(fs::status(url, error));
    if (exists)
        *exists = present;
    // The size is written only if the caller passed `exists` too. When it is not written,
    // `*fileSize` keeps its old value, so callers should set it beforehand.
    if (fileSize && exists && present) {
        const auto size = fs::file_size(url, error);
        if (!error)
            *fileSize = static_cast<std::int64_t>(size);
    }
}

bool yk_setExcludedFromBackup(const fs::path& /*url*/, bool /*excluded*/, std::optional<YKError>* error) {
    if (error)
        *error = YKError{NSCocoaErrorDomain, NSFeatureUnsupportedError, "The API is not supported on this version of OSX."};
    return false;
}

bool yk_excludeFromBackup(const fs::path& url, std::optional<YKError>* error) {
    return yk_setExcludedFromBackup(url, true, error);
}

bool yk_isExcludedFromBackup(const fs::path& /*url*/) { return false; }

std::uint64_t yk_availableDiskSpace() {
    const auto documents = yk_documentsFolderPath();
    if (!documents)
        return 0;
    // The folder may not exist yet: ask about the nearest existing folder above it.
    fs::path probe = *documents;
    std::error_code error;
    // The parent of "/" is "/" itself, so the last test is what ends the climb at the root. If
    // "/home/u/Documents" is missing, "/home/u" is asked next.
    while (!fs::exists(probe, error) && probe.has_parent_path() && probe != probe.parent_path())
        probe = probe.parent_path();
    struct statvfs volume {};
    if (::statvfs(probe.c_str(), &volume) != 0)
        return 0;
    // f_bavail counts blocks of f_frsize bytes. The cast comes before the multiplication so that
    // the product is 64 bits wide: 4096 × 2,000,000 is 8,192,000,000, too large for 32 bits.
    return static_cast<std::uint64_t>(volume.f_frsize) * volume.f_bavail;
}

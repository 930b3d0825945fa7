#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File-location helpers of the base library. File URLs are plain paths here.

/// An error reported by a file helper: the domain, the code and a text for the user.
struct YKError {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
};

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
/// The code of "feature unsupported" in NSCocoaErrorDomain.
inline constexpr long NSFeatureUnsupportedError = 3328;

// --- Standard folders (absent when the user's environment names none) ---

/// The process's temporary directory ($TMPDIR, else /tmp).
std::optional<std::filesystem::path> yk_temporaryDirectoryURL();
/// Where desktop entries of applications live: $XDG_DATA_HOME/applications for the user, and
/// /usr/local/share/applications for the machine.
std::optional<std::filesystem::path> yk_userApplicationsDirectoryURL();
std::optional<std::filesystem::path> yk_applicationsDirectoryURL();
std::optional<std::filesystem::path> yk_documentsDirectoryURL();
/// The documents folder plus "Inbox".
std::optional<std::filesystem::path> yk_documentsInboxDirectoryURL();
std::optional<std::filesystem::path> yk_applicationSupportDirectoryURL();
/// The user's cache folder with symbolic links resolved; worked out on the first call and kept.
std::optional<std::filesystem::path> yk_cachesDirectoryURL();

// --- File names ---

/// `url` when nothing exists there; else the first free "<base> 2.<ext>", "<base> 3.<ext>"... (for a folder,
/// or a name without extension, "<base> 2"...). `suffixAdded` (optional) says whether a number was added.
std::filesystem::path yk_nonExistingURLForFileURL(const std::filesystem::path& url, bool isDirectory,
                                                  bool* suffixAdded = nullptr);
/// A free name in the temporary directory: prefix, 4 characters of a new UUID, "." and the extension (no dot
/// when the extension is empty). After 32 clashes the whole UUID is used, unchecked.
std::filesystem::path yk_temporaryFileURLWithPrefix(std::string_view prefix, std::string_view extension);
/// The temporary directory plus `name`.
std::filesystem::path yk_temporaryFileURLWithName(std::string_view name);
/// The path without any trailing "/" (the root stays "/").
std::filesystem::path yk_URLByDeletingTrailingSlash(const std::filesystem::path& url);

// --- Walking and sorting ---

/// Calls `block` for everything below `folder`, depth first; setting the flag ends the walk. Items that
/// cannot be read are skipped.
void yk_enumerateDirectoryContentsRecursively(const std::filesystem::path& folder,
                                              const std::function<void(const std::filesystem::path&, bool& stop)>& block);

/// The dates a list of files can be sorted by.
enum class YKURLResourceKey { contentModificationDate, contentAccessDate, attributeModificationDate };
/// Sorted by the date, oldest first (stable); a file whose date cannot be read counts as now.
std::vector<std::filesystem::path> yk_sortedURLsFromURLs(std::vector<std::filesystem::path> urls,
                                                         YKURLResourceKey key);

/// The type identifier of the item: "public.folder" for a folder, else the one of its extension
/// ("public.data" for an unknown one). Absent, with `error` set, when nothing exists there.
std::optional<std::string> yk_getUTI(const std::filesystem::path& url, std::optional<YKError>* error = nullptr);

// --- Attributes ---

bool yk_isSymlink(const std::filesystem::path& url);
/// Writes only the out-arguments given. `exists` says whether something is at the path. There is no cloud store
/// here: `isUbiquitous` is always false, and the download, upload and conflict flags, which only a cloud store
/// knows, are never written. `fileSize` is written (with `exists`) when the size can be read.
void yk_getAttributesIsUbiquitous(const std::filesystem::path& url, bool* isUbiquitous, bool* exists, bool* isDownloaded,
                      bool* isUploaded, bool* isInConflict, std::int64_t* fileSize);
/// Backup exclusion is not a file attribute on this system: answers false with the "unsupported" error.
bool yk_setExcludedFromBackup(const std::filesystem::path& url, bool excluded, std::optional<YKError>* error);
bool yk_excludeFromBackup(const std::filesystem::path& url, std::optional<YKError>* error);
bool yk_isExcludedFromBackup(const std::filesystem::path& url);

/// Bytes available to an ordinary user on the volume of the documents folder (0 when it cannot be asked).
std::uint64_t yk_availableDiskSpace();

#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// A folder of resources: the program's main resource folder, or a sub-bundle inside it (a folder named
/// "<name>.bundle") with its own `<language>.lproj` string tables. Bundles are shared: opening the same folder
/// twice gives the same object, kept for the life of the process. Safe to use from any thread.
class NSBundle {
public:
    /// The program's resources: `<folder of the executable>/../share/velora/resources` (the same in the build
    /// tree and the installed tree), else the build tree's resource folder. Its information values come from the
    /// build (name, executable, identifier, versions).
    static std::shared_ptr<NSBundle> mainBundle();
    /// The bundle at `path`, or nullptr when `path` is no folder. Information values are read from an optional
    /// XML or binary "Info.plist" in the folder.
    static std::shared_ptr<NSBundle> bundleWithPath(const std::filesystem::path& path);
    /// A bundle already opened whose CFBundleIdentifier is `identifier`, or nullptr.
    static std::shared_ptr<NSBundle> bundleWithIdentifier(const std::string& identifier);

    /// The user's languages, most preferred first, from LANGUAGE (a colon-separated list), else the first set
    /// of LC_ALL, LC_MESSAGES, LANG. "fr_CA.UTF-8" gives "fr_CA" then "fr"; "C" and "POSIX" mean "en".
    static std::vector<std::string> preferredLanguages();

    const std::filesystem::path& bundlePath() const { return path_; }
    const std::filesystem::path& resourcePath() const { return path_; }
    /// An information value (CFBundleName, CFBundleExecutable, CFBundleIdentifier, CFBundleShortVersionString,
    /// CFBundleVersion...), or nullopt.
    std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
    std::string bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier").value_or(""); }

    /// The file `name.type` (just `name` when `type` is empty) in `subdirectory` of the resources, looked up
    /// first outside and then inside the preferred localization's folder. nullopt when missing, and for names
    /// that would leave the bundle.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type,
                                                         const std::string& subdirectory = {}) const;
    /// The files of `subdirectory` ending in ".type" (every file when `type` is empty), sorted by name.
    std::vector<std::filesystem::path> pathsForResourcesOfType(const std::string& type,
                                                               const std::string& subdirectory = {}) const;

    /// The languages the bundle has tables for (its "<language>.lproj" folders), sorted. The folder is listed
    /// once, on first use: a program's resources do not change while it runs.
    const std::vector<std::string>& localizations() const;
    /// The bundle's localizations in the user's order of preference. When none of the user's languages is
    /// present, "en" (or the first localization when there is no "en"); empty for a bundle without
    /// localizations.
    std::vector<std::string> preferredLocalizations() const;

    /// The text for `key` in the table `table` ("Localizable" when empty) of the first preferred localization,
    /// or else of the bundle's own folder; `value` (or the key, when `value` is empty) when there is none. Each
    /// table file is read once; later lookups touch no file.
    std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table) const;

    /// How many times, in this process, a bundle listed one of its folders (its languages, or the resources of a
    /// type): what the lookups of texts and resources cost the file system beyond reading each file once.
    static uint64_t folderListingCount();

    /// Builds a bundle at `path` with the given information values; used for the main bundle.
    NSBundle(std::filesystem::path path, std::map<std::string, std::string> info);

private:
    using Table = std::map<std::string, std::string>;
    /// The table file `fileName` of the folder `language` ("<language>.lproj"; the bundle's own folder when
    /// empty), read on first use; empty when the file is missing or unreadable.
    const Table& table(const std::string& language, const std::string& fileName) const;

    std::filesystem::path path_;
    std::map<std::string, std::string> info_;
    mutable std::once_flag localizationsListed_;
    mutable std::vector<std::string> localizations_;
    mutable std::mutex tablesMutex_;
    /// By "<language>/<file name>".
    mutable std::map<std::string, Table> tables_;
};

/*
 * Finds resource folders on disk and answers for their information values, files and localized
 * texts. A process-wide registry keyed by path hands out one shared object per folder, and the
 * main bundle enters it before any folder or identifier is looked up. Information values are fixed
 * at construction, while a bundle's language list and string tables are read on first use and then
 * kept. Text lookups, and file lookups that miss the plain folder, match that language list
 * against the user's languages, which are read from the environment on each call.
 */
#include "NSBundle.h"

#include "NSException.h"
#include "NSPropertyListValue.h"
#include "NSStringsTable.h"
#include "VeloraBuildInfo.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Guards registry(). It is not recursive, so code that holds it must not make the first call to
// mainBundle(), which locks it too.
std::mutex registryMutex;
// Shared by all bundles and raised from const methods on any thread without a common lock, hence
// atomic.
std::atomic<uint64_t> folderListings{0};

// Allocated once and never freed, so bundles stay reachable even while other static objects are
// being destroyed at exit. Callers hold registryMutex.
std::map<fs::path, std::shared_ptr<NSBundle>>& registry() {
    static auto* bundles = new std::map<fs::path, std::shared_ptr<NSBundle>>;
    return *bundles;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers test
// for a regular file first.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

fs::path mainResourceFolder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = executable.parent_path() / ".." / "share" / "velora" / "resources";
        // The ".." is resolved because this path becomes the registry key, and bundleWithPath
        // looks folders up by their canonical path.
        if (fs::is_directory(beside, error))
            return fs::weakly_canonical(beside, error);
    }
    return VELORA_BUILD_RESOURCE_DIR;
}

std::map<std::string, std::string> infoFromFolder(const fs::path& folder) {
    std::map<std::string, std::string> info;
    std::error_code error;
    const fs::path file = folder / "Info.plist";
    if (!fs::is_regular_file(file, error))
        return info;
    try {
        const NSPropertyListValue root = NSPropertyListValueFromData(readFile(file));
        if (auto* dictionary = root.get<NSPropertyListDictionary>()) {
            for (const auto& [key, value] : *dictionary) {
                // Only string values are kept; a key with a value of another type later answers
                // nullopt.
                if (auto* text = value.get<std::string>())
                    info[key] = *text;
            }
        }
    } catch (const std::exception& e) { // NSException, and running out of memory on a hostile file
        std::fprintf(stderr, "NSBundle: %s is unreadable (%s), ignored\n", file.c_str(), e.what());
    }
    return info;
}

// Resource names come from callers and from documents: nothing may reach outside the bundle.
bool staysInside(const fs::path& relative) {
    // Joining an absolute path to the bundle's folder would replace that folder altogether.
    if (relative.is_absolute())
        return false;
    // Compares whole components: "a..b" passes, while "a/../b" is refused even though it would end
    // up inside.
    return std::none_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
}

// The bundle's languages in the user's order; "en" (or the first) when none of them is there.
std::vector<std::string> preferredAmong(const std::vector<std::string>& available) {
    // Matches names exactly: with de, en and fr available, a user list of fr_CA, fr, en gives fr,
    // en.
    std::vector<std::string> preferred;
    for (const auto& language : NSBundle::preferredLanguages()) {
        if (std::find(available.begin(), available.end(), language) != available.end())
            preferred.push_back(language);
    }
    if (preferred.empty() && !available.empty()) {
        const bool hasEnglish = std::find(available.begin(), available.end(), "en") != available.end();
        preferred.push_back(hasEnglish ? "en" : available.front());
    }
    return preferred;
}

// Drops the encoding and modifier, then adds the full name and its bare language unless already
// listed. A LANGUAGE of "fr_CA:fr_FR:en" therefore gives fr_CA, fr, fr_FR, en: the bare "fr" comes
// before the second region.
void addLanguage(const std::string& locale, std::vector<std::string>& languages) {
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty())
        return;
    if (name == "C" || name == "POSIX")
        name = "en";
    auto add = [&languages](const std::string& language) {
        if (std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    };
    add(name);
    if (auto underscore = name.find('_'); underscore != std::string::npos)
        add(name.substr(0, underscore));
}
} // namespace

// Does not register the bundle; mainBundle and bundleWithPath do that themselves.
NSBundle::NSBundle(fs::path path, std::map<std::string, std::string> info)
    : path_(std::move(path)), info_(std::move(info)) {}

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    static const std::shared_ptr<NSBundle> bundle = [] {
        auto main =
            std::make_shared<NSBundle>(mainResourceFolder(), std::map<std::string, std::string>{
                                                                 {"CFBundleName", VELORA_BUNDLE_NAME},
                                                                 {"CFBundleExecutable", VELORA_EXECUTABLE_NAME},
                                                                 {"CFBundleIdentifier", VELORA_BUNDLE_IDENTIFIER},
                                                                 {"CFBundleShortVersionString", VELORA_SHORT_VERSION},
                                                                 {"CFBundleVersion", VELORA_BUNDLE_VERSION},
                                                                 {"CFBundleDevelopmentRegion", "en"},
                                                             });
        std::lock_guard lock(registryMutex);
        registry()[main->bundlePath()] = main;
        return main;
    }();
    return bundle;
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const fs::path& path) {
    std::error_code error;
    if (path.empty() || !fs::is_directory(path, error))
        return nullptr;
    // Resolves symbolic links and dots, so different spellings of one folder share a registry
    // entry.
    const fs::path canonical = fs::canonical(path, error);
    if (error)
        return nullptr;
    mainBundle(); // registered first, so its folder always answers with the main bundle
    std::lock_guard lock(registryMutex);
    // A folder not seen before gets a null entry here, filled under the same lock, so two threads
    // opening it together receive one object.
    auto& bundle = registry()[canonical];
    if (!bundle)
        bundle = std::make_shared<NSBundle>(canonical, infoFromFolder(canonical));
    return bundle;
}

std::shared_ptr<NSBundle> NSBundle::bundleWithIdentifier(const std::string& identifier) {
    // A bundle without an identifier reports an empty one, which an empty request would otherwise
    // match.
    if (identifier.empty())
        return nullptr;
    // Must come before the lock, since the first call takes registryMutex itself.
    mainBundle();
    std::lock_guard lock(registryMutex);
    // Goes in path order, so of two bundles with the same identifier the one whose path sorts
    // first is answered.
    for (const auto& [path, bundle] : registry()) {
        if (bundle->bundleIdentifier() == identifier)
            return bundle;
    }
    return nullptr;
}

std::vector<std::string> NSBundle::preferredLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::stringstream entries(list);
        std::string entry;
        while (std::getline(entries, entry, ':'))
            addLanguage(entry, languages);
    }
    // Also reached when LANGUAGE is set but names no language, such as ":".
    if (languages.empty()) {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* value = std::getenv(variable); value && *value) {
                addLanguage(value, languages);
                // The first non-empty variable decides alone, even if no language name can be
                // taken from it.
                break;
            }
        }
    }
    if (languages.empty())
        languages.push_back("en");
    return languages;
}

std::optional<std::string> NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    if (auto found = info_.find(key); found != info_.end())
        return found->second;
    return std::nullopt;
}

std::optional<fs::path> NSBundle::pathForResource(const std::string& name, const std::string& type,
                                                  const std::string& subdirectory) const {
    if (name.empty())
        return std::nullopt;
    // For "icon", "png" and "images" this is images/icon.png, tried as it stands and then as
    // fr.lproj/images/icon.png for each preferred localization.
    fs::path relative = fs::path(subdirectory) / (type.empty() ? name : name + "." + type);
    if (!staysInside(relative))
        return std::nullopt;
    std::error_code error;
    if (fs::path candidate = path_ / relative; fs::exists(candidate, error))
        return candidate;
    for (const auto& language : preferredLocalizations()) {
        if (fs::path candidate = path_ / (language + ".lproj") / relative; fs::exists(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

std::vector<fs::path> NSBundle::pathsForResourcesOfType(const std::string& type,
                                                        const std::string& subdirectory) const {
    std::vector<fs::path> paths;
    if (!staysInside(subdirectory))
        return paths;
    std::error_code error;
    // Counts the attempt, even when the folder turns out to be missing and the list stays empty.
    ++folderListings;
    for (fs::directory_iterator entry(path_ / subdirectory, error), end; !error && entry != end;
         entry.increment(error)) {
        // The extension is only the last suffix: "a.tar.gz" is found by type "gz", never by
        // "tar.gz".
        if (type.empty() || entry->path().extension() == "." + type)
            paths.push_back(entry->path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

const std::vector<std::string>& NSBundle::localizations() const {
    // Nothing changes the list after this one run, so the returned reference can be read without a
    // lock.
    std::call_once(localizationsListed_, [this] {
        std::error_code error;
        ++folderListings;
        for (fs::directory_iterator entry(path_, error), end; !error && entry != end; entry.increment(error)) {
            if (entry->path().extension() == ".lproj" && entry->is_directory(error))
                localizations_.push_back(entry->path().stem().string());
        }
        // Directory order is unspecified; sorting makes the fallback to the first localization
        // predictable.
        std::sort(localizations_.begin(), localizations_.end());
    });
    return localizations_;
}

std::vector<std::string> NSBundle::preferredLocalizations() const {
    return preferredAmong(localizations());
}

uint64_t NSBundle::folderListingCount() {
    return folderListings.load();
}

const NSBundle::Table& NSBundle::table(const std::string& language, const std::string& fileName) const {
    // Held while the file is read, so threads asking for the same table parse it once.
    std::lock_guard lock(tablesMutex_);
    const std::string key = language + "/" + fileName;
    if (auto found = tables_.find(key); found != tables_.end())
        return found->second;
    const fs::path file = language.empty() ? path_ / fileName : path_ / (language + ".lproj") / fileName;
    Table entries;
    std::error_code error;
    if (fs::is_regular_file(file, error)) {
        // A broken table must not take the interface down with it: its texts fall back to their keys.
        try {
            entries = NSParseStringsTable(readFile(file));
        } catch (const std::exception& e) { // NSException, and running out of memory on a hostile file
            std::fprintf(stderr, "NSBundle: %s is unreadable (%s), ignored\n", file.c_str(), e.what());
        }
    }
    // A missing or unreadable file is stored as an empty table and not tried again. The reference
    // outlives the lock because map entries do not move and none is ever removed.
    return tables_.emplace(key, std::move(entries)).first->second;
}

std::string NSBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                            const std::string& table) const {
    const std::string fileName = (table.empty() ? std::string("Localizable") : table) + ".strings";
    const auto lookUp = [&](const std::string& language) -> const std::string* {
        const Table& entries = this->table(language, fileName);
        auto found = entries.find(key);
        return found == entries.end() ? nullptr : &found->second;
    };
    // Only the first preferred localization is asked. A key missing there goes straight to the
    // bundle's own folder, not to the user's next language.
    if (const auto preferred = preferredLocalizations(); !preferred.empty())
        if (const std::string* text = lookUp(preferred.front()))
            return *text;
    // The empty language selects the bundle's own folder in table().
    if (const std::string* text = lookUp(std::string()))
        return *text;
    return value.empty() ? key : value;
}

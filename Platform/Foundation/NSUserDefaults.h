#pragma once
#include "NSPropertyListValue.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// The user's settings, looked up in three domains in this order: the argument domain (pairs "-Key value" of
/// the process arguments), the persistent domain (what the program stored, kept as an XML property list) and
/// the registration domain (the program's built-in defaults). Setters write the persistent domain and save it
/// at once. An unreadable store file is renamed "<file>.unreadable-<date>" and the program starts from the
/// defaults. Safe to use from any thread.
class NSUserDefaults {
public:
    /// The program's defaults: arguments from the running process, stored values from
    /// `$XDG_CONFIG_HOME/velora/<bundle identifier>.plist` (`~/.config` when XDG_CONFIG_HOME is unset).
    static NSUserDefaults& standardUserDefaults();

    /// Defaults stored in `storeFile`, with `arguments` as the process arguments after the program name.
    NSUserDefaults(std::filesystem::path storeFile, const std::vector<std::string>& arguments);

    /// Adds to the registration domain; later registrations of a key replace earlier ones.
    void registerDefaults(const NSPropertyListDictionary& defaults);

    /// The value for `key` from the first domain that has one.
    std::optional<NSPropertyListValue> objectForKey(const std::string& key) const;
    /// Stores `value` in the persistent domain and saves it.
    void setObject(const NSPropertyListValue& value, const std::string& key);
    /// Removes `key` from the persistent domain (registered and argument values stay visible) and saves.
    void removeObjectForKey(const std::string& key);

    /// Typed getters convert as the settings tools of the original platform do: numbers and the strings
    /// "YES"/"true"/"1"... read as booleans, numeric strings as numbers. A missing or unconvertible value gives
    /// false, 0 or 0.0.
    bool boolForKey(const std::string& key) const;
    long long integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    /// Strings, and numbers written as text; nullopt for anything else.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<NSPropertyListData> dataForKey(const std::string& key) const;
    std::optional<NSPropertyListDate> dateForKey(const std::string& key) const;

    void setBool(bool value, const std::string& key) { setObject(NSPropertyListValue(value), key); }
    void setInteger(long long value, const std::string& key) { setObject(NSPropertyListValue(value), key); }
    void setDouble(double value, const std::string& key) { setObject(NSPropertyListValue(value), key); }

    /// The argument domain: every "-Key value" pair of the arguments, values as strings.
    NSPropertyListDictionary argumentDomain() const;

    /// Writes the persistent domain to its file (atomically, through a temporary file). Returns false, and
    /// keeps the values in memory, when the file cannot be written.
    bool synchronize();

    /// Called, outside the defaults' lock and on the thread that changed a setting, each time a change cannot be
    /// saved (a read-only home, a full disk), with the system's reason: the change lasts only as long as the process.
    /// The program tells the user; nothing else about the defaults changes.
    void setSaveFailureHandler(std::function<void(const std::string& reason)> handler);

    /// Where the persistent domain is stored.
    const std::filesystem::path& storeFile() const { return storeFile_; }

    /// The "-Key value" pairs of `arguments` (the program name excluded). A key without a following value is
    /// ignored.
    static NSPropertyListDictionary argumentDomainFromArguments(const std::vector<std::string>& arguments);

private:
    void load();
    void keepUnreadableFileAside(const std::string& problem);
    /// Saves; the reason it could not, empty when saved.
    std::string saveLocked();
    /// Saves and tells the handler when that failed.
    void saveAndTell(std::unique_lock<std::mutex>& lock);

    std::filesystem::path storeFile_;
    mutable std::mutex mutex_;
    NSPropertyListDictionary arguments_;
    NSPropertyListDictionary persistent_;
    NSPropertyListDictionary registered_;
    bool readOnly_ = false; // an unreadable store that could not be moved aside is never overwritten
    std::function<void(const std::string&)> saveFailed_;
};

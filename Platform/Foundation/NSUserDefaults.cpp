/*
 * Looks settings up in three layers, command-line arguments first, then the user's stored values,
 * then registered defaults, and writes only the stored layer to disk, as an XML property list. The
 * typed getters go through objectForKey, which copies a value out under mutex_, and convert that
 * copy after the lock is released. Changes alter persistent_ under the same lock, and saveAndTell
 * then rewrites the whole file. The constructor loads the file; if unreadable contents can't be
 * moved aside, readOnly_ blocks every later save.
 */
#include "NSUserDefaults.h"

#include "NSException.h"
#include "VeloraBuildInfo.h"
#include "YKFileReplacement.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

namespace {
std::filesystem::path configurationFolder() {
    // A relative or empty XDG_CONFIG_HOME is ignored, so the result never depends on the working
    // directory through this variable.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return config;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".config";
}

std::vector<std::string> processArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    // Entries end with a NUL byte, so empty arguments survive as empty strings and the last
    // terminator adds no extra entry. If the file can't be opened, the list stays empty.
    while (std::getline(file, argument, '\0'))
        arguments.push_back(argument);
    if (!arguments.empty())
        arguments.erase(arguments.begin()); // the program name is no setting
    return arguments;
}

// The rule of the original platform's string-to-boolean conversion: after white space, a sign and leading
// zeros, a "Y", "T" or a digit 1-9 means true.
bool stringIsTrue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    // Text used up by the skipping, such as "", "-" or "000", is false. " +007" stops at the 7 and
    // is true, while "0x1" stops at the x and is false.
    if (i == text.size())
        return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<double> numberOf(const NSPropertyListValue& value) {
    if (auto* b = value.get<bool>())
        return *b ? 1.0 : 0.0;
    if (auto* i = value.get<std::int64_t>())
        return static_cast<double>(*i);
    if (auto* d = value.get<double>())
        return *d;
    return std::nullopt;
}
} // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    // Never destroyed: late log calls during exit may still read settings.
    static auto* defaults = new NSUserDefaults(
        configurationFolder() / "velora" / (std::string(VELORA_BUNDLE_IDENTIFIER) + ".plist"), processArguments());
    return *defaults;
}

NSUserDefaults::NSUserDefaults(std::filesystem::path storeFile, const std::vector<std::string>& arguments)
    : storeFile_(std::move(storeFile)), arguments_(argumentDomainFromArguments(arguments)) {
    load();
}

// Pairs each "-name" with the argument after it, whatever that looks like: "-a -b c" gives a =
// "-b" and passes over c. Values stay strings, which is why the number and boolean getters also
// parse text. A repeated name keeps its last value.
NSPropertyListDictionary NSUserDefaults::argumentDomainFromArguments(const std::vector<std::string>& arguments) {
    NSPropertyListDictionary domain;
    // Stopping one short means a final "-name" without a value is ignored; writing i + 1 instead
    // of size() - 1 keeps an empty list from wrapping around.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        domain.insert_or_assign(argument.substr(1), NSPropertyListValue(arguments[i + 1]));
        ++i;
    }
    return domain;
}

void NSUserDefaults::load() {
    // With the error code overload a missing or inaccessible file doesn't throw; it leaves
    // persistent_ empty.
    std::error_code error;
    if (!std::filesystem::is_regular_file(storeFile_, error))
        return;
    std::ifstream file(storeFile_, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // Broken settings must not keep the program from starting, nor be overwritten by the next change: move
    // the file aside for the user to recover, say so, and start from the built-in values.
    std::string problem;
    try {
        NSPropertyListValue root = NSPropertyListValueFromData(bytes.str());
        if (auto* dictionary = root.get<NSPropertyListDictionary>())
            persistent_ = *dictionary;
        else
            problem = "it holds no dictionary";
    } catch (const NSException& e) {
        problem = e.what();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (!problem.empty())
        keepUnreadableFileAside(problem);
}

void NSUserDefaults::keepUnreadableFileAside(const std::string& problem) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::filesystem::path aside = storeFile_;
    // Appending to the path, rather than joining with a slash, keeps the renamed file in the same
    // folder.
    aside += std::string(".unreadable-") + stamp;
    std::error_code error;
    std::filesystem::rename(storeFile_, aside, error);
    if (error) {
        // Saving would destroy the only copy: keep the settings in memory only.
        readOnly_ = true;
        std::fprintf(stderr, "NSUserDefaults: %s is unreadable (%s) and cannot be moved aside (%s); settings "
                     "will not be saved\n", storeFile_.c_str(), problem.c_str(), error.message().c_str());
        return;
    }
    std::fprintf(stderr, "NSUserDefaults: %s is unreadable (%s); kept as %s, starting from the defaults\n",
                 storeFile_.c_str(), problem.c_str(), aside.c_str());
}

// Merges into earlier registrations, replacing values of equal keys. These values are never saved,
// as saveLocked writes persistent_ alone.
void NSUserDefaults::registerDefaults(const NSPropertyListDictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults)
        registered_.insert_or_assign(key, value);
}

std::optional<NSPropertyListValue> NSUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // The first layer holding the key wins, even if its value has a type the caller can't use. A
    // key given on the command line therefore hides a value stored by setObject for the whole run.
    for (const auto* domain : {&arguments_, &persistent_, &registered_}) {
        if (auto found = domain->find(key); found != domain->end())
            return found->second;
    }
    return std::nullopt;
}

void NSUserDefaults::setObject(const NSPropertyListValue& value, const std::string& key) {
    // A unique_lock, because saveAndTell may release it before calling the handler. The new value
    // stays in memory even if saving fails.
    std::unique_lock lock(mutex_);
    persistent_.insert_or_assign(key, value);
    saveAndTell(lock);
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    std::unique_lock lock(mutex_);
    // Removing a key that isn't stored writes nothing and reports nothing.
    if (persistent_.erase(key))
        saveAndTell(lock);
}

void NSUserDefaults::setSaveFailureHandler(std::function<void(const std::string& reason)> handler) {
    std::lock_guard lock(mutex_);
    saveFailed_ = std::move(handler);
}

// Expects the lock to be held on entry and may return with it released, so callers must not touch
// shared members afterwards.
void NSUserDefaults::saveAndTell(std::unique_lock<std::mutex>& lock) {
    const std::string reason = saveLocked();
    if (reason.empty() || !saveFailed_)
        return;
    // Told without the lock: the handler may read settings.
    const auto handler = saveFailed_;
    // The handler was copied while still locked, so another thread can replace saveFailed_ without
    // affecting this call.
    lock.unlock();
    handler(reason);
}

bool NSUserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value)
        return false;
    if (auto* text = value->get<std::string>())
        return stringIsTrue(*text);
    // Dates, data, arrays and dictionaries have no number and read as false.
    auto number = numberOf(*value);
    return number && *number != 0;
}

long long NSUserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value)
        return 0;
    if (auto* i = value->get<std::int64_t>())
        return *i;
    // Parsing stops at the first character that doesn't fit: "12px" gives 12 and "px" gives 0.
    if (auto* text = value->get<std::string>())
        return std::strtoll(text->c_str(), nullptr, 10);
    auto number = numberOf(*value);
    // Out-of-range reals would be undefined as integers; clamp them instead.
    if (!number || std::isnan(*number))
        return 0;
    // The limit lies just below 2^63, about 9.223e18, so the cast below always fits: 1e19 gives
    // the maximum, and 3.9 is cut to 3.
    if (*number >= 9.2e18)
        return std::numeric_limits<long long>::max();
    if (*number <= -9.2e18)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(*number);
}

double NSUserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value)
        return 0;
    if (auto* text = value->get<std::string>())
        return std::strtod(text->c_str(), nullptr);
    return numberOf(*value).value_or(0.0);
}

std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value)
        return std::nullopt;
    if (auto* text = value->get<std::string>())
        return *text;
    if (auto* i = value->get<std::int64_t>())
        return std::to_string(*i);
    if (auto* d = value->get<double>()) {
        std::ostringstream out;
        out << *d;
        return out.str();
    }
    // Booleans, like dates, data and containers, have no string form here.
    return std::nullopt;
}

std::optional<NSPropertyListData> NSUserDefaults::dataForKey(const std::string& key) const {
    auto value = objectForKey(key);
    // The pointer refers into the local value, so the data is copied out before that goes away.
    if (auto* data = value ? value->get<NSPropertyListData>() : nullptr)
        return *data;
    return std::nullopt;
}

std::optional<NSPropertyListDate> NSUserDefaults::dateForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (auto* date = value ? value->get<NSPropertyListDate>() : nullptr)
        return *date;
    return std::nullopt;
}

NSPropertyListDictionary NSUserDefaults::argumentDomain() const {
    std::lock_guard lock(mutex_);
    return arguments_;
}

bool NSUserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // Saves even when nothing changed, and reports failure through the result alone, without
    // calling the save failure handler.
    return saveLocked().empty();
}

// The caller must hold mutex_. An empty result means success; anything else is the reason for the
// failure.
std::string NSUserDefaults::saveLocked() {
    if (readOnly_)
        return "the settings file could not be read, and is kept as it is";
    std::error_code error;
    // The error isn't checked here; success is decided by the file replacement below.
    std::filesystem::create_directories(storeFile_.parent_path(), error);
    const std::string xml = NSPropertyListXMLFromValue(NSPropertyListValue(persistent_));
    std::string reason;
    if (!YKReplaceFileWithBytes(storeFile_, xml, &reason)) {
        std::fprintf(stderr, "NSUserDefaults: cannot save %s (%s)\n", storeFile_.c_str(), reason.c_str());
        // An empty reason would read as success to the callers, so a general text takes its place.
        return reason.empty() ? std::string("it cannot be written") : reason;
    }
    return {};
}

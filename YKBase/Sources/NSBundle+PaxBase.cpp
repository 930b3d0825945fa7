/*
 * Finds resource bundles by name and reads version and name strings from info dictionaries.
 * Lookups share one process-wide cache behind a mutex; the version and name readers keep nothing
 * and turn a missing key into an empty string.
 */
#include "NSBundle+PaxBase.h"

#include <map>
#include <mutex>

std::shared_ptr<NSBundle> yk_bundleNamed(const std::string& name) {
    static std::mutex mutex;
    // Allocated once and never deleted, so the cache stays usable while other static objects are
    // destroyed at exit.
    static auto* cache = new std::map<std::string, std::shared_ptr<NSBundle>>;
    // Held through the whole lookup, so two threads asking for the same new name cannot both open
    // it.
    std::lock_guard lock(mutex);
    if (auto found = cache->find(name); found != cache->end())
        return found->second;
    std::shared_ptr<NSBundle> bundle;
    if (auto path = NSBundle::mainBundle()->pathForResource(name, "bundle"))
        bundle = NSBundle::bundleWithPath(*path);
    if (!bundle)
        bundle = NSBundle::bundleWithIdentifier(std::string(YKBundleIdentifierPrefix) + "." + name);
    if (bundle)
        cache->emplace(name, bundle);
    return bundle;
}

std::string yk_marketingVersion(const NSBundle& bundle) {
    return bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
}

std::string yk_buildVersion(const NSBundle& bundle) {
    return bundle.objectForInfoDictionaryKey("CFBundleVersion").value_or("");
}

std::string yk_marketingVersion() {
    return yk_marketingVersion(*NSBundle::mainBundle());
}

std::string yk_buildVersion() {
    return yk_buildVersion(*NSBundle::mainBundle());
}

std::string yk_name() {
    return NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleName").value_or("");
}

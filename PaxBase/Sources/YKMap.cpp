/*
 * Stores objects in a hash table whose hash and equality functors treat strings by text and other
 * keys by address. Lookups, insertions and removals all go through these two functors, which must
 * change together.
 */
#include "YKMap.h"

#include "NSString.h"

#include <functional>

namespace {
const NSString* asString(const NSObjectPtr& object) {
    return dynamic_cast<const NSString*>(object.get());
}
} // namespace

// Keys that KeyEqual calls equal must hash alike, so a string's text must not change while it is a
// key.
std::size_t YKMap::KeyHash::operator()(const NSObjectPtr& key) const {
    if (const NSString* text = asString(key))
        return std::hash<std::string>()(text->value());
    return std::hash<const void*>()(key.get());
}

bool YKMap::KeyEqual::operator()(const NSObjectPtr& a, const NSObjectPtr& b) const {
    if (a == b)
        return true;
    const NSString* sa = asString(a);
    const NSString* sb = asString(b);
    return sa && sb && sa->value() == sb->value();
}

void YKMap::setObject(NSObjectPtr object, NSObjectPtr key) {
    if (!key)
        return;
    if (!object) {
        entries_.erase(key);
        return;
    }
    // If an equal key is present, only the value is replaced and the first key object stays.
    entries_.insert_or_assign(std::move(key), std::move(object));
}

NSObjectPtr YKMap::objectForKey(const NSObjectPtr& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

void YKMap::removeObjectForKey(const NSObjectPtr& key) {
    entries_.erase(key);
}

void YKMap::removeAllObjects() {
    entries_.clear();
}

// The order is unspecified, but it matches allValues() while the map is unchanged.
std::vector<NSObjectPtr> YKMap::allKeys() const {
    std::vector<NSObjectPtr> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_)
        keys.push_back(entry.first);
    return keys;
}

std::vector<NSObjectPtr> YKMap::allValues() const {
    std::vector<NSObjectPtr> values;
    values.reserve(entries_.size());
    for (const auto& entry : entries_)
        values.push_back(entry.second);
    return values;
}

#include "NSDictionary.h"

#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSString.h"

#include <algorithm>
#include <unordered_map>

namespace {
// String keys compare (and hash) by value, every other key by identity.
struct KeyHash {
    std::size_t operator()(const NSObject* key) const {
        if (auto string = dynamic_cast<const NSString*>(key))
            return std::hash<std::string>{}(string->value());
        return std::hash<const NSObject*>{}(key);
    }
};
struct KeyEqual {
    bool operator()(const NSObject* a, const NSObject* b) const {
        if (a == b)
            return true;
        auto sa = dynamic_cast<const NSString*>(a);
        auto sb = dynamic_cast<const NSString*>(b);
        return sa && sb && sa->value() == sb->value();
    }
};

bool sameKey(const NSObjectPtr& a, const NSObjectPtr& b) { return KeyEqual{}(a.get(), b.get()); }
} // namespace

NSObjectPtr NSDictionary::objectForKey(const std::string& key) const {
    for (const Entry& entry : entries_) {
        auto string = std::dynamic_pointer_cast<NSString>(entry.first);
        if (string && string->value() == key)
            return entry.second;
    }
    return nullptr;
}

NSObjectPtr NSDictionary::objectForKey(const NSObjectPtr& key) const {
    for (const Entry& entry : entries_)
        if (sameKey(entry.first, key))
            return entry.second;
    return nullptr;
}

void NSDictionary::setObject(NSObjectPtr value, const std::string& key) { setObject(std::move(value), NSString::make(key)); }

void NSDictionary::setObject(NSObjectPtr value, NSObjectPtr key) {
    YK_PARAMETER_ASSERT(key != nullptr);
    if (!value) {
        removeObjectForKey(key);
        return;
    }
    for (Entry& entry : entries_)
        if (sameKey(entry.first, key)) {
            entry.second = std::move(value);
            return;
        }
    entries_.emplace_back(std::move(key), std::move(value));
}

void NSDictionary::removeObjectForKey(const NSObjectPtr& key) {
    std::erase_if(entries_, [&](const Entry& entry) { return sameKey(entry.first, key); });
}

void NSDictionary::encodeWithCoder(NSCoder& coder) const {
    auto* keyed = dynamic_cast<NSKeyedArchiver*>(&coder);
    if (!keyed)
        NSException::raise(NSInvalidArchiveOperationException, className() + " encodes itself only in keyed archives");
    std::vector<NSObjectPtr> keys, values;
    for (const Entry& entry : entries_) {
        keys.push_back(entry.first);
        values.push_back(entry.second);
    }
    keyed->encodeObjectArray(keys, "NS.keys");
    keyed->encodeObjectArray(values, "NS.objects");
}

void NSDictionary::initWithCoder(NSCoder& coder) {
    auto* keyed = dynamic_cast<NSKeyedUnarchiver*>(&coder);
    if (!keyed)
        NSException::raise(NSInvalidUnarchiveOperationException,
                           className() + " decodes itself only from keyed archives");
    std::vector<NSObjectPtr> keys = keyed->decodeObjectArray("NS.keys");
    std::vector<NSObjectPtr> values = keyed->decodeObjectArray("NS.objects");
    if (keys.size() != values.size())
        NSException::raise(NSInvalidUnarchiveOperationException,
                           className() + " with " + std::to_string(keys.size()) + " keys but " +
                               std::to_string(values.size()) + " values");
    // One hash lookup per key: comparing each key with every earlier one made large archives take minutes.
    entries_.clear();
    entries_.reserve(keys.size());
    std::unordered_map<const NSObject*, std::size_t, KeyHash, KeyEqual> index;
    index.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto [found, inserted] = index.try_emplace(keys[i].get(), entries_.size());
        if (inserted)
            entries_.emplace_back(keys[i], values[i]);
        else
            entries_[found->second].second = values[i]; // a repeated key: the last value wins, as setObject does
    }
}

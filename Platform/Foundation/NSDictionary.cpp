#include "NSDictionary.h"

#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSString.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// Spreads a hash over all bits: identity hashes are addresses whose low bits are always zero, which would
// pile keys up in an index masked to a power of two.
std::size_t spread(std::size_t hash) {
    uint64_t h = hash;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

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
    // The index is open-addressed in one array (entry number + 1, 0 for free): a node per key cost more
    // than decoding the keys.
    entries_.clear();
    entries_.reserve(keys.size());
    std::size_t capacity = 16;
    while (capacity < keys.size() * 2)
        capacity *= 2;
    std::vector<std::size_t> index(capacity, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::size_t slot = spread(KeyHash{}(keys[i].get())) & (capacity - 1);
        while (index[slot] != 0 && !KeyEqual{}(entries_[index[slot] - 1].first.get(), keys[i].get()))
            slot = (slot + 1) & (capacity - 1);
        if (index[slot] == 0) {
            index[slot] = entries_.size() + 1;
            entries_.emplace_back(std::move(keys[i]), std::move(values[i]));
        } else {
            // A repeated key: the last value wins, as setObject does.
            entries_[index[slot] - 1].second = std::move(values[i]);
        }
    }
}

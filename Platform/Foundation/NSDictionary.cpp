#include "NSDictionary.h"

#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSString.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace {
// The key as a string, or nullptr. Keys are nearly always strings: their exact type is checked first, which
// costs far less than a dynamic_cast per key of a large dictionary.
const NSString* stringKey(const NSObject* key) {
    if (key && typeid(*key) == typeid(NSString))
        return static_cast<const NSString*>(key);
    return dynamic_cast<const NSString*>(key);
}

// String keys compare (and hash) by value, every other key by identity.
struct KeyHash {
    std::size_t operator()(const NSObject* key) const {
        if (auto string = stringKey(key))
            return std::hash<std::string>{}(string->value());
        return std::hash<const NSObject*>{}(key);
    }
};
struct KeyEqual {
    bool operator()(const NSObject* a, const NSObject* b) const {
        if (a == b)
            return true;
        auto sa = stringKey(a);
        auto sb = stringKey(b);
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
    // The index is open-addressed in one array: a node per key cost more than decoding the keys. Each slot
    // holds the upper half of its key's hash beside the entry number + 1 (0 for a free slot), so a probe
    // passing another key rarely has to look at that key itself.
    entries_.clear();
    entries_.reserve(keys.size());
    std::size_t capacity = 16;
    while (capacity < keys.size() * 2)
        capacity *= 2;
    std::vector<uint64_t> index(capacity, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const uint64_t hash = spread(KeyHash{}(keys[i].get()));
        const uint64_t tag = hash >> 32 << 32;
        std::size_t slot = hash & (capacity - 1);
        for (; index[slot] != 0; slot = (slot + 1) & (capacity - 1)) {
            const uint64_t held = index[slot];
            if ((held >> 32 << 32) == tag && KeyEqual{}(entries_[(held & 0xffffffffu) - 1].first.get(), keys[i].get()))
                break;
        }
        if (index[slot] == 0) {
            index[slot] = tag | (entries_.size() + 1);
            entries_.emplace_back(std::move(keys[i]), std::move(values[i]));
        } else {
            // A repeated key: the last value wins, as setObject does.
            entries_[(index[slot] & 0xffffffffu) - 1].second = std::move(values[i]);
        }
    }
}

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
bool sameKey(const NSObject* a, const NSObject* b) {
    if (a == b)
        return true;
    auto sa = stringKey(a);
    auto sb = stringKey(b);
    return sa && sb && sa->value() == sb->value();
}

// Spreads a hash over all bits: identity hashes are addresses whose low bits are always zero, which would
// pile keys up in an index masked to a power of two.
uint64_t spread(std::size_t hash) {
    uint64_t h = hash;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

uint64_t stringHash(const std::string& key) { return spread(std::hash<std::string_view>{}(key)); }

uint64_t keyHash(const NSObject* key) {
    if (auto string = stringKey(key))
        return stringHash(string->value());
    return spread(std::hash<const NSObject*>{}(key));
}

// Up to this many entries a search beats hashing the key.
constexpr std::size_t searchedEntries = 8;

constexpr uint64_t tagOf(uint64_t hash) { return hash >> 32 << 32; }
} // namespace

template <class Matches> std::size_t NSDictionary::findMatching(uint64_t hash, const Matches& matches) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (matches(entries_[i]))
                return i;
        return npos;
    }
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
        const uint64_t held = index_[slot];
        const std::size_t entry = (held & 0xffffffffu) - 1;
        if (tagOf(held) == tagOf(hash) && matches(entries_[entry]))
            return entry;
    }
    return npos;
}

std::size_t NSDictionary::find(const NSObject* key, uint64_t hash) const {
    return findMatching(hash, [&](const Entry& entry) { return sameKey(entry.first.get(), key); });
}

std::size_t NSDictionary::find(const std::string& key) const {
    // A small dictionary is searched without hashing the key.
    return findMatching(index_.empty() ? 0 : stringHash(key), [&](const Entry& entry) {
        auto string = stringKey(entry.first.get());
        return string && string->value() == key;
    });
}

void NSDictionary::addToIndex(std::size_t entry, uint64_t hash) {
    if (index_.empty() && entries_.size() <= searchedEntries)
        return;
    if (index_.empty() || entries_.size() * 2 > index_.size()) {
        rebuildIndex();
        return;
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash & mask;
    while (index_[slot] != 0)
        slot = (slot + 1) & mask;
    index_[slot] = tagOf(hash) | (entry + 1);
}

void NSDictionary::rebuildIndex(std::size_t expected) {
    index_.clear();
    const std::size_t count = std::max(entries_.size(), expected);
    if (count <= searchedEntries)
        return;
    if (count >= 0xffffffffu)
        NSException::raise(NSRangeException, "a dictionary holds at most 4,294,967,294 entries");
    // At most half full: a rebuild for growth doubles the index.
    std::size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    index_.assign(capacity, 0);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const uint64_t hash = keyHash(entries_[i].first.get());
        std::size_t slot = hash & mask;
        while (index_[slot] != 0)
            slot = (slot + 1) & mask;
        index_[slot] = tagOf(hash) | (i + 1);
    }
}

NSObjectPtr NSDictionary::objectForKey(const std::string& key) const {
    const std::size_t entry = find(key);
    return entry == npos ? nullptr : entries_[entry].second;
}

NSObjectPtr NSDictionary::objectForKey(const NSObjectPtr& key) const {
    const std::size_t entry = find(key.get(), index_.empty() ? 0 : keyHash(key.get()));
    return entry == npos ? nullptr : entries_[entry].second;
}

void NSDictionary::setObject(NSObjectPtr value, const std::string& key) { setObject(std::move(value), NSString::make(key)); }

void NSDictionary::setObject(NSObjectPtr value, NSObjectPtr key) {
    YK_PARAMETER_ASSERT(key != nullptr);
    if (!value) {
        removeObjectForKey(key);
        return;
    }
    assign(std::move(value), std::move(key));
}

void NSDictionary::assign(NSObjectPtr value, NSObjectPtr key) {
    // A small dictionary is searched and needs no hash; a growing one hashes every key when it makes its index.
    const uint64_t hash = index_.empty() ? 0 : keyHash(key.get());
    if (const std::size_t entry = find(key.get(), hash); entry != npos) {
        entries_[entry].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    addToIndex(entries_.size() - 1, hash);
}

void NSDictionary::removeObjectForKey(const NSObjectPtr& key) {
    const std::size_t entry = find(key.get(), index_.empty() ? 0 : keyHash(key.get()));
    if (entry == npos)
        return;
    // The entries after it move up one place, so their numbers in the index change.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(entry));
    rebuildIndex();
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
    // A repeated key keeps its first place and takes the last value, as setting the keys in turn does.
    entries_.clear();
    entries_.reserve(keys.size());
    rebuildIndex(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        assign(std::move(values[i]), std::move(keys[i]));
}

#pragma once
#include "NSObject.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// Key-value pairs in insertion order. Keys are objects: strings (NSString, compared by value) for most
/// dictionaries, any object (compared by identity) for map tables such as layer -> channel. Keyed form:
/// "NS.keys" and "NS.objects", two reference arrays of equal length; "NSMutableDictionary" reads as
/// NSDictionary. Looking up and setting a key take constant time on average; removing one takes time in
/// proportion to the count, as it keeps the order of the others.
class NSDictionary : public NSObject {
public:
    NS_OBJECT_CLASS(NSDictionary, NSObject)

    using Entry = std::pair<NSObjectPtr, NSObjectPtr>;

    NSDictionary() = default;
    static std::shared_ptr<NSDictionary> make() { return std::make_shared<NSDictionary>(); }

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t count() const { return entries_.size(); }

    /// The value under a string key, nullptr when absent.
    NSObjectPtr objectForKey(const std::string& key) const;
    /// The value under an object key (strings by value, other objects by identity), nullptr when absent.
    NSObjectPtr objectForKey(const NSObjectPtr& key) const;
    /// Sets or replaces; a nullptr value removes the key.
    void setObject(NSObjectPtr value, const std::string& key);
    void setObject(NSObjectPtr value, NSObjectPtr key);
    void removeObjectForKey(const NSObjectPtr& key);

    template <class T> std::shared_ptr<T> objectOfClassForKey(const std::string& key) const {
        return std::dynamic_pointer_cast<T>(objectForKey(key));
    }

    bool isCollection() const override { return true; }
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    /// The entry of a key with this hash, npos when absent.
    std::size_t find(const NSObject* key, std::uint64_t hash) const;
    std::size_t find(const std::string& key) const;
    /// The entry `matches` accepts: searched while the dictionary is small, else probed from `hash`.
    template <class Matches> std::size_t findMatching(std::uint64_t hash, const Matches& matches) const;
    void assign(NSObjectPtr value, NSObjectPtr key);
    void addToIndex(std::size_t entry, std::uint64_t hash);
    /// Sizes the index for `expected` entries or the present ones, whichever are more.
    void rebuildIndex(std::size_t expected = 0);

    std::vector<Entry> entries_;
    // Open addressing over the entries once there are more than a few: each slot holds the upper half of its
    // key's hash beside the entry number + 1 (0 for a free slot), so a probe passing another key rarely has to
    // look at that key itself. Empty while the dictionary is small enough to search.
    std::vector<std::uint64_t> index_;
};

/// A dictionary whose keys are objects compared by identity (the layer -> motion channel table). Archived
/// under its own class name in the dictionary form.
class NSMapTable : public NSDictionary {
public:
    NS_OBJECT_CLASS(NSMapTable, NSDictionary)
    static std::shared_ptr<NSMapTable> make() { return std::make_shared<NSMapTable>(); }
};

#pragma once
#include "NSObject.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

/// A map from objects to objects that keeps its keys alive as they are (a mutable key is not copied, so it stays the
/// object the caller holds). Keys compare as the dictionary's do: strings by their text, every other object by
/// identity. Not thread-safe.
class YKMap {
public:
    /// Sets or replaces the object under key; a null key is ignored, a null object removes the key.
    void setObject(NSObjectPtr object, NSObjectPtr key);
    /// The object under key, null when absent.
    NSObjectPtr objectForKey(const NSObjectPtr& key) const;
    void removeObjectForKey(const NSObjectPtr& key);
    void removeAllObjects();
    std::vector<NSObjectPtr> allKeys() const;
    std::vector<NSObjectPtr> allValues() const;
    std::size_t count() const { return entries_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const NSObjectPtr& key) const;
    };
    struct KeyEqual {
        bool operator()(const NSObjectPtr& a, const NSObjectPtr& b) const;
    };
    std::unordered_map<NSObjectPtr, NSObjectPtr, KeyHash, KeyEqual> entries_;
};

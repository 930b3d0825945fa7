/*
 * Builds new sets from existing ones in a single pass over the first set, leaving both inputs
 * unchanged.
 */
#include "NSSet+PaxBase.h"

std::shared_ptr<NSSet> yk_setByRemovingObjectsFromSet(const NSSet& set, const NSSet& other) {
    auto result = NSSet::make();
    for (const auto& object : set.allObjects())
        if (!other.containsObject(object))
            result->addObject(object);
    return result;
}

std::shared_ptr<NSSet> yk_setByIntersectingWithSet(const NSSet& set, const NSSet& other) {
    auto result = NSSet::make();
    for (const auto& object : set.allObjects())
        if (other.containsObject(object))
            result->addObject(object);
    return result;
}

std::set<std::size_t> yk_indexSetWithIndexes(const std::size_t* indexes, std::size_t count) {
    // With count 0 the pointer is not used, so it may be null. Duplicates collapse and the order
    // becomes ascending: 5, 2, 5 gives {2, 5}.
    return count == 0 ? std::set<std::size_t>() : std::set<std::size_t>(indexes, indexes + count);
}

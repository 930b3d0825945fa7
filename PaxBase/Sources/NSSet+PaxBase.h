#pragma once
#include "NSSet.h"

#include <cstddef>
#include <memory>
#include <set>

/// The members of `set` that are not in `other` (membership by identity, as in NSSet).
std::shared_ptr<NSSet> yk_setByRemovingObjectsFromSet(const NSSet& set, const NSSet& other);
/// The members of `set` that are also in `other`.
std::shared_ptr<NSSet> yk_setByIntersectingWithSet(const NSSet& set, const NSSet& other);
/// An index set of `count` indexes read from `indexes`; empty for count 0.
std::set<std::size_t> yk_indexSetWithIndexes(const std::size_t* indexes, std::size_t count);

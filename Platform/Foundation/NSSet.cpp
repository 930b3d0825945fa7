/*
 * Keeps members in an insertion-ordered vector and writes or restores that vector through keyed
 * coders. Building from a vector and adding single objects share one path, whose linear identity
 * scan ignores null and repeated pointers. Decoding replaces the current members and filters
 * repeats with its own hash set.
 */
#include "NSSet.h"

#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"

#include <algorithm>
#include <unordered_set>

NSSet::NSSet(const std::vector<NSObjectPtr>& objects) {
    for (const NSObjectPtr& object : objects)
        addObject(object);
}

bool NSSet::containsObject(const NSObjectPtr& object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

void NSSet::addObject(const NSObjectPtr& object) {
    if (object && !containsObject(object))
        objects_.push_back(object);
}

void NSSet::encodeWithCoder(NSCoder& coder) const {
    auto* keyed = dynamic_cast<NSKeyedArchiver*>(&coder);
    if (!keyed)
        NSException::raise(NSInvalidArchiveOperationException, "NSSet encodes itself only in keyed archives");
    keyed->encodeObjectArray(objects_, "NS.objects");
}

void NSSet::initWithCoder(NSCoder& coder) {
    auto* keyed = dynamic_cast<NSKeyedUnarchiver*>(&coder);
    if (!keyed)
        NSException::raise(NSInvalidUnarchiveOperationException, "NSSet decodes itself only from keyed archives");
    // Members are distinct by identity; one hash lookup each keeps large sets linear.
    objects_.clear();
    std::vector<NSObjectPtr> members = keyed->decodeObjectArray("NS.objects");
    // Holds raw pointers only for comparison; the first occurrence of each object moves into
    // objects_, which then keeps it alive.
    std::unordered_set<const NSObject*> seen;
    seen.reserve(members.size());
    for (NSObjectPtr& object : members)
        if (seen.insert(object.get()).second)
            objects_.push_back(std::move(object));
}

/*
 * Bounds-checked access for NSArray, and its coding under one key, "NS.objects"; coders of other
 * kinds are refused with an exception.
 */
#include "NSArray.h"

#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"

const NSObjectPtr& NSArray::objectAtIndex(std::size_t index) const {
    // An index equal to the count is already out of range, so an empty array raises for any index.
    if (index >= objects_.size())
        NSException::raise(NSRangeException, "index " + std::to_string(index) + " beyond bounds [0 .. " +
                                                 std::to_string(objects_.size()) + ")");
    return objects_[index];
}

void NSArray::encodeWithCoder(NSCoder& coder) const {
    auto* keyed = dynamic_cast<NSKeyedArchiver*>(&coder);
    if (!keyed)
        NSException::raise(NSInvalidArchiveOperationException, "NSArray encodes itself only in keyed archives");
    keyed->encodeObjectArray(objects_, "NS.objects");
}

void NSArray::initWithCoder(NSCoder& coder) {
    auto* keyed = dynamic_cast<NSKeyedUnarchiver*>(&coder);
    if (!keyed)
        NSException::raise(NSInvalidUnarchiveOperationException, "NSArray decodes itself only from keyed archives");
    // Replaces the elements held before instead of adding to them.
    objects_ = keyed->decodeObjectArray("NS.objects");
}

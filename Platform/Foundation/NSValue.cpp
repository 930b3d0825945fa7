/*
 * Boxes a point, a size or a rectangle in one NSRect with a kind tag beside it, and moves that box
 * through a keyed coder. Encoding writes the tag and then the one key that belongs to it; decoding
 * reads the tag first, because the tag decides which key to ask for.
 */
#include "NSValue.h"

#include "NSCoder.h"
#include "NSException.h"

std::shared_ptr<NSValue> NSValue::valueWithPoint(const NSPoint& point) {
    auto value = std::make_shared<NSValue>();
    value->kind_ = Kind::Point;
    value->rect_.origin = point;
    return value;
}

std::shared_ptr<NSValue> NSValue::valueWithSize(const NSSize& size) {
    auto value = std::make_shared<NSValue>();
    value->kind_ = Kind::Size;
    value->rect_.size = size;
    return value;
}

std::shared_ptr<NSValue> NSValue::valueWithRect(const NSRect& rect) {
    auto value = std::make_shared<NSValue>();
    value->kind_ = Kind::Rect;
    value->rect_ = rect;
    return value;
}

void NSValue::encodeWithCoder(NSCoder& coder) const {
    // The enumerator's number goes into the archive: a size is written as 2, then under
    // "NS.sizeval". initWithCoder matches literal numbers, so renumbering Kind would break
    // reading.
    coder.encodeInt32(static_cast<int32_t>(kind_), "NS.special");
    switch (kind_) {
    case Kind::Point:
        coder.encodePoint(rect_.origin, "NS.pointval");
        break;
    case Kind::Size:
        coder.encodeSize(rect_.size, "NS.sizeval");
        break;
    case Kind::Rect:
        coder.encodeRect(rect_, "NS.rectval");
        break;
    }
}

void NSValue::initWithCoder(NSCoder& coder) {
    const int32_t special = coder.decodeInt32("NS.special");
    // A point or a size fills only its own part of the rectangle; the reset keeps earlier contents
    // out of the other part.
    rect_ = NSRect{};
    switch (special) {
    case 1:
        kind_ = Kind::Point;
        rect_.origin = coder.decodePoint("NS.pointval");
        break;
    case 2:
        kind_ = Kind::Size;
        rect_.size = coder.decodeSize("NS.sizeval");
        break;
    case 3:
        kind_ = Kind::Rect;
        rect_ = coder.decodeRect("NS.rectval");
        break;
    default:
        NSException::raise(NSInvalidUnarchiveOperationException,
                           "NSValue of unsupported kind " + std::to_string(special));
    }
}

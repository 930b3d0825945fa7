/*
 * Supplies the base behaviour of a coder: the primitive keyed and sequential calls raise here, so
 * a concrete coder overrides the family it supports. The string, geometry and array helpers are
 * built on those primitives. Encoding a rectangle turns it into text, then a string object, then a
 * keyed object; decoding walks the same path back and checks class and syntax on the way. No state
 * is held here, so the outcome of a call depends on the overrides.
 */
#include "NSCoder.h"

#include "NSArray.h"
#include "NSException.h"
#include "NSSet.h"
#include "NSString.h"

NSCoder::~NSCoder() = default;

// Declared noreturn, which lets the non-void defaults below end without a return statement; it
// must therefore throw on every path.
void NSCoder::raiseNeedsKeyed(const char* operation) const {
    NSException::raise(NSInvalidArgumentException, std::string(operation) + " needs a keyed coder");
}

void NSCoder::raiseNeedsSequential(const char* operation) const {
    NSException::raise(NSInvalidArgumentException, std::string(operation) + " needs a sequential (unkeyed) coder");
}

void NSCoder::encodeObject(const NSObjectPtr&, const std::string&) { raiseNeedsKeyed("encodeObject:forKey:"); }
void NSCoder::encodeConditionalObject(const NSObjectPtr&, const std::string&) {
    raiseNeedsKeyed("encodeConditionalObject:forKey:");
}
void NSCoder::encodeBool(bool, const std::string&) { raiseNeedsKeyed("encodeBool:forKey:"); }
void NSCoder::encodeInt32(int32_t, const std::string&) { raiseNeedsKeyed("encodeInt32:forKey:"); }
void NSCoder::encodeInt64(int64_t, const std::string&) { raiseNeedsKeyed("encodeInt64:forKey:"); }
void NSCoder::encodeFloat(float, const std::string&) { raiseNeedsKeyed("encodeFloat:forKey:"); }
void NSCoder::encodeDouble(double, const std::string&) { raiseNeedsKeyed("encodeDouble:forKey:"); }
void NSCoder::encodeBytes(const void*, std::size_t, const std::string&) { raiseNeedsKeyed("encodeBytes:forKey:"); }

// Forwards to the pointer overload, which is the virtual one. An empty vector may give a null
// pointer with length 0, so an override has to cope with that pair.
void NSCoder::encodeBytes(const std::vector<uint8_t>& bytes, const std::string& key) {
    encodeBytes(bytes.data(), bytes.size(), key);
}

// Wraps the text in a string object even when it is empty; geometry takes the same route. On a
// coder that overrides neither this nor the keyed object call, encodeRect therefore raises with
// the name encodeObject:forKey:, not its own.
void NSCoder::encodeString(const std::string& value, const std::string& key) { encodeObject(NSString::make(value), key); }
void NSCoder::encodeRect(const NSRect& rect, const std::string& key) { encodeString(NSStringFromRect(rect), key); }
void NSCoder::encodePoint(const NSPoint& point, const std::string& key) { encodeString(NSStringFromPoint(point), key); }
void NSCoder::encodeSize(const NSSize& size, const std::string& key) { encodeString(NSStringFromSize(size), key); }

bool NSCoder::containsValueForKey(const std::string&) const { raiseNeedsKeyed("containsValueForKey:"); }
NSObjectPtr NSCoder::decodeObject(const std::string&) { raiseNeedsKeyed("decodeObjectForKey:"); }
bool NSCoder::decodeBool(const std::string&) { raiseNeedsKeyed("decodeBoolForKey:"); }
int32_t NSCoder::decodeInt32(const std::string&) { raiseNeedsKeyed("decodeInt32ForKey:"); }
int64_t NSCoder::decodeInt64(const std::string&) { raiseNeedsKeyed("decodeInt64ForKey:"); }
float NSCoder::decodeFloat(const std::string&) { raiseNeedsKeyed("decodeFloatForKey:"); }
double NSCoder::decodeDouble(const std::string&) { raiseNeedsKeyed("decodeDoubleForKey:"); }
std::vector<uint8_t> NSCoder::decodeBytes(const std::string&) { raiseNeedsKeyed("decodeBytesForKey:"); }

std::string NSCoder::decodeString(const std::string& key) {
    auto string = decodeObjectOfClass<NSString>(key);
    return string ? string->value() : std::string();
}

namespace {
// Taking the parser as a function pointer lets one body serve rectangles, points and sizes.
template <class T>
T parsedGeometry(const std::string& key, const std::string& text, std::optional<T> (*parse)(const std::string&)) {
    // Empty text stands for a missing key, a null reference or a stored empty string, and becomes
    // value-initialised geometry. Other text that does not parse raises instead, so damaged input
    // is not mistaken for a zero value.
    if (text.empty())
        return T{};
    std::optional<T> value = parse(text);
    if (!value)
        NSException::raise(NSInvalidUnarchiveOperationException,
                           "value for key '" + key + "' is not a geometry string: '" + text + "'");
    return *value;
}
} // namespace

NSRect NSCoder::decodeRect(const std::string& key) { return parsedGeometry(key, decodeString(key), NSRectFromString); }
NSPoint NSCoder::decodePoint(const std::string& key) {
    return parsedGeometry(key, decodeString(key), NSPointFromString);
}
NSSize NSCoder::decodeSize(const std::string& key) { return parsedGeometry(key, decodeString(key), NSSizeFromString); }

void NSCoder::encodeObject(const NSObjectPtr&) { raiseNeedsSequential("encodeObject:"); }
void NSCoder::encodeConditionalObject(const NSObjectPtr&) { raiseNeedsSequential("encodeConditionalObject:"); }
void NSCoder::encodeValueOfObjCType(const char*, const void*) { raiseNeedsSequential("encodeValueOfObjCType:at:"); }
void NSCoder::encodeArrayOfObjCType(const char*, std::size_t, const void*) {
    raiseNeedsSequential("encodeArrayOfObjCType:count:at:");
}
NSObjectPtr NSCoder::decodeObject() { raiseNeedsSequential("decodeObject"); }
void NSCoder::decodeValueOfObjCType(const char*, void*, std::size_t) {
    raiseNeedsSequential("decodeValueOfObjCType:at:");
}
void NSCoder::decodeArrayOfObjCType(const char*, std::size_t, void*, std::size_t) {
    raiseNeedsSequential("decodeArrayOfObjCType:count:at:");
}
int NSCoder::versionForClassName(const std::string&) const { raiseNeedsSequential("versionForClassName:"); }

// Defined here so that the encodeArray template in the header can build an array without the
// definition of NSArray.
NSObjectPtr NSCoder::makeArray(std::vector<NSObjectPtr> objects) { return NSArray::make(std::move(objects)); }

// Flattens an array or a set into one list. Elements are passed on unchecked, so
// decodeArrayOfClass has to test each one for null and for its class.
std::vector<NSObjectPtr> NSCoder::arrayElements(const std::string& key) {
    NSObjectPtr object = decodeObject(key);
    if (!object)
        return {};
    if (auto array = std::dynamic_pointer_cast<NSArray>(object))
        return array->objects();
    if (auto set = std::dynamic_pointer_cast<NSSet>(object))
        return set->allObjects();
    raiseUnexpectedClass(key, *object);
}

void NSCoder::raiseUnexpectedClass(const std::string& key, const NSObject& object) {
    NSException::raise(NSInvalidUnarchiveOperationException,
                       "value for key '" + key + "' is of unexpected class " + object.className());
}

// Takes a pointer, unlike raiseUnexpectedClass, because a null element is one of the two cases it
// reports.
void NSCoder::raiseUnexpectedElement(const std::string& key, const NSObject* element) {
    NSException::raise(NSInvalidUnarchiveOperationException,
                       "array for key '" + key + "' holds " +
                           (element ? "an element of unexpected class " + element->className() : "a null element"));
}

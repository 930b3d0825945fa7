#pragma once
#include "NSGeometry.h"
#include "NSObject.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Raised when an archive cannot be read: truncated, malformed, wrong types, counts or references.
inline constexpr const char* NSInvalidUnarchiveOperationException = "NSInvalidUnarchiveOperationException";
/// Raised when an object graph cannot be written (a keyed call on a sequential coder and the like).
inline constexpr const char* NSInvalidArchiveOperationException = "NSInvalidArchiveOperationException";

/// The coder handed to `encodeWithCoder` and `initWithCoder`. Keyed coders (NSKeyedArchiver,
/// NSKeyedUnarchiver) implement the keyed calls, sequential coders (NSArchiver, NSUnarchiver) the unkeyed ones;
/// calling the other family raises NSInvalidArgumentException. Classes that support only one kind test
/// `allowsKeyedCoding()` first and raise their own exception.
///
/// Keyed decoding is lenient on types where no information is lost (an integer read as a double, a real with
/// an integral value read as an integer, a boolean read as an integer) and strict otherwise: a value of the
/// wrong kind, or out of range for the requested type, raises NSInvalidUnarchiveOperationException. A missing
/// key reads as 0, false, empty or nullptr.
class NSCoder {
public:
    virtual ~NSCoder();

    virtual bool allowsKeyedCoding() const = 0;

    // ---- keyed encoding -------------------------------------------------------------------------------------
    /// Stores a reference to `object` (nullptr stores the null reference). The object itself is written once
    /// per archive however often it is referenced.
    virtual void encodeObject(const NSObjectPtr& object, const std::string& key);
    /// Stores a reference to `object` only if something else in the archive encodes it unconditionally;
    /// otherwise the key reads back as nullptr.
    virtual void encodeConditionalObject(const NSObjectPtr& object, const std::string& key);
    virtual void encodeBool(bool value, const std::string& key);
    virtual void encodeInt32(int32_t value, const std::string& key);
    virtual void encodeInt64(int64_t value, const std::string& key);
    virtual void encodeFloat(float value, const std::string& key);
    virtual void encodeDouble(double value, const std::string& key);
    virtual void encodeBytes(const void* bytes, std::size_t length, const std::string& key);
    void encodeBytes(const std::vector<uint8_t>& bytes, const std::string& key);
    /// A string object (NSString) under the key.
    virtual void encodeString(const std::string& value, const std::string& key);
    /// Geometry as the platform writes it: a string object "{{x, y}, {w, h}}", "{x, y}", "{w, h}".
    void encodeRect(const NSRect& rect, const std::string& key);
    void encodePoint(const NSPoint& point, const std::string& key);
    void encodeSize(const NSSize& size, const std::string& key);

    /// Stores an array object (NSArray) of the given objects.
    template <class T> void encodeArray(const std::vector<std::shared_ptr<T>>& objects, const std::string& key) {
        encodeObject(makeArray(std::vector<NSObjectPtr>(objects.begin(), objects.end())), key);
    }

    // ---- keyed decoding -------------------------------------------------------------------------------------
    virtual bool containsValueForKey(const std::string& key) const;
    virtual NSObjectPtr decodeObject(const std::string& key);
    virtual bool decodeBool(const std::string& key);
    virtual int32_t decodeInt32(const std::string& key);
    virtual int64_t decodeInt64(const std::string& key);
    virtual float decodeFloat(const std::string& key);
    virtual double decodeDouble(const std::string& key);
    virtual std::vector<uint8_t> decodeBytes(const std::string& key);
    /// The string object under the key; empty when the key is missing or holds nullptr. Anything but a
    /// string raises.
    std::string decodeString(const std::string& key);
    NSRect decodeRect(const std::string& key);
    NSPoint decodePoint(const std::string& key);
    NSSize decodeSize(const std::string& key);

    /// The object under the key as a T; nullptr when absent or null; raises when it is of another class.
    template <class T> std::shared_ptr<T> decodeObjectOfClass(const std::string& key) {
        NSObjectPtr object = decodeObject(key);
        if (!object)
            return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (!typed)
            raiseUnexpectedClass(key, *object);
        return typed;
    }
    /// The elements of the array (or set) under the key, each a T; empty when absent. A null element or an
    /// element of another class raises.
    template <class T> std::vector<std::shared_ptr<T>> decodeArrayOfClass(const std::string& key) {
        std::vector<std::shared_ptr<T>> result;
        for (const NSObjectPtr& element : arrayElements(key)) {
            auto typed = std::dynamic_pointer_cast<T>(element);
            if (!typed)
                raiseUnexpectedElement(key, element.get());
            result.push_back(std::move(typed));
        }
        return result;
    }

    // ---- sequential (unkeyed) coding ------------------------------------------------------------------------
    /// Appends an object (nullptr allowed) to the stream.
    virtual void encodeObject(const NSObjectPtr& object);
    /// Appends `object` only if it is also encoded unconditionally in the same archive, else nullptr.
    virtual void encodeConditionalObject(const NSObjectPtr& object);
    /// Appends one value of the platform type code: "c" "C" "s" "S" "i" "I" "l" "L" "q" "Q" "f" "d" "B".
    /// `address` points to a value of the matching C type (char, short, int, long as 32 bits...).
    virtual void encodeValueOfObjCType(const char* type, const void* address);
    /// Appends `count` values of one type code as a fixed array.
    virtual void encodeArrayOfObjCType(const char* type, std::size_t count, const void* address);
    virtual NSObjectPtr decodeObject();
    /// Reads one value of the type code into `address`, a buffer of `size` bytes (checked against the type).
    virtual void decodeValueOfObjCType(const char* type, void* address, std::size_t size);
    /// Reads a fixed array of `count` values of one type code; the stream must hold exactly that array.
    virtual void decodeArrayOfObjCType(const char* type, std::size_t count, void* address, std::size_t size);
    /// The version of a class as stored in the stream being read (sequential decoding only); -1 when the
    /// class did not occur.
    virtual int versionForClassName(const std::string& className) const;

    /// Helpers for the sequential form of the common C types.
    void encodeInt32Value(int32_t value) { encodeValueOfObjCType("i", &value); }
    void encodeFloatValue(float value) { encodeValueOfObjCType("f", &value); }
    int32_t decodeInt32Value() {
        int32_t value = 0;
        decodeValueOfObjCType("i", &value, sizeof value);
        return value;
    }
    float decodeFloatValue() {
        float value = 0;
        decodeValueOfObjCType("f", &value, sizeof value);
        return value;
    }

protected:
    [[noreturn]] void raiseNeedsKeyed(const char* operation) const;
    [[noreturn]] void raiseNeedsSequential(const char* operation) const;

private:
    static NSObjectPtr makeArray(std::vector<NSObjectPtr> objects);
    std::vector<NSObjectPtr> arrayElements(const std::string& key);
    [[noreturn]] static void raiseUnexpectedClass(const std::string& key, const NSObject& object);
    [[noreturn]] static void raiseUnexpectedElement(const std::string& key, const NSObject* element);
};

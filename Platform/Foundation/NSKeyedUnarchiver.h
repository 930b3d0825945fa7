#pragma once
#include "NSCoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Reads keyed archives written by NSKeyedArchiver or by the platform (binary or XML property lists).
/// Objects are made by the factory registered for their class name (NSClassRegistry), after the name
/// mappings of this unarchiver and the class-wide ones are applied; an unknown class name raises. Every object is registered before its `initWithCoder` runs, so cycles
/// resolve to the same object.
///
/// Nothing in the data is trusted: a bad archive (truncated, not a keyed archive, UIDs out of range, wrong
/// value types, class records that are not dictionaries, unknown classes, absurd nesting) raises
/// NSInvalidUnarchiveOperationException with a reason that names the problem.
class NSKeyedUnarchiver : public NSCoder {
public:
    /// Parses the archive; raises on anything that is not a keyed archive.
    explicit NSKeyedUnarchiver(const std::vector<uint8_t>& data);
    NSKeyedUnarchiver(const void* bytes, std::size_t length);
    ~NSKeyedUnarchiver() override;
    NSKeyedUnarchiver(const NSKeyedUnarchiver&) = delete;
    NSKeyedUnarchiver& operator=(const NSKeyedUnarchiver&) = delete;

    /// The object under "root" of the archive, nullptr for a null root.
    static NSObjectPtr unarchiveObjectWithData(const std::vector<uint8_t>& data);
    /// The root as a T; raises when it is of another class.
    template <class T> static std::shared_ptr<T> unarchiveObjectOfClassWithData(const std::vector<uint8_t>& data) {
        NSKeyedUnarchiver unarchiver(data);
        return unarchiver.decodeObjectOfClass<T>("root");
    }

    /// Objects archived as `archivedName` are made by the factory of `className` (this unarchiver only).
    void setClass(const std::string& className, const std::string& archivedName);
    /// The same for every unarchiver made afterwards in the process (class-wide mapping).
    static void setClassForClassName(const std::string& className, const std::string& archivedName);
    /// Removes a class-wide mapping.
    static void removeClassForClassName(const std::string& archivedName);

    bool allowsKeyedCoding() const override { return true; }
    using NSCoder::decodeObject;
    bool containsValueForKey(const std::string& key) const override;
    NSObjectPtr decodeObject(const std::string& key) override;
    bool decodeBool(const std::string& key) override;
    int32_t decodeInt32(const std::string& key) override;
    int64_t decodeInt64(const std::string& key) override;
    float decodeFloat(const std::string& key) override;
    double decodeDouble(const std::string& key) override;
    std::vector<uint8_t> decodeBytes(const std::string& key) override;
    /// The array of references under the key (the "NS.objects" form); empty when absent. Null elements
    /// raise.
    std::vector<NSObjectPtr> decodeObjectArray(const std::string& key);

private:
    struct State;
    /// The object with this UID, decoded on first use.
    NSObjectPtr decodeReference(uint64_t uid);
    std::unique_ptr<State> state_;
};

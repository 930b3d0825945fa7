#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

class NSPropertyListValue;
using NSPropertyListArray = std::vector<NSPropertyListValue>;
using NSPropertyListDictionary = std::map<std::string, NSPropertyListValue>;
using NSPropertyListData = std::vector<std::uint8_t>;
using NSPropertyListDate = std::chrono::system_clock::time_point;

/// One value of a property list: a boolean, integer, real, string, data, date, array or dictionary. Used for
/// user defaults and other small settings stored as XML property lists.
class NSPropertyListValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, NSPropertyListData, NSPropertyListDate,
                                 NSPropertyListArray, NSPropertyListDictionary>;

    NSPropertyListValue() : storage_(false) {}
    NSPropertyListValue(bool value) : storage_(value) {}
    NSPropertyListValue(int value) : storage_(std::int64_t(value)) {}
    NSPropertyListValue(long value) : storage_(std::int64_t(value)) {}
    NSPropertyListValue(long long value) : storage_(std::int64_t(value)) {}
    NSPropertyListValue(double value) : storage_(value) {}
    NSPropertyListValue(const char* value) : storage_(std::string(value)) {}
    NSPropertyListValue(std::string value) : storage_(std::move(value)) {}
    NSPropertyListValue(NSPropertyListData value) : storage_(std::move(value)) {}
    NSPropertyListValue(NSPropertyListDate value) : storage_(value) {}
    NSPropertyListValue(NSPropertyListArray value) : storage_(std::move(value)) {}
    NSPropertyListValue(NSPropertyListDictionary value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }
    template <class T> bool is() const { return std::holds_alternative<T>(storage_); }
    /// The value as T; nullptr when it holds another type.
    template <class T> const T* get() const { return std::get_if<T>(&storage_); }

    bool operator==(const NSPropertyListValue& other) const { return storage_ == other.storage_; }

private:
    Storage storage_;
};

/// The value as an XML property list document.
std::string NSPropertyListXMLFromValue(const NSPropertyListValue& value);

/// The value as a binary property list. Raises NSInvalidArgumentException for text that is not UTF-8.
std::string NSPropertyListBinaryFromValue(const NSPropertyListValue& value);

/// Reads an XML or binary property list. Raises NSException ("NSPropertyListReadCorruptError") when the bytes
/// are not a property list, nest too deeply or hold a type a property list value cannot carry.
NSPropertyListValue NSPropertyListValueFromData(const std::string& bytes);

#pragma once
#include "NSArray.h"
#include "NSCoder.h"
#include "NSException.h"
#include "NSString.h"

#include <memory>
#include <string>
#include <vector>

// Helpers of the channels' sequential (unkeyed) archive forms: typed arrays and strings as stream objects.

template <class T> void YKEncodeSequentialArray(NSCoder& coder, const std::vector<std::shared_ptr<T>>& objects) {
    coder.encodeObject(NSArray::make(std::vector<NSObjectPtr>(objects.begin(), objects.end())));
}

/// The next stream object as an array of T; nil reads as empty. Anything else raises
/// NSInvalidUnarchiveOperationException naming `what`.
template <class T> std::vector<std::shared_ptr<T>> YKDecodeSequentialArray(NSCoder& coder, const char* what) {
    const NSObjectPtr object = coder.decodeObject();
    if (!object)
        return {};
    const auto array = std::dynamic_pointer_cast<NSArray>(object);
    if (!array)
        NSException::raise(NSInvalidUnarchiveOperationException, std::string(what) + " is not an array");
    std::vector<std::shared_ptr<T>> result;
    for (const NSObjectPtr& element : array->objects()) {
        auto typed = std::dynamic_pointer_cast<T>(element);
        if (!typed)
            NSException::raise(NSInvalidUnarchiveOperationException, std::string(what) + " holds an unexpected object");
        result.push_back(std::move(typed));
    }
    return result;
}

inline void YKEncodeSequentialString(NSCoder& coder, const std::string& text) {
    coder.encodeObject(NSString::make(text));
}

/// The next stream object as a string; nil reads as none.
inline std::shared_ptr<NSString> YKDecodeSequentialString(NSCoder& coder, const char* what) {
    const NSObjectPtr object = coder.decodeObject();
    if (!object)
        return nullptr;
    auto text = std::dynamic_pointer_cast<NSString>(object);
    if (!text)
        NSException::raise(NSInvalidUnarchiveOperationException, std::string(what) + " is not a string");
    return text;
}

#pragma once
#include "NSObject.h"

/// An immutable UTF-8 string object. Keyed archives store it inline as a property-list string; the reader
/// also accepts the {"NS.string": ...} form of mutable strings.
class NSString : public NSObject {
public:
    NS_OBJECT_CLASS(NSString, NSObject)

    NSString() = default;
    explicit NSString(std::string value) : value_(std::move(value)) {}
    static std::shared_ptr<NSString> make(std::string value) { return std::make_shared<NSString>(std::move(value)); }

    const std::string& value() const { return value_; }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::string value_;
};

#pragma once
#include "NSObject.h"

#include <cstdint>
#include <vector>

/// A block of bytes. Keyed archives store it inline as property-list data; the reader also accepts the
/// {"NS.data": ...} form of mutable data.
class NSData : public NSObject {
public:
    NS_OBJECT_CLASS(NSData, NSObject)

    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    static std::shared_ptr<NSData> make(std::vector<uint8_t> bytes) {
        return std::make_shared<NSData>(std::move(bytes));
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::size_t length() const { return bytes_.size(); }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::vector<uint8_t> bytes_;
};

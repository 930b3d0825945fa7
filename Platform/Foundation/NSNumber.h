#pragma once
#include "NSObject.h"

#include <cstdint>

/// A boxed boolean, integer or floating-point number. Keyed archives store it inline (property-list
/// boolean, integer or real). Every accessor converts as the platform does (a real truncates towards zero).
class NSNumber : public NSObject {
public:
    NS_OBJECT_CLASS(NSNumber, NSObject)

    enum class Kind { Bool, Integer, Float, Double };

    NSNumber() = default;
    static std::shared_ptr<NSNumber> numberWithBool(bool value);
    static std::shared_ptr<NSNumber> numberWithInt(int32_t value);
    static std::shared_ptr<NSNumber> numberWithLongLong(int64_t value);
    static std::shared_ptr<NSNumber> numberWithFloat(float value);
    static std::shared_ptr<NSNumber> numberWithDouble(double value);

    Kind kind() const { return kind_; }
    /// True for Float and Double.
    bool isReal() const { return kind_ == Kind::Float || kind_ == Kind::Double; }
    bool boolValue() const;
    int32_t intValue() const;
    int64_t longLongValue() const;
    float floatValue() const;
    double doubleValue() const;

    /// Equal values of any kinds (1 == 1.0 == true).
    bool isEqualToNumber(const NSNumber& other) const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    Kind kind_ = Kind::Integer;
    int64_t integer_ = 0;
    double real_ = 0;
};

#pragma once
#include "NSObject.h"
#include "YKTimeValue.h"

#include <memory>
#include <string>

/// One time as an object: keyframe times of channels, the range ends of timed booleans. Equality and hashing
/// are by value, whatever the scale ({1, 2} equals {500, 1000}). Times made from float seconds are whole
/// milliseconds, truncated toward zero (0.7 s becomes 699 ms).
///
/// Archived in keyed archives only, under "YKTimeValue" (16 bytes); older archives hold "time" (double
/// seconds) or "YKTime_timeScale" and "YKTime_timeValue". A sequential coder raises "Keyed coding required".
class YKTime : public NSObject {
public:
    NS_OBJECT_CLASS(YKTime, NSObject)

    /// Seconds 0.0: the ordinary zero {0, 1000} (not the zero constant, though equal to it).
    YKTime();
    explicit YKTime(_YKTimeValue timeValue);
    virtual ~YKTime();

    static std::shared_ptr<YKTime> timeWithTimeValue(_YKTimeValue timeValue);
    /// At scale 1000: trunc(1000 x seconds), the float widened to double first.
    static std::shared_ptr<YKTime> timeWithSeconds(float seconds);
    static std::shared_ptr<YKTime> timeWithReal(float seconds) { return timeWithSeconds(seconds); }
    /// Holds the zero constant.
    static std::shared_ptr<YKTime> zeroTime();

    _YKTimeValue timeValue() const { return timeValue_; }
    void setTimeValue(_YKTimeValue timeValue) { timeValue_ = timeValue; }
    /// Seconds narrowed to float.
    float seconds() const;
    float time() const { return seconds(); }
    void setSeconds(float seconds);
    void setTime(float seconds) { setSeconds(seconds); }

    /// False for null, else YKT_EQ of the two values.
    bool isEqualTo(const YKTime* other) const;
    /// False unless the object is a YKTime (or derived from it), then `isEqualTo`.
    bool isEqual(const NSObject* object) const;
    uint64_t hash() const { return YKTimeValueHash(timeValue_); }
    /// YKTimeValueCompare: -1, 0, 1, or 2 when unordered.
    int64_t compare(const YKTime& other) const { return YKTimeValueCompare(timeValue_, other.timeValue_); }
    /// The same; a missing time compares as zero.
    int64_t compare(const YKTime* other) const {
        return YKTimeValueCompare(timeValue_, other ? other->timeValue_ : YKTimeValueZero);
    }
    std::shared_ptr<YKTime> copy() const;
    /// "-Inf", "+Inf", "Undef", "0", or the float seconds as "%fs" ("1.500000s").
    std::string description() const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    _YKTimeValue timeValue_;
};

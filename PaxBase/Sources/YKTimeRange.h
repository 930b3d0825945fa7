#pragma once
#include "NSObject.h"
#include "YKTimeValue.h"

#include <memory>
#include <mutex>
#include <string>

/// The half-open interval [start, end) of two time values. `start()` and `end()` read and write the 16-byte
/// bounds indivisibly; the bounds are stored as given, unordered ones included.
/// Keyed archives hold "YKTimeRange_start" and "YKTimeRange_end" as 16-byte time values, both required.
class YKTimeRange : public NSObject {
public:
    NS_OBJECT_CLASS(YKTimeRange, NSObject)

    /// [0, 0): what the archive reader starts from.
    YKTimeRange();
    YKTimeRange(_YKTimeValue start, _YKTimeValue end);
    virtual ~YKTimeRange();

    static std::shared_ptr<YKTimeRange> timeRangeWithStartEnd(_YKTimeValue start, _YKTimeValue end);
    /// end = YKTimeValueAdd(start, duration).
    static std::shared_ptr<YKTimeRange> timeRangeWithStartDuration(_YKTimeValue start, _YKTimeValue duration);

    _YKTimeValue start() const;
    void setStart(_YKTimeValue start);
    _YKTimeValue end() const;
    void setEnd(_YKTimeValue end);
    /// The bounds without the lock.
    _YKTimeValue startTimeValue() const { return start_; }
    _YKTimeValue endTimeValue() const { return end_; }

    /// YKTimeValueSubtract(end, start): carries the end's scale.
    _YKTimeValue durationTimeValue() const { return YKTimeValueSubtract(end_, start_); }
    /// start <= t < end.
    bool containsTimeValue(_YKTimeValue t) const { return YKT_GTE(t, start_) && YKT_LT(t, end_); }
    /// False for null; else whether either range contains the other's start.
    bool intersectsTimeRange(const YKTimeRange* other) const;
    /// "[%fs, %fs]" with the double seconds of the bounds.
    std::string description() const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    mutable std::mutex lock_;
    _YKTimeValue start_;
    _YKTimeValue end_;
};

#pragma once
#include "NSObject.h"
#include "YKTimeValue.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/// The legal times of a track: every multiple of a period (periodic kind, optionally clamped to a beginning and
/// an end) or an explicit ascending list (list kind). Answers the legal time nearest to, at or below, at or
/// above a time, steps from one legal time to the next, and tells whether a time is legal.
///
/// The periodic grid is anchored at time 0 and its answers carry the period's scale. A list timebase finds a
/// stored time at any scale (its index hashes and compares times by value).
///
/// Keyed archives only (a sequential coder raises "Keyed coding required"). The reader refuses a times block
/// whose length is not 16 bytes per time, and times that are not strictly ascending.
class YKTimebase : public NSObject {
public:
    NS_OBJECT_CLASS(YKTimebase, NSObject)

    enum : uint32_t { YKTimebaseTypePeriodic = 0, YKTimebaseTypeList = 1 };

    /// The answer of `indexOfTime` when the time is not stored (the largest signed integer).
    static constexpr int64_t NotFound = std::numeric_limits<int64_t>::max();

    /// Periodic; `hasBeginning` is whether beginning is not -inf, `hasEnd` whether end is not +inf.
    YKTimebase(_YKTimeValue period, _YKTimeValue beginning, _YKTimeValue end);
    /// Periodic, unbounded.
    explicit YKTimebase(_YKTimeValue period);
    /// An empty list timebase; grows with `appendTime`.
    YKTimebase();
    virtual ~YKTimebase();

    /// Only the time 0 is legal: period, beginning and end are the zero constant, both bounds set.
    static std::shared_ptr<YKTimebase> zeroTimebase();
    static std::shared_ptr<YKTimebase> emptyTimebase();
    static std::shared_ptr<YKTimebase> timebaseWithPeriod(_YKTimeValue period);
    static std::shared_ptr<YKTimebase> timebaseWithPeriod(_YKTimeValue period, _YKTimeValue beginning,
                                                          _YKTimeValue end);

    // Snapping. A bounded timebase first clamps: an argument at or below `beginning` gives `beginning`, one at
    // or above `end` gives `end`. An undefined argument gives the undefined time on a periodic timebase.
    _YKTimeValue timeNearestToTime(_YKTimeValue t) const;
    _YKTimeValue timeLowerThanOrEqualToTime(_YKTimeValue t) const;
    _YKTimeValue timeGreaterThanOrEqualToTime(_YKTimeValue t) const;
    _YKTimeValue timeNearestToSeconds(double seconds) const;
    _YKTimeValue timeLowerThanOrEqualToSeconds(double seconds) const;
    _YKTimeValue timeGreaterThanOrEqualToSeconds(double seconds) const;

    /// The legal time after (before) t: true and `out` set, or false and `out` the zero constant. t is expected
    /// to be a legal time; a periodic timebase steps by one period in the period's scale.
    bool getTimeAfter(_YKTimeValue& out, _YKTimeValue t) const;
    bool getTimeBefore(_YKTimeValue& out, _YKTimeValue t) const;
    /// The legal times around t and where t lies between them (0 when they coincide). False, with both outs
    /// set to the bound and alpha 0, when t lies below `beginning` or above `end`.
    bool getTimesAround(_YKTimeValue t, _YKTimeValue& before, _YKTimeValue& after, double& alpha) const;
    /// The time from t to the next legal time; false and the zero constant when there is none.
    bool getDuration(_YKTimeValue& out, _YKTimeValue t) const;

    bool isInTimebase(_YKTimeValue t) const;
    bool isZeroTimebase() const;
    /// Whether `other` has the same legal times (bounds, kind, period or list); names are not compared.
    bool areTimesEqualWith(const YKTimebase* other) const;

    /// List kind: the number of stored times; periodic: 0.
    uint64_t timeCount() const { return times_.size(); }
    /// Copies the stored times into room for `timeCount` records; raises NSInvalidArgumentException on a
    /// periodic timebase.
    void getTimes(_YKTimeValue* out) const;
    /// Raises NSInvalidArgumentException when index is not below `timeCount`.
    _YKTimeValue timeAtIndex(uint64_t index) const;
    /// The position of t (found at any scale), or `NotFound`.
    int64_t indexOfTime(_YKTimeValue t) const;
    /// Appends t to a list timebase; raises NSInvalidArgumentException when t does not follow the last time.
    /// Sets both bounds to the first and last time and the period to their distance divided by the count.
    void appendTime(_YKTimeValue t);

    uint32_t type() const { return type_; }
    _YKTimeValue period() const { return period_; }
    _YKTimeValue beginning() const { return beginning_; }
    _YKTimeValue end() const { return end_; }
    bool hasBeginning() const { return hasBeginning_; }
    bool hasEnd() const { return hasEnd_; }

    std::string name() const;
    void setName(const std::string& name);

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    /// Replaces the list (archive reading); raises NSInvalidUnarchiveOperationException unless the times are
    /// strictly ascending.
    void setStoredTimes(std::vector<_YKTimeValue> times);

    uint32_t type_ = YKTimebaseTypePeriodic;
    bool hasBeginning_ = false;
    bool hasEnd_ = false;
    _YKTimeValue period_ = YKTimeValueZero;
    _YKTimeValue beginning_ = YKTimeValueZero;
    _YKTimeValue end_ = YKTimeValueZero;

    enum class Snap { nearest, lower, greater };
    template <class Arg> _YKTimeValue snap(Arg argument, Snap direction) const;
    _YKTimeValue snapPeriodic(double seconds, Snap direction) const;
    template <class Arg> _YKTimeValue snapList(Arg argument, Snap direction) const;
    bool step(_YKTimeValue& out, _YKTimeValue t, int direction) const;

    std::vector<_YKTimeValue> times_;
    std::unordered_map<_YKTimeValue, uint32_t, hashtv, eqtv> index_{100};
    mutable std::mutex nameLock_;
    std::string name_;
};

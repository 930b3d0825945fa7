#pragma once
#include "NSObject.h"
#include "YKTimeRange.h"
#include "YKTimedBooleanMerge.h"

#include <memory>
#include <string>
#include <vector>

/// A yes/no value that changes over time, kept as ascending, non-overlapping half-open pieces in which
/// neighbours never share a value. Made with a value it covers (-inf, +inf) and keeps that coverage: later
/// changes only rewrite values inside existing pieces. A time in no piece (possible only in a list read from
/// an archive) reads as NO.
///
/// Keyed archives hold "YKTimedBoolean_ranges", an array of {"start": YKTime, "stop": YKTime, "value": bool};
/// the reader refuses empty, unsorted or overlapping pieces. A sequential coder raises "Keyed coding required".
class YKTimedBoolean : public NSObject {
public:
    NS_OBJECT_CLASS(YKTimedBoolean, NSObject)

    /// NO everywhere.
    YKTimedBoolean();
    /// The value over (-inf, +inf).
    explicit YKTimedBoolean(bool value);
    virtual ~YKTimedBoolean();

    static std::shared_ptr<YKTimedBoolean> timedBooleanWithValue(bool value);
    /// NO everywhere, then every piece of every element merged in OR mode, in order. Null elements raise.
    static std::shared_ptr<YKTimedBoolean> orCombinationOf(const std::vector<std::shared_ptr<YKTimedBoolean>>& all);
    /// YES everywhere, then every piece of every element merged in AND mode.
    static std::shared_ptr<YKTimedBoolean> andCombinationOf(const std::vector<std::shared_ptr<YKTimedBoolean>>& all);

    /// The value over (-inf, +inf): one piece.
    void setValue(bool value);
    /// The value over [from, to).
    void setValue(bool value, _YKTimeValue from, _YKTimeValue to);
    /// The value over [from, +inf).
    void setValueFrom(bool value, _YKTimeValue from);
    /// The value over (-inf, to).
    void setValueTo(bool value, _YKTimeValue to);
    /// `setValue(value, start, end)` for each range in order.
    void setValue(bool value, const std::vector<std::shared_ptr<YKTimeRange>>& ranges);

    /// The value of the piece with start <= t < end; NO when no piece holds t.
    bool valueAtTime(_YKTimeValue t) const;
    /// One range per piece holding the value, in order.
    std::vector<std::shared_ptr<YKTimeRange>> timeRangesForValue(bool value) const;

    /// AND with another (not null: NSInvalidArgumentException "another == nil").
    void intersectWith(const YKTimedBoolean* another);
    /// OR with another (not null: NSInvalidArgumentException "another == nil").
    void unionWith(const YKTimedBoolean* another);
    /// A copy that is NO wherever `tb` is YES; the receiver is unchanged. Null raises "tb==nil".
    std::shared_ptr<YKTimedBoolean> timeBooleanBySubtracting(const YKTimedBoolean* tb) const;

    std::shared_ptr<YKTimedBoolean> copy() const;
    /// Whether both hold the same pieces (equal bounds and values, in order).
    bool isEqualToTimedBoolean(const YKTimedBoolean& other) const;
    /// "YKTimedBool 0x..: NO [-Inf, 1.000000s], YES [...]".
    std::string description() const;

    /// The pieces, in order.
    const std::vector<_range>& ranges() const { return ranges_; }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    /// Replaces the pieces (archive reading). Raises NSInvalidUnarchiveOperationException unless every piece
    /// is non-empty and starts at or after the end of the one before.
    void setStoredRanges(std::vector<_range> ranges);
    void mergeAll(const YKTimedBoolean& other, YKTimedBooleanMergeMode mode);

    std::vector<_range> ranges_;
};

/*
 * Finds, steps through, tests and archives the legal times of a timebase, computing them from a
 * period or searching a stored ascending list. The snapping calls meet in snap, which clamps to
 * the bounds and then hands over to the grid or the list, and both stepping calls meet in step.
 * getTimesAround builds on snapping and getDuration on stepping. The list lives twice, in times_
 * by position and in index_ by value, so appendTime and setStoredTimes update both. Only the name
 * is locked; a caller that appends or decodes while other threads read must order those calls
 * itself.
 */
#include "YKTimebase.h"

#include "NSCoder+PaxBase.h"
#include "NSException.h"
#include "NSString.h"
#include "YKDebug.h"
#include "YKTimeValueSaturation.h"

#include <cmath>

namespace {

/// Compares a snapping argument with a stored time: times by value, seconds by double seconds.
int32_t compareArgument(_YKTimeValue argument, _YKTimeValue stored) {
    return YKTimeValueCompare(argument, stored);
}
int32_t compareArgument(double argument, _YKTimeValue stored) {
    double s = YKTimeValueGetSeconds(stored);
    // NaN compares false with everything and would otherwise fall through to 0, meaning equal.
    // Returning 2 matches the unordered answer of YKTimeValueCompare.
    if (std::isnan(argument) || std::isnan(s))
        return 2;
    return argument < s ? -1 : (argument > s ? 1 : 0);
}

// An unordered result of 2 satisfies none of these four predicates, so none can be replaced by
// negating another.
template <class Arg> bool argumentLT(Arg a, _YKTimeValue s) {
    return compareArgument(a, s) == -1;
}
template <class Arg> bool argumentLTE(Arg a, _YKTimeValue s) {
    int32_t c = compareArgument(a, s);
    return c == -1 || c == 0;
}
template <class Arg> bool argumentGT(Arg a, _YKTimeValue s) {
    return compareArgument(a, s) == 1;
}
template <class Arg> bool argumentGTE(Arg a, _YKTimeValue s) {
    int32_t c = compareArgument(a, s);
    return c == 0 || c == 1;
}

double argumentSeconds(_YKTimeValue t) {
    return YKTimeValueGetSeconds(t);
}
double argumentSeconds(double seconds) {
    return seconds;
}

} // namespace

// type_ keeps its default initialiser, which is periodic. The flags are derived from the bounds,
// so a missing bound is passed in as the infinity on its side.
YKTimebase::YKTimebase(_YKTimeValue period, _YKTimeValue beginning, _YKTimeValue end)
    : hasBeginning_(beginning.special != YKTimeSpecialNegativeInfinity),
      hasEnd_(end.special != YKTimeSpecialPositiveInfinity), period_(period), beginning_(beginning), end_(end) {
    YKLogVerbose("YKTimebase init, hasBeginning: {:d} hasEnd: {:d}", int(hasBeginning_), int(hasEnd_));
}

YKTimebase::YKTimebase(_YKTimeValue period)
    : YKTimebase(period, YKTimeValueNegativeInfinity, YKTimeValuePositiveInfinity) {}

// The bounds stay at the zero constant with both flags false until appendTime sets them.
YKTimebase::YKTimebase() : type_(YKTimebaseTypeList), period_{0, 0, YKTimeSpecialNone} {}

YKTimebase::~YKTimebase() = default;

std::shared_ptr<YKTimebase> YKTimebase::zeroTimebase() {
    // With both bounds at zero, snap answers any ordered argument from the bounds, so the zero
    // period is not used as a grid.
    auto timebase = std::make_shared<YKTimebase>(YKTimeValueZero, YKTimeValueZero, YKTimeValueZero);
    return timebase;
}

std::shared_ptr<YKTimebase> YKTimebase::emptyTimebase() {
    return std::make_shared<YKTimebase>();
}

std::shared_ptr<YKTimebase> YKTimebase::timebaseWithPeriod(_YKTimeValue period) {
    return std::make_shared<YKTimebase>(period);
}

std::shared_ptr<YKTimebase> YKTimebase::timebaseWithPeriod(_YKTimeValue period, _YKTimeValue beginning,
                                                           _YKTimeValue end) {
    return std::make_shared<YKTimebase>(period, beginning, end);
}

std::string YKTimebase::name() const {
    std::lock_guard<std::mutex> lock(nameLock_);
    return name_;
}

void YKTimebase::setName(const std::string& name) {
    std::lock_guard<std::mutex> lock(nameLock_);
    name_ = name;
}

bool YKTimebase::isZeroTimebase() const {
    // The kind is not tested, so a list whose single time is 0 qualifies too.
    return hasBeginning_ && hasEnd_ && YKTimeValueIsZero(beginning_) && YKTimeValueIsZero(end_);
}

// ---- snapping ---------------------------------------------------------------------------------------------------

template <class Arg> _YKTimeValue YKTimebase::snap(Arg argument, Snap direction) const {
    // Bounds are returned as stored, in their own scale and not the period's. An argument that
    // cannot be ordered, such as NaN seconds, fails both tests and goes on to the grid or the
    // list.
    if (hasBeginning_ && argumentLTE(argument, beginning_))
        return beginning_;
    if (hasEnd_ && argumentGTE(argument, end_))
        return end_;
    if (type_ == YKTimebaseTypeList)
        return snapList(argument, direction);
    return snapPeriodic(argumentSeconds(argument), direction);
}

// Divides the seconds by the period, rounds the quotient to a whole number k and returns k
// periods. With period 1001/30000 and 1.0 s the quotient is about 29.97: lower gives 29029/30000,
// greater and nearest give 30030/30000.
_YKTimeValue YKTimebase::snapPeriodic(double seconds, Snap direction) const {
    const int64_t P = period_.timeValue;
    const int32_t S = period_.timeScale;
    if (std::isnan(seconds))
        return YKTimeValueUndefined;
    if (P == 0 || S == 0) // no grid to snap to (a zero timebase answers through its bounds)
        return hasBeginning_ ? beginning_ : YKTimeValueZeroWithScale(S);
    double q = seconds * double(S) / double(P);
    // std::round sends halves away from zero, so a quotient of -2.5 becomes -3, the earlier time;
    // snapList instead gives a tie to the later one.
    double k = direction == Snap::nearest ? std::round(q) : (direction == Snap::lower ? std::floor(q) : std::ceil(q));
    constexpr double limit = 9223372036854775808.0; // 2^63
    // This has to precede the cast to int64_t, which is undefined outside that range. The
    // resulting time is k * P, so its sign depends on both factors.
    if (k >= limit || k < -limit)
        return (k > 0) == (P > 0) ? YKTimeValuePositiveInfinity : YKTimeValueNegativeInfinity;
    // The product of two 64-bit numbers needs 128 bits; YKTimeValueFromWide turns an excess into
    // an infinity.
    return YKTimeValueFromWide(__int128(static_cast<int64_t>(k)) * P, S);
}

template <class Arg> _YKTimeValue YKTimebase::snapList(Arg argument, Snap direction) const {
    if (times_.empty())
        return beginning_;
    // Walks the neighbouring pairs from the start, so the cost grows with the list. With times 0,
    // 10 and 30 and argument 12, the pair (10, 30) matches: lower gives 10, greater gives 30, and
    // nearest compares distances 2 and 18 and gives 10.
    _YKTimeValue prev = beginning_;
    for (const _YKTimeValue& cur : times_) {
        switch (direction) {
        case Snap::lower:
            if (argumentGTE(argument, prev) && argumentLT(argument, cur))
                return prev;
            break;
        case Snap::greater:
            if (argumentGT(argument, prev) && argumentLTE(argument, cur))
                return cur;
            break;
        case Snap::nearest:
            if (argumentGTE(argument, prev) && argumentLTE(argument, cur)) {
                double x = argumentSeconds(argument);
                double toPrev = std::fabs(YKTimeValueGetSeconds(prev) - x);
                double toCur = std::fabs(YKTimeValueGetSeconds(cur) - x);
                return toCur > toPrev ? prev : cur; // a tie goes to the later time
            }
            break;
        }
        prev = cur;
    }
    // When the bounds are the first and last time, an ordered argument has already been clamped or
    // matched to a pair. NaN seconds match no pair and receive the last time.
    return times_.back();
}

// A time argument is compared exactly with bounds and stored times, but on a periodic grid it is
// converted to double seconds before rounding.
_YKTimeValue YKTimebase::timeNearestToTime(_YKTimeValue t) const {
    return snap(t, Snap::nearest);
}
_YKTimeValue YKTimebase::timeLowerThanOrEqualToTime(_YKTimeValue t) const {
    return snap(t, Snap::lower);
}
_YKTimeValue YKTimebase::timeGreaterThanOrEqualToTime(_YKTimeValue t) const {
    return snap(t, Snap::greater);
}
_YKTimeValue YKTimebase::timeNearestToSeconds(double seconds) const {
    return snap(seconds, Snap::nearest);
}
_YKTimeValue YKTimebase::timeLowerThanOrEqualToSeconds(double seconds) const {
    return snap(seconds, Snap::lower);
}
_YKTimeValue YKTimebase::timeGreaterThanOrEqualToSeconds(double seconds) const {
    return snap(seconds, Snap::greater);
}

// ---- stepping ---------------------------------------------------------------------------------------------------

bool YKTimebase::step(_YKTimeValue& out, _YKTimeValue t, int direction) const {
    // Clearing out first gives every failing return the zero constant. t is a copy, so a caller
    // may pass one variable as both arguments and walk the times in a loop.
    out = YKTimeValueZero;
    if (isZeroTimebase())
        return false;
    if (type_ == YKTimebaseTypeList) {
        int64_t position = indexOfTime(t);
        // NotFound is the largest int64_t, so this test must come before the addition below, which
        // would overflow. A time lying between two stored ones has no position and therefore no
        // neighbour here.
        if (position == NotFound)
            return false;
        int64_t neighbour = position + direction;
        if (neighbour < 0 || neighbour >= int64_t(times_.size()))
            return false;
        out = times_[size_t(neighbour)];
        return true;
    }
    const int64_t P = period_.timeValue;
    const int32_t S = period_.timeScale;
    // The zero constant has scale 0 and would be refused below, so it is first rewritten in the
    // period's scale.
    if (YKTimeValueIsZero(t))
        t = YKTimeValueZeroWithScale(S);
    // Infinities and undefined times have no neighbours, and a zero period would step in place forever.
    if (t.special != YKTimeSpecialNone || P == 0 || t.timeScale == 0)
        return false;
    // Step in the period's scale: adding P units to a time of another scale would move it by a different
    // amount of time.
    __int128 units = t.timeScale == S ? __int128(t.timeValue) : __int128(S) * t.timeValue / t.timeScale;
    // With period 1001/30000, a t of 2002/60000 converts to 1001 units, and a step forward gives
    // 2002/30000.
    _YKTimeValue next = YKTimeValueFromWide(units + __int128(direction) * P, S);
    // Both bounds are checked whatever the direction, so a step that starts far outside the range
    // fails as well. Landing exactly on a bound is allowed.
    if (hasEnd_ && YKTimeValueCompare(next, end_) == 1)
        return false;
    if (hasBeginning_ && YKTimeValueCompare(next, beginning_) == -1)
        return false;
    // Without an end or beginning to stop it, a step that overflows 64 bits arrives here as an
    // infinity, which is not a legal time.
    if (next.special != YKTimeSpecialNone)
        return false;
    out = next;
    return true;
}

bool YKTimebase::getTimeAfter(_YKTimeValue& out, _YKTimeValue t) const {
    return step(out, t, +1);
}
bool YKTimebase::getTimeBefore(_YKTimeValue& out, _YKTimeValue t) const {
    return step(out, t, -1);
}

bool YKTimebase::getDuration(_YKTimeValue& out, _YKTimeValue t) const {
    _YKTimeValue next;
    if (!getTimeAfter(next, t)) {
        out = YKTimeValueZero;
        return false;
    }
    // The result carries the scale of next, and t is converted to it by truncation. In a list of
    // 0, 10 and 30, the time 10 lasts 20.
    out = YKTimeValueSubtract(next, t);
    return true;
}

bool YKTimebase::getTimesAround(_YKTimeValue t, _YKTimeValue& before, _YKTimeValue& after, double& alpha) const {
    alpha = 0;
    // The flags need no test: the constructors store infinities for missing bounds, and no time
    // lies beyond those.
    if (YKT_LT(t, beginning_)) {
        before = after = beginning_;
        return false;
    }
    if (YKT_GT(t, end_)) {
        before = after = end_;
        return false;
    }
    before = timeLowerThanOrEqualToTime(t);
    after = timeGreaterThanOrEqualToTime(t);
    // When t is itself legal, both neighbours coincide and alpha stays 0, which avoids dividing 0
    // by 0. For neighbours 10 and 30, a t of 15 gives 0.25.
    if (YKT_LT(before, after)) {
        double x = YKTimeValueGetSeconds(t);
        double xb = YKTimeValueGetSeconds(before);
        double xa = YKTimeValueGetSeconds(after);
        alpha = (x - xb) / (xa - xb);
    }
    return true;
}

// ---- membership and equality ----------------------------------------------------------------------------------

bool YKTimebase::isInTimebase(_YKTimeValue t) const {
    if (isZeroTimebase())
        return YKTimeValueIsZero(t);
    if (type_ == YKTimebaseTypeList)
        return index_.count(t) != 0;
    const int64_t P = period_.timeValue;
    const int32_t S = period_.timeScale;
    if (YKTimeValueIsZero(t))
        t = YKTimeValueZeroWithScale(S);
    // A periodic timebase accepts only its own scale: with scale 4, the time 2/4 can be legal
    // while the equal 1/2 is refused. The list branch above matches by value instead.
    if (t.special != YKTimeSpecialNone || t.timeScale != S)
        return false;
    __int128 v = t.timeValue;
    if (hasBeginning_)
        v -= beginning_.timeValue;
    // Without a period only an offset of 0 is legal, and the remainder below would divide by zero.
    if (P == 0)
        return v == 0;
    return v % P == 0;
}

bool YKTimebase::areTimesEqualWith(const YKTimebase* other) const {
    if (!other)
        return false;
    if (hasBeginning_ != other->hasBeginning_ || hasEnd_ != other->hasEnd_ || type_ != other->type_)
        return false;
    if (hasBeginning_ && !YKT_EQ(beginning_, other->beginning_))
        return false;
    if (hasEnd_ && !YKT_EQ(end_, other->end_))
        return false;
    // Periods compare by value, so 1/25 equals 40/1000. For lists the period is left out, since
    // appendTime derives it from the times.
    if (type_ == YKTimebaseTypePeriodic)
        return YKT_EQ(period_, other->period_);
    // The loop below uses one index for both lists, so the lengths must agree first.
    if (times_.size() != other->times_.size())
        return false;
    for (size_t i = 0; i < times_.size(); ++i)
        if (!YKT_EQ(times_[i], other->times_[i]))
            return false;
    return true;
}

// ---- the list ---------------------------------------------------------------------------------------------------

void YKTimebase::getTimes(_YKTimeValue* out) const {
    if (type_ != YKTimebaseTypeList)
        NSException::raise(NSInvalidArgumentException);
    std::copy(times_.begin(), times_.end(), out);
}

_YKTimeValue YKTimebase::timeAtIndex(uint64_t index) const {
    // A periodic timebase stores no times, so any index raises there.
    if (index >= times_.size())
        NSException::raise(NSInvalidArgumentException);
    return times_[size_t(index)];
}

int64_t YKTimebase::indexOfTime(_YKTimeValue t) const {
    auto found = index_.find(t);
    return found == index_.end() ? NotFound : int64_t(found->second);
}

void YKTimebase::appendTime(_YKTimeValue t) {
    YK_PARAMETER_ASSERT(type_ == YKTimebaseTypeList);
    // "Not after the last time" includes a time that cannot be ordered against it (undefined), which would
    // break the ascending order every lookup relies on.
    bool undefined = t.special == YKTimeSpecialUndefined || t.special > YKTimeSpecialPositiveInfinity;
    // The separate flag matters for the first time, which has nothing to be compared with, and
    // after a stored negative infinity, which compares below even an undefined time.
    if (undefined || (!times_.empty() && !YKT_GT(t, times_.back())))
        NSException::raise(NSInvalidArgumentException, "YKT_LTE(tv, vars->times.back())");
    times_.push_back(t);
    // The time was just pushed, so its position is the size less one; indexing before the push
    // would give the wrong position.
    index_[t] = uint32_t(times_.size() - 1);
    hasBeginning_ = true;
    hasEnd_ = true;
    beginning_ = times_.front();
    end_ = times_.back();
    period_ = YKTimeValueSubtract(end_, beginning_);
    // Divides by the number of times, not by the gaps between them: 0, 10 and 30 give 30 / 3 = 10.
    // The distance is not negative because the list ascends, so the unsigned casts keep its value.
    period_.timeValue = int64_t(uint64_t(period_.timeValue) / uint64_t(times_.size()));
}

void YKTimebase::setStoredTimes(std::vector<_YKTimeValue> times) {
    // The order is checked before any member changes, so a refused list leaves the old one in
    // place. Equal neighbours fail YKT_LT too, which keeps the positions in index_ unique.
    for (size_t i = 1; i < times.size(); ++i)
        if (!YKT_LT(times[i - 1], times[i]))
            NSException::raise(NSInvalidUnarchiveOperationException, "timebase times are not strictly ascending");
    times_ = std::move(times);
    // Entries of an earlier list would otherwise survive and point at positions in the new one.
    index_.clear();
    for (size_t i = 0; i < times_.size(); ++i)
        index_[times_[i]] = uint32_t(i);
}

// ---- archive form -----------------------------------------------------------------------------------------------

void YKTimebase::encodeWithCoder(NSCoder& coder) const {
    yk_requireKeyedCoding(coder);
    // One copy is taken under the lock, so the emptiness test and the encoded string see the same
    // name.
    std::string currentName = name();
    coder.encodeObject(currentName.empty() ? nullptr : NSString::make(currentName), "YKTimebase_name");
    coder.encodeBool(hasBeginning_, "YKTimebase_hasBeginning");
    coder.encodeBool(hasEnd_, "YKTimebase_hasEnd");
    coder.encodeInt32(int32_t(type_), "YKTimebase_type");
    yk_encodeTimeValue(coder, beginning_, "YKTimebase_beginning");
    yk_encodeTimeValue(coder, end_, "YKTimebase_end");
    yk_encodeTimeValue(coder, period_, "YKTimebase_period");
    // The count and the block are written for lists only, and an empty list writes a count of 0
    // without a block. initWithCoder reads the keys under the same conditions, so both sides must
    // change together.
    if (type_ != YKTimebaseTypeList)
        return;
    coder.encodeInt64(int64_t(times_.size()), "YKTimebase_timeCount");
    if (times_.empty())
        return;
    std::vector<uint8_t> block;
    block.reserve(times_.size() * sizeof(_YKSwappedTimeValue));
    for (const _YKTimeValue& t : times_) {
        _YKSwappedTimeValue swapped = YKTimeValueToSwapped(t);
        block.insert(block.end(), swapped.bytes, swapped.bytes + sizeof swapped.bytes);
    }
    coder.encodeBytes(block, "YKTimebase_times");
}

void YKTimebase::initWithCoder(NSCoder& coder) {
    yk_requireKeyedCoding(coder);
    setName(coder.decodeString("YKTimebase_name"));
    hasBeginning_ = coder.decodeBool("YKTimebase_hasBeginning");
    hasEnd_ = coder.decodeBool("YKTimebase_hasEnd");
    int32_t type = coder.decodeInt32("YKTimebase_type");
    // The type is checked while still signed and before it reaches type_, since the other methods
    // take anything but the list kind as periodic.
    if (type != YKTimebaseTypePeriodic && type != YKTimebaseTypeList)
        NSException::raise(NSInvalidUnarchiveOperationException, "unknown timebase type");
    type_ = uint32_t(type);
    beginning_ = yk_decodeTimeValueForKey(coder, "YKTimebase_beginning");
    end_ = yk_decodeTimeValueForKey(coder, "YKTimebase_end");
    period_ = yk_decodeTimeValueForKey(coder, "YKTimebase_period");
    std::vector<_YKTimeValue> times;
    if (type_ == YKTimebaseTypeList) {
        int64_t count = coder.decodeInt64("YKTimebase_timeCount");
        if (count > 0) {
            std::vector<uint8_t> block = coder.decodeBytes("YKTimebase_times");
            const size_t recordSize = sizeof(_YKSwappedTimeValue);
            // The division comes first so that the multiplication cannot overflow on a huge count.
            // A 48-byte block accepts only a count of 3: 4 exceeds 48 / 16, and 2 gives 32 bytes
            // instead of 48.
            if (uint64_t(count) > block.size() / recordSize || block.size() != uint64_t(count) * recordSize)
                NSException::raise(NSInternalInconsistencyException, "l != c * sizeof(struct _YKSwappedTimeValue)");
            times.reserve(size_t(count));
            for (size_t offset = 0; offset < block.size(); offset += recordSize) {
                _YKSwappedTimeValue swapped;
                std::copy(block.begin() + offset, block.begin() + offset + recordSize, swapped.bytes);
                times.push_back(YKTimeValueFromSwapped(swapped));
            }
        }
    }
    // Runs for a periodic timebase too, where the empty vector clears any list the object held
    // before. The bounds and period stay as decoded and are not derived again from the times.
    setStoredTimes(std::move(times));
}

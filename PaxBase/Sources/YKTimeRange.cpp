/*
 * Holds a pair of time bounds and tests, prints and archives them. The locked accessors guard one
 * bound at a time, while the interval tests and the description read the fields directly. Neither
 * constructors nor setters reorder or check the bounds.
 */
#include "YKTimeRange.h"

#include "NSCoder+PaxBase.h"

#include <cstdio>

YKTimeRange::YKTimeRange() : YKTimeRange(YKTimeValueZero, YKTimeValueZero) {}

YKTimeRange::YKTimeRange(_YKTimeValue start, _YKTimeValue end) : start_(start), end_(end) {}
YKTimeRange::~YKTimeRange() = default;

std::shared_ptr<YKTimeRange> YKTimeRange::timeRangeWithStartEnd(_YKTimeValue start, _YKTimeValue end) {
    return std::make_shared<YKTimeRange>(start, end);
}

std::shared_ptr<YKTimeRange> YKTimeRange::timeRangeWithStartDuration(_YKTimeValue start, _YKTimeValue duration) {
    // A start of 2 s with a duration of 3 s gives [2, 5).
    return std::make_shared<YKTimeRange>(start, YKTimeValueAdd(start, duration));
}

_YKTimeValue YKTimeRange::start() const {
    std::lock_guard<std::mutex> lock(lock_);
    return start_;
}

void YKTimeRange::setStart(_YKTimeValue start) {
    std::lock_guard<std::mutex> lock(lock_);
    start_ = start;
}

_YKTimeValue YKTimeRange::end() const {
    std::lock_guard<std::mutex> lock(lock_);
    return end_;
}

void YKTimeRange::setEnd(_YKTimeValue end) {
    std::lock_guard<std::mutex> lock(lock_);
    end_ = end;
}

bool YKTimeRange::intersectsTimeRange(const YKTimeRange* other) const {
    if (!other)
        return false;
    // When two ranges overlap, the later start lies inside the other range. [0, 3) and [2, 4)
    // intersect as 2 is in the first; [0, 2) and [2, 4) do not, because the end is excluded.
    return containsTimeValue(other->start_) || other->containsTimeValue(start_);
}

std::string YKTimeRange::description() const {
    char text[128];
    std::snprintf(text, sizeof text, "[%fs, %fs]", YKTimeValueGetSeconds(start_), YKTimeValueGetSeconds(end_));
    return text;
}

void YKTimeRange::encodeWithCoder(NSCoder& coder) const {
    yk_requireKeyedCoding(coder);
    yk_encodeTimeValue(coder, start(), "YKTimeRange_start");
    yk_encodeTimeValue(coder, end(), "YKTimeRange_end");
}

void YKTimeRange::initWithCoder(NSCoder& coder) {
    yk_requireKeyedCoding(coder);
    _YKTimeValue start = yk_decodeTimeValueForKey(coder, "YKTimeRange_start");
    _YKTimeValue end = yk_decodeTimeValueForKey(coder, "YKTimeRange_end");
    // Both bounds are decoded before either is stored, so a decode that raises leaves the range as
    // it was.
    setStart(start);
    setEnd(end);
}

/*
 * Keeps a yes/no value over time as a sorted list of half-open pieces, held in ranges_. Partial
 * changes and the AND, OR and subtract operations go through YKTimedBooleanMergeRange, which
 * splits stored pieces at the incoming bounds and joins equal neighbours again, while lookups and
 * listings only read the list. The merge adds nothing to an empty list, so the constructors seed
 * it with one piece over all time. Archive reading gathers its pieces first and replaces the list
 * only once they pass the order checks.
 */
#include "YKTimedBoolean.h"

#include "NSCoder+PaxBase.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNumber.h"
#include "YKTime.h"

#include <algorithm>
#include <cstdio>

YKTimedBoolean::YKTimedBoolean() : YKTimedBoolean(false) {}

YKTimedBoolean::YKTimedBoolean(bool value)
    : ranges_{{YKTimeValueNegativeInfinity, YKTimeValuePositiveInfinity, value}} {}

YKTimedBoolean::~YKTimedBoolean() = default;

std::shared_ptr<YKTimedBoolean> YKTimedBoolean::timedBooleanWithValue(bool value) {
    return std::make_shared<YKTimedBoolean>(value);
}

void YKTimedBoolean::setValue(bool value) {
    ranges_.assign(1, {YKTimeValueNegativeInfinity, YKTimeValuePositiveInfinity, value});
}

// Apart from the two special cases below, only the overlapped part is rewritten. Starting from NO
// everywhere, YES over [2s, 5s) gives NO [-inf, 2s), YES [2s, 5s), NO [5s, +inf).
void YKTimedBoolean::setValue(bool value, _YKTimeValue from, _YKTimeValue to) {
    // Clearing first makes a full-range call cover all time even for a list read from an archive
    // that does not; a merge would add nothing before the first piece or after the last.
    if (from.special == YKTimeSpecialNegativeInfinity && to.special == YKTimeSpecialPositiveInfinity)
        ranges_.clear();
    // The merge returns at once on an empty list, so the first piece has to be stored directly.
    // The list then covers just [from, to), and later partial calls do not extend it.
    if (ranges_.empty()) {
        if (YKT_LT(from, to)) // never store an empty piece
            ranges_.push_back({from, to, value});
        return;
    }
    YKTimedBooleanMergeRange(ranges_, {from, to, value}, YKTimedBooleanMergeSet);
}

void YKTimedBoolean::setValueFrom(bool value, _YKTimeValue from) {
    setValue(value, from, YKTimeValuePositiveInfinity);
}

void YKTimedBoolean::setValueTo(bool value, _YKTimeValue to) {
    setValue(value, YKTimeValueNegativeInfinity, to);
}

void YKTimedBoolean::setValue(bool value, const std::vector<std::shared_ptr<YKTimeRange>>& ranges) {
    for (const auto& range : ranges) {
        YK_PARAMETER_ASSERT(range != nullptr);
        setValue(value, range->start(), range->end());
    }
}

// A time on a shared bound belongs to the later piece: with NO [-inf, 1s), YES [1s, +inf) the
// value at 1s is YES.
bool YKTimedBoolean::valueAtTime(_YKTimeValue t) const {
    for (const _range& piece : ranges_)
        if (YKT_GTE(t, piece.start) && YKT_LT(t, piece.end))
            return piece.value;
    return false;
}

// Time that lies in no piece is not listed for NO either, although valueAtTime answers NO there.
std::vector<std::shared_ptr<YKTimeRange>> YKTimedBoolean::timeRangesForValue(bool value) const {
    std::vector<std::shared_ptr<YKTimeRange>> result;
    for (const _range& piece : ranges_)
        if (piece.value == value)
            result.push_back(YKTimeRange::timeRangeWithStartEnd(piece.start, piece.end));
    return result;
}

void YKTimedBoolean::mergeAll(const YKTimedBoolean& other, YKTimedBooleanMergeMode mode) {
    // A copy of the other list, so merging a timed boolean into itself reads a stable list.
    const std::vector<_range> incoming = other.ranges_;
    // The incoming pieces do not overlap, so a stored moment is combined at most once. Time
    // outside all of them keeps its stored value, whatever the mode.
    for (const _range& piece : incoming)
        YKTimedBooleanMergeRange(ranges_, piece, mode);
}

void YKTimedBoolean::intersectWith(const YKTimedBoolean* another) {
    if (!another)
        NSException::raise(NSInvalidArgumentException, "another == nil");
    mergeAll(*another, YKTimedBooleanMergeAnd);
}

void YKTimedBoolean::unionWith(const YKTimedBoolean* another) {
    if (!another)
        NSException::raise(NSInvalidArgumentException, "another == nil");
    mergeAll(*another, YKTimedBooleanMergeOr);
}

std::shared_ptr<YKTimedBoolean> YKTimedBoolean::timeBooleanBySubtracting(const YKTimedBoolean* tb) const {
    if (!tb)
        NSException::raise(NSInvalidArgumentException, "tb==nil");
    // YES everywhere minus YES over [2s, 5s) becomes YES, then NO over [2s, 5s), then YES again;
    // NO pieces of tb change nothing.
    auto result = copy();
    result->mergeAll(*tb, YKTimedBooleanMergeSubtract);
    return result;
}

std::shared_ptr<YKTimedBoolean>
YKTimedBoolean::orCombinationOf(const std::vector<std::shared_ptr<YKTimedBoolean>>& all) {
    // NO is neutral for OR, so an empty vector gives NO everywhere.
    auto result = timedBooleanWithValue(false);
    for (const auto& element : all)
        result->unionWith(element.get());
    return result;
}

std::shared_ptr<YKTimedBoolean>
YKTimedBoolean::andCombinationOf(const std::vector<std::shared_ptr<YKTimedBoolean>>& all) {
    // YES is neutral for AND; a start of NO would force NO everywhere. An empty vector therefore
    // gives YES everywhere.
    auto result = timedBooleanWithValue(true);
    for (const auto& element : all)
        result->intersectWith(element.get());
    return result;
}

std::shared_ptr<YKTimedBoolean> YKTimedBoolean::copy() const {
    auto result = std::make_shared<YKTimedBoolean>();
    result->ranges_ = ranges_;
    return result;
}

bool YKTimedBoolean::isEqualToTimedBoolean(const YKTimedBoolean& other) const {
    // The four-iterator form also returns false for lists of different length. Pieces are
    // compared, not readings, so a gap differs from a stored NO piece.
    return std::equal(ranges_.begin(), ranges_.end(), other.ranges_.begin(), other.ranges_.end(),
                      [](const _range& a, const _range& b) {
                          return a.value == b.value && YKT_EQ(a.start, b.start) && YKT_EQ(a.end, b.end);
                      });
}

std::string YKTimedBoolean::description() const {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix,
                  "YKTimedBool 0x%lx: ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    std::string text = prefix;
    for (size_t i = 0; i < ranges_.size(); ++i) {
        const _range& piece = ranges_[i];
        text += piece.value ? "YES" : "NO";
        text += " [" + YKTime(piece.start).description() + ", " + YKTime(piece.end).description() + "]";
        if (i + 1 < ranges_.size())
            text += ", ";
    }
    return text;
}

void YKTimedBoolean::setStoredRanges(std::vector<_range> ranges) {
    // Every check runs before the assignment, so a refused list leaves the present pieces
    // untouched. The comparisons are negated so that bounds which compare false are refused as
    // well. Gaps between pieces and an empty list pass.
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (!YKT_LT(ranges[i].start, ranges[i].end))
            NSException::raise(NSInvalidUnarchiveOperationException, "timed boolean piece is empty or unordered");
        if (i > 0 && !YKT_LTE(ranges[i - 1].end, ranges[i].start))
            NSException::raise(NSInvalidUnarchiveOperationException, "timed boolean pieces overlap or are unsorted");
    }
    ranges_ = std::move(ranges);
}

void YKTimedBoolean::encodeWithCoder(NSCoder& coder) const {
    yk_requireKeyedCoding(coder);
    std::vector<std::shared_ptr<NSDictionary>> pieces;
    pieces.reserve(ranges_.size());
    for (const _range& piece : ranges_) {
        auto entry = NSDictionary::make();
        // These keys must stay the same as those read in initWithCoder; a piece's end is stored
        // under "stop".
        entry->setObject(YKTime::timeWithTimeValue(piece.start), "start");
        entry->setObject(YKTime::timeWithTimeValue(piece.end), "stop");
        entry->setObject(NSNumber::numberWithBool(piece.value), "value");
        pieces.push_back(std::move(entry));
    }
    coder.encodeArray(pieces, "YKTimedBoolean_ranges");
}

void YKTimedBoolean::initWithCoder(NSCoder& coder) {
    yk_requireKeyedCoding(coder);
    std::vector<_range> pieces;
    for (const auto& entry : coder.decodeArrayOfClass<NSDictionary>("YKTimedBoolean_ranges")) {
        auto start = entry->objectOfClassForKey<YKTime>("start");
        auto stop = entry->objectOfClassForKey<YKTime>("stop");
        auto value = entry->objectOfClassForKey<NSNumber>("value");
        if (!start || !stop || !value)
            NSException::raise(NSInvalidUnarchiveOperationException,
                               "timed boolean piece without start, stop or value");
        pieces.push_back({start->timeValue(), stop->timeValue(), value->boolValue()});
    }
    setStoredRanges(std::move(pieces));
}

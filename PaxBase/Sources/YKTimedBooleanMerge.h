#pragma once
#include "YKTimeValue.h"

#include <vector>

/// One piece of a timed boolean: the value over [start, end).
struct _range {
    _YKTimeValue start;
    _YKTimeValue end;
    bool value;
};

/// How an incoming piece's value (q) combines with a stored piece's value (r).
enum YKTimedBooleanMergeMode : int {
    YKTimedBooleanMergeSet = 0,      ///< q
    YKTimedBooleanMergeAnd = 1,      ///< q and r
    YKTimedBooleanMergeOr = 2,       ///< q or r
    YKTimedBooleanMergeSubtract = 3, ///< NO where q is YES, else r
};

/// Merges the piece q into an ascending list of pieces: every stored piece that q overlaps is split at q's
/// bounds and the overlapped part takes the combined value; then consecutive pieces of equal value are joined
/// and empty pieces dropped. Parts of q outside every stored piece add nothing; an empty list stays empty, and
/// an empty or reversed q changes nothing.
void YKTimedBooleanMergeRange(std::vector<_range>& list, const _range& q, YKTimedBooleanMergeMode mode);

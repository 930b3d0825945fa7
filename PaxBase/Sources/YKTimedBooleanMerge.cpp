#include "YKTimedBooleanMerge.h"

namespace {

bool combine(bool q, bool r, YKTimedBooleanMergeMode mode) {
    switch (mode) {
    case YKTimedBooleanMergeSet:
        return q;
    case YKTimedBooleanMergeAnd:
        return q && r;
    case YKTimedBooleanMergeOr:
        return q || r;
    case YKTimedBooleanMergeSubtract:
        return q ? false : r;
    }
    return r;
}

} // namespace

void YKTimedBooleanMergeRange(std::vector<_range>& list, const _range& q, YKTimedBooleanMergeMode mode) {
    const _YKTimeValue qs = q.start, qe = q.end;
    // An empty or reversed interval covers no time. Merged anyway, it would split a piece around an empty
    // middle that the join then drops, leaving two neighbours with the same value.
    if (list.empty() || !YKT_LT(qs, qe))
        return;
    std::vector<_range> written;
    written.reserve(list.size() + 2);
    for (const _range& r : list) {
        const _YKTimeValue rs = r.start, re = r.end;
        const bool combined = combine(q.value, r.value, mode);
        if (YKT_GTE(qs, re) || YKT_LTE(qe, rs)) {
            written.push_back(r);
        } else if (YKT_GT(qs, rs) && YKT_LT(qs, re) && YKT_GTE(qe, re)) {
            written.push_back({rs, qs, r.value});
            written.push_back({qs, re, combined});
        } else if (YKT_LTE(qs, rs) && YKT_GT(qe, rs) && YKT_LT(qe, re)) {
            written.push_back({rs, qe, combined});
            written.push_back({qe, re, r.value});
        } else if (YKT_LTE(qs, rs) && YKT_GTE(qe, re)) {
            written.push_back({rs, re, combined});
        } else if (YKT_GT(qs, rs) && YKT_LT(qe, re)) {
            written.push_back({rs, qs, r.value});
            written.push_back({qs, qe, combined});
            written.push_back({qe, re, r.value});
        } else {
            written.push_back(r); // bounds that cannot be ordered against this piece
        }
    }
    // Join runs of equal value, then keep only non-empty pieces.
    std::vector<_range> joined;
    joined.reserve(written.size());
    for (const _range& piece : written) {
        if (!joined.empty() && joined.back().value == piece.value)
            joined.back().end = piece.end;
        else
            joined.push_back(piece);
    }
    list.clear();
    for (const _range& piece : joined)
        if (YKT_LT(piece.start, piece.end))
            list.push_back(piece);
}

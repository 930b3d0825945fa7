/*
 * Counts how many curves of a set are keyed at each time of a stack and keeps the results in rows
 * found by the set's front curve and the stack. A lookup compares the kept sets first and counts
 * only when none matches. The reference handed out points into the cache, so copy it if it must
 * outlive the next call or `clear()`.
 */
#include "VLTimelineKeyframeCounts.h"

#include "VLCurve.h"

#include <unordered_map>

namespace {

// A row asked for with ever new curve sets between two notifications keeps only its latest few.
constexpr size_t maximumSetsPerRow = 4;

// Order counts: {A, B} does not match {B, A}.
bool sameCurves(const std::vector<const VLCurve*>& kept, const std::vector<std::shared_ptr<VLCurve>>& curves) {
    if (kept.size() != curves.size())
        return false;
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i] != curves[i].get())
            return false;
    return true;
}

} // namespace

const VLTimelineKeyframeCounts::Counts&
VLTimelineKeyframeCounts::countsFor(const std::vector<std::shared_ptr<VLCurve>>& curves, uint64_t stack) {
    static const Counts none;
    if (curves.empty())
        return none;
    std::vector<Row>& sets = rows_[{curves.front().get(), stack}];
    for (const Row& row : sets)
        if (sameCurves(row.curves, curves))
            return row.counts;

    // Equal times of several curves count together.
    std::unordered_map<_YKTimeValue, size_t, hashtv, eqtv> counts;
    for (const auto& curve : curves)
        for (const _YKTimeValue& time : curve->keyframeTimesOfStack(stack))
            ++counts[time];
    // The oldest set is at the front and goes first.
    if (sets.size() >= maximumSetsPerRow)
        sets.erase(sets.begin());
    Row row;
    row.curves.reserve(curves.size());
    for (const auto& curve : curves)
        row.curves.push_back(curve.get());
    row.counts.assign(counts.begin(), counts.end());
    sets.push_back(std::move(row));
    return sets.back().counts;
}

#pragma once
#include "YKTimeValue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class VLCurve;

/// How many of a set of curves are keyed at each keyframe time of one stack, kept between paints: counting walks
/// every keyframe of every curve, far more work than drawing the marks. The timeline empties it on every keyframe
/// and document notification it observes (edits, curve and selection changes); a row asked for with a different
/// set of curves is counted again.
class VLTimelineKeyframeCounts {
public:
    using Counts = std::vector<std::pair<_YKTimeValue, size_t>>;

    /// Each distinct keyframe time of `curves` on `stack` with the number of curves keyed there, in no order.
    const Counts& countsFor(const std::vector<std::shared_ptr<VLCurve>>& curves, uint64_t stack);
    void clear() { rows_.clear(); }

private:
    struct Row {
        std::vector<const VLCurve*> curves;
        Counts counts;
    };
    std::map<std::pair<const VLCurve*, uint64_t>, std::vector<Row>> rows_;
};

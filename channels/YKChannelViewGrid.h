#pragma once
#include <cstdint>
#include <vector>

// Where the curve editor's grid lines fall, computed apart from drawing so that the arithmetic (in single
// precision, as the grid's fields are floats) can be checked without a display.

/// One grid line: its time or value, and whether it is a main line (thicker, and labelled in the automatic
/// grid) rather than a plain line or a sub-line.
struct YKChannelViewGridLine {
    float position;
    bool main;
    /// The number its label shows: the position, except that the residue float sums leave where the line
    /// stands for 0 reads as 0.
    float label = position;
};

/// Lines of the automatic grid over lo..hi: multiples of the round step chosen by YKChannelViewGridStep for
/// `wanted` lines, from the first multiple at or above `lo` while below `hi`. Every P-th line counted from 0 is
/// a main line, P being a fifth of the number of steps in the window (1 when fewer than five steps fit). With
/// `firstIsPlain` the first line is never a main line (the horizontal lines: its label would sit on the
/// vertical axis's labels). At most `YKChannelViewMaxGridLines` lines; none when the step cannot advance.
std::vector<YKChannelViewGridLine> YKChannelViewAutomaticGridLines(int32_t stepMode, uint32_t wanted, float lo,
                                                                   float hi, bool firstIsPlain);

/// Lines of the fixed grid over lo..hi with `step` between main lines and `subCount` sub-lines per step (0 or
/// 1: none). Line i lies at i x (step / subCount) in single precision; lines outside gridMin..gridMax are left
/// out. `includeLast` (vertical lines) runs up to and including the index at or above `hi` and puts that last
/// line at `gridMax`; without it (horizontal lines) that index is never drawn. Here `main` is false for
/// sub-lines. No lines for a step that is not positive and finite or a window of more than
/// `YKChannelViewMaxGridLines` indexes.
std::vector<YKChannelViewGridLine> YKChannelViewFixedGridLines(float lo, float hi, float step, uint32_t subCount,
                                                               float gridMin, float gridMax, bool includeLast);

/// Bound on the lines of one grid direction, so that a degenerate window or step cannot stall drawing.
inline constexpr int64_t YKChannelViewMaxGridLines = 10000;

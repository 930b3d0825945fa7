#pragma once
#include "YKKeyFramedChannel.h"

#include <cstdint>

// The arithmetic of the curve editor that does not depend on drawing: grid steps, snapping and the limits of
// a key drag. Kept here so the model can be tested without a display.

/// A round step (r, r/2 or r/5 with r a power of ten) giving about `count` lines over lo..hi. Mode 1 answers r,
/// mode 2 the nearer of r and r/2, mode 3 the nearest of r, r/2 and r/5 (ties to the finer step); any other
/// mode, an empty or inverted span and a count of 0 answer 1.
float YKChannelViewGridStep(int32_t mode, uint32_t count, float lo, float hi);

/// The nearest integer multiple of step / subdivisions (ties to even); a subdivision count of 0 counts as 1.
float YKChannelViewSnap(float value, float step, uint32_t subdivisions);

/// How far (seconds) the selected keys of a drag may move: lower <= 0 <= upper.
struct YKKeyDragLimits {
    float lower;
    float upper;
};

/// The limits of a drag of the selected keys: their move range, narrowed to the grid's time span when
/// `clampsToGrid` (minSelected and maxSelected are the earliest and latest selected key times), keeping one
/// point of width (`pointWidth` seconds) from the unselected neighbours; a free range narrower than one point
/// blocks that direction.
YKKeyDragLimits YKKeyDragLimitsMake(_TDKeyMoveRange range, bool clampsToGrid, float gridMin, float gridMax,
                                    float minSelected, float maxSelected, float pointWidth);

/// The drag's time shift held within the limits.
float YKKeyDragClampShift(float shift, YKKeyDragLimits limits);

/// Where a key that started at `startTime` goes when the drag asks for `time` (after snapping): `time` while
/// the shift lies within the limits, a shift that ends exactly on a limit included; else its start time.
float YKKeyDragKeyTime(float startTime, float time, YKKeyDragLimits limits);

#pragma once
#include "YKHermiteParam.h"

#include <cstddef>
#include <cstdint>

/// Interpolation modes of a keyframed channel.
enum : int32_t { YKKeyFrameModeLinear = 0, YKKeyFrameModeHermite = 1, YKKeyFrameModeStep = 2 };
/// Repeat modes of a keyframed channel.
enum : int32_t { YKRepeatNone = 0, YKRepeatLoop = 1, YKRepeatPingPong = 2 };

/// A read-only view of a keyframed channel's data: n keyframes sorted by time, each a float time in seconds,
/// a value and a tension/bias/continuity record.
struct YKKeyframeTrack {
    const float* times = nullptr;
    const float* values = nullptr;
    const _TDHermiteParam* params = nullptr;
    size_t count = 0;
    int32_t mode = YKKeyFrameModeHermite;
    int32_t repeat = YKRepeatNone;
};

/// The index of the last keyframe whose time is not after `seconds`; -1 before the first, -2 without keyframes.
/// Binary search: the times are sorted.
int64_t YKKeyframeIndexPrecedingSeconds(const float* times, size_t count, float seconds);

/// Seconds rounded toward zero to whole milliseconds, as a time made from them holds them.
float YKSecondsTruncatedToMilliseconds(float seconds);

/// The value of the track at time t (seconds): the repeat wrap, the segment lookup at t rounded toward zero to
/// milliseconds, then step, linear or tension/continuity/bias Hermite interpolation at t itself. No
/// keyframes give 0; one keyframe gives its value. Allocates nothing.
float YKKeyframeTrackEvaluate(const YKKeyframeTrack& track, float t);

#pragma once
#include "YKTimeValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The frame rates a user picks from: eleven standard rates and, last, "Custom...".
inline constexpr uint32_t VLCustomFrameRateIndex = 11;

/// The longest custom frame, in units of its scale: a longer one would not fit the 32-bit frame arithmetic of
/// the timeline and the export.
inline constexpr int64_t VLMaximumCustomFrameDuration = INT32_MAX;

/// Display names of the rates, "5" ... "60", then "Custom..." (12 entries).
const std::vector<std::string>& VLFrameRateNames();

/// Frame durations of the eleven standard rates, in the order of the names (NTSC rates as 1001/30000 and
/// 1001/60000, the others in 1/600 s).
const std::vector<_YKTimeValue>& VLRenderFrameDurations();

/// The index of the first standard duration equal to `period` at any scale; `VLCustomFrameRateIndex` when none.
uint32_t VLIndexOfFrameRateForPeriod(_YKTimeValue period);

/// Whether `period` can be a render timebase's period: an ordinary time above zero.
bool VLIsUsableFramePeriod(_YKTimeValue period);

/// The custom frame duration, in milliseconds, of `rate` frames per second: the integer part of 1000 / rate.
/// Nothing for a rate that gives no usable frame: not a positive finite number, above 1000 (a frame under one
/// millisecond truncates to 0) or so small that the frame exceeds `VLMaximumCustomFrameDuration`.
std::optional<int64_t> VLMillisecondFrameDurationForRate(double rate);

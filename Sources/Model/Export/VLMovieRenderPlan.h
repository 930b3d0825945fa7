#pragma once
#include "NSGeometry.h"
#include "YKTimeValue.h"

#include <cstdint>
#include <optional>
#include <string>

class YKTimebase;
struct VLRenderSettings;

/// Which frames an export renders, in which order: the frames `first` ... `first + count - 1` of the render
/// timebase (frame k lies at k periods), then, back and forth, `first + count - 2` down to `first + 1`, so a loop
/// of the result repeats neither end frame.
struct VLRenderFramePlan {
    int64_t first = 0;
    int64_t count = 0;
    /// Frames of the export: `count`, or 2 `count` - 2 back and forth.
    int32_t frameCount = 0;
    bool backAndForth = false;
    /// One frame of the render timebase; every frame lasts this long.
    _YKTimeValue period = YKTimeValueZero;
};

/// The frames of an export of `totalDuration` on the periodic `renderTimebase`: the whole project, or the frames
/// whose times lie from `renderFrom` up to (not including) `renderTo`, both snapped to the nearest frame.
/// A plan that would write nothing or nonsense is refused, with the reason for the user in *refusal: a period of
/// zero or less, an end before the start, an empty range, a range wholly outside the project, back and forth over fewer than 2 frames (which would
/// give an empty movie), bounds that are not numbers, or more frames than a movie can count.
std::optional<VLRenderFramePlan> VLMakeRenderFramePlan(const VLRenderSettings& settings,
                                                       const YKTimebase& renderTimebase, _YKTimeValue totalDuration,
                                                       std::string* refusal);

/// The frame index rendered at position `position` (0 ... frameCount - 1) of the export.
int64_t VLRenderFrameIndexAtPosition(const VLRenderFramePlan& plan, int32_t position);
/// The document time of frame `index`: index periods, in the period's scale.
_YKTimeValue VLRenderFrameTime(const VLRenderFramePlan& plan, int64_t index);

/// The export size limits: the defaults "maxMovieRenderWidth" and "maxMovieRenderHeight", 2560 and 1600 when
/// they are missing, 0 or negative.
NSSize VLMovieRenderSizeLimits();

/// `size` brought within `limits` keeping its aspect ratio: too wide, it is scaled to the maximum width; then, too
/// high, to the maximum height; sides rounded to whole pixels, and never below one. 4000 x 1000 within 2560 x 1600
/// gives 2560 x 640.
NSSize VLCappedRenderSize(NSSize size, NSSize limits);

/// What the user reads about the size exports of `renderSize` are written at: the size in pixels ("1920 × 1080
/// pixels"), or, when the export size limits reduce it, one sentence giving the size written and the limits.
/// `capped`, when given, tells which.
std::string VLExportSizeText(NSSize renderSize, bool* capped = nullptr);

/// The size an export of `renderSize` in `outputFormat` is written at: the capped size, then, for a movie whose
/// encoder takes even sides only (H.264), an odd side one pixel larger.
NSSize VLExportedSize(NSSize renderSize, int64_t outputFormat);
/// What the user reads about the size an export in `outputFormat` is written at: as above, and, when the encoder
/// makes the size even, a sentence that says so. `differs`, when given, tells whether the size written is not the
/// render size.
std::string VLExportSizeText(NSSize renderSize, int64_t outputFormat, bool* differs);

#include "VLMovieRenderPlan.h"

#include "NSUserDefaults.h"
#include "PVVideoEncoder.h"
#include "VLModelStrings.h"
#include "VLRenderOutputNames.h"
#include "VLRenderSettings.h"
#include "YKDebug.h"
#include "YKTimebase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Frames of a movie are counted in 32 bits; back and forth doubles the range.
constexpr int64_t kMostFramesInRange = std::numeric_limits<int32_t>::max() / 2;

bool isFiniteTime(_YKTimeValue t) {
    return t.special == YKTimeSpecialNone || t.special == YKTimeSpecialZero;
}

// `t` counted in whole periods (rounded towards zero), whatever its own scale.
std::optional<int64_t> periodsIn(_YKTimeValue t, _YKTimeValue period) {
    if (!isFiniteTime(t))
        return std::nullopt;
    if (t.special == YKTimeSpecialZero || t.timeValue == 0)
        return 0;
    if (t.timeScale <= 0)
        return std::nullopt;
    const __int128 inPeriodScale = __int128(t.timeValue) * period.timeScale / t.timeScale;
    const __int128 periods = inPeriodScale / period.timeValue;
    if (periods > std::numeric_limits<int64_t>::max() || periods < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return int64_t(periods);
}

std::optional<VLRenderFramePlan> refuse(std::string* refusal, const char* key) {
    if (refusal)
        *refusal = VLLocalizedString(key);
    return std::nullopt;
}

} // namespace

std::optional<VLRenderFramePlan> VLMakeRenderFramePlan(const VLRenderSettings& settings,
                                                       const YKTimebase& renderTimebase, _YKTimeValue totalDuration,
                                                       std::string* refusal) {
    VLRenderFramePlan plan;
    plan.period = renderTimebase.period();
    plan.backAndForth = settings.rendersBackAndForth;
    if (plan.period.special != YKTimeSpecialNone || plan.period.timeValue <= 0 || plan.period.timeScale <= 0)
        return refuse(refusal, "render_bad_frame_rate");

    if (settings.hasPartialRendering) {
        if (!std::isfinite(settings.renderFrom) || !std::isfinite(settings.renderTo))
            return refuse(refusal, "render_range_not_a_number");
        if (settings.renderTo < settings.renderFrom)
            return refuse(refusal, "render_range_reversed");
        const auto from = periodsIn(renderTimebase.timeNearestToSeconds(settings.renderFrom), plan.period);
        const auto to = periodsIn(renderTimebase.timeNearestToSeconds(settings.renderTo), plan.period);
        if (!from || !to || __int128(*to) - *from > kMostFramesInRange)
            return refuse(refusal, "render_too_many_frames");
        plan.first = *from;
        plan.count = *to - *from;
    } else {
        const auto all = periodsIn(totalDuration, plan.period);
        if (!all || *all > kMostFramesInRange)
            return refuse(refusal, "render_too_many_frames");
        plan.count = *all;
    }

    if (plan.count <= 0)
        return refuse(refusal, "render_range_empty");
    // Frames before 0 or from the project's end on have no target; a range of only those would be an empty movie.
    const int64_t firstInProject = std::max<int64_t>(plan.first, 0);
    if (firstInProject >= plan.first + plan.count ||
        !YKT_LT(VLRenderFrameTime(plan, firstInProject), totalDuration))
        return refuse(refusal, "render_range_outside_project");
    if (plan.backAndForth && plan.count < 2)
        return refuse(refusal, "render_back_and_forth_too_short");
    plan.frameCount = int32_t(plan.backAndForth ? 2 * plan.count - 2 : plan.count);
    return plan;
}

int64_t VLRenderFrameIndexAtPosition(const VLRenderFramePlan& plan, int32_t position) {
    if (position < plan.count)
        return plan.first + position;
    return plan.first + 2 * plan.count - 2 - position;
}

_YKTimeValue VLRenderFrameTime(const VLRenderFramePlan& plan, int64_t index) {
    return {index * plan.period.timeValue, plan.period.timeScale, plan.period.special};
}

NSSize VLMovieRenderSizeLimits() {
    const auto& defaults = NSUserDefaults::standardUserDefaults();
    const long long width = defaults.integerForKey("maxMovieRenderWidth");
    const long long height = defaults.integerForKey("maxMovieRenderHeight");
    return {width > 0 ? double(width) : 2560.0, height > 0 ? double(height) : 1600.0};
}

NSSize VLCappedRenderSize(NSSize size, NSSize limits) {
    // A side reduced below half a pixel keeps one: a very long panorama still exports, one pixel high.
    if (size.width > limits.width) {
        size.height = std::max(1.0, std::round(size.height * limits.width / size.width));
        size.width = limits.width;
        YKLogVerbose("Width too big for movie, reverting to {:f} x {:f}", size.width, size.height);
    }
    if (size.height > limits.height) {
        size.width = std::max(1.0, std::round(size.width * limits.height / size.height));
        size.height = limits.height;
        YKLogVerbose("Height too big for movie, reverting to {:f} x {:f}", size.width, size.height);
    }
    return size;
}

std::string VLExportSizeText(NSSize renderSize, bool* capped) {
    const auto whole = [](double side) { return std::to_string(static_cast<long long>(std::trunc(side))); };
    const NSSize limits = VLMovieRenderSizeLimits();
    const NSSize written = VLCappedRenderSize(renderSize, limits);
    const bool reduced = written.width != renderSize.width || written.height != renderSize.height;
    if (capped)
        *capped = reduced;
    if (!reduced)
        return VLLocalizedStringWithArguments("render_size_pixels", {whole(renderSize.width), whole(renderSize.height)});
    return VLLocalizedStringWithArguments("render_size_capped",
                                          {whole(written.width), whole(written.height), whole(renderSize.width),
                                           whole(renderSize.height), whole(limits.width), whole(limits.height)});
}

NSSize VLExportedSize(NSSize renderSize, int64_t outputFormat) {
    const NSSize written = VLCappedRenderSize(renderSize, VLMovieRenderSizeLimits());
    if (outputFormat == VLRenderOutputFormatImageSequence)
        return written;
    const PVCodedFrameSize coded = PVCodedFrameSizeFor(VLVideoEncoderCodecForOutputFormat(outputFormat),
                                                       int64_t(written.width), int64_t(written.height));
    return NSSize{double(coded.width), double(coded.height)};
}

std::string VLExportSizeText(NSSize renderSize, int64_t outputFormat, bool* differs) {
    const auto whole = [](double side) { return std::to_string(static_cast<long long>(std::trunc(side))); };
    bool capped = false;
    std::string text = VLExportSizeText(renderSize, &capped);
    const NSSize written = VLCappedRenderSize(renderSize, VLMovieRenderSizeLimits());
    const NSSize exported = VLExportedSize(renderSize, outputFormat);
    const bool evened = exported.width != written.width || exported.height != written.height;
    if (differs)
        *differs = capped || evened;
    if (!evened)
        return text;
    const std::string even =
        VLLocalizedStringWithArguments("render_size_even", {whole(exported.width), whole(exported.height),
                                                            whole(written.width), whole(written.height)});
    return capped ? text + " " + even : even;
}

/*
 * Holds the tables of selectable frame rates and the rules for custom ones. Names and durations
 * are parallel tables joined by index, with the custom entry last and without a duration. A period
 * is mapped back to its index by value, and a typed rate becomes a frame duration in whole
 * milliseconds.
 */
#include "VLFrameRates.h"

#include <cmath>

const std::vector<std::string>& VLFrameRateNames() {
    static const std::vector<std::string> names{"5",     "10",           "12", "15", "24", "25 (PAL)",
                                                "29.97 (NTSC)", "30", "50", "59.94", "60", "Custom..."};
    return names;
}

const std::vector<_YKTimeValue>& VLRenderFrameDurations() {
    // The scale comes first: (600, 120) is 120/600 s, or 5 frames per second.
    static const std::vector<_YKTimeValue> durations{
        YKTimeValueMake(600, 120),   YKTimeValueMake(600, 60), YKTimeValueMake(600, 50),
        YKTimeValueMake(600, 40),    YKTimeValueMake(600, 25), YKTimeValueMake(600, 24),
        YKTimeValueMake(30000, 1001), YKTimeValueMake(600, 20), YKTimeValueMake(600, 12),
        YKTimeValueMake(60000, 1001), YKTimeValueMake(600, 10),
    };
    return durations;
}

uint32_t VLIndexOfFrameRateForPeriod(_YKTimeValue period) {
    const auto& durations = VLRenderFrameDurations();
    for (uint32_t i = 0; i < durations.size(); ++i)
        if (YKT_EQ(durations[i], period))
            return i;
    return VLCustomFrameRateIndex;
}

bool VLIsUsableFramePeriod(_YKTimeValue period) {
    return period.special == YKTimeSpecialNone && period.timeScale > 0 && period.timeValue > 0;
}

std::optional<int64_t> VLMillisecondFrameDurationForRate(double rate) {
    if (!std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    // At 24 frames per second 41.67 becomes 41; at 1500 the result is 0 and is refused below.
    const double milliseconds = std::trunc(1000.0 / rate);
    // Compared as doubles before converting: converting a value beyond the integer range is undefined.
    if (!(milliseconds >= 1) || milliseconds > double(VLMaximumCustomFrameDuration))
        return std::nullopt;
    return static_cast<int64_t>(milliseconds);
}

#include "VLTextureTime.h"

#include "PMTexture.h"
#include "VLStack.h"
#include "YKTimeValueSaturation.h"
#include "YKTimebase.h"

#include <numeric>

namespace {

/// a - b without rounding when a common scale fits (the document's times and the stack offsets share one in
/// practice). In double seconds a movie frame lying exactly on a document frame could come out a hair early
/// and show the frame before it, once the target starts later than 0.
_YKTimeValue exactDifference(_YKTimeValue a, _YKTimeValue b) {
    const bool ordinary = a.special == YKTimeSpecialNone && b.special == YKTimeSpecialNone && a.timeScale > 0 &&
                          b.timeScale > 0;
    if (!ordinary)
        return YKTimeValueSubtract(a, b);
    const int64_t scale = std::lcm(int64_t(a.timeScale), int64_t(b.timeScale));
    if (scale > INT32_MAX)
        return YKTimeValueSubtract(a, b);
    const __int128 difference = __int128(a.timeValue) * (scale / a.timeScale) -
                                __int128(b.timeValue) * (scale / b.timeScale);
    return YKTimeValueFromWide(difference, int32_t(scale));
}

} // namespace

void VLSetTextureTimeForStack(PMTexture& texture, const VLStack& stack, _YKTimeValue documentTime) {
    if (auto timebase = stack.timebase())
        texture.setTime(timebase->timeLowerThanOrEqualToTime(exactDifference(documentTime, stack.timebaseOffset())));
}

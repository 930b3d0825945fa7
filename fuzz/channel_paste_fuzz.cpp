// Clipboard bytes offered as a keyframed channel, pasted over a channel as the curve editor does, then evaluated
// and measured as drawing it would.
#include "YKChannelPasteboard.h"
#include "YKKeyFramedChannel.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    YKKeyFramedChannel channel("pasted over");
    channel.setValueForKeyframe(1, *YKTime::timeWithReal(0));
    if (YKChannelPasteKeyframes(channel, std::vector<uint8_t>(data, data + size))) {
        const _YKRect bounds = channel.boundingRectInUserUnit();
        for (int i = 0; i <= 8; ++i)
            (void)channel.valueForSeconds(float(bounds.x + bounds.width * i / 8));
    }
    return 0;
}

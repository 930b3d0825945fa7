#pragma once
#include <cstdint>
#include <vector>

class YKKeyFramedChannel;

/// Replaces the keys of `channel` by those of the keyframed channel archived in `data` (bytes from the
/// clipboard under YKKeyframedChannelPBoardType, so untrusted). The replacement is one undo step. Bad data
/// changes nothing, is logged, and answers false.
bool YKChannelPasteKeyframes(YKKeyFramedChannel& channel, const std::vector<uint8_t>& data);

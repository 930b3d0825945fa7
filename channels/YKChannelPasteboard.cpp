/*
 * Decodes an archived keyframed channel and writes its keys over those of an existing channel
 * inside a single undo group.
 */
#include "YKChannelPasteboard.h"

#include "NSException.h"
#include "YKChannelUndoGroup.h"
#include "YKChannelsArchivedClasses.h"
#include "YKChannelsLocalization.h"
#include "YKDebug.h"
#include "YKKeyFramedChannel.h"

bool YKChannelPasteKeyframes(YKKeyFramedChannel& channel, const std::vector<uint8_t>& data) {
    // The static initializer runs the registration once, before the first decode.
    static const bool registered = (YKChannelsRegisterArchivedClasses(), true);
    (void)registered;
    std::shared_ptr<YKKeyFramedChannel> pasted;
    // Decoding finishes before the undo group opens, so a failed paste leaves no empty step.
    try {
        pasted = YKKeyFramedChannel::channelWithPasteboardData(data);
    } catch (const NSException& exception) {
        YKLogError("Could not paste a channel: {}", exception.what());
        return false;
    }
    // Clearing the keys and setting the pasted ones register separately: one paste is one undo step.
    YKChannelUndoGroup step(channel);
    step.setActionName(YKChannelsLocalizedString("undo_channel_paste"));
    channel.setValuesFromKeyFramedChannel(pasted.get());
    return true;
}

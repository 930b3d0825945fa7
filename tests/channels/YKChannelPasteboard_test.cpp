/*
 * Pastes archived channel data into a keyframed channel and checks both outcomes. Good data swaps
 * the target's keys for the source's as a single undo action, while data that holds no keyframed
 * channel is refused and the old keys stay. The undo stack is the witness in the first case, so it
 * is emptied once the target has been set up.
 */
#include "ChannelTestSupport.h"
#include "YKChannelPasteboard.h"
#include "YKConstantChannel.h"
#include "NSKeyedArchiver.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

namespace {
TEST(ChannelPasteboard, PasteReplacesTheKeysInOneUndoStep) {
    TestChannelOwner owner;
    auto target = YKChannel::channelWithName<YKKeyFramedChannel>("target", 5, 0);
    target->setOwner(&owner);
    target->setValueForKeyframe(6, *at(2));
    owner.undo.removeAllActions();

    auto source = YKChannel::channelWithName<YKKeyFramedChannel>("source", 0, 1);
    source->setValueHermiteValueForKeyframe(0.5f, yk_hermiteDataWithTCB(0.25f, 0, -1), *at(0.4f));
    source->setValueForKeyframe(1, *at(1));
    ASSERT_TRUE(YKChannelPasteKeyframes(*target, source->pasteboardData()));
    ASSERT_EQ(target->keyframeCount(), 3u);
    EXPECT_FLOAT_EQ(target->valueForKeyframe(*at(0.4f)), 0.5f);
    EXPECT_EQ(*target->hermiteValueForKeyframe(*at(0.4f)), yk_hermiteDataWithTCB(0.25f, 0, -1));
    EXPECT_EQ(target->name(), "target"); // only the keys come over

    owner.undo.undo();
    EXPECT_FALSE(owner.undo.canUndo());
    ASSERT_EQ(target->keyframeCount(), 2u);
    EXPECT_FLOAT_EQ(target->valueForKeyframe(*at(2)), 6);
}

TEST(ChannelPasteboard, BadDataPastesNothing) {
    auto target = YKChannel::channelWithName<YKKeyFramedChannel>("target", 5, 0);
    const std::vector<uint8_t> constant =
        NSKeyedArchiver::archivedDataWithRootObject(YKChannel::channelWithName<YKConstantChannel>("c", 2, 0));
    // Nothing at all, a bare beginning, and a whole archive of the wrong channel class. One target
    // serves all three, so a refusal that left a trace would show in the next round.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{}, std::vector<uint8_t>{'b', 'p', 'l', 'i', 's', 't'},
                                            constant}) {
        EXPECT_FALSE(YKChannelPasteKeyframes(*target, bad));
        ASSERT_EQ(target->keyframeCount(), 1u);
        EXPECT_FLOAT_EQ(target->valueForKeyframe(*at(0)), 5);
    }
}
} // namespace

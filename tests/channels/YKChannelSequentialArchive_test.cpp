/*
 * Sends channels through the sequential archiver and back and compares what the copies answer with
 * what went in. Constant and algebraic channels, arrays with groups and a keyframed channel
 * without keys survive the trip. A keyframed channel that has keys is refused with an exception,
 * because this form cannot hold keyframe times.
 */
#include "ChannelTestSupport.h"
#include "NSArchiver.h"
#include "NSException.h"
#include "NSUnarchiver.h"
#include "YKAlgebricChannel.h"
#include "YKChannelArray.h"
#include "YKChannelGroup.h"
#include "YKConstantChannel.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

namespace {
// The cast checks the class as well as the content: an object that comes back as anything other
// than T becomes null and fails the expectation here.
template <class T> std::shared_ptr<T> sequentialRoundTrip(const std::shared_ptr<T>& object) {
    const auto data = NSArchiver::archivedDataWithRootObject(object);
    auto back = std::dynamic_pointer_cast<T>(NSUnarchiver::unarchiveObjectWithData(data));
    EXPECT_NE(back, nullptr);
    return back;
}

TEST(ChannelSequentialArchive, ConstantAndAlgebraicChannels) {
    auto constant = YKChannel::channelWithName<YKConstantChannel>("c", 1.75f, 5);
    constant->setUnitType(YKChannelUnitAngle);
    const auto back = sequentialRoundTrip(constant);
    EXPECT_EQ(back->name(), "c");
    EXPECT_EQ(back->channelColorIndex(), 5);
    EXPECT_EQ(back->unitType(), YKChannelUnitAngle);
    EXPECT_EQ(back->valueForTime(*at(3)), 1.75f);
    EXPECT_FALSE(back->notifiesChanges()); // what a channel from a stream starts with

    auto algebraic = std::make_shared<YKAlgebricChannel>("a");
    ASSERT_TRUE(algebraic->setExpression("t^2-1"));
    const auto algebraicBack = sequentialRoundTrip(algebraic);
    EXPECT_EQ(algebraicBack->expression(), "t^2-1");
    // The copy has to evaluate its expression, not just carry the text: 3^2 - 1 = 8.
    EXPECT_EQ(algebraicBack->valueForTime(*at(3)), 8);
}

TEST(ChannelSequentialArchive, ArraysWithGroups) {
    auto array = std::make_shared<YKChannelArray>();
    array->addChannel(YKChannel::channelWithName<YKConstantChannel>("p", 1, 0));
    array->addGroupWithName("g");
    array->addChannelToGroup(YKChannel::channelWithName<YKConstantChannel>("r", 2, 0), 0);
    const auto back = sequentialRoundTrip(array);
    ASSERT_EQ(back->channelCount(), 2u);
    EXPECT_EQ(back->getChannelName(0, 0), "r");
    // The member's link to its group must lead to the group inside the new array, so the archive
    // has to restore references between objects and not only their values.
    EXPECT_EQ(back->channelGroupAtIndex(0)->channels()[0]->channelGroup(), back->channelGroupAtIndex(0).get());
}

TEST(ChannelSequentialArchive, KeyframedChannels) {
    // Without keys the form round-trips; keyframe times exist in keyed archives only.
    auto empty = std::make_shared<YKKeyFramedChannel>("k");
    empty->setKeyFrameChannelMode(YKKeyFrameModeStep);
    empty->setRepeatMode(YKRepeatLoop);
    const auto back = sequentialRoundTrip(empty);
    EXPECT_EQ(back->keyFrameChannelMode(), YKKeyFrameModeStep);
    EXPECT_EQ(back->repeatMode(), YKRepeatLoop);
    EXPECT_EQ(back->keyframeCount(), 0u);

    // The factory already gives the channel one key, with the value 1, and a single key is enough
    // to make archiving throw.
    auto keyed = YKChannel::channelWithName<YKKeyFramedChannel>("k", 1, 0);
    try {
        NSArchiver::archivedDataWithRootObject(keyed);
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Keyed coding required");
    }
}
} // namespace

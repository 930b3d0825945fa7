/*
 * Checks the channel classes from the single channel outwards: creation, copying, notifications,
 * caching and units first, then groups and arrays that hold channels, and last the channel and
 * interpreter that evaluate typed expressions. A constant channel stands in wherever the kind of
 * channel does not matter, and a subclass that counts evaluations makes the cache observable. The
 * tests build their own channels and owners, but the unit controller is shared, so the test that
 * changes its length unit sets metres again before it ends.
 */
#include "CapturedLog.h"
#include "ChannelTestSupport.h"
#include "YKAlgebricChannel.h"
#include "YKChannelArray.h"
#include "YKChannelGroup.h"
#include "YKConstantChannel.h"
#include "YKKeyFramedChannel.h"
#include "YKUnitController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr float pi = 3.14159265f;

/// A constant channel that counts its evaluations.
struct CountingChannel : YKConstantChannel {
    using YKConstantChannel::YKConstantChannel;
    float valueForTime(const YKTime& time) const override {
        ++evaluations;
        return YKConstantChannel::valueForTime(time);
    }
    // Mutable because valueForTime is const and still has to count.
    mutable int evaluations = 0;
};

TEST(Channel, MadeWithNameHoldsTheInitialValue) {
    auto keyed = YKChannel::channelWithName<YKKeyFramedChannel>("blend", 0.5f, 3);
    EXPECT_EQ(keyed->name(), "blend");
    EXPECT_EQ(keyed->channelColorIndex(), 3);
    EXPECT_EQ(keyed->channelColor(), (YKChannelColor{1, 0, 0, 1}));
    // Fatal, since the next line reads keyframe 0. The initial value of a keyframed channel is
    // stored as one keyframe.
    ASSERT_EQ(keyed->keyframeCount(), 1u);
    EXPECT_EQ(keyed->valueForKeyframeAtIndex(0), 0.5f);
    EXPECT_EQ(YKChannel::defaultChannelColor(9), (YKChannelColor{1, 1, 1, 1}));

    YKConstantChannel plain;
    EXPECT_EQ(plain.name(), "no name");
    EXPECT_EQ(plain.unitType(), YKChannelUnitNone);
    EXPECT_TRUE(plain.notifiesChanges());
    EXPECT_FALSE(plain.isValid());
}

TEST(Channel, CopiesOnlyFromItsOwnClass) {
    auto constant = YKChannel::channelWithName<YKConstantChannel>("c", 2, 1);
    constant->setUnitType(YKChannelUnitAngle);
    EXPECT_EQ(YKChannel::channelWithChannel<YKKeyFramedChannel>(*constant), nullptr);
    // CountingChannel derives from YKConstantChannel, so a dynamic_cast would accept it. The null
    // result shows that the classes must match exactly, not merely be related.
    EXPECT_EQ(YKChannel::channelWithChannel<YKConstantChannel>(CountingChannel("sub")), nullptr);
    auto same = YKChannel::channelWithChannel<YKConstantChannel>(*constant);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->name(), "c");
    EXPECT_EQ(same->unitType(), YKChannelUnitAngle);
    EXPECT_EQ(same->valueForTime(*at(7)), 2);

    // The constant's copy is a plain new channel with the value only.
    auto copy = constant->copy();
    EXPECT_EQ(copy->name(), "no name");
    EXPECT_EQ(copy->channelColorIndex(), 0);
    EXPECT_EQ(copy->valueForTime(*at(-3)), 2);
}

TEST(Channel, NotificationsFollowTheSwitch) {
    YKConstantChannel channel;
    ChannelChangeCounter changes(channel);
    channel.setValue(1, *at(0));
    EXPECT_EQ(changes.count, 1);
    channel.setNotifiesChanges(false);
    channel.setValue(2, *at(0));
    // A change made while the switch is off is dropped rather than held back: the count is still 1
    // after switching on, and the explicit didChange then takes it to 2.
    EXPECT_EQ(changes.count, 1);
    channel.setNotifiesChanges(true);
    EXPECT_EQ(changes.count, 1); // switching on posts nothing by itself
    channel.didChange();
    EXPECT_EQ(changes.count, 2);
}

TEST(Channel, CachesOneValueAndTellsTheOwner) {
    CountingChannel channel;
    TestChannelOwner owner;
    channel.setOwner(&owner);
    channel.setValue(4, *at(0));
    // Setting the owner does not count as a change: the one invalidation comes from setValue.
    EXPECT_EQ(owner.invalidations, 1);
    EXPECT_EQ(channel.undoManager(), &owner.undo);

    // Starts from zero so that evaluations made during the setup above do not blur the count.
    channel.evaluations = 0;
    channel.updateForTime(YKTime(YKTimeValueMake(2, 1)));
    // 2/1 and 1000/500 are both two seconds. The cache has to compare times by value, not by
    // numerator and scale, or this call would evaluate a second time.
    channel.updateForTime(YKTime(YKTimeValueMake(1000, 500))); // equal time at another scale
    EXPECT_EQ(channel.evaluations, 1);
    EXPECT_TRUE(channel.isValid());
    EXPECT_EQ(channel.value(), 4);
    // Still 1: value() was answered from the cache.
    EXPECT_EQ(channel.evaluations, 1);
    channel.setValue(5, *at(0));
    EXPECT_FALSE(channel.isValid());
    // With the cache dropped by setValue, value() has to evaluate again; a stale cache would
    // answer 4.
    EXPECT_EQ(channel.value(), 5);
}

// No updateForTime comes before value(), so the channel must pick a time itself. The keyframes
// differ (3 at time 0, 5 at time 1) and are joined linearly, so a later time within that second
// would give more than 3.
TEST(Channel, FreshChannelAnswersItsValueAtTimeZero) {
    YKKeyFramedChannel channel;
    channel.setValueForKeyframe(3, *at(0));
    channel.setValueForKeyframe(5, *at(1));
    channel.setKeyFrameChannelMode(YKKeyFrameModeLinear);
    EXPECT_EQ(channel.value(), 3);
}

TEST(Channel, UserUnits) {
    YKConstantChannel plain;
    plain.setValue(pi, *at(0));
    EXPECT_EQ(plain.valueInUserUnitForTime(*at(1)), plain.valueForTime(*at(1)));

    YKConstantChannel angle;
    angle.setUnitType(YKChannelUnitAngle);
    angle.setValue(pi, *at(0));
    // Angles are stored in radians and shown in degrees: pi becomes 180, and 90 is read back as
    // pi/2.
    EXPECT_NEAR(angle.valueInUserUnitForTime(*at(1)), 180, 1e-4);
    EXPECT_NEAR(angle.convertValueFromUserUnit(90), pi / 2, 1e-6);

    YKUnitController& units = YKUnitController::sharedUnitController();
    units.setDefaultLengthUnit(YKUnitCentimeter);
    YKConstantChannel length;
    length.setUnitType(YKChannelUnitLength);
    length.setValue(0.25f, *at(0));
    // Lengths are stored in metres, so 0.25 shows as 25 cm and an entered 50 becomes 0.5.
    EXPECT_NEAR(length.valueInUserUnit(), 25, 1e-5);
    EXPECT_NEAR(length.convertValueFromUserUnit(50), 0.5, 1e-7);
    // The controller outlives this test. The checks above are non-fatal, so this line is reached
    // even when one of them fails.
    units.setDefaultLengthUnit(YKUnitMeter);
}

TEST(ChannelGroup, KeepsMembershipInStep) {
    auto a = std::make_shared<YKChannelGroup>("a");
    auto b = std::make_shared<YKChannelGroup>("b");
    auto channel = std::make_shared<YKConstantChannel>();
    a->addChannel(channel);
    a->addChannel(channel);
    EXPECT_EQ(a->count(), 1u);
    b->addChannel(channel);
    // A channel belongs to one group at a time: joining b takes it out of a.
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(b->count(), 1u);
    EXPECT_EQ(channel->channelGroup(), b.get());

    auto owned = std::make_shared<YKConstantChannel>();
    TestChannelOwner owner;
    owned->setOwner(&owner);
    // A replacement that already has an owner is refused, and so is replacing a channel with
    // itself. Both refusals leave the group as it was, so the replacement by a free channel below
    // still finds its target.
    EXPECT_FALSE(b->replaceChannel(channel, owned));
    EXPECT_FALSE(b->replaceChannel(channel, channel));
    auto free = std::make_shared<YKConstantChannel>();
    EXPECT_TRUE(b->replaceChannel(channel, free));
    EXPECT_EQ(channel->channelGroup(), nullptr);
    EXPECT_EQ(free->channelGroup(), b.get());
    EXPECT_EQ(b->channels().front(), free);

    b->removeAllChannels();
    EXPECT_EQ(free->channelGroup(), nullptr);
    EXPECT_EQ(YKChannelGroup().name(), "");
}

TEST(ChannelArray, ListsUngroupedThenGroupedChannels) {
    auto make = [](const char* name) { return std::make_shared<YKConstantChannel>(name); };
    auto p = make("p"), q = make("q"), r = make("r"), s = make("s"), t = make("t");
    YKChannelArray array;
    array.addChannel(p);
    array.addChannelToGroup(q, YKUngroupedChannels);
    array.addGroupWithName("one");
    array.addGroupWithName("two");
    array.addChannelToGroup(r, 0);
    array.addChannelToGroup(s, 1);
    array.addChannelToGroup(t, 1);
    array.addChannelToGroup(make("lost"), 2); // no such group
    // Ungrouped channels come first, then the groups in index order: p and q, then r from group 0,
    // then s and t from group 1.
    const std::vector<std::shared_ptr<YKChannel>> expected{p, q, r, s, t};
    EXPECT_EQ(array.channels(), expected);
    EXPECT_EQ(array.channelCount(), 5u);
    EXPECT_EQ(array.indexOfGroupNamed("two"), 1);
    EXPECT_EQ(array.indexOfGroupNamed("three"), -1);
    EXPECT_EQ(array.groupWithName("one")->channels().front(), r);
    EXPECT_EQ(array.channelGroupAtIndex(2), nullptr);

    // Indices out of range answer nothing instead of reading past the lists.
    EXPECT_EQ(array.channelAtIndex(1, 0), nullptr);
    // The channel index comes first and the group index second: this asks for channel 0 of group
    // 7.
    EXPECT_EQ(array.channelAtIndex(0, 7), nullptr);
    EXPECT_EQ(array.getChannelName(9, YKUngroupedChannels), "");
    EXPECT_EQ(array.getChannelValue(9, 1, *at(0)), 0);
    // Group 1 holds two channels, so index 5 is ignored. The next call reaches t at index 1.
    array.setChannelValue(3, 5, 1, *at(0));
    array.setChannelValue(3, 1, 1, *at(0));
    EXPECT_EQ(array.getChannelValue(1, 1, *at(0)), 3);
    EXPECT_EQ(array.getChannelName(0, 1), "s");

    auto replacement = make("x");
    // The array finds the old channel among the ungrouped ones as well as inside a group, and the
    // new one takes over its position.
    EXPECT_TRUE(array.replaceChannel(q, replacement));
    EXPECT_TRUE(array.replaceChannel(s, make("y")));
    EXPECT_EQ(array.getChannelName(1, YKUngroupedChannels), "x");
    EXPECT_EQ(array.getChannelName(0, 1), "y");

    TestChannelOwner owner;
    array.setChannelsOwner(&owner);
    EXPECT_EQ(t->owner(), &owner);
    EXPECT_TRUE(array.dependsOnTime());

    auto copy = array.copy();
    EXPECT_EQ(copy->channelCount(), 5u);
    EXPECT_NE(copy->channels()[0], p);
    // The copied channels must point to the copied group; a pointer carried over from the source
    // would tie the copy to the original array.
    EXPECT_EQ(copy->channelGroupAtIndex(1)->channels()[1]->channelGroup(), copy->channelGroupAtIndex(1).get());
}

TEST(ConstantChannel, HoldsOneValue) {
    YKConstantChannel channel;
    channel.setValue(3.5f, *at(12));
    for (float t : {-5.0f, 0.0f, 100.0f})
        EXPECT_EQ(channel.valueForTime(*at(t)), 3.5f);
}

TEST(AlgebricChannel, EvaluatesItsCanonicalExpression) {
    YKAlgebricChannel channel;
    ChannelChangeCounter changes(channel);
    EXPECT_TRUE(channel.setExpression("sqrt(t)"));
    EXPECT_EQ(channel.expression(), "sqrt(t)");
    EXPECT_FLOAT_EQ(channel.valueForTime(*at(4)), 2);
    EXPECT_EQ(changes.count, 1);
    for (const char* text : {"exp(t)", "tan(t)", "t", "2*t+1"}) {
        EXPECT_TRUE(channel.setExpression(text));
        EXPECT_EQ(channel.expression(), text);
    }
    // The parser itself refuses blanks and capitals, so the text is normalised before parsing.
    // Printing from the tree then drops the needless parentheses.
    EXPECT_TRUE(channel.setExpression("T + 2*(3)"));
    EXPECT_EQ(channel.expression(), "t+2*3");
    EXPECT_TRUE(channel.setExpression("2*p+t"));
    EXPECT_FLOAT_EQ(channel.valueForTime(*at(1.5f)), 1.5f); // y reads as 0

    auto copy = std::static_pointer_cast<YKAlgebricChannel>(channel.copy());
    // The variable p is stored as y, so the canonical text differs from what was typed.
    EXPECT_EQ(copy->expression(), "2*y+t");

    // A mistyped expression is the user's to mend, not a fault of the program's to log as one.
    const auto log = CapturedLog::fresh();
    EXPECT_FALSE(channel.setExpression("2+"));
    EXPECT_EQ(channel.interpreter().lastParseError(), 3);
    EXPECT_TRUE(log->takeProblems().empty());
    // A failed parse leaves the channel without an expression, and it evaluates to 0 instead of
    // keeping the previous formula.
    EXPECT_FALSE(channel.expression().has_value());
    EXPECT_EQ(channel.valueForTime(*at(3)), 0);
    EXPECT_EQ(copy->valueForTime(*at(3)), 3); // the copy kept its own tree
}

TEST(AlgebricInterpreter, ModesAndFailures) {
    YKAlgebricInterpreter interpreter;
    EXPECT_EQ(interpreter.expression(), "");
    EXPECT_EQ(interpreter.evalXYExpression(1, 2), 0);
    EXPECT_TRUE(interpreter.setExpression("X * Y", 0));
    EXPECT_EQ(interpreter.expression(), "x*y");
    EXPECT_FLOAT_EQ(interpreter.evalXYExpression(3, 4), 12);
    // Mode 2 is refused before anything is replaced, so the earlier expression and mode stay in
    // force.
    EXPECT_FALSE(interpreter.setExpression("x", 2));
    EXPECT_EQ(interpreter.expression(), "x*y");
    EXPECT_EQ(interpreter.mode(), 0);
    EXPECT_TRUE(interpreter.setExpression("exp(t)+atan(t)", 1));
    // Mode 1 prints the variable as t, where mode 0 prints x and y.
    EXPECT_EQ(interpreter.expression(), "exp(t)+atan(t)");
    EXPECT_FLOAT_EQ(interpreter.evalTExpression(1), std::exp(1.0f) + std::atan(1.0f));
    EXPECT_EQ(interpreter.evalTExpression(0), 1);
    EXPECT_TRUE(interpreter.setExpression("1/t", 1));
    EXPECT_EQ(interpreter.evalTExpression(0), 0); // evaluation errors answer 0
    // A text beyond the 16-bit length is refused instead of being read in part.
    EXPECT_FALSE(interpreter.setExpression("1" + std::string(70000, '0'), 0));
    EXPECT_EQ(interpreter.lastParseError(), 3);
}
} // namespace

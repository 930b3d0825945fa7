/*
 * Checks that channels survive being archived to bytes and read back, and that bad archives are
 * refused with a named exception. Most tests send an object through roundTrip and compare the copy
 * with the original by value, settings and links. Two helper classes get at the format itself by
 * swapping class names: one reads a real channel's archive as raw records, the other writes
 * made-up lists that the reader takes for a keyframed channel.
 */
#include "ChannelTestSupport.h"
#include "NSCoder.h"
#include "NSData.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSNumber.h"
#include "YKAlgebricChannel.h"
#include "YKChannelArray.h"
#include "YKChannelGroup.h"
#include "YKConstantChannel.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

namespace {
// The copy is built from the bytes alone, so whatever it shares with the original must have been
// stored.
template <class T> std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object) {
    return NSKeyedUnarchiver::unarchiveObjectOfClassWithData<T>(NSKeyedArchiver::archivedDataWithRootObject(object));
}

/// An owner that is itself archived, so the channel's conditional reference to it survives.
struct ArchivedOwner : NSObject, YKChannelOwner {
    NS_OBJECT_CLASS(ArchivedOwner, NSObject)
    std::shared_ptr<YKChannel> channel;
    void encodeWithCoder(NSCoder& coder) const override { coder.encodeObject(channel, "channel"); }
    // Does not call setOwner, so an owner found on the channel after reading can only come from
    // the archived reference.
    void initWithCoder(NSCoder& coder) override { channel = coder.decodeObjectOfClass<YKChannel>("channel"); }
};
const NSClassRegistration<ArchivedOwner> ownerRegistration("ArchivedOwner");

/// Reads the stored keyframe records of an archived keyframed channel as raw data.
struct RecordProbe : NSObject {
    NS_OBJECT_CLASS(RecordProbe, NSObject)
    std::vector<std::shared_ptr<NSData>> records;
    // Reads just the one list and leaves the rest of the channel's archive untouched.
    void initWithCoder(NSCoder& coder) override { records = coder.decodeArrayOfClass<NSData>("hermiteValues"); }
};
const NSClassRegistration<RecordProbe> probeRegistration("RecordProbe");

/// Writes keyframed-channel archives with whatever lists a damaged or foreign file might hold.
struct ForgedChannel : NSObject {
    NS_OBJECT_CLASS(ForgedChannel, NSObject)
    std::vector<std::shared_ptr<YKTime>> keys;
    std::vector<std::shared_ptr<NSNumber>> values;
    std::vector<std::shared_ptr<NSData>> records;
    // Uses the keys a keyframed channel reads, but writes the three lists as they stand, with no
    // check that their lengths or order agree.
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeString("forged", "name");
        coder.encodeArray(keys, "keys");
        coder.encodeArray(values, "values");
        coder.encodeArray(records, "hermiteValues");
        coder.encodeInt32(0, "mode");
        coder.encodeInt32(0, "repeat");
    }
    // Encodes the lists as they are at the call, so a test can change one and archive again. The
    // object must be held by a shared_ptr, because shared_from_this needs one.
    std::vector<uint8_t> archive() {
        NSKeyedArchiver archiver;
        // Stores the object under the real channel's class name, so the unarchiver builds a
        // YKKeyFramedChannel from these lists.
        archiver.setClassNameForClass("YKKeyFramedChannel", "ForgedChannel");
        archiver.encodeObject(std::static_pointer_cast<NSObject>(shared_from_this()), "root");
        return archiver.finishEncoding();
    }
};

// The default of 36 bytes is a length the reader accepts; the tests pass 35 to get a record it
// refuses.
std::shared_ptr<NSData> storedRecord(size_t length = 36) {
    return NSData::make(std::vector<uint8_t>(length));
}

// Gives the name of the exception, so a test can tell the expected refusal from another one.
// Exceptions of other types pass through and fail the test.
std::string unarchiveError(const std::vector<uint8_t>& data) {
    try {
        NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKKeyFramedChannel>(data);
    } catch (const NSException& e) {
        return e.name();
    }
    return "no error";
}

TEST(ChannelArchive, StoredRecordIsBigEndianTensionBiasContinuity) {
    // The arguments are tension, continuity and bias, but the record stores bias before
    // continuity.
    const auto stored = YKHermiteParamToStored(yk_hermiteDataWithTCB(1.0f, 0.5f, -2.0f));
    // 1.0 is 3F800000, -2.0 is C0000000 and 0.5 is 3F000000. Three different values reveal a
    // swapped field as well as a wrong byte order.
    const std::array<uint8_t, 12> head{0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), stored.begin()));
    EXPECT_TRUE(std::all_of(stored.begin() + 12, stored.end(), [](uint8_t b) { return b == 0; }));

    // The same bytes inside a channel's archive; reading converts them back.
    auto channel = std::make_shared<YKKeyFramedChannel>();
    channel->setValueHermiteValueForKeyframe(1, yk_hermiteDataWithTCB(1.0f, 0.5f, -2.0f), *at(0));
    const auto data = NSKeyedArchiver::archivedDataWithRootObject(channel);
    NSKeyedUnarchiver unarchiver(data);
    // Has the stored class name read as RecordProbe, which exposes the bytes before a channel
    // converts them.
    unarchiver.setClass("RecordProbe", "YKKeyFramedChannel");
    auto probe = unarchiver.decodeObjectOfClass<RecordProbe>("root");
    ASSERT_EQ(probe->records.size(), 1u);
    EXPECT_EQ(probe->records[0]->bytes(), std::vector<uint8_t>(stored.begin(), stored.end()));

    const auto back = roundTrip(channel);
    const _TDHermiteParam param = *back->hermiteValueForKeyframe(*at(0));
    EXPECT_EQ(param.tension, 1.0f);
    EXPECT_EQ(param.continuity, 0.5f);
    EXPECT_EQ(param.bias, -2.0f);
}

TEST(ChannelArchive, KeyframedChannelRoundTrip) {
    auto channel = YKChannel::channelWithName<YKKeyFramedChannel>("motion", 0, 4);
    // Creating the channel with a value already gave it one key; this and the next call bring it
    // to the three counted below.
    channel->setValueHermiteValueForKeyframe(2.5f, yk_hermiteDataWithTCB(0.2f, 0.3f, 0.4f), *at(1.25f));
    channel->setValueForKeyframe(-1, *at(3));
    channel->setKeyFrameChannelMode(YKKeyFrameModeLinear);
    channel->setRepeatMode(YKRepeatPingPong);
    channel->setUnitType(YKChannelUnitLength);
    // Gives the original a cached value for time 2 and turns its notifications off. Neither is to
    // be stored: the copy starts invalid, notifying, and with the value for time 0.
    channel->updateForTime(*at(2));
    channel->setNotifiesChanges(false);

    const auto back = roundTrip(channel);
    EXPECT_EQ(back->name(), "motion");
    EXPECT_EQ(back->channelColorIndex(), 4);
    EXPECT_EQ(back->unitType(), YKChannelUnitLength);
    EXPECT_EQ(back->keyFrameChannelMode(), YKKeyFrameModeLinear);
    EXPECT_EQ(back->repeatMode(), YKRepeatPingPong);
    EXPECT_TRUE(back->notifiesChanges());
    EXPECT_FALSE(back->isValid());
    EXPECT_EQ(back->value(), channel->valueForTime(*at(0)));
    ASSERT_EQ(back->keyframeCount(), 3u);
    // The times fall on keys, between them and outside them. 5.5 lies past the last key at 3, so
    // the repeat mode counts too, and EXPECT_EQ allows no rounding difference.
    for (float t : {-1.0f, 0.0f, 0.7f, 1.25f, 2.0f, 3.0f, 5.5f})
        EXPECT_EQ(back->valueForTime(*at(t)), channel->valueForTime(*at(t))) << t;
    EXPECT_EQ(back->hermiteValueForKeyframe(*at(1.25f)), channel->hermiteValueForKeyframe(*at(1.25f)));
    EXPECT_EQ(back->owner(), nullptr);
    EXPECT_EQ(back->channelGroup(), nullptr);
}

TEST(ChannelArchive, ConstantAndAlgebraicRoundTrip) {
    auto constant = YKChannel::channelWithName<YKConstantChannel>("c", 3.25f, 2);
    const auto constantBack = roundTrip(constant);
    EXPECT_EQ(constantBack->valueForTime(*at(9)), 3.25f);
    EXPECT_EQ(constantBack->name(), "c");

    auto algebraic = std::make_shared<YKAlgebricChannel>("a");
    ASSERT_TRUE(algebraic->setExpression("sin(t)*2+t^2"));
    const auto algebraicBack = roundTrip(algebraic);
    // Compares with the original's own canonical text, which may differ from what was typed.
    EXPECT_EQ(algebraicBack->expression(), algebraic->expression());
    for (float t : {0.0f, 0.5f, 3.0f})
        EXPECT_EQ(algebraicBack->valueForTime(*at(t)), algebraic->valueForTime(*at(t)));

    // Stored canonical texts keep the value: powers grouped to the right, long numbers, a minus after an operator.
    for (const char* text : {"2^(t^2)", "123456789*t", "t+(-1)", "t*(t/3)", "1e-40+t"}) {
        auto channel = std::make_shared<YKAlgebricChannel>("e");
        ASSERT_TRUE(channel->setExpression(text)) << text;
        const auto back = roundTrip(channel);
        // No expression here would mean that the stored text did not parse again.
        ASSERT_TRUE(back->expression().has_value()) << text;
        EXPECT_EQ(back->expression(), channel->expression());
        // At 1.5, 2^(t^2) is 2^2.25, about 4.76, while (2^t)^2 would be 8, so a lost grouping
        // shows in the value.
        for (float t : {-1.0f, 0.3f, 1.5f, 7.0f})
            EXPECT_EQ(back->valueForTime(*at(t)), channel->valueForTime(*at(t))) << text << " at " << t;
    }

    // A canonical text in exponent notation parses again on reading.
    auto tiny = std::make_shared<YKAlgebricChannel>("tiny");
    ASSERT_TRUE(tiny->setExpression("t*0.00001"));
    EXPECT_EQ(tiny->expression(), "t*1e-05");
    const auto tinyBack = roundTrip(tiny);
    EXPECT_EQ(tinyBack->expression(), "t*1e-05");
    EXPECT_FLOAT_EQ(tinyBack->valueForTime(*at(2)), 2e-5f);

    auto failed = std::make_shared<YKAlgebricChannel>("f");
    // An expression that does not parse leaves the channel with none and a value of 0, and the
    // copy must come back in that state.
    EXPECT_FALSE(failed->setExpression("(t"));
    const auto failedBack = roundTrip(failed);
    EXPECT_FALSE(failedBack->expression().has_value());
    EXPECT_EQ(failedBack->valueForTime(*at(2)), 0);
}

TEST(ChannelArchive, GroupsArraysAndOwnersRoundTrip) {
    auto array = std::make_shared<YKChannelArray>();
    array->addChannel(YKChannel::channelWithName<YKConstantChannel>("p", 1, 0));
    array->addGroupWithName("g");
    array->addChannelToGroup(YKChannel::channelWithName<YKKeyFramedChannel>("r", 2, 1), 0);
    const auto back = roundTrip(array);
    // The count covers the ungrouped channel and the one inside the group.
    ASSERT_EQ(back->channelCount(), 2u);
    EXPECT_EQ(back->getChannelName(0, YKUngroupedChannels), "p");
    const auto group = back->channelGroupAtIndex(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->name(), "g");
    // The link must lead to the restored group, not to the one that was archived.
    EXPECT_EQ(group->channels()[0]->channelGroup(), group.get());
    EXPECT_EQ(back->getChannelValue(0, 0, *at(0)), 2);

    auto owner = std::make_shared<ArchivedOwner>();
    owner->channel = YKChannel::channelWithName<YKKeyFramedChannel>("blend", 0, 0);
    // The owner is the archive's root and holds the channel, so the two refer to each other and
    // reading has to restore both directions.
    owner->channel->setOwner(owner.get());
    auto ownerBack = roundTrip(owner);
    EXPECT_EQ(ownerBack->channel->owner(), ownerBack.get());
    // The owner goes away while the channel stays: the channel's back-reference reads as none, not as a
    // dangling pointer.
    const auto keptChannel = ownerBack->channel;
    ownerBack.reset();
    EXPECT_EQ(keptChannel->owner(), nullptr);
    EXPECT_EQ(keptChannel->undoManager(), nullptr);
}

TEST(ChannelArchive, DamagedArchivesGiveClearErrors) {
    auto channel = YKChannel::channelWithName<YKKeyFramedChannel>("x", 1, 0);
    channel->setValueForKeyframe(2, *at(1));
    auto data = NSKeyedArchiver::archivedDataWithRootObject(channel);
    // Half an archive and, below, an empty one must both end in the same named exception.
    EXPECT_EQ(unarchiveError(std::vector<uint8_t>(data.begin(), data.begin() + data.size() / 2)),
              NSInvalidUnarchiveOperationException);
    EXPECT_EQ(unarchiveError({}), NSInvalidUnarchiveOperationException);

    auto forged = std::make_shared<ForgedChannel>();
    // From here each case spoils one thing. The lists are put right before the next case, so a
    // refusal can be traced to a single cause.
    forged->keys = {at(0), at(1)};
    forged->values = {NSNumber::numberWithFloat(1)};
    forged->records = {storedRecord(), storedRecord()};
    EXPECT_EQ(unarchiveError(forged->archive()), NSInvalidUnarchiveOperationException); // two keys, one value

    // Makes the counts agree, leaving the order of the keys as the only thing wrong.
    forged->values.push_back(NSNumber::numberWithFloat(2));
    forged->keys = {at(1), at(0)};
    EXPECT_EQ(unarchiveError(forged->archive()), NSInvalidUnarchiveOperationException); // out of order
    forged->keys = {at(1), at(1)};
    EXPECT_EQ(unarchiveError(forged->archive()), NSInvalidUnarchiveOperationException); // the same key twice

    forged->keys = {at(0), at(1)};
    forged->records = {storedRecord(), storedRecord(35)};
    EXPECT_EQ(unarchiveError(forged->archive()), NSInvalidUnarchiveOperationException); // short record

    // Missing records only shape the curve: the keys and values are kept with default records.
    forged->records = {storedRecord()};
    const auto lenient = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKKeyFramedChannel>(forged->archive());
    ASSERT_EQ(lenient->keyframeCount(), 2u);
    // The key at 1 has no record and gets the default one, while its value of 2 is kept.
    EXPECT_EQ(lenient->hermiteValueForKeyframe(*at(1)), YKKeyFramedChannel::hermiteData());
    EXPECT_EQ(lenient->valueForTime(*at(1)), 2);
}

TEST(ChannelArchive, PasteboardFormIsTheArchive) {
    auto channel = std::make_shared<YKKeyFramedChannel>();
    channel->setFromTemplate("Overshoot");
    // This owner has no archiving methods of its own; copying must work with it attached.
    TestChannelOwner owner;
    channel->setOwner(&owner);
    const auto data = channel->pasteboardData();
    EXPECT_EQ(data, NSKeyedArchiver::archivedDataWithRootObject(channel));
    const auto pasted = YKKeyFramedChannel::channelWithPasteboardData(data);
    EXPECT_EQ(pasted->keyframeCount(), 4u);
    EXPECT_EQ(pasted->valueForTime(*at(0.5f)), channel->valueForTime(*at(0.5f)));

    EXPECT_THROW(YKKeyFramedChannel::channelWithPasteboardData({1, 2, 3}), NSException);
    // A sound archive of the wrong class has to be refused as well, not just bytes that are no
    // archive.
    const auto constant = NSKeyedArchiver::archivedDataWithRootObject(std::make_shared<YKConstantChannel>());
    EXPECT_THROW(YKKeyFramedChannel::channelWithPasteboardData(constant), NSException);
}
} // namespace

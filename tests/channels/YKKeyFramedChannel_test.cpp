/*
 * Exercises a keyframed channel's edits, lookups and bounding rectangles, and checks what each
 * edit leaves on the undo stack. Tests in the fixture fill the channel through setKeys(), edit it,
 * then read it back in key order with times() and values(). Undo and redo run through the owner's
 * undo manager, so a test that counts steps depends on that stack being empty when its own edit
 * starts. Some tests also build channels without an owner, to copy from or to measure alone.
 */
#include "ChannelTestSupport.h"
#include "NSException.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {
/// A keyframed channel owned by an owner with an undo manager, with keys (t, v) at whole seconds.
class KeyedChannel : public testing::Test {
protected:
    KeyedChannel() { channel->setOwner(&owner); }

    void setKeys(std::initializer_list<std::pair<float, float>> keys) {
        for (auto [t, v] : keys)
            channel->setValueForKeyframe(v, *at(t));
        // Inserting the keys registers undo actions of its own. Clearing them makes canUndo() and
        // undo() in a test refer to that test's edits alone.
        owner.undo.removeAllActions();
    }
    std::vector<float> times() const {
        std::vector<float> result;
        for (const auto& key : channel->allKeyframes())
            result.push_back(key->time());
        return result;
    }
    std::vector<float> values() const {
        std::vector<float> result;
        for (size_t i = 0; i < channel->keyframeCount(); ++i)
            result.push_back(channel->valueForKeyframeAtIndex(i));
        return result;
    }

    // Declared before the channel, which is given its address: members are destroyed in reverse
    // order, so the fixture lets go of the channel first.
    TestChannelOwner owner;
    std::shared_ptr<YKKeyFramedChannel> channel = std::make_shared<YKKeyFramedChannel>("test");
};

using Floats = std::vector<float>;

TEST_F(KeyedChannel, ReplacingAKeyUndoesToTheOldValueAndRecord) {
    setKeys({{1, 10}, {2, 20}});
    const _TDHermiteParam old = yk_hermiteDataWithTCB(0.5f, 0, 0);
    channel->modifyHermiteParam(&old, *at(2));
    // Drops whatever the setup has registered so far, so that the single undo below can only take
    // back the replacement.
    owner.undo.removeAllActions();

    ChannelChangeCounter changes(*channel);
    // A key already exists at 2 s, so this replaces its value and its record together; undo has to
    // bring back both, 20 and the record with tension 0.5.
    channel->setValueHermiteValueForKeyframe(25, yk_hermiteDataWithTCB(0, 1, 0), *at(2));
    EXPECT_EQ(changes.count, 2); // the base step and the end of the edit each post
    EXPECT_EQ(values(), (Floats{10, 25}));
    owner.undo.undo();
    EXPECT_EQ(values(), (Floats{10, 20}));
    EXPECT_EQ(channel->hermiteValueForKeyframe(*at(2)), old);
    owner.undo.redo();
    EXPECT_EQ(values(), (Floats{10, 25}));
}

TEST_F(KeyedChannel, InsertsInTimeOrderAndUndoRemoves) {
    setKeys({{1, 10}, {3, 30}});
    channel->setValueForKeyframe(20, *at(2));
    EXPECT_EQ(times(), (Floats{1, 2, 3}));
    EXPECT_EQ(channel->indexOfKeyframe(*at(2)), 1u);
    owner.undo.undo();
    EXPECT_EQ(times(), (Floats{1, 3}));

    // One key goes in front of the first and one behind the last, the two ends that the insertion
    // between 1 and 3 did not reach.
    channel->setValueForKeyframe(0, *at(0.5f));
    channel->setValueForKeyframe(40, *at(4));
    EXPECT_EQ(times(), (Floats{0.5f, 1, 3, 4}));
    EXPECT_EQ(values(), (Floats{0, 10, 30, 40}));
    // Times of other scales are the same keys when equal.
    channel->setValueForKeyframe(11, YKTime(YKTimeValueMake(2, 2)));
    // 2 units at scale 2 are 1 s, so the call overwrote the key at 1 s and the count stays at 4.
    EXPECT_EQ(channel->keyframeCount(), 4u);
    EXPECT_EQ(channel->valueForKeyframe(*at(1)), 11);
}

TEST_F(KeyedChannel, RemovalsUndo) {
    setKeys({{1, 10}, {2, 20}, {3, 30}});
    // There is no key at 7 s; that entry is skipped and does not stop the other two from being
    // removed.
    channel->removeValuesForKeyframes({at(1), at(3), at(7)});
    EXPECT_EQ(times(), (Floats{2}));
    // Two undos are made for the two removed keys, and the check comes after both.
    owner.undo.undo();
    owner.undo.undo();
    EXPECT_EQ(times(), (Floats{1, 2, 3}));
    EXPECT_EQ(values(), (Floats{10, 20, 30}));
}

TEST_F(KeyedChannel, RemoveAllKeyframesIsOneUndoWithoutNotificationAndDropsTheCache) {
    setKeys({{0, 1}, {1, 2}});
    // Evaluates at the key at 1 s so that value() holds 2 before the keys go; otherwise the later
    // check for 0 would prove nothing.
    channel->updateForTime(*at(1));
    EXPECT_EQ(channel->value(), 2);
    ChannelChangeCounter changes(*channel);
    channel->removeAllKeyframes();
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(channel->keyframeCount(), 0u);
    EXPECT_FALSE(channel->isValid());
    EXPECT_EQ(channel->value(), 0); // not the stale 2
    owner.undo.undo();
    EXPECT_EQ(times(), (Floats{0, 1}));
    EXPECT_EQ(values(), (Floats{1, 2}));
    // One undo brought both keys back and emptied the stack, so the removal was a single step.
    EXPECT_FALSE(owner.undo.canUndo());
}

TEST_F(KeyedChannel, DragBracketIsOneUndoStep) {
    setKeys({{1, 10}, {3, 30}});
    channel->startManipulating();
    for (float t : {1.5f, 2.0f}) { // two drag steps, each removing the current key and setting the new one
        // The dragged key stays ahead of the one at 3 s, so index 0 finds it each time: first at 1
        // s, then at 1.5 s where the first pass put it.
        channel->removeValuesForKeyframes({channel->keyframeAtIndex(0)});
        channel->setValueForKeyframe(15, *at(t));
    }
    // Nothing may reach the undo stack while the bracket is open; the step appears when
    // stopManipulating() closes it.
    EXPECT_FALSE(owner.undo.canUndo());
    channel->stopManipulating();
    EXPECT_EQ(times(), (Floats{2, 3}));
    EXPECT_EQ(values(), (Floats{15, 30}));

    // Undo goes straight back to the key at 1 s with value 10; the halfway position at 1.5 s is
    // not a state of its own.
    owner.undo.undo();
    EXPECT_EQ(times(), (Floats{1, 3}));
    EXPECT_EQ(values(), (Floats{10, 30}));
    EXPECT_FALSE(owner.undo.canUndo());
    owner.undo.redo();
    EXPECT_EQ(times(), (Floats{2, 3}));
    EXPECT_EQ(values(), (Floats{15, 30}));
}

TEST_F(KeyedChannel, BracketChangingOnlyRecordsRegistersNothing) {
    setKeys({{1, 10}});
    channel->startManipulating();
    const _TDHermiteParam p = yk_hermiteDataWithTCB(1, 1, 1);
    channel->modifyHermiteParam(&p, *at(1));
    channel->stopManipulating();
    // Times and values are the same at both ends of the bracket, so no step is registered,
    // although the new record stays in place.
    EXPECT_FALSE(owner.undo.canUndo());
    EXPECT_EQ(channel->hermiteValueForKeyframe(*at(1)), p);
}

TEST_F(KeyedChannel, WithoutOwnerNothingIsRegistered) {
    YKKeyFramedChannel loose;
    // Edits must work with no undo manager to register with; undoManager() returns null here.
    loose.setValueForKeyframe(1, *at(0));
    loose.removeAllKeyframes();
    EXPECT_EQ(loose.undoManager(), nullptr);
}

TEST_F(KeyedChannel, TimesThatAreNoKeyframesAreIgnored) {
    setKeys({{1, 10}, {2, 20}});
    const _TDHermiteParam p = yk_hermiteDataWithTCB(1, 0, 0);
    channel->modifyHermiteParam(&p, *at(1.5f));
    channel->modifyHermiteParam(nullptr, *at(1));
    channel->removeValueForKeyframe(*at(9));
    // Covers the three calls above: a time between keys, a null record and the removal of an
    // absent key. None of them may leave an undo step.
    EXPECT_FALSE(owner.undo.canUndo());
    // With two keys, index 2 is one past the end; the lookup gives null and the value reads as 0.
    EXPECT_EQ(channel->keyframeAtIndex(2), nullptr);
    EXPECT_EQ(channel->valueForKeyframeAtIndex(2), 0);
    EXPECT_EQ(channel->valueForKeyframe(*at(1.5f)), 0);
    EXPECT_FALSE(channel->hermiteValueForKeyframe(*at(1.5f)).has_value());
    EXPECT_FALSE(channel->isKeyframe(*at(1.5f)));
    EXPECT_EQ(channel->indexOfKeyframe(*at(1.5f)), YKKeyframeNotFound);
    // The result keeps one entry per requested time, so positions match the request; the time
    // without a key gets the default record.
    const auto records = channel->hermiteValuesForKeyframes({at(2), at(1.5f)});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], YKKeyFramedChannel::hermiteData());
    EXPECT_EQ(channel->valuesForKeyframes({at(2), at(1.5f)}), (Floats{20, 0}));
    // Lists of unequal length are set over their common length.
    channel->setValuesHermiteValuesForKeyframes({5, 6}, {p}, {at(4), at(5)});
    // Only one record was passed, so just the first entry is set: the key at 4 s appears and the
    // one for 5 s does not.
    EXPECT_EQ(times(), (Floats{1, 2, 4}));
}

TEST_F(KeyedChannel, RecordOfTheWrongSizeRaises) {
    setKeys({{1, 10}});
    try {
        channel->modifyHermiteValue(std::vector<uint8_t>(35), *at(1));
        // Without this the test would pass silently if the call accepted 35 bytes.
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "YKHermiteParam size mismatch");
        EXPECT_EQ(e.reason(), "");
    }
    // 36 bytes is a size the call accepts. The vector starts zeroed, and the tension is written
    // into its first four bytes.
    std::vector<uint8_t> bytes(36);
    const float tension = 0.25f;
    std::memcpy(bytes.data(), &tension, 4);
    channel->modifyHermiteValue(bytes, *at(1));
    EXPECT_EQ(channel->hermiteValueForKeyframe(*at(1))->tension, 0.25f);
}

TEST_F(KeyedChannel, TemplatesReplaceKeysAndKeepModes) {
    setKeys({{5, 5}});
    channel->setKeyFrameChannelMode(YKKeyFrameModeStep);
    channel->setRepeatMode(YKRepeatLoop);
    channel->setFromTemplate("Hat");
    EXPECT_EQ(times(), (Floats{0, 0.5f, 1}));
    EXPECT_EQ(values(), (Floats{0, 1, 0}));
    EXPECT_EQ(channel->keyFrameChannelMode(), YKKeyFrameModeStep);
    EXPECT_EQ(channel->repeatMode(), YKRepeatLoop);
    // A name that is not a template leaves the channel alone, so the three keys of "Hat" remain.
    channel->setFromTemplate("Wobbly");
    EXPECT_EQ(channel->keyframeCount(), 3u);

    const std::vector<std::string> names{"Zero",       "One",     "Linear",    "Smooth", "Accelerate",
                                         "Decelerate", "Springy", "Overshoot", "Hat",    "Discrete"};
    EXPECT_EQ(YKKeyFramedChannel::templateNames(), names);
    EXPECT_EQ(YKKeyFramedChannel::localiazedTemplateNames().size(), 10u);
    // Runs parallel to names: counts[i] is the number of keys that template i creates, so a change
    // in order must be made in both lists.
    const size_t counts[] = {1, 1, 2, 4, 3, 3, 9, 4, 3, 4};
    for (size_t i = 0; i < names.size(); ++i) {
        channel->setFromTemplate(names[i]);
        EXPECT_EQ(channel->keyframeCount(), counts[i]) << names[i];
        EXPECT_EQ(channel->firstKeyframe()->time(), 0) << names[i];
    }
    channel->setFromTemplate("Springy");
    EXPECT_EQ(channel->valueForKeyframeAtIndex(7), 0.92f);
    // Times are whole milliseconds, truncated: 0.95 s is stored as 949 ms.
    EXPECT_EQ(channel->keyframeAtIndex(7)->timeValue().timeValue, 949);
}

TEST_F(KeyedChannel, CopyFromAnotherChannel) {
    setKeys({{1, 1}});
    YKKeyFramedChannel other;
    other.setValueForKeyframe(7, *at(2));
    other.setValueForKeyframe(8, *at(3));
    channel->setValuesFromKeyFramedChannel(&other);
    EXPECT_EQ(times(), (Floats{2, 3}));
    // Copying a channel onto itself must keep its keys; clearing the target before reading the
    // source would lose them.
    channel->setValuesFromKeyFramedChannel(channel.get());
    EXPECT_EQ(times(), (Floats{2, 3}));
    // A null source empties the channel instead of being ignored.
    channel->setValuesFromKeyFramedChannel(nullptr);
    EXPECT_EQ(channel->keyframeCount(), 0u);

    other.setKeyFrameChannelMode(YKKeyFrameModeLinear);
    auto copy = std::static_pointer_cast<YKKeyFramedChannel>(other.copy());
    EXPECT_EQ(copy->keyFrameChannelMode(), YKKeyFrameModeLinear);
    // Halfway between 7 at 2 s and 8 at 3 s, linear mode gives 7.5, which shows that the copy took
    // both the keys and the mode.
    EXPECT_FLOAT_EQ(copy->valueForTime(*at(2.5f)), 7.5f);
}

TEST_F(KeyedChannel, LookupsAroundKeys) {
    setKeys({{1, 0}, {2, 0}, {3, 0}});
    // Returns the times of the two keys around t. Outside the keys the same key fills both places;
    // exactly on a key, the pair is that key and the next.
    auto bounds = [&](float t) {
        const auto pair = channel->boundingKeyframesForTime(*at(t));
        return std::make_pair(pair.at(0)->time(), pair.at(1)->time());
    };
    EXPECT_EQ(bounds(0.5f), std::make_pair(1.0f, 1.0f));
    EXPECT_EQ(bounds(2), std::make_pair(2.0f, 3.0f));
    EXPECT_EQ(bounds(5), std::make_pair(3.0f, 3.0f));
    // -1 means that keys exist but all lie later, while -2 means that there are no keys. Callers
    // must check for both before using the result as an index.
    EXPECT_EQ(channel->keyframeIndexPrecedingTime(*at(0.5f)), -1);
    EXPECT_EQ(channel->keyframeIndexPrecedingTime(*at(2)), 1);
    EXPECT_EQ(channel->keyframeIndexPrecedingTime(*at(9)), 2);
    EXPECT_EQ(YKKeyFramedChannel().keyframeIndexPrecedingTime(*at(1)), -2);
    EXPECT_TRUE(YKKeyFramedChannel().boundingKeyframesForTime(*at(1)).empty());
    EXPECT_EQ(channel->keyframesBetweenStartAndEnd(2, 3).size(), 2u);
    EXPECT_TRUE(channel->dependsOnTime());
}

TEST_F(KeyedChannel, BoundingRectangles) {
    setKeys({{2, 3}, {4, 5}});
    channel->setKeyFrameChannelMode(YKKeyFrameModeLinear);
    _YKRect r = channel->boundingRect();
    EXPECT_EQ(r.x, 2);
    EXPECT_EQ(r.width, 2);
    // The values run from 3 to 5, but the rectangle is stretched down to include 0, hence y 0 and
    // height 5.
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.height, 5);

    YKKeyFramedChannel single;
    single.setValueForKeyframe(-2, *at(1));
    r = single.boundingRect();
    // A lone key has no time span, so the rectangle runs from 0 with a width of 10. Its value of
    // -2 stretches up to 0, giving height 2.
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.width, 10);
    EXPECT_EQ(r.y, -2);
    EXPECT_EQ(r.height, 2);

    YKKeyFramedChannel flat;
    flat.setValueForKeyframe(0, *at(0));
    flat.setValueForKeyframe(0, *at(1));
    r = flat.boundingRect();
    // All values are 0, which would give no height, so the range becomes -1 to 1.
    EXPECT_EQ(r.y, -1);
    EXPECT_EQ(r.height, 2);

    // Ends included.
    EXPECT_EQ(channel->keyframesForBoundingRect({2, 3, 2, 2}).size(), 2u);
    // Starting at 2.5 leaves out the key at 2 s. The key at 4 s with value 5 still counts, lying
    // on the top edge.
    EXPECT_EQ(channel->keyframesForBoundingRect({2.5, 3, 2, 2}).size(), 1u);
}

TEST_F(KeyedChannel, MoveRangesOfSelections) {
    setKeys({{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    _TDKeyMoveRange range = channel->moveRangeForSelectedKeyframes({at(2), at(3)});
    // The limits are offsets, not times: the selection at 2 and 3 s can move by 1 - 2 = -1 down to
    // the key before it and by 4 - 3 = 1 up to the key after it.
    EXPECT_EQ(range.lowest, -1);
    EXPECT_EQ(range.highest, 1);
    range = channel->moveRangeForSelectedKeyframes({at(4)});
    EXPECT_EQ(range.lowest, -1);
    // No key follows the last one, so nothing bounds the move to later times.
    EXPECT_EQ(range.highest, std::numeric_limits<float>::max());
    range = channel->moveRangeForSelectedKeyframes({});
    EXPECT_EQ(range.lowest, 0);
    EXPECT_EQ(range.highest, 0);
}
} // namespace

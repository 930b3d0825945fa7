/*
 * Tests edits to channels that can be undone: swapping one channel for another, changing a setting
 * and setting a value. Each test makes an edit, then walks the undo manager back and forth,
 * checking the channel's state and who was told. A small owner holds the channels in an array and
 * lends them an undo manager that belongs to the test, so the owner can be destroyed while undo
 * steps still exist.
 */
#include "ChannelTestSupport.h"
#include "YKChannelArray.h"
#include "YKChannelEditUndo.h"
#include "YKConstantChannel.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

/// An owner held by a shared_ptr, as model objects are, whose channels sit in an array; the undo manager is
/// someone else's (a document's), so it can outlive the owner.
class ArrayOwner : public NSObject, public YKChannelOwner {
public:
    // Keeps a reference, so the undo manager must outlive the owner; each test declares it first.
    explicit ArrayOwner(NSUndoManager& undo) : undo_(undo) {}
    NSUndoManager* undoManager() const override { return &undo_; }
    void invalidate() override { ++invalidations; }
    bool replaceChannel(const std::shared_ptr<YKChannel>& channel,
                        const std::shared_ptr<YKChannel>& replacement) override {
        // A refusal returns before any owner changes, leaving both channels as they were.
        if (refuses || !array.replaceChannel(channel, replacement))
            return false;
        // The channel taken out loses its owner and the new one gains it. An undo runs the same
        // code with the two exchanged, which gives the first channel its owner back.
        channel->setOwner(nullptr);
        replacement->setOwner(this);
        return true;
    }
    std::shared_ptr<YKChannel> add(std::shared_ptr<YKChannel> channel) {
        channel->setOwner(this);
        array.addChannel(channel);
        return channel;
    }

    YKChannelArray array;
    bool refuses = false;
    int invalidations = 0;

private:
    NSUndoManager& undo_;
};

} // namespace

TEST(ChannelEditUndo, ASwapOfChannelsUndoesAndRedoesAndTellsEachSwap) {
    NSUndoManager undo;
    auto owner = std::make_shared<ArrayOwner>(undo);
    const auto first = owner->add(std::make_shared<YKConstantChannel>("first"));
    const auto second = std::make_shared<YKKeyFramedChannel>("second");
    std::vector<std::pair<YKChannel*, YKChannel*>> swaps;
    const YKChannelReplaced heard = [&](const std::shared_ptr<YKChannel>& from, const std::shared_ptr<YKChannel>& to) {
        swaps.emplace_back(from.get(), to.get());
    };

    // Makes the owner turn the swap down, which must leave neither an undo step nor a report.
    owner->refuses = true;
    EXPECT_FALSE(YKReplaceChannelUndoably(*owner, first, second, heard));
    EXPECT_FALSE(undo.canUndo()) << "a refused swap registers nothing";
    EXPECT_TRUE(swaps.empty());

    owner->refuses = false;
    ASSERT_TRUE(YKReplaceChannelUndoably(*owner, first, second, heard));
    EXPECT_EQ(owner->array.ungroupedChannels().front(), second);
    undo.undo();
    EXPECT_EQ(owner->array.ungroupedChannels().front(), first);
    EXPECT_EQ(first->owner(), owner.get());
    undo.redo();
    EXPECT_EQ(owner->array.ungroupedChannels().front(), second);
    // One entry each for the swap, its undo and its redo; the undo reports the pair the other way
    // round.
    const std::vector<std::pair<YKChannel*, YKChannel*>> expected = {
        {first.get(), second.get()}, {second.get(), first.get()}, {first.get(), second.get()}};
    EXPECT_EQ(swaps, expected);

    // The undo stack outlives the owner: the swap back finds no owner and does nothing.
    owner.reset();
    undo.undo();
    EXPECT_EQ(swaps.size(), 3u);
}

TEST(ChannelEditUndo, APlainSettingChangedUndoablyTellsOwnerAndObserversOnEachUndoAndRedo) {
    NSUndoManager undo;
    auto owner = std::make_shared<ArrayOwner>(undo);
    const auto channel =
        std::static_pointer_cast<YKKeyFramedChannel>(owner->add(std::make_shared<YKKeyFramedChannel>()));
    channel->setValueForKeyframe(0, *at(0));
    channel->setValueForKeyframe(1, *at(1));
    // Drops whatever steps the setup left, so canUndo below speaks only for the mode change.
    undo.removeAllActions();
    ChannelChangeCounter changes(*channel);
    const int invalidationsBefore = owner->invalidations;
    // Setting the mode and announcing it are separate calls; the second is what reaches the owner
    // and the observers.
    const auto setMode = [channel](int32_t mode) {
        channel->setKeyFrameChannelMode(mode);
        YKChannelSettingDidChange(*channel);
    };
    setMode(YKKeyFrameModeStep);
    // Only records the two directions, since the change itself was made just before; the counts of
    // 4 below leave no room for an extra call.
    YKRegisterChannelEditUndo(
        channel, [&] { setMode(YKKeyFrameModeHermite); }, [&] { setMode(YKKeyFrameModeStep); });
    // A step curve holds the first key's 0 until the key at 1; a blend would already have risen by
    // 0.75.
    EXPECT_FLOAT_EQ(channel->valueForSeconds(0.75f), 0) << "step";

    // Undo, redo, undo: the walk ends on an undo, so the stack must then be empty.
    for (int32_t expected : {YKKeyFrameModeHermite, YKKeyFrameModeStep, YKKeyFrameModeHermite}) {
        if (expected == YKKeyFrameModeHermite)
            undo.undo();
        else
            undo.redo();
        EXPECT_EQ(channel->keyFrameChannelMode(), expected);
        EXPECT_FALSE(channel->isValid()) << "the cached value is dropped";
    }
    EXPECT_FALSE(undo.canUndo());
    // One notice from the first change and one from each of the three walks.
    EXPECT_EQ(changes.count, 4);
    EXPECT_EQ(owner->invalidations - invalidationsBefore, 4);
}

TEST(ChannelEditUndo, AValueSetUndoablyIsOneStepUnlessAConstantChannelHoldsItAlready) {
    struct Case {
        const char* name;
        bool keyframed;
        float value;
        bool makesStep;
    };
    const Case cases[] = {
        {"constant, new value", false, 2.5f, true},
        {"constant, the value it holds", false, 0.5f, false},
        {"keyframed, a new key", true, 2.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSUndoManager undo;
        auto owner = std::make_shared<ArrayOwner>(undo);
        std::shared_ptr<YKChannel> channel;
        if (c.keyframed)
            channel = owner->add(std::make_shared<YKKeyFramedChannel>());
        else
            channel = owner->add(std::make_shared<YKConstantChannel>());
        // Gives both kinds of channel 0.5 to begin with; the second case sets that same value
        // again.
        channel->setValue(0.5f, *at(0));
        undo.removeAllActions();
        ChannelChangeCounter changes(*channel);

        // Time 1 is not the time of the setup value, so the keyframed channel gains a second key,
        // which one undo must remove.
        YKSetChannelValueUndoably(channel, c.value, *at(1));
        EXPECT_EQ(undo.canUndo(), c.makesStep);
        EXPECT_EQ(changes.count > 0, c.makesStep) << "an edit that changes nothing posts nothing";
        EXPECT_FLOAT_EQ(channel->valueForTime(*at(1)), c.value);
        // Without a step there is nothing to walk back.
        if (!c.makesStep)
            continue;
        undo.undo();
        EXPECT_FLOAT_EQ(channel->valueForTime(*at(1)), 0.5f);
        EXPECT_FALSE(undo.canUndo()) << "one step";
        undo.redo();
        EXPECT_FLOAT_EQ(channel->valueForTime(*at(1)), c.value);
    }
}

// Every undoable edit of a point, its tracks, a stack or a transition, undone, gives back the archive bytes from
// before it; redone, the bytes from after it.
#include "ModelTestSupport.h"

#include "NSArray.h"
#include "VLMorphTransition.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// With two still images the target has three stacks: 0 and 1 for the pictures and 2 for the
// animated warp stack. The edits below rely on these numbers and on the point's extra keys at 1 s
// and 2 s on stack 2.
struct Edited : ModelFixture {
    Edited() : ModelFixture(2) {
        // The member of the same name hides the fixture's method, so the call has to name the
        // base.
        point = ModelFixture::point(0.25f, 0.5f);
        for (double s : {1.0, 2.0}) {
            const float p[2] = {static_cast<float>(s), 0.5f};
            point->setCoords(p, 2, seconds(s));
        }
        // The two keys just set registered undo steps of their own; with those gone, the edit
        // under test is the only step.
        undo()->removeAllActions();
    }
    std::vector<uint8_t> bytes() const {
        // Only what is archived here can be compared, so an edit must change this point, stack 0
        // or the first transition to be noticed.
        auto root = NSArray::make({point, target->stacks()[0], target->warpTransitions()[0]});
        return archived(root);
    }
    std::shared_ptr<VLSmartPoint> point;
};

struct Edit {
    const char* name;
    std::function<void(Edited&)> apply;
};

class UndoRestoresArchiveBytes : public testing::TestWithParam<Edit> {};

TEST_P(UndoRestoresArchiveBytes, UndoAndRedo) {
    Edited f;
    const auto before = f.bytes();
    // Several edits make more than one call. The explicit group makes them one step, so that a
    // single undo takes them all back.
    f.undo()->beginUndoGrouping();
    GetParam().apply(f);
    f.undo()->endUndoGrouping();
    const auto after = f.bytes();
    // An edit without effect would pass both comparisons below, so it has to stop the test here.
    ASSERT_NE(after, before) << "the edit changed nothing";
    f.undo()->undo();
    EXPECT_EQ(f.bytes(), before);
    f.undo()->redo();
    EXPECT_EQ(f.bytes(), after);
}

// At namespace scope the lambdas can use it without a capture.
const float somewhere[2] = {0.125f, 0.875f};

INSTANTIATE_TEST_SUITE_P(
    Edits, UndoRestoresArchiveBytes,
    testing::Values(
        Edit{"insert a keyframe", [](Edited& f) { f.point->setCoords(somewhere, 2, seconds(1.5)); }},
        Edit{"replace a keyframe", [](Edited& f) { f.point->setCoords(somewhere, 2, seconds(1)); }},
        Edit{"move a keyframe",
             [](Edited& f) {
                 // The switch belongs to the document, which is not archived here, so the bytes
                 // compare only what happens to the point.
                 f.document.setIsRecording(false);
                 f.point->setCoords(somewhere, 2, seconds(1.2));
             }},
        Edit{"reshape a keyframe",
             [](Edited& f) { f.point->stackAtIndex(2)->moveKeyframeAtIndex(1, 1, 0.5f, 0.1f, 0.2f, 0.3f); }},
        Edit{"remove a keyframe", [](Edited& f) { f.point->removeKeyframeAtTime(seconds(1), 2); }},
        Edit{"delete keys in an interval",
             [](Edited& f) { f.point->deleteKeyframesInTimeInterval(seconds(0.5), seconds(3), 2); }},
        Edit{"create keys in an interval",
             [](Edited& f) { f.point->createKeyframesInTimeInterval(seconds(1), seconds(1.25), 2); }},
        Edit{"copy keys to another stack",
             [](Edited& f) { f.point->copyKeyframesInTimeInterval(seconds(0), seconds(3), 2, 0); }},
        Edit{"set a warp key",
             [](Edited& f) {
                 f.point->setWarpKeyframeAtTime(seconds(1.5), 0, NSRect{{0, 0}, {2, 2}}, 1, NSRect{{0, 0}, {1, 1}},
                                                0.5f);
             }},
        Edit{"insert a stack", [](Edited& f) { f.point->insertNewStackAtIndex(1); }},
        Edit{"remove a stack", [](Edited& f) { f.point->removeStackAtIndex(0); }},
        Edit{"move a stack", [](Edited& f) { f.point->moveStackFrom(2, 0); }},
        Edit{"reverse the stacks",
             [](Edited& f) {
                 // Two changes share the step: a new position on stack 1, then the reversal. Undo
                 // has to take them back in the opposite order.
                 const float other[2] = {0.9f, 0.9f};
                 f.point->setCoords(other, 1, YKTimeValueZero);
                 f.point->reverseStacks();
             }},
        Edit{"reset from a stack", [](Edited& f) { f.point->resetFromStack(2, 3); }},
        Edit{"shift a stack", [](Edited& f) { f.target->stacks()[0]->setTimeOffset(seconds(0.5)); }},
        Edit{"drag a stack",
             [](Edited& f) {
                 // The offset passes through 0.5 s on its way to 1 s; undo must return to the
                 // value from before the drag, not to the one in between.
                 auto stack = f.target->stacks()[0];
                 stack->startManipulating();
                 stack->setTimeOffset(seconds(0.5));
                 stack->setTimeOffset(seconds(1));
                 stack->stopManipulating();
             }},
        Edit{"drag a transition",
             [](Edited& f) {
                 auto transition = f.target->warpTransitions()[0];
                 transition->startManipulating();
                 transition->setStartTime(seconds(0.5));
                 transition->setEndTime(seconds(1));
                 transition->stopManipulating();
             }},
        Edit{"key the blend",
             [](Edited& f) {
                 f.target->warpTransitions()[0]->blendChannel()->setValueForKeyframe(0.3f, *YKTime::timeWithReal(0.5f));
             }}),
    [](const testing::TestParamInfo<Edit>& info) {
        // GoogleTest accepts only letters, digits and underscores in a test name and needs each to
        // be unique: "move a stack" becomes "move_a_stack".
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace

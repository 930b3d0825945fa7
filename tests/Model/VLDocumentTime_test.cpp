/*
 * Checks that a document keeps its editing time, time selection and frame rate in step with the
 * frames of its timebase. Each test builds its own VLDocument, so no state passes from one to the
 * next. Times go in through the setters and are read back after the document has fitted them to
 * its frames. The undo test for a rate change needs more than single checks: timesOf() flattens
 * the times of a document into a DocumentTimes, and whole snapshots are compared across change,
 * undo and redo.
 */
#include "ModelTestSupport.h"

#include "NSBitmapImageRep.h"
#include "VLCurve.h"
#include "VLFrameRates.h"
#include "VLModelStrings.h"
#include "VLMorphTransition.h"
#include "VLRecordingScope.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "YKTime.h"
#include "YKTimeRange.h"
#include "YKTimedBoolean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The scale comes first and the count second: ms(1250) is 1250/1000 s, just as YKTimeValueMake(24,
// 7) is 7/24 s.
_YKTimeValue ms(int64_t milliseconds) {
    return YKTimeValueMake(1000, milliseconds);
}

TEST(DocumentTime, EditingTimeIsClampedAndSnappedToTheEditingTimebase) {
    VLDocument document;
    document.setEditingTime(ms(-500));
    EXPECT_TRUE(YKT_EQ(document.editingTime(), YKTimeValueZero));
    EXPECT_GE(document.editingTime().timeValue, 0);

    document.setEditingTime(ms(300)); // between 7/24 and 8/24 s, nearer the first
    EXPECT_TRUE(YKT_EQ(document.editingTime(), YKTimeValueMake(24, 7)));
    // 1.25 s is exactly 30 frames of 1/24 s, so there is nothing to round.
    document.setEditingTime(ms(1250)); // on the grid: kept as given
    EXPECT_TRUE(YKT_EQ(document.editingTime(), ms(1250)));
    EXPECT_DOUBLE_EQ(document.editingTimeInSeconds(), 1.25);

    // 2.01 s is 48.24 frames, so it snaps to frame 48, which is 2 s. The loop below relies on this
    // value being left in place.
    document.setEditingTimeInSeconds(2.01);
    EXPECT_TRUE(YKT_EQ(document.editingTime(), seconds(2)));

    // Times without a frame leave the editing time where it is; minus infinity is the start.
    for (const _YKTimeValue& frameless :
         {YKTimeValueUndefined, YKTimeValuePositiveInfinity, YKTimeValueMake(1, INT64_MAX), _YKTimeValue{5, 0, 0}}) {
        // INT64_MAX seconds is a finite time, but counting it in 24ths would overflow 64 bits, so
        // it is treated like the undefined ones.
        document.setEditingTime(frameless);
        EXPECT_TRUE(YKT_EQ(document.editingTime(), seconds(2))) << frameless.timeValue << " " << frameless.special;
    }
    document.setEditingTime(YKTimeValueNegativeInfinity);
    EXPECT_TRUE(YKT_EQ(document.editingTime(), YKTimeValueZero));
}

TEST(DocumentTime, ConvertingTheEditingTimeIntoAnotherTimebase) {
    VLDocument document;
    document.setEditingTime(ms(1250));
    const auto tenths = YKTimebase::timebaseWithPeriod(YKTimeValueMake(10, 1));
    // 1.25 s is 12.5 tenths and comes out as 12. With the start at 0.5 s, the remaining 0.75 s is
    // 7.5 tenths and comes out as 7. The half goes down both times, and the result counts from the
    // start of the timebase.
    EXPECT_TRUE(YKT_EQ(document.editingTimeInTimebase(tenths, YKTimeValueZero), ms(1200)));
    // A timebase starting 0.5 s into the project.
    EXPECT_TRUE(YKT_EQ(document.editingTimeInTimebase(tenths, ms(500)), ms(700)));
    // The editing timebase itself is taken as it stands.
    EXPECT_TRUE(YKT_EQ(document.editingTimeInTimebase(document.editingTimebase(), ms(500)), ms(1250)));
}

TEST(DocumentTime, FramesKeyframesAndEnds) {
    VLDocument document; // one target of 5 s at 24 frames per second
    EXPECT_DOUBLE_EQ(document.frameRate(), 24);
    // 5 s hold 120 frames, numbered 0 to 119, so the last one begins at 119/24 s.
    EXPECT_TRUE(YKT_EQ(document.lastFrameTime(), YKTimeValueMake(24, 119)));
    {
        VLDocument empty;
        // With no targets there is no last frame, and the result must be zero instead of one frame
        // before the start.
        empty.setMorphTargets({});
        EXPECT_TRUE(YKT_EQ(empty.lastFrameTime(), YKTimeValueZero));
    }

    document.goToNextFrame();
    EXPECT_TRUE(YKT_EQ(document.editingTime(), YKTimeValueMake(24, 1)));
    document.goToPreviousFrame();
    document.goToPreviousFrame(); // before the start: stays at the start
    EXPECT_TRUE(YKT_EQ(document.editingTime(), YKTimeValueZero));
    // The end is 120/24 s, one frame beyond lastFrameTime(), so the editing time may stand where
    // no frame begins any more.
    document.goToEnd();
    EXPECT_TRUE(YKT_EQ(document.editingTime(), seconds(5)));
    document.goToBeginning();
    EXPECT_TRUE(YKT_EQ(document.editingTime(), YKTimeValueZero));

    // Without keyframes the keyframe steps stay where they are; without a target they do nothing.
    document.setEditingTime(seconds(1));
    document.goToNextKeyframe();
    EXPECT_TRUE(YKT_EQ(document.editingTime(), seconds(1)));
    document.setSelectedMorphTarget(nullptr);
    document.goToPreviousKeyframe();
    EXPECT_TRUE(YKT_EQ(document.editingTime(), seconds(1)));
}

TEST(DocumentTime, FixingTheCurrentTimeCollapsesTheSelection) {
    VLDocument document;
    document.setEditingTime(seconds(2));
    document.setTimeSelectionStart(seconds(1));
    document.setTimeSelectionStop(seconds(3));
    // Both ends take the editing time, so the selection from 1 to 3 s shrinks to the single moment
    // 2 s.
    document.fixCurrentTime();
    EXPECT_TRUE(YKT_EQ(document.timeSelectionStart(), seconds(2)));
    EXPECT_TRUE(YKT_EQ(document.timeSelectionStop(), seconds(2)));
}

TEST(DocumentTime, ExtendingTheTimeSelection) {
    struct Case {
        double time, start, stop;
    };
    // The selection starts as 1 to 3 s. A time outside it moves only the end it lies beyond: 4
    // gives 1 to 4, and 0.5 gives 0.5 to 3. A time inside or exactly on an end changes nothing, so
    // extending never shrinks the selection.
    const Case cases[] = {{4, 1, 4}, {0.5, 0.5, 3}, {2, 1, 3}, {1, 1, 3}, {3, 1, 3}};
    for (const Case& c : cases) {
        VLDocument document;
        document.setTimeSelectionStart(seconds(1));
        document.setTimeSelectionStop(seconds(3));
        document.extendTimeSelection(seconds(c.time));
        EXPECT_TRUE(YKT_EQ(document.timeSelectionStart(), seconds(c.start))) << c.time;
        EXPECT_TRUE(YKT_EQ(document.timeSelectionStop(), seconds(c.stop))) << c.time;
    }
}

TEST(FrameRates, TheListAndTheIndexOfAPeriod) {
    // There is one name more than there are durations, because the custom entry has no period of
    // its own.
    ASSERT_EQ(VLFrameRateNames().size(), 12u);
    ASSERT_EQ(VLRenderFrameDurations().size(), 11u);
    EXPECT_EQ(VLFrameRateNames()[VLCustomFrameRateIndex], "Custom...");
    // Periods match by the time they last, not by their scale: 1000/24000 s and 25/600 s are both
    // 1/24 s. A period that is not in the list, such as 1/20 s, gives the custom index.
    const std::pair<_YKTimeValue, uint32_t> cases[] = {
        {YKTimeValueMake(24000, 1000), 4}, // at another scale than the list's 25/600
        {YKTimeValueMake(30000, 1001), 6},
        {YKTimeValueMake(60000, 1001), 9},
        {YKTimeValueMake(25, 1), 5},
        {YKTimeValueMake(20, 1), VLCustomFrameRateIndex},
    };
    for (auto [period, index] : cases)
        EXPECT_EQ(VLIndexOfFrameRateForPeriod(period), index) << period.timeValue << "/" << period.timeScale;
    // Every standard rate gives back its own index.
    for (uint32_t i = 0; i < VLRenderFrameDurations().size(); ++i)
        EXPECT_EQ(VLIndexOfFrameRateForPeriod(VLRenderFrameDurations()[i]), i);
}

TEST(FrameRates, CustomRateIsRefusedWhenItsFrameWouldLastNothing) {
    VLDocument document;
    // The duration is counted in thousandths of a second and cut down to a whole number: 1000/30
    // is 33.3 and gives 33, 1000/24 is 41.7 and gives 41. A rate of 1000 is the highest that still
    // leaves one unit.
    const std::pair<double, int64_t> accepted[] = {{30, 33}, {24, 41}, {1000, 1}, {0.5, 2000}};
    for (auto [rate, duration] : accepted) {
        ASSERT_TRUE(document.setReqRate(rate)) << rate;
        EXPECT_EQ(document.reqDur(), duration) << rate;
        EXPECT_EQ(document.reqScale(), 1000u) << rate;
    }
    EXPECT_FLOAT_EQ(document.reqRate(), 0.5f);

    // 1000/1001 is cut down to 0, a frame that lasts nothing, while 1e-7 would need 10^10 units.
    // NaN is listed because it compares false with everything, so a plain test for rates at or
    // below zero would let it pass. After each refusal the duration must still be the 2000 that
    // the rate 0.5 left.
    const double refused[] = {1001, 1e9, 0, -24, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 1e-7};
    for (double rate : refused) {
        EXPECT_FALSE(document.setReqRate(rate)) << rate;
        EXPECT_EQ(document.reqDur(), 2000) << rate << " changed the rate";
    }

    EXPECT_FALSE(document.setReqScale(0));
    // The cast comes before the addition, because INT32_MAX + 1 in int would overflow.
    EXPECT_FALSE(document.setReqScale(uint32_t(INT32_MAX) + 1));
    EXPECT_FALSE(document.setReqDur(0));
    EXPECT_FALSE(document.setReqDur(-1));
    EXPECT_FALSE(document.setReqDur(VLMaximumCustomFrameDuration + 1));
    // Scale and duration are set one by one, and the rate is their quotient: 30000/1001 is about
    // 29.97.
    EXPECT_TRUE(document.setReqScale(30000));
    EXPECT_TRUE(document.setReqDur(1001));
    EXPECT_NEAR(document.reqRate(), 29.97, 0.001);
}

TEST(FrameRates, ChangingTheRateMovesTheTimesOntoTheNewFrames) {
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    document.setEditingTime(ms(1250));
    target->setDuration(YKTimeValueMake(24, 101)); // 4.208 s
    ASSERT_TRUE(document.undoManager()->canUndo());

    // 1.25 s is 12.5 of the new frames and moves to 12, and 101/24 s is 42.08 and moves to 42,
    // which gives the 1.2 s and 4.2 s below.
    ASSERT_TRUE(document.changeRate(1)); // 10 frames per second
    EXPECT_EQ(document.indexOfSelectedFrameRate(), 1u);
    EXPECT_DOUBLE_EQ(document.frameRate(), 10);
    EXPECT_TRUE(YKT_EQ(document.editingTime(), ms(1200)));
    EXPECT_TRUE(YKT_EQ(target->duration(), ms(4200)));
    EXPECT_EQ(document.renderTimebase()->name(), VLLocalizedString("timebase_project"));

    // The request has to come first, since choosing the custom index takes its period from it:
    // 1000/20 is 50 units, which is exactly 20 frames per second.
    ASSERT_TRUE(document.setReqRate(20));
    ASSERT_TRUE(document.changeRate(VLCustomFrameRateIndex));
    EXPECT_DOUBLE_EQ(document.frameRate(), 20);
    EXPECT_EQ(document.indexOfSelectedFrameRate(), VLCustomFrameRateIndex);
}

/// Every time of a document that a frame-rate change moves, in seconds, and where each keyframe holds its point:
/// two states compare equal only when every one of them is the same.
struct DocumentTimes {
    double rate = 0, editing = 0;
    std::vector<double> durations, transitions, offsets, keyframes, activity, references;
    std::vector<float> locations;
    // The doubles are compared without a tolerance, and the lists by length as well, so undo has
    // to restore the same times and not merely close ones.
    bool operator==(const DocumentTimes&) const = default;
};

// Walks targets, stacks, curves and points in their stored order and appends to flat lists, so a
// lost, added or reordered item also makes two snapshots differ.
DocumentTimes timesOf(const VLDocument& document) {
    DocumentTimes times{document.frameRate(), YKTimeValueGetSeconds(document.editingTime())};
    for (const auto& target : document.morphTargets()) {
        times.durations.push_back(YKTimeValueGetSeconds(target->duration()));
        for (const auto& transition : target->transitions()) {
            times.transitions.push_back(YKTimeValueGetSeconds(transition->startTime()));
            times.transitions.push_back(YKTimeValueGetSeconds(transition->endTime()));
        }
        for (const auto& stack : target->stacks())
            times.offsets.push_back(YKTimeValueGetSeconds(stack->timeOffset()));
        for (const auto& curve : target->curves()) {
            for (const auto& state : curve->stackActiveStates())
                for (const auto& range : state->timeRangesForValue(true)) {
                    // Only the active ranges are recorded; an inactive span shows up as the gap
                    // between two of them.
                    times.activity.push_back(YKTimeValueGetSeconds(range->start()));
                    times.activity.push_back(YKTimeValueGetSeconds(range->end()));
                }
            for (const auto& stack : curve->stackReferenceStates())
                for (const auto& time : stack)
                    times.references.push_back(YKTimeValueGetSeconds(time->timeValue()));
            for (const auto& point : curve->points())
                for (const auto& track : std::dynamic_pointer_cast<VLSmartPoint>(point)->stacks())
                    for (const _VLSmartCoord& key : track->keyframes()) {
                        // Each keyframe adds one time and two floats, so a merge of two keyframes
                        // shortens both lists.
                        times.keyframes.push_back(YKTimeValueGetSeconds(key.time));
                        times.locations.insert(times.locations.end(), {key.location[0], key.location[1]});
                    }
        }
    }
    return times;
}

TEST(FrameRates, ChangingTheRateIsOneUndoStepThatPutsEveryTimeBackAndKeepsTheStepsBefore) {
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    target->addTexture(std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(8, 8)));
    // Times between the frames of 10 per second, each moved down by the change.
    const auto frames = [](int64_t n) { return YKTimeValueMake(24, n); }; // in 24ths of a second
    target->setDuration(frames(101));
    target->addNewWarpTransition();
    // The first transition ends where the second starts, at 61/24 s or 25.4 tenths, so both edges
    // have to move to the same new frame.
    target->warpTransitions()[0]->setEndTime(frames(61));
    target->warpTransitions()[1]->setStartTime(frames(61));
    target->stackAtIndex(0)->setTimeOffset(frames(13));
    auto curve = std::make_shared<VLCurve>();
    target->addCurve(curve, 0);
    const float start[2] = {0.5f, 0.5f};
    curve->addHandleWithCoords(start);
    auto& point = *curve->points()[0];
    // The warp is the last stack, after the images.
    const int64_t warp = int64_t(target->stackCount()) - 1;
    target->warpStack()->setAnimated(true); // keyframes at any frame
    // Two keyframes that fall on one frame of the new rate: the later survives it.
    {
        const VLRecordingScope recording(&document, true);
        // Frames 25 and 26 lie at 10.42 and 10.83 tenths, so both fall on tenth 10, while frame 37
        // at 15.42 falls on tenth 15.
        for (const auto& [time, x] : {std::pair{frames(25), 0.2f}, {frames(26), 0.3f}, {frames(37), 0.4f}}) {
            const float coords[2] = {x, 0.6f};
            point.setCoords(coords, warp, time);
        }
    }
    // The inactive span puts edges into the activity at 25/24 and 49/24 s, which are 10.42 and
    // 20.42 tenths, so neither is on a frame of the new rate. The reference at 29/24 s is 12.08
    // tenths and has to move too.
    curve->setActiveState(false, warp, frames(25), frames(49));
    curve->setReferenceAtTime(true, frames(29), warp);
    document.setEditingTime(ms(1250));
    // Drops the steps recorded by the setup, so that the undo stack will hold just the colour step
    // and the rate change.
    document.undoManager()->removeAllActions();
    document.setUsesBackgroundColor(true); // the user's step before the change
    const DocumentTimes before = timesOf(document);

    ASSERT_TRUE(document.changeRate(1)); // 10 frames per second
    const DocumentTimes after = timesOf(document);
    EXPECT_EQ(after.rate, 10);
    EXPECT_LT(after.keyframes.size(), before.keyframes.size()) << "two keyframes merged on one frame";
    // A time multiplied by 10 frames per second is a frame number and has to be whole. The
    // tolerance is there because a time such as 4.2 s has no exact double. Inside the loop the
    // variable hides the helper seconds().
    for (const std::vector<double>* moved : {&after.durations, &after.transitions, &after.offsets, &after.keyframes,
                                             &after.activity, &after.references})
        for (double seconds : *moved)
            EXPECT_NEAR(seconds * 10, std::round(seconds * 10), 1e-9) << "on a frame of the new rate";
    EXPECT_EQ(document.undoManager()->undoActionName(), VLLocalizedString("undo_frame_rate"));

    document.undoManager()->undo();
    EXPECT_EQ(timesOf(document), before);
    document.undoManager()->redo();
    EXPECT_EQ(timesOf(document), after);
    document.undoManager()->undo();
    EXPECT_EQ(timesOf(document), before);
    ASSERT_TRUE(document.undoManager()->canUndo());
    // This undo must reach the colour step and leave the stack empty; if the rate change had
    // recorded more than one step, it would stop short.
    document.undoManager()->undo();
    EXPECT_FALSE(document.usesBackgroundColor());
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST(FrameRates, AStoredRenderTimebaseIsTakenAsItStands) {
    VLDocument document;
    document.setEditingTime(ms(1250));
    // Unlike changeRate(), this leaves the target's duration alone: 5 s is 149.85 frames at
    // 30000/1001 and stays 5 s. The editing time is still brought onto a frame, since 1.25 s would
    // be 37.46 frames.
    ASSERT_TRUE(document.setRenderTimebase(YKTimebase::timebaseWithPeriod(YKTimeValueMake(30000, 1001))));
    EXPECT_EQ(document.indexOfSelectedFrameRate(), 6u);
    EXPECT_TRUE(document.renderTimebase()->isInTimebase(document.editingTime()));
    EXPECT_TRUE(YKT_EQ(document.selectedMorphTarget()->duration(), seconds(5)));
}

TEST(FrameRates, PeriodsOfNoDurationAreRefused) {
    VLDocument document;
    // Keeps the pointer, so the checks below show that a refusal leaves the very same timebase
    // object in place, not an equal one.
    const auto timebase = document.renderTimebase();
    const _YKTimeValue refused[] = {YKTimeValueMake(1000, 0), YKTimeValueMake(1000, -40), YKTimeValueZero,
                                    YKTimeValueUndefined, YKTimeValuePositiveInfinity};
    for (const _YKTimeValue& period : refused) {
        EXPECT_FALSE(document.changeRenderFramePeriod(period));
        EXPECT_EQ(document.renderTimebase(), timebase);
    }
    EXPECT_FALSE(document.changeRate(VLCustomFrameRateIndex + 1));

    // A stored timebase is checked the same way; a list timebase has no period to time frames with.
    EXPECT_FALSE(document.setRenderTimebase(nullptr));
    EXPECT_FALSE(document.setRenderTimebase(YKTimebase::timebaseWithPeriod(YKTimeValueMake(1000, 0))));
    EXPECT_FALSE(document.setRenderTimebase(YKTimebase::zeroTimebase()));
    EXPECT_FALSE(document.setRenderTimebase(std::make_shared<YKTimebase>()));
    EXPECT_EQ(document.renderTimebase(), timebase);
    EXPECT_DOUBLE_EQ(document.frameRate(), 24);
}

} // namespace

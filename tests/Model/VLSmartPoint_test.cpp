/*
 * Checks a point that keeps one track of keyframes per stack, with the image stacks first and the
 * warp stack last. ModelFixture supplies the curve, document and undo manager that writes go
 * through; without a curve the point stores no keys. The first tests cover single writes and the
 * order of tracks, comparing tracks by object so that undo must bring back the very same ones. The
 * later ones work on time intervals, mostly through KeyedWarp, whose warp track starts with known
 * keys, and the last ones on archives and copies.
 */
#include "ModelTestSupport.h"

#include "NSException.h"
#include "VLSmartPoint.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Pair = std::array<float, 2>;

Pair at(const VLSmartPoint& point, int64_t which, _YKTimeValue t) {
    Pair c;
    point.getCoords(c.data(), which, t);
    return c;
}

/// The tracks of a point, identified by object, in order.
std::vector<VLPointStack*> order(const VLSmartPoint& point) {
    std::vector<VLPointStack*> tracks;
    for (const auto& t : point.stacks())
        tracks.push_back(t.get());
    return tracks;
}

// A track stores its own index and a pointer to its point, both of which go stale when tracks are
// inserted, removed or reordered. Call this after any such operation, and after its undo, to see
// that they were renewed.
void expectNumbered(const VLSmartPoint& point) {
    for (uint64_t i = 0; i < point.stackCount(); ++i) {
        EXPECT_EQ(point.stackAtIndex(i)->stackIndex(), i);
        EXPECT_EQ(point.stackAtIndex(i)->smartPoint(), &point);
    }
}

TEST(SmartPoint, WithoutCurveNothingIsWritten) {
    const float c[2] = {0.5f, 0.5f};
    // Three tracks are made, but the position given is dropped: with no curve there is nothing to
    // key it against, and the later setCoords is ignored for the same reason.
    VLSmartPoint point(c, 3);
    EXPECT_EQ(point.stackCount(), 3u);
    for (const auto& track : point.stacks())
        EXPECT_EQ(track->coordCount(), 0);
    point.setCoords(c, 1, YKTimeValueZero);
    EXPECT_EQ(point.stackAtIndex(1)->coordCount(), 0);
    expectNumbered(point);
}

TEST(SmartPoint, AdoptedPointKeysEveryStackAndTellsTheCurve) {
    ModelFixture f(2);
    const float c[2] = {0.25f, 0.75f};
    auto point = std::make_shared<VLSmartPoint>(c, f.target->stackCount(), f.curve.get());
    // Two images and the warp make three stacks. Passing the curve to the constructor is what
    // makes it write a key at time zero in each, and report each of them to the curve.
    ASSERT_EQ(point->stackCount(), 3u);
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(at(*point, static_cast<int64_t>(i), YKTimeValueZero), (Pair{0.25f, 0.75f}));
    EXPECT_EQ(f.curve->insertedKeys.size(), 3u);
}

TEST(SmartPoint, RecordingInsertsElseMovesTheKeyInForce) {
    ModelFixture f;
    auto point = f.point(0, 0);
    // The default fixture has one image, at index 0, so the warp track is at 1.
    const int64_t warp = 1;
    const float p[2] = {1, 1}, q[2] = {2, 2};
    point->setCoords(p, warp, seconds(1));
    EXPECT_EQ(point->stackAtIndex(warp)->coordCount(), 2);
    f.document.setIsRecording(false);
    // With recording off no key is added: the key in force at 1.5 s is the one at 1 s, and that
    // one takes the new position. The count stays at 2, the keys at 0 and 1 s.
    point->setCoords(q, warp, seconds(1.5));
    EXPECT_EQ(point->stackAtIndex(warp)->coordCount(), 2);
    EXPECT_EQ(at(*point, warp, seconds(1)), (Pair{2, 2}));
    EXPECT_EQ(f.curve->insertedKeys.size(), 1u); // only the recorded write keys the other points
}

TEST(SmartPoint, StillImageStackMapsEveryTimeToItsOneKey) {
    ModelFixture f;
    auto point = f.point(0.5f, 0.5f);
    const float p[2] = {0.1f, 0.2f};
    point->setCoords(p, 0, seconds(3)); // a still image has the zero timebase: this replaces the key at 0
    EXPECT_EQ(point->stackAtIndex(0)->coordCount(), 1);
    EXPECT_EQ(at(*point, 0, seconds(0.5)), (Pair{0.1f, 0.2f}));
}

TEST(SmartPoint, ReverseKeepsTheWarpTrackLastAndUndoes) {
    ModelFixture f(3);
    auto point = f.point(0, 0);
    auto before = order(*point);
    point->reverseStacks();
    // Three images and the warp make four tracks. Only the first three swap ends; the warp, at
    // index 3, must stay last because its position is what marks it.
    EXPECT_EQ(order(*point), (std::vector<VLPointStack*>{before[2], before[1], before[0], before[3]}));
    expectNumbered(*point);
    f.undo()->undo();
    EXPECT_EQ(order(*point), before);
}

// The target is an insertion index counted before the track is taken out. From 0 to 2 puts a in
// front of c, giving b, a, c; from 0 to 3 puts it at the end. From 0 to 1, or 1 to 1, lands where
// it began. With three tracks, 4 and -1 are out of range and change nothing.
struct Move {
    int64_t from, to;
    std::vector<int> expected; // positions of the original tracks a, b, c
};

class SmartPointMove : public testing::TestWithParam<Move> {};

TEST_P(SmartPointMove, MovesToAnInsertionIndexAndUndoes) {
    const Move m = GetParam();
    ModelFixture f(2);
    auto point = f.point(0, 0);
    auto before = order(*point);
    point->moveStackFrom(m.from, m.to);
    std::vector<VLPointStack*> expected;
    for (int i : m.expected)
        expected.push_back(before[static_cast<std::size_t>(i)]);
    EXPECT_EQ(order(*point), expected);
    expectNumbered(*point);
    f.undo()->undo();
    EXPECT_EQ(order(*point), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmartPointMove,
                         testing::Values(Move{0, 2, {1, 0, 2}}, Move{2, 0, {2, 0, 1}}, Move{0, 3, {1, 2, 0}},
                                         Move{0, 1, {0, 1, 2}}, Move{1, 1, {0, 1, 2}}, Move{0, 4, {0, 1, 2}},
                                         Move{-1, 0, {0, 1, 2}}));

TEST(SmartPoint, InsertRemoveAndResetAreUndoable) {
    ModelFixture f;
    auto point = f.point(0.5f, 0.5f);
    auto before = order(*point);
    // One group lets a single undo take back both changes. Tracks 0, 1 become 0, copy, 1 and then
    // copy, 1, so the count is 2 again and track 0 still reads (0.5, 0.5), now from the copy.
    f.undo()->beginUndoGrouping();
    point->insertNewStackAtIndex(1); // a copy of track 0
    point->removeStackAtIndex(0);
    point->insertStack(std::make_shared<VLPointStack>(), 9); // out of range: nothing
    f.undo()->endUndoGrouping();
    EXPECT_EQ(point->stackCount(), 2u);
    EXPECT_EQ(at(*point, 0, YKTimeValueZero), (Pair{0.5f, 0.5f}));
    expectNumbered(*point);
    f.undo()->undo();
    EXPECT_EQ(order(*point), before);
    expectNumbered(*point);

    f.undo()->beginUndoGrouping(); // the gesture's group: the reset is several registrations
    point->resetFromStack(1, 3);
    f.undo()->endUndoGrouping();
    EXPECT_EQ(point->stackCount(), 3u);
    expectNumbered(*point);
    f.undo()->undo();
    EXPECT_EQ(order(*point), before);
}

TEST(SmartPoint, StackCountUpdatesDuplicationAndInsertedArrays) {
    ModelFixture f(2);
    auto point = f.point(0.5f, 0.5f);
    const float there[2] = {0.1f, 0.9f};
    point->setCoords(there, 1, YKTimeValueZero);
    // The source comes first: track 1, just moved to (0.1, 0.9), overwrites the content of track
    // 0.
    point->duplicateStackFrom(1, 0);
    EXPECT_EQ(at(*point, 0, YKTimeValueZero), (Pair{0.1f, 0.9f}));

    auto a = std::make_shared<VLPointStack>(), b = std::make_shared<VLPointStack>();
    // The three tracks become five, with a and b at 1 and 2. Cutting to 2 keeps the front, track 0
    // and a, so growing to 4 has to fill indexes 2 and 3.
    point->insertStacks({a, b}, 1);
    EXPECT_EQ(point->stackAtIndex(1), a);
    EXPECT_EQ(point->stackAtIndex(2), b);
    expectNumbered(*point);
    point->updateToStackCount(2);
    EXPECT_EQ(point->stackCount(), 2u);
    EXPECT_EQ(point->stackAtIndex(1), a);
    point->updateToStackCount(4); // new tracks are copies of track 0
    ASSERT_EQ(point->stackCount(), 4u);
    EXPECT_EQ(at(*point, 3, YKTimeValueZero), (Pair{0.1f, 0.9f}));
    expectNumbered(*point);
}

TEST(SmartPoint, DiscardBeyondDropsSurplusTracksWithoutUndo) {
    ModelFixture f;
    VLSmartPoint point(5);
    point.setCurve(f.curve.get());
    auto before = order(point);
    // The first three tracks stay the same objects, and unlike insertion and removal this leaves
    // nothing to undo.
    point.discardStacksBeyond(3);
    EXPECT_EQ(order(point), (std::vector<VLPointStack*>(before.begin(), before.begin() + 3)));
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(SmartPoint, ReadingATrackThatDoesNotExistRaises) {
    VLSmartPoint point(2);
    float c[2];
    // Two tracks allow indexes 0 and 1. Reading just past either end raises, whereas inserting out
    // of range, as above, is silently ignored.
    EXPECT_THROW(point.getCoords(c, 2, YKTimeValueZero), NSException);
    EXPECT_THROW(point.getCoords(c, -1, YKTimeValueZero), NSException);
}

// ---- keyframe operations over time intervals (warp stack: 1/24 s frames) ------------------------------------

struct KeyedWarp : ModelFixture {
    // Leaves the warp track with keys at 0, 1, 1.5 and 2 s, the first coming from the creation of
    // the point. From 1 s on, x equals the time in seconds. The undo actions are cleared so that
    // canUndo speaks only of the operation under test.
    KeyedWarp() {
        // The qualified name is needed because the member named point hides the function of the
        // base fixture.
        point = ModelFixture::point(0, 0);
        for (double s : {1.0, 1.5, 2.0}) {
            const float p[2] = {static_cast<float>(s), 0};
            point->setCoords(p, warp, seconds(s));
        }
        undo()->removeAllActions();
    }
    std::vector<double> keySeconds() const {
        std::vector<double> s;
        for (const auto& k : point->stackAtIndex(warp)->keyframes())
            s.push_back(YKTimeValueGetSeconds(k.time));
        return s;
    }
    // Declared below the constructor but initialized before its body runs, so the body can already
    // use it.
    const int64_t warp = 1;
    std::shared_ptr<VLSmartPoint> point;
};

TEST(SmartPointIntervals, DeleteTakesStartUpToEndOrJustTheInstant) {
    KeyedWarp f;
    // The end is excluded: the keys at 1 and 1.5 s go and the one at 2 s stays. Equal bounds would
    // then cover nothing, so they are treated as the single instant, and only the key at 1 s goes.
    f.point->deleteKeyframesInTimeInterval(seconds(1), seconds(2), f.warp);
    EXPECT_EQ(f.keySeconds(), (std::vector<double>{0, 2}));

    KeyedWarp g;
    g.point->deleteKeyframesInTimeInterval(seconds(1), seconds(1), g.warp);
    EXPECT_EQ(g.keySeconds(), (std::vector<double>{0, 1.5, 2}));
}

TEST(SmartPointIntervals, CopyCarriesWholeRecordsToAnotherTrack) {
    ModelFixture f(2); // two images, so stacks 0 and 1 are still images and 2 is the warp
    auto point = f.point(0, 0);
    for (double s : {1.0, 2.0}) {
        const float p[2] = {static_cast<float>(s), 1};
        point->setCoords(p, 2, seconds(s));
    }
    auto& warp = *point->stackAtIndex(2);
    // Gives the key at 1 s its own three curve values, so the test can tell a copy of the whole
    // record from a copy of the position alone.
    warp.moveKeyframeAtIndex(1, 1, 1, 0.1f, 0.2f, 0.3f);
    auto fresh = std::make_shared<VLPointStack>();
    // This key at zero is the first of the three counted below. The interval starts at 0.5 s, so
    // the warp key at 0 is left behind and only those at 1 and 2 s arrive.
    fresh->insertKeyframe(_VLSmartCoord{YKTimeValueZero, {0, 0}, {0.5f, 0.5f, 0.5f}});
    point->insertStack(fresh, 3);
    f.target->warpStack()->setAnimated(true);
    // Track 3 has no stack of its own: copied keys land at their editing times unchanged.
    point->copyKeyframesInTimeInterval(seconds(0.5), seconds(5), 2, 3);
    ASSERT_EQ(fresh->coordCount(), 3);
    EXPECT_EQ(fresh->keyframeAtIndex(1).catmull[1], 0.2f);
    EXPECT_EQ(fresh->keyframeAtIndex(2).location[0], 2);
}

TEST(SmartPointIntervals, SetWalksTheEditingFramesAndSkipsUndefinedBounds) {
    KeyedWarp f;
    // A walk from an undefined start, or to an infinite end, has no frames it could finish, so
    // both calls return without writing; the empty undo stack shows it.
    f.point->setKeyframesInTimeInterval(YKTimeValueUndefined, seconds(2), f.warp, 0);
    f.point->setKeyframesInTimeInterval(seconds(1), YKTimeValuePositiveInfinity, f.warp, 0);
    EXPECT_FALSE(f.undo()->canUndo());

    // Stack 0 is a still image: every editing frame writes its one key, the last write being the frame before
    // the end (the end itself is excluded).
    f.point->setKeyframesInTimeInterval(seconds(1), seconds(1.5), f.warp, 0);
    EXPECT_EQ(f.point->stackAtIndex(0)->coordCount(), 1);
    // The time scale comes first, so this is 35/24 s, one frame before 1.5 s = 36/24 s.
    Pair last = at(*f.point, f.warp, YKTimeValueMake(24, 35));
    EXPECT_EQ(at(*f.point, 0, YKTimeValueZero), last);
}

TEST(SmartPointIntervals, CreateWithStartEqualEndInsertsOneKeyAtTheInterpolatedPosition) {
    KeyedWarp f;
    // Read before the key is made, so the expected value is the pure interpolation between the
    // keys at 1 and 1.5 s.
    const Pair expected = at(*f.point, f.warp, seconds(1.25));
    f.point->createKeyframesInTimeInterval(seconds(1.25), seconds(1.25), f.warp);
    EXPECT_EQ(f.keySeconds(), (std::vector<double>{0, 1, 1.25, 1.5, 2}));
    _VLSmartCoord k;
    ASSERT_TRUE(f.point->stackAtIndex(f.warp)->getKeyframe(k, seconds(1.25)));
    EXPECT_EQ((Pair{k.location[0], k.location[1]}), expected);
}

TEST(SmartPointIntervals, CreateKeysEveryStackFrameBeforeTheEnd) {
    KeyedWarp f;
    f.point->createKeyframesInTimeInterval(seconds(2), seconds(2.25), f.warp);
    // The key at 2 s is replaced, then 49/24 ... 53/24 are new; 54/24 is the end and stays out.
    EXPECT_EQ(f.point->stackAtIndex(f.warp)->coordCount(), 4 + 5);
}

TEST(SmartPointIntervals, WarpKeyWithRatioZeroIsStackAMappedIntoItsRectangle) {
    ModelFixture f(2);
    auto point = f.point(0.5f, 0.25f);
    const float b[2] = {1, 1};
    point->setCoords(b, 1, YKTimeValueZero);
    // The last argument is the ratio between the two stacks. At 0 the result is stack 0 placed in
    // its rectangle: 0.1 + 0.5 x 2 = 1.1 and 0.2 + 0.25 x 4 = 1.2. At 1, below, it is stack 1,
    // which the unit rectangle leaves at (1, 1).
    point->setWarpKeyframeAtTime(YKTimeValueZero, 0, NSRect{{0.1, 0.2}, {2, 4}}, 1, NSRect{{0, 0}, {1, 1}}, 0);
    EXPECT_EQ(at(*point, 2, YKTimeValueZero), (Pair{1.1f, 1.2f}));
    point->setWarpKeyframeAtTime(YKTimeValueZero, 0, NSRect{{0.1, 0.2}, {2, 4}}, 1, NSRect{{0, 0}, {1, 1}}, 1);
    EXPECT_EQ(at(*point, 2, YKTimeValueZero), (Pair{1, 1}));
}

TEST(SmartPoint, NeighbourKeyTimesComeBackAsEditingTimes) {
    KeyedWarp f;
    EXPECT_TRUE(YKT_EQ(f.point->timeOfKeyframeAfter(seconds(1), f.warp), seconds(1.5)));
    EXPECT_TRUE(YKT_EQ(f.point->timeOfKeyframeBefore(seconds(1), f.warp), YKTimeValueZero));
    // No key follows the last one, which is reported as positive infinity, not as an error or the
    // same time.
    EXPECT_EQ(f.point->timeOfKeyframeAfter(seconds(2), f.warp).special, YKTimeSpecialPositiveInfinity);
    EXPECT_TRUE(f.point->isKeyframe(seconds(1.5), f.warp));
    f.point->removeKeyframeAtTime(seconds(1.5), f.warp);
    EXPECT_FALSE(f.point->isKeyframe(seconds(1.5), f.warp));
}

TEST(SmartPointArchive, RoundTripGivesTracksTheirOwner) {
    KeyedWarp f;
    auto copy = roundTrip(f.point);
    ASSERT_EQ(copy->stackCount(), 2u);
    EXPECT_EQ(copy->curve(), nullptr);
    for (const auto& track : copy->stacks())
        EXPECT_EQ(track->smartPoint(), copy.get());
    // Comparing the two archives covers whatever a point stores, without naming each field.
    EXPECT_EQ(archived(copy), archived(f.point));
}

TEST(SmartPoint, CopyOwnsCopiesOfTheTracks) {
    KeyedWarp f;
    auto copy = std::dynamic_pointer_cast<VLSmartPoint>(f.point->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->curve(), nullptr);
    ASSERT_EQ(copy->stackCount(), 2u);
    // The tracks must be new objects: a shared one could point back to only one of its two owners,
    // and an edit to either point would change both.
    EXPECT_NE(copy->stackAtIndex(1), f.point->stackAtIndex(1));
    EXPECT_EQ(copy->stackAtIndex(1)->smartPoint(), copy.get());
    EXPECT_EQ(copy->stackAtIndex(1)->coordCount(), 4);
}

} // namespace

/*
 * Checks a keyframe track of 2-D positions over time, from interpolation to editing and archiving.
 * The first tests use a bare track with no document, so times are stored as given. The editing
 * tests take a track from a point in a document, where inserted times snap to a timebase and
 * changes reach the undo manager and the notification centre. The archive tests forge or
 * round-trip the stored bytes and expect malformed input to raise an NSException. Expected values
 * rest on times comparing by value, so 1/2 s equals 500/1000 s.
 */
#include "ModelTestSupport.h"

#include "NSArchiver.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "VLPointStack.h"
#include "YKTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// Builds one record and uses the same number for its three shape values. Times come from
// YKTimeValueMake, which takes the scale first and the value second: (1000, 500) is 0.5 s.
_VLSmartCoord key(_YKTimeValue t, float x, float y, float shape = 0.5f) {
    return _VLSmartCoord{t, {x, y}, {shape, shape, shape}};
}

/// The Part's three-key track: (0, 0) at 0 s, (1, 1) at 1 s, (2, 0) at 2 s.
std::shared_ptr<VLPointStack> threeKeys(float shape) {
    auto track = std::make_shared<VLPointStack>();
    track->insertKeyframe(key(YKTimeValueMake(1000, 0), 0, 0, shape));
    track->insertKeyframe(key(YKTimeValueMake(1000, 1000), 1, 1, shape));
    track->insertKeyframe(key(YKTimeValueMake(1000, 2000), 2, 0, shape));
    return track;
}

// One interpolation case: seconds and shape go in, x and y are the position expected back.
struct Interpolated {
    double seconds;
    float shape;
    float x, y;
};

class PointTrackInterpolation : public testing::TestWithParam<Interpolated> {};

TEST_P(PointTrackInterpolation, FollowsTheHermiteSplineThroughTheKeys) {
    const Interpolated c = GetParam();
    auto track = threeKeys(c.shape);
    float location[2];
    // Going through a scale of 1000 turns 0.5 s into 500/1000, so the cases must be exact in
    // milliseconds to land where the table says.
    track->computeLocation(location, YKTimeValueMakeWithSeconds(1000, c.seconds));
    EXPECT_FLOAT_EQ(location[0], c.x);
    EXPECT_FLOAT_EQ(location[1], c.y);
}

// With shape 0 the midpoint can be worked out by hand: the Hermite weights at half way are 0.5,
// 0.125, 0.5 and -0.125. With the end key doubled, the x tangents are 0.5 and 1, so x = 0.5 +
// 0.125 * (0.5 - 1) = 0.4375. For y they are 0.5 and 0, which gives 0.5625.
INSTANTIATE_TEST_SUITE_P(Cases, PointTrackInterpolation,
                         testing::Values(Interpolated{0.5, 0.5f, 0.4453125f, 0.4609375f},
                                         Interpolated{1.5, 0.5f, 1.4765625f, 0.5703125f},
                                         Interpolated{0.5, 0.0f, 0.4375f, 0.5625f},
                                         Interpolated{-1.0, 0.5f, 0, 0},  // before the first: the first
                                         Interpolated{5.0, 0.5f, 2, 0},   // after the last: the last
                                         Interpolated{1.0, 0.5f, 1, 1})); // at a key: its own position

TEST(PointTrack, CacheAnswersTheSameTimeUntilTheTrackChanges) {
    auto track = threeKeys(0.5f);
    float first[2], again[2];
    track->computeLocation(first, YKTimeValueMake(2, 1));
    track->computeLocation(again, YKTimeValueMake(1000, 500)); // equal by value: served from the cache
    EXPECT_EQ(first[0], again[0]);
    // 0.5 s lies between keys 0 and 1, so moving key 1 must change the answer there. A cache that
    // outlived the move would return the old x of about 0.445.
    track->moveKeyframeAtIndex(1, 5, 5, 0.5f, 0.5f, 0.5f);
    track->computeLocation(again, YKTimeValueMake(2, 1));
    EXPECT_NE(first[0], again[0]);
}

TEST(PointTrack, EmptyTrackReadsNothingAndRefusesMoves) {
    VLPointStack track;
    // Filled with 9 so that the zeros below prove computeLocation writes its output even when
    // there is no key.
    float location[2] = {9, 9};
    track.computeLocation(location, YKTimeValueZero);
    EXPECT_EQ(location[0], 0);
    EXPECT_EQ(location[1], 0);
    const float p[2] = {1, 1};
    try {
        track.moveKeyframeAround(YKTimeValueZero, p);
        FAIL() << "an empty track has no keyframe to move";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Bad Keyframe count");
        EXPECT_EQ(e.reason(), "there should be at least one kf");
    }
    // Index 0 does not exist yet, so this overload must raise as well instead of writing to a
    // missing record.
    EXPECT_THROW(track.moveKeyframeAtIndex(0, p, VLDefaultCatmull), NSException);
}

// Capacity is read after each insertion: the fifth key no longer fits in 4 and brings 7, the
// eighth no longer fits in 7 and brings 12.
TEST(PointTrack, GrowsFourSevenTwelve) {
    VLPointStack track;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 8; ++i) {
        track.insertKeyframe(key(YKTimeValueMake(1000, i * 100), 0, 0));
        capacities.push_back(track.coordCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 4, 4, 4, 7, 7, 7, 12}));
    EXPECT_EQ(track.coordCount(), 8);
}

// The byte size for this many records is beyond 64 bits, so the constructor has to report failure
// as an NSException and never reach FAIL.
TEST(PointTrack, AnImpossibleCapacityRaisesNotEnoughMemory) {
    try {
        VLPointStack track(std::numeric_limits<int64_t>::max());
        FAIL() << "allocated";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Not enough memory");
    }
}

// Removing the sole key is refused quietly: no exception is raised and the count stays at 1.
TEST(PointTrack, RemovalKeepsTheLastKeyframe) {
    VLPointStack track;
    track.insertKeyframe(key(YKTimeValueZero, 1, 2));
    track.removeKeyframeAtTime(YKTimeValueZero);
    EXPECT_EQ(track.coordCount(), 1);
}

// The key in force is the latest one not after the given time, with the first key standing in for
// earlier times. Only its position moves.
TEST(PointTrack, MoveAroundPicksTheKeyframeInForce) {
    auto track = threeKeys(0.5f);
    const float p[2] = {7, 8};
    track->moveKeyframeAround(YKTimeValueMakeWithSeconds(1000, -3), p); // before all: the first
    EXPECT_EQ(track->keyframeAtIndex(0).location[0], 7);
    // The new key gets shape 0.1 so that the checks below can tell key 2's own 0.5 from its
    // neighbour's value.
    track->insertKeyframe(key(YKTimeValueMake(1000, 3000), 3, 3, 0.1f));
    track->moveKeyframeAround(YKTimeValueMake(1000, 2500), p); // between keys 2 and 3: key 2
    EXPECT_EQ(track->keyframeAtIndex(2).location[0], 7);
    EXPECT_EQ(track->keyframeAtIndex(2).catmull[0], 0.5f); // keeps its own shape
    EXPECT_EQ(track->keyframeAtIndex(3).location[0], 3);
}

// Neighbour searches are strict: after 1 s comes 2 s, not 1 s itself. Past either end they return
// an infinite time, so callers must look at the special field before using the result. Index
// lookup needs an equal time: 2/2 s finds key 1, while 1/2 s falls between keys and gives
// NotFound.
TEST(PointTrack, NeighbourTimesAndLookups) {
    auto track = threeKeys(0.5f);
    EXPECT_TRUE(YKT_EQ(track->timeOfKeyframeAfter(YKTimeValueMake(1000, 1000)), YKTimeValueMake(1, 2)));
    EXPECT_EQ(track->timeOfKeyframeAfter(YKTimeValueMake(1, 2)).special, YKTimeSpecialPositiveInfinity);
    EXPECT_EQ(track->timeOfKeyframeBefore(YKTimeValueMake(1, 0)).special, YKTimeSpecialNegativeInfinity);
    EXPECT_EQ(track->indexOfKeyframeAtTime(YKTimeValueMake(2, 2)), 1);
    EXPECT_EQ(track->indexOfKeyframeAtTime(YKTimeValueMake(2, 1)), VLPointStack::NotFound);
    ASSERT_EQ(track->allKeyframes().size(), 3u);
    EXPECT_EQ(track->allKeyframes()[2]->seconds(), 2.0f);
}

// ---- with a document: snapping, undo, notifications --------------------------------------------------------

struct TrackOnWarpStack : ModelFixture {
    TrackOnWarpStack() {
        // The member named point hides the fixture's method of the same name, hence the qualified
        // call.
        point = ModelFixture::point(0, 0);
        track = point->stacks().back(); // the warp stack runs on the render timebase, 1/24 s
    }
    std::shared_ptr<VLSmartPoint> point;
    std::shared_ptr<VLPointStack> track;
};

TEST(PointTrackEditing, ReplacingAnEqualTimePostsNothingAndUndoRestoresTheRecord) {
    TrackOnWarpStack f;
    f.target->warpStack()->setAnimated(false); // zero timebase: every time snaps to zero
    f.track->insertKeyframe(key(YKTimeValueZero, 1, 1));
    int added = 0;
    // Observing this one track object keeps posts from other tracks out of the count.
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(VLKeyframeAddedNotification, f.track.get(),
                                                                          [&](const NSNotification&) { ++added; });
    // Drops the steps registered by the setup, so the single undo below can only revert the
    // replacement.
    f.undo()->removeAllActions();
    f.track->insertKeyframe(key(YKTimeValueMake(1000, 0), 5, 6)); // equal by value: replaces
    EXPECT_EQ(added, 0);
    ASSERT_EQ(f.track->coordCount(), 1);
    EXPECT_EQ(f.track->keyframeAtIndex(0).location[0], 5);
    // Undo has to bring back the replaced record, with x = 1, and not simply delete the key.
    f.undo()->undo();
    EXPECT_EQ(f.track->keyframeAtIndex(0).location[0], 1);
}

TEST(PointTrackEditing, InsertOffTheGridStoresTheSnappedTimeAndKeepsTheOrder) {
    TrackOnWarpStack f;
    // Keys on the grid at 1/24 and 2/24; 0.07 s snaps to 2/24 (nearest) and must replace, not land between.
    f.track->insertKeyframe(key(YKTimeValueMake(24, 1), 1, 1));
    f.track->insertKeyframe(key(YKTimeValueMake(24, 2), 2, 2));
    // 0.07 * 24 = 1.68 rounds to 2 and 0.1 * 24 = 2.4 also rounds to 2, so both insertions replace
    // the key at 2/24 and the later one, with x = 4, wins.
    f.track->insertKeyframe(key(YKTimeValueMakeWithSeconds(1000, 0.07), 3, 3));
    f.track->insertKeyframe(key(YKTimeValueMakeWithSeconds(1000, 0.1), 4, 4)); // snaps to 2/24 as well
    const auto& keys = f.track->keyframes();
    // The comparison is strict, so two keys sharing one time fail here just as a swapped pair
    // does.
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_TRUE(YKT_LT(keys[i - 1].time, keys[i].time)) << "keys " << i - 1 << " and " << i << " out of order";
    // The key at time zero has index 0 and 1/24 has index 1, which puts 2/24 at index 2.
    ASSERT_EQ(f.track->indexOfKeyframeAtTime(YKTimeValueMake(24, 2)), 2);
    EXPECT_EQ(f.track->keyframeAtIndex(2).location[0], 4);
    for (const auto& k : keys)
        EXPECT_TRUE(f.target->renderTimebase()->isInTimebase(k.time));
}

// Undoing an insertion is a removal and posts as one; redo inserts again and posts a second added
// notification. Observers can therefore follow the track without knowing about undo.
TEST(PointTrackEditing, InsertAndRemoveAreUndoableAndNotified) {
    TrackOnWarpStack f;
    int added = 0, removed = 0;
    auto& centre = NSNotificationCenter::defaultCenter();
    auto a =
        centre.addObserverForName(VLKeyframeAddedNotification, f.track.get(), [&](const NSNotification&) { ++added; });
    auto r = centre.addObserverForName(VLKeyframeRemovedNotification, f.track.get(),
                                       [&](const NSNotification&) { ++removed; });
    f.track->insertKeyframe(key(YKTimeValueMake(24, 3), 1, 1));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(f.track->coordCount(), 2);
    f.undo()->undo();
    EXPECT_EQ(f.track->coordCount(), 1);
    EXPECT_EQ(removed, 1);
    f.undo()->redo();
    EXPECT_EQ(f.track->coordCount(), 2);
    EXPECT_EQ(added, 2);
}

TEST(PointTrackEditing, InsertionRegistersUndoEvenWhileManipulating) {
    TrackOnWarpStack f;
    // While this flag is set the track leaves moves out of the undo stack, but an insertion still
    // registers its own step.
    f.curve->manipulating = true;
    f.track->insertKeyframe(key(YKTimeValueMake(24, 3), 1, 1)); // new: registered
    f.track->moveKeyframeAtIndex(0, 9, 9, 0.5f, 0.5f, 0.5f);    // move: the curve records it
    f.curve->manipulating = false;
    // The one registered step removes the inserted key. The move to (9, 9) stays, and nothing
    // further is left to undo.
    f.undo()->undo();
    EXPECT_EQ(f.track->coordCount(), 1);
    EXPECT_EQ(f.track->keyframeAtIndex(0).location[0], 9);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(PointTrackEditing, AlignmentOnTwentyFourFramesMergesCloseKeys) {
    TrackOnWarpStack f;
    f.target->warpStack()->setAnimated(false);
    // Loaded off the grid (no snapping on the zero timebase for these times but 0), then aligned on 1/24 s.
    auto loose = std::make_shared<VLPointStack>();
    loose->insertKeyframe(key(YKTimeValueMake(1000, 45), 1, 1));
    loose->insertKeyframe(key(YKTimeValueMake(1000, 50), 2, 2));
    // Inserting before the last stack and then removing the last one leaves the loose track in the
    // final position, the one that follows the render timebase. Its keys were added before it
    // belonged to a point, so they still hold 45 and 50 ms.
    f.point->insertStack(loose, f.point->stackCount() - 1);
    f.point->removeStackAtIndex(f.point->stackCount() - 1);
    f.target->warpStack()->setAnimated(true);
    // Both the change count and the undo stack are cleared just before aligning, so the last two
    // checks see the effect of the alignment alone.
    f.document.updateChangeCountCleared();
    f.undo()->removeAllActions();
    // 0.045 * 24 = 1.08 and 0.050 * 24 = 1.2 both round to 1, so the two keys meet at 1/24 s and
    // the later one, with x = 2, survives.
    loose->alignKeyframesOnTimebase();
    ASSERT_EQ(loose->coordCount(), 1);
    EXPECT_TRUE(YKT_EQ(loose->keyframeAtIndex(0).time, YKTimeValueMake(24, 1)));
    EXPECT_EQ(loose->keyframeAtIndex(0).location[0], 2);
    EXPECT_FALSE(f.undo()->canUndo());          // alignment is not an undo step...
    EXPECT_TRUE(f.document.isDocumentEdited()); // ...but the document still has to be saved
}

TEST(PointTrackEditing, FrameRateChangeAlignsOnlyTracksOnTheRenderTimebase) {
    TrackOnWarpStack f;
    // Builds a track from archive bytes with keys at 0, 45 and 50 ms. Each x equals its time in
    // milliseconds, so a surviving key shows which one it was.
    auto offGrid = [] {
        auto bytes = forgeArchive("VLPointStack", [](NSCoder& c) {
            std::vector<uint8_t> data;
            for (int64_t ms : {0, 45, 50}) {
                _VLSmartCoord record{YKTimeValueMake(1000, ms), {static_cast<float>(ms), 0}, {0.5f, 0.5f, 0.5f}};
                uint8_t one[VLSmartCoordArchiveSize];
                VLSmartCoordToArchive(record, one);
                data.insert(data.end(), one, one + VLSmartCoordArchiveSize);
            }
            c.encodeInt32(3, "VL_coordCount");
            c.encodeBytes(data, "VL_coordArray_v4");
        });
        return unarchived<VLPointStack>(bytes);
    };
    auto image = offGrid(), warp = offGrid();
    f.point->removeAllStacks();
    // Position decides the timebase: the last stack follows the render timebase, the one before it
    // belongs to the still image.
    f.point->insertStacks({image, warp}, 0);
    // In the warp track 0 stays at 0 while 45 and 50 ms merge at 1/24 s, which leaves two keys,
    // the second with x = 50.
    f.point->renderTimebaseChanged(nullptr);
    EXPECT_EQ(image->coordCount(), 3); // a still image's track is not on the render timebase
    ASSERT_EQ(warp->coordCount(), 2);
    EXPECT_TRUE(YKT_EQ(warp->keyframeAtIndex(1).time, YKTimeValueMake(24, 1)));
    EXPECT_EQ(warp->keyframeAtIndex(1).location[0], 50);
    f.point->checkAndFixTimeIntegrity(); // the still image's one legal time is zero: the last key survives there
    ASSERT_EQ(image->coordCount(), 1);
    EXPECT_EQ(image->keyframeAtIndex(0).location[0], 50);
}

// ---- archive -----------------------------------------------------------------------------------------------

std::vector<uint8_t> bigEndianRecord(int64_t value, int32_t scale, uint32_t special, float x) {
    _VLSmartCoord record{{value, scale, special}, {x, 0}, {0.5f, 0.5f, 0.5f}};
    std::vector<uint8_t> bytes(VLSmartCoordArchiveSize);
    VLSmartCoordToArchive(record, bytes.data());
    return bytes;
}

std::vector<uint8_t> forgedTrack(std::function<void(NSCoder&)> write) {
    return forgeArchive("VLPointStack", std::move(write));
}

// The first 16 bytes of a record are its time. The 1 in the last of them sets the stored zero time
// apart from an all-zero record.
TEST(PointTrackArchive, ZeroTimeIsStoredAsSixteenBigEndianBytes) {
    _VLSmartCoord record{YKTimeValueZero, {0, 0}, {0, 0, 0}};
    uint8_t bytes[VLSmartCoordArchiveSize];
    VLSmartCoordToArchive(record, bytes);
    const uint8_t zero[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(bytes, zero, 16), 0);
}

TEST(PointTrackArchive, RoundTripKeepsEveryField) {
    auto track = threeKeys(0.25f);
    // 1001/30000 s is about 0.0334 s, so this key sorts in at index 1. It is not a whole number of
    // milliseconds, so a reader that rescaled times would be caught.
    track->insertKeyframe(_VLSmartCoord{YKTimeValueMake(30000, 1001), {-1.5f, 3e-8f}, {0.1f, -0.2f, 0.3f}});
    auto copy = unarchived<VLPointStack>(archived(track));
    ASSERT_EQ(copy->coordCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const _VLSmartCoord &a = copy->keyframeAtIndex(i), &b = track->keyframeAtIndex(i);
        // Fields are compared one by one because YKT_EQ works by value and would accept a time
        // whose scale had changed.
        EXPECT_TRUE(a.time.timeValue == b.time.timeValue && a.time.timeScale == b.time.timeScale &&
                    a.time.special == b.time.special);
        EXPECT_EQ(std::memcmp(a.location, b.location, sizeof a.location), 0);
        EXPECT_EQ(std::memcmp(a.catmull, b.catmull, sizeof a.catmull), 0);
    }
    EXPECT_EQ(archived(copy), archived(track));
}

// A time of sixteen zero bytes must be read as the zero time, although the writer stores that time
// with a final 1.
TEST(PointTrackArchive, AllZeroRecordTimeReadsAsTheZeroTime) {
    auto bytes = forgedTrack([](NSCoder& c) {
        c.encodeInt32(1, "VL_coordCount");
        c.encodeBytes(bigEndianRecord(0, 0, 0, 4), "VL_coordArray_v4");
    });
    auto track = unarchived<VLPointStack>(bytes);
    EXPECT_EQ(track->keyframeAtIndex(0).time.special, YKTimeSpecialZero);
    EXPECT_EQ(track->keyframeAtIndex(0).location[0], 4);
}

// A legacy record is six big-endian floats, 24 bytes, under its own key: seconds, x, y and three
// shape values. 1.5 s becomes 1500 at scale 1000.
TEST(PointTrackArchive, LegacyRecordsBecomeMilliseconds) {
    auto bytes = forgedTrack([](NSCoder& c) {
        const float fields[6] = {1.5f, 0.25f, 0.75f, 0.5f, 0.5f, 0.5f};
        std::vector<uint8_t> data(24);
        for (int k = 0; k < 6; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &fields[k], 4);
            // Writes the most significant byte first, with shifts of 24, 16, 8 and 0, so the
            // result does not depend on the host's byte order.
            for (int b = 0; b < 4; ++b)
                data[4 * k + b] = static_cast<uint8_t>(bits >> (24 - 8 * b));
        }
        c.encodeInt32(1, "VL_coordCount");
        c.encodeBytes(data, "VL_coordArray");
    });
    auto track = unarchived<VLPointStack>(bytes);
    const _VLSmartCoord& k = track->keyframeAtIndex(0);
    EXPECT_EQ(k.time.timeValue, 1500);
    EXPECT_EQ(k.time.timeScale, 1000);
    EXPECT_EQ(k.location[1], 0.75f);
}

// Count and byte length are set separately so that they can contradict each other; the array
// itself is filled with zeros.
struct BadTrack {
    const char* what;
    int32_t count;
    const char* key; // nullptr: no array
    std::size_t bytes;
};

class PointTrackBadArchive : public testing::TestWithParam<BadTrack> {};

TEST_P(PointTrackBadArchive, RaisesBadSize) {
    const BadTrack c = GetParam();
    auto bytes = forgedTrack([&](NSCoder& coder) {
        coder.encodeInt32(c.count, "VL_coordCount");
        if (c.key)
            coder.encodeBytes(std::vector<uint8_t>(c.bytes, 0), c.key);
    });
    try {
        unarchived<VLPointStack>(bytes);
        FAIL() << c.what << " was read";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Bad Size") << c.what;
    }
}

// Records take 36 bytes, or 24 in the legacy array, so 71 and 47 are each one byte short of two
// records. For the largest count, 2147483647 * 36 = 77309411292, which cut to a signed 32-bit
// number would be -36. A count of zero is refused too, as a stored track must hold at least one
// key.
INSTANTIATE_TEST_SUITE_P(Cases, PointTrackBadArchive,
                         testing::Values(BadTrack{"71 bytes for two records", 2, "VL_coordArray_v4", 71},
                                         BadTrack{"a count whose byte size wraps 32 bits", 0x7FFFFFFF,
                                                  "VL_coordArray_v4", 36},
                                         BadTrack{"a negative count", -1, "VL_coordArray_v4", 0},
                                         BadTrack{"an empty track", 0, "VL_coordArray_v4", 0},
                                         BadTrack{"a short legacy array", 2, "VL_coordArray", 47},
                                         BadTrack{"no array at all", 3, nullptr, 0}));

// The track is stored under named keys, so a coder without keys has to be turned down with an
// exception.
TEST(PointTrackArchive, SequentialCodersAreNotSupported) {
    auto track = threeKeys(0.5f);
    try {
        NSArchiver::archivedDataWithRootObject(track);
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Not Supported");
    }
}

} // namespace

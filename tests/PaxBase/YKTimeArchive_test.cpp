/*
 * Checks the archived form of time values, vectors, times, ranges and timebases, including how
 * readers treat damaged or older data. Regular objects go through roundTrip, while forgeArchive
 * writes keys by hand under a class name to build archives that are truncated, unsorted or
 * incomplete. raisedName turns the exception of a failed read into a name that can be compared.
 * The time, range and timebase coders also have to refuse a coder without keys, which
 * SequentialCoderStub plays.
 */
#include "NSCoder+PaxBase.h"
#include "YKTime.h"
#include "YKTimeRange.h"
#include "YKTimebase.h"

#include "ArchiveForgery.h"
#include "NSException.h"
#include "TimeAssertions.h"

#include <gtest/gtest.h>

namespace {

/// The exception name raised by `body`, or "" when nothing was raised.
template <class Body> std::string raisedName(Body body, std::string* reason = nullptr) {
    // The reason is written only when something is raised, so a caller's preset text reveals that
    // nothing was. Exceptions of other types pass through.
    try {
        body();
    } catch (const NSException& e) {
        if (reason)
            *reason = e.reason();
        return e.name();
    }
    return "";
}

/// Reads the list keys of a timebase archive as they were written.
struct TimebaseProbe : NSObject {
    NS_OBJECT_CLASS(TimebaseProbe, NSObject)
    int64_t count = -1;
    bool hasTimes = false;
    size_t timesLength = 0;
    // Asks for the key separately, because an absent block and an empty one both give a length of
    // 0.
    void initWithCoder(NSCoder& coder) override {
        count = coder.decodeInt64("YKTimebase_timeCount");
        hasTimes = coder.containsValueForKey("YKTimebase_times");
        timesLength = coder.decodeBytes("YKTimebase_times").size();
    }
};

// Writes keys at the top level, without a root object, so that an unarchiver can read them
// directly by name.
std::vector<uint8_t> topLevelArchive(std::function<void(NSKeyedArchiver&)> write) {
    NSKeyedArchiver archiver;
    write(archiver);
    return archiver.finishEncoding();
}

} // namespace

TEST(YKTimeArchive, TimeValueAndVectorHaveFixedBytes) {
    const _YKTimeValue t{-2, 30000, YKTimeSpecialNone};
    const double vector[2] = {1.0, -2.0};
    auto data = topLevelArchive([&](NSKeyedArchiver& a) {
        yk_encodeTimeValue(a, t, "t");
        yk_encodeTimeValue(a, YKTimeValuePositiveInfinity, "inf");
        yk_encodeVector2(a, vector, "v");
    });
    NSKeyedUnarchiver reader(data);
    // The record is 16 bytes, little-endian: 8 for the value, 4 for the scale and 4 for the kind.
    // Here -2 becomes fe followed by seven ff, and 30000, which is 0x7530, becomes 30 75 00 00.
    EXPECT_EQ(reader.decodeBytes("t"), (std::vector<uint8_t>{0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x30, 0x75,
                                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Unlike time values, vector components are big-endian doubles: 1.0 starts with 3f f0 and -2.0
    // with c0 00.
    EXPECT_EQ(reader.decodeBytes("v"), (std::vector<uint8_t>{0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0xc0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TIME(yk_decodeTimeValueForKey(reader, "t"), t);
    EXPECT_TIME(yk_decodeTimeValueForKey(reader, "inf"), YKTimeValuePositiveInfinity);
    double back[2] = {0, 0};
    yk_decodeVector2(reader, back, "v");
    EXPECT_EQ(back[0], 1.0);
    EXPECT_EQ(back[1], -2.0);
}

TEST(YKTimeArchive, WrongLengthIsAnEncodingMismatch) {
    const uint8_t bytes[17] = {};
    auto data = topLevelArchive([&](NSKeyedArchiver& a) {
        a.encodeBytes(bytes, 15, "short");
        a.encodeBytes(bytes, 17, "long");
    });
    NSKeyedUnarchiver reader(data);
    // One byte too few, one too many and no entry at all fail in the same way; a missing key is
    // not read as zero.
    for (const char* key : {"short", "long", "absent"}) {
        std::string reason = "unset";
        EXPECT_EQ(raisedName([&] { yk_decodeTimeValueForKey(reader, key); }, &reason), "YKTimeValue encoding mismatch")
            << key;
        EXPECT_EQ(reason, "");
        // The 7s show that the length is checked before the output is touched.
        double vector[2] = {7, 7};
        EXPECT_EQ(raisedName([&] { yk_decodeVector2(reader, vector, key); }), "YKTimeValue encoding mismatch");
        EXPECT_EQ(vector[0], 7.0) << "nothing is read";
    }
}

TEST(YKTimeArchive, TimesRoundTripAndReadOlderForms) {
    for (_YKTimeValue t : {tv(1001, 30000), tv(-5, 1000), YKTimeValueZero, YKTimeValueUndefined,
                           YKTimeValueNegativeInfinity, YKTimeValuePositiveInfinity}) {
        auto back = roundTrip(YKTime::timeWithTimeValue(t));
        ASSERT_TRUE(back);
        EXPECT_TIME(back->timeValue(), t);
    }
    // An archive that holds only seconds as a double is read at scale 1000, so 0.25 becomes
    // 250/1000.
    auto seconds = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKTime>(
        forgeArchive("YKTime", [](NSCoder& c) { c.encodeDouble(0.25, "time"); }));
    EXPECT_TIME(seconds->timeValue(), tv(250, 1000));
    // Separate scale and value keys are taken as written: -1200/600 is not reduced to -2/1.
    auto scaled = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKTime>(forgeArchive("YKTime", [](NSCoder& c) {
        c.encodeInt32(600, "YKTime_timeScale");
        c.encodeInt64(-1200, "YKTime_timeValue");
    }));
    EXPECT_TIME(scaled->timeValue(), tv(-1200, 600));
    // Without any known key the result is 0 at scale 0, which still has to equal the zero time.
    auto bare = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKTime>(forgeArchive("YKTime", [](NSCoder&) {}));
    EXPECT_TIME(bare->timeValue(), tv(0, 0));
    EXPECT_TRUE(bare->isEqualTo(YKTime::zeroTime().get()));
    // 8 bytes are half a record, which raises instead of being padded.
    auto broken = forgeArchive("YKTime", [](NSCoder& c) { c.encodeBytes(std::vector<uint8_t>(8), "YKTimeValue"); });
    EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(broken); }), "YKTimeValue encoding mismatch");

    SequentialCoderStub sequential;
    YKTime time;
    EXPECT_EQ(raisedName([&] { time.encodeWithCoder(sequential); }), "Keyed coding required");
    EXPECT_EQ(raisedName([&] { time.initWithCoder(sequential); }), "Keyed coding required");
    EXPECT_TIME(time.timeValue(), tv(0, 1000)) << "left as it was";
    // An object of another class compares as unequal instead of being read as a time.
    EXPECT_FALSE(time.isEqual(YKTimeRange::timeRangeWithStartEnd(tv(0, 1), tv(1, 1)).get()));
}

TEST(YKTimeArchive, RangesNeedBothBounds) {
    auto range = roundTrip(YKTimeRange::timeRangeWithStartEnd(tv(1, 3), YKTimeValuePositiveInfinity));
    EXPECT_TIME(range->start(), tv(1, 3));
    EXPECT_TIME(range->end(), YKTimeValuePositiveInfinity);
    // Only the start is written, so the failure comes from the missing end: an open bound has to
    // be stored as an infinity, as in the range above.
    auto startOnly =
        forgeArchive("YKTimeRange", [](NSCoder& c) { yk_encodeTimeValue(c, tv(1, 1), "YKTimeRange_start"); });
    EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(startOnly); }),
              "YKTimeValue encoding mismatch");
    SequentialCoderStub sequential;
    EXPECT_EQ(raisedName([&] { range->encodeWithCoder(sequential); }), "Keyed coding required");
}

TEST(YKTimeArchive, TimebasesRoundTrip) {
    auto film = YKTimebase::timebaseWithPeriod(tv(1001, 30000), tv(0, 1), tv(10, 1));
    film->setName("timebase_project");
    auto back = roundTrip(film);
    EXPECT_TRUE(back->areTimesEqualWith(film.get()));
    EXPECT_EQ(back->name(), "timebase_project");
    EXPECT_TIME(back->period(), tv(1001, 30000));

    auto list = YKTimebase::emptyTimebase();
    // Uneven gaps, so the times cannot be rebuilt from a period and have to be stored one by one.
    for (int k : {0, 1, 3})
        list->appendTime(tv(k, 1));
    auto listBack = roundTrip(list);
    EXPECT_TRUE(listBack->areTimesEqualWith(list.get()));
    // 3000/1000 equals 3/1, so the lookup has to find it at index 2 in spite of the other scale.
    EXPECT_EQ(listBack->indexOfTime(tv(3000, 1000)), 2) << "the index is rebuilt";
    EXPECT_EQ(listBack->name(), "");

    // What the writer stores: one 16-byte record per time, and no block at all for an empty list.
    NSClassRegistry::registerClass<TimebaseProbe>("TimebaseProbe");
    for (auto [timebase, count] : {std::pair{list, 3}, std::pair{YKTimebase::emptyTimebase(), 0}}) {
        NSKeyedUnarchiver reader(NSKeyedArchiver::archivedDataWithRootObject(timebase));
        // Maps the archived class name to the probe, so the probe receives the keys that
        // YKTimebase wrote.
        reader.setClass("TimebaseProbe", "YKTimebase");
        auto probe = reader.decodeObjectOfClass<TimebaseProbe>("root");
        EXPECT_EQ(probe->count, count);
        EXPECT_EQ(probe->hasTimes, count > 0);
        // 3 times take 48 bytes, and the empty list takes 0.
        EXPECT_EQ(probe->timesLength, size_t(16 * count));
    }

    auto emptyBack = roundTrip(YKTimebase::emptyTimebase());
    EXPECT_EQ(emptyBack->timeCount(), 0u);
    EXPECT_EQ(emptyBack->type(), 1u);

    SequentialCoderStub sequential;
    EXPECT_EQ(raisedName([&] { film->encodeWithCoder(sequential); }), "Keyed coding required");
}

namespace {

/// A list timebase archive whose times block is written by hand.
std::vector<uint8_t> listArchive(int64_t count, const std::vector<_YKTimeValue>& times, size_t trim = 0) {
    // The count is written independently of the block, so the two can be made to disagree, and
    // trim cuts bytes off the end of the block.
    return forgeArchive("YKTimebase", [=](NSCoder& c) {
        c.encodeBool(true, "YKTimebase_hasBeginning");
        c.encodeBool(true, "YKTimebase_hasEnd");
        c.encodeInt32(1, "YKTimebase_type");
        // front() and back() are undefined on an empty vector, so zero stands in for the bounds.
        yk_encodeTimeValue(c, times.empty() ? YKTimeValueZero : times.front(), "YKTimebase_beginning");
        yk_encodeTimeValue(c, times.empty() ? YKTimeValueZero : times.back(), "YKTimebase_end");
        yk_encodeTimeValue(c, tv(1, 1), "YKTimebase_period");
        c.encodeInt64(count, "YKTimebase_timeCount");
        std::vector<uint8_t> block;
        for (const _YKTimeValue& t : times) {
            _YKSwappedTimeValue s = YKTimeValueToSwapped(t);
            block.insert(block.end(), s.bytes, s.bytes + 16);
        }
        // trim must not exceed the block size, since the unsigned subtraction would wrap to a huge
        // length.
        block.resize(block.size() - trim);
        c.encodeBytes(block, "YKTimebase_times");
    });
}

} // namespace

TEST(YKTimeArchive, TimebaseReaderRefusesBadLists) {
    const std::vector<_YKTimeValue> good = {tv(0, 1), tv(1, 1), tv(3, 1)};
    // An intact archive is read first, which shows that the refusals below come from the one thing
    // each of them changes.
    auto read = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKTimebase>(listArchive(3, good));
    ASSERT_EQ(read->timeCount(), 3u);
    EXPECT_TIME(read->timeAtIndex(2), tv(3, 1));

    std::string reason;
    // Leaves 47 bytes where 3 records need 48.
    EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(listArchive(3, good, 1)); }, &reason),
              NSInternalInconsistencyException);
    EXPECT_EQ(reason, "l != c * sizeof(struct _YKSwappedTimeValue)");
    // 4 records would need 64 bytes, but the block has 48.
    EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(listArchive(4, good)); }),
              NSInternalInconsistencyException);
    // INT64_MAX / 8 is 2^60 - 1, and 16 bytes for each comes to 2^64 - 16, beyond int64_t.
    EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(listArchive(INT64_MAX / 8, good)); }),
              NSInternalInconsistencyException)
        << "a count whose byte size overflows";

    const std::vector<_YKTimeValue> unsorted = {tv(0, 1), tv(3, 1), tv(1, 1)};
    const std::vector<_YKTimeValue> duplicate = {tv(0, 1), tv(1, 1), tv(1000, 1000)};
    const std::vector<_YKTimeValue> undefined = {tv(0, 1), YKTimeValueUndefined};
    // These lists have the right length, so they pass the size check and fail on their contents: 3
    // before 1, then 1/1 next to the equal 1000/1000, then an undefined time, which has no order
    // against ordinary ones. The exception name differs from that of the size check.
    for (const auto& times : {unsorted, duplicate, undefined})
        EXPECT_EQ(
            raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(listArchive(int64_t(times.size()), times)); }),
            NSInvalidUnarchiveOperationException);

    // The block still holds 48 bytes, yet the size check does not apply to a count below 1.
    auto noCount = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKTimebase>(listArchive(-1, good));
    EXPECT_EQ(noCount->timeCount(), 0u) << "a count of 0 or below leaves the list empty";
    // The period is missing here as well, but the exception raised is the one for the unknown
    // type.
    auto badType = forgeArchive("YKTimebase", [](NSCoder& c) { c.encodeInt32(7, "YKTimebase_type"); });
    EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(badType); }),
              NSInvalidUnarchiveOperationException);
    // Both bounds are present, so the mismatch comes from the period.
    auto noPeriod = forgeArchive("YKTimebase", [](NSCoder& c) {
        yk_encodeTimeValue(c, YKTimeValueNegativeInfinity, "YKTimebase_beginning");
        yk_encodeTimeValue(c, YKTimeValuePositiveInfinity, "YKTimebase_end");
    });
    EXPECT_EQ(raisedName([&] { NSKeyedUnarchiver::unarchiveObjectWithData(noPeriod); }),
              "YKTimeValue encoding mismatch");
}

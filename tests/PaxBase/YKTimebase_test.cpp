/*
 * Exercises the snapping, stepping and membership rules of a timebase, a set of legal times held
 * either as a period with optional bounds or as an ascending list. Fixed tables come first for a
 * periodic grid, then random seconds check that the lower, greater and nearest answers fit
 * together and that stepping from the lower one reaches the greater. Later tests cover what
 * changes when a grid has ends, and how lists differ: they are filled through appendTime in rising
 * order and match times by value at another scale. A timebase without times snaps to zero.
 */
#include "YKTimebase.h"

#include "NSException.h"
#include "TimeAssertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

struct Rate {
    const char* name;
    _YKTimeValue period;
};
// The periods differ in scale and shape: 1000/24000 is not in lowest terms and 1001/30000 is no
// whole frame rate, so code that reduces fractions or assumes whole rates would fail here.
const Rate kRates[] = {
    {"24", tv(1000, 24000)},
    {"25", tv(1, 25)},
    {"29.97", tv(1001, 30000)},
    {"1000", tv(1, 1000)},
};

} // namespace

TEST(YKTimebase, PeriodicSnappingAtCommonRates) {
    // With q as seconds divided by the period, lower is the floor, greater the ceiling and nearest
    // the rounded count, each times the period. For 0.06 s at 1000/24000, q is 1.44, giving 1000,
    // 1000 and 2000 over 24000 for nearest, lower and greater. Halves go away from zero, so q =
    // -1.5 gives -2. At 60 s and 1001/30000, q is 1798.2, and the greater answer is frame 1799.
    struct Case {
        _YKTimeValue period;
        double seconds;
        _YKTimeValue nearest, lower, greater;
    } cases[] = {
        {tv(1000, 24000), 0.06, tv(1000, 24000), tv(1000, 24000), tv(2000, 24000)},
        {tv(1000, 24000), 0.0625, tv(2000, 24000), tv(1000, 24000), tv(2000, 24000)}, // q = 1.5 rounds up
        {tv(1000, 24000), -0.0625, tv(-2000, 24000), tv(-2000, 24000), tv(-1000, 24000)},
        {tv(1000, 24000), 0.0833, tv(2000, 24000), tv(1000, 24000), tv(2000, 24000)},
        {tv(1000, 24000), 0.0417, tv(1000, 24000), tv(1000, 24000), tv(2000, 24000)},
        {tv(1, 25), 0.02, tv(1, 25), tv(0, 25), tv(1, 25)},
        {tv(1, 25), 10.0, tv(250, 25), tv(250, 25), tv(250, 25)},
        {tv(1001, 30000), 1.0, tv(30030, 30000), tv(29029, 30000), tv(30030, 30000)},
        {tv(1001, 30000), 60.0, tv(1798 * 1001, 30000), tv(1798 * 1001, 30000), tv(1799 * 1001, 30000)},
        {tv(1, 1000), 0.0015, tv(2, 1000), tv(1, 1000), tv(2, 1000)},
        {tv(1, 1000), -0.0015, tv(-2, 1000), tv(-2, 1000), tv(-1, 1000)},
        {tv(1, 1000), 0.0, tv(0, 1000), tv(0, 1000), tv(0, 1000)},
    };
    for (const Case& c : cases) {
        YKTimebase timebase(c.period);
        SCOPED_TRACE(testing::Message() << c.period.timeValue << "/" << c.period.timeScale << " at " << c.seconds);
        EXPECT_TIME(timebase.timeNearestToSeconds(c.seconds), c.nearest);
        EXPECT_TIME(timebase.timeLowerThanOrEqualToSeconds(c.seconds), c.lower);
        EXPECT_TIME(timebase.timeGreaterThanOrEqualToSeconds(c.seconds), c.greater);
    }
    YKTimebase film(tv(1000, 24000));
    EXPECT_TIME(film.timeNearestToTime(YKTimeValueZero), tv(0, 24000)) << "the answer carries the period's scale";
    EXPECT_TIME(film.timeNearestToTime(tv(1, 12)), tv(2000, 24000));
    EXPECT_TIME(film.timeNearestToTime(YKTimeValueUndefined), YKTimeValueUndefined);
    EXPECT_TIME(film.timeNearestToTime(YKTimeValuePositiveInfinity), YKTimeValuePositiveInfinity);
    // The argument is finite, but its count of periods is far too large for a 64-bit value, so the
    // answer becomes infinity instead of wrapping.
    EXPECT_TIME(film.timeNearestToSeconds(1e300), YKTimeValuePositiveInfinity);
    EXPECT_TIME(film.timeNearestToSeconds(-INFINITY), YKTimeValueNegativeInfinity);
}

TEST(YKTimebase, PeriodicSnapsBracketEveryArgument) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> seconds(-100.0, 100.0);
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        YKTimebase timebase(rate.period);
        const double frame = YKTimeValueGetSeconds(rate.period);
        for (int i = 0; i < 2000; ++i) {
            double x = seconds(random);
            _YKTimeValue lower = timebase.timeLowerThanOrEqualToSeconds(x);
            _YKTimeValue greater = timebase.timeGreaterThanOrEqualToSeconds(x);
            _YKTimeValue nearest = timebase.timeNearestToSeconds(x);
            ASSERT_TRUE(timebase.isInTimebase(lower) && timebase.isInTimebase(greater) &&
                        timebase.isInTimebase(nearest));
            double l = YKTimeValueGetSeconds(lower), g = YKTimeValueGetSeconds(greater);
            // These two bounds are tested without tolerance. Slack of one part in 1e9 is given
            // just to the distance below, since both the frame length and the difference are
            // rounded doubles.
            ASSERT_LE(l, x);
            ASSERT_GE(g, x);
            ASSERT_LT(x - l, frame * (1 + 1e-9));
            _YKTimeValue next;
            // Links snapping with stepping: if x lies between two frames, one step from lower must
            // reach greater. If x is itself a legal time, lower and greater coincide and the step
            // goes past both.
            ASSERT_TRUE(timebase.getTimeAfter(next, lower));
            ASSERT_TRUE(YKT_EQ(next, greater) || YKT_EQ(lower, greater));
            ASSERT_TRUE(YKT_EQ(nearest, std::fabs(g - x) <= std::fabs(x - l) ? greater : lower)) << x;
        }
    }
}

TEST(YKTimebase, PeriodicSteppingInThePeriodsScale) {
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.name);
        YKTimebase timebase(rate.period);
        _YKTimeValue frame3 = YKTimeValueMultiply(rate.period, 3);
        _YKTimeValue out;
        ASSERT_TRUE(timebase.getTimeAfter(out, frame3));
        EXPECT_TIME(out, YKTimeValueMultiply(rate.period, 4));
        ASSERT_TRUE(timebase.getTimeBefore(out, frame3));
        EXPECT_TIME(out, YKTimeValueMultiply(rate.period, 2));
        ASSERT_TRUE(timebase.getTimeBefore(out, YKTimeValueZero));
        EXPECT_TIME(out, YKTimeValueNegate(rate.period)) << "unbounded grids go on below zero";
        ASSERT_TRUE(timebase.getDuration(out, frame3));
        EXPECT_TRUE(YKT_EQ(out, rate.period));
    }
    // A legal time written at another scale steps by one period of time, not by P units of its own scale.
    YKTimebase film(tv(1000, 24000));
    _YKTimeValue out;
    // 1/24 equals 1000/24000, so the next frame is 2000/24000. Adding 1000 to the numerator as
    // written would give 1001/24, almost 42 seconds.
    ASSERT_TRUE(film.getTimeAfter(out, tv(1, 24)));
    EXPECT_TIME(out, tv(2000, 24000));
    ASSERT_TRUE(film.getTimeBefore(out, tv(1, 12)));
    EXPECT_TIME(out, tv(1000, 24000));
    YKTimebase pal(tv(1, 25));
    ASSERT_TRUE(pal.getTimeAfter(out, tv(40, 1000)));
    EXPECT_TIME(out, tv(2, 25));
    YKTimebase ntsc(tv(1001, 30000));
    ASSERT_TRUE(ntsc.getTimeAfter(out, tv(1001, 30000)));
    EXPECT_TIME(out, tv(2002, 30000));
    ASSERT_TRUE(ntsc.getTimeAfter(out, tv(2002, 60000)));
    EXPECT_TIME(out, tv(2002, 30000));
    // A refused step returns false and also overwrites out with zero; the 2002/30000 left by the
    // previous call must not survive.
    EXPECT_FALSE(film.getTimeAfter(out, YKTimeValuePositiveInfinity));
    EXPECT_TIME(out, YKTimeValueZero);
    EXPECT_FALSE(film.getTimeAfter(out, YKTimeValueUndefined));
}

TEST(YKTimebase, BoundedPeriodicClampsAndStopsAtItsEnds) {
    YKTimebase timebase(tv(1000, 24000), tv(0, 1), tv(2, 1));
    EXPECT_TRUE(timebase.hasBeginning());
    EXPECT_TRUE(timebase.hasEnd());
    // Clamping wins over direction: for -0.001 the lower-or-equal answer is 0, which is above the
    // argument. The answer is the bound as it was given, 0/1, and not 0/24000.
    for (double x : {-0.001, -5.0}) {
        EXPECT_TIME(timebase.timeNearestToSeconds(x), tv(0, 1));
        EXPECT_TIME(timebase.timeLowerThanOrEqualToSeconds(x), tv(0, 1));
        EXPECT_TIME(timebase.timeGreaterThanOrEqualToSeconds(x), tv(0, 1));
    }
    for (double x : {2.0, 7.5}) {
        EXPECT_TIME(timebase.timeNearestToSeconds(x), tv(2, 1));
        EXPECT_TIME(timebase.timeLowerThanOrEqualToSeconds(x), tv(2, 1));
        EXPECT_TIME(timebase.timeGreaterThanOrEqualToSeconds(x), tv(2, 1));
    }
    // On the unbounded grid infinity passed through unchanged; with bounds it becomes the end or
    // the beginning.
    EXPECT_TIME(timebase.timeGreaterThanOrEqualToTime(YKTimeValuePositiveInfinity), tv(2, 1));
    EXPECT_TIME(timebase.timeLowerThanOrEqualToTime(YKTimeValueNegativeInfinity), tv(0, 1));

    _YKTimeValue out;
    ASSERT_TRUE(timebase.getTimeAfter(out, YKTimeValueZero));
    EXPECT_TIME(out, tv(1000, 24000));
    EXPECT_FALSE(timebase.getTimeBefore(out, YKTimeValueZero));
    EXPECT_TIME(out, YKTimeValueZero);
    ASSERT_TRUE(timebase.getTimeBefore(out, tv(1000, 24000)));
    EXPECT_TIME(out, tv(0, 24000));
    // 48000/24000 is 2 s, the end itself. It has no successor, so the step is refused, and so is
    // the duration, which needs one.
    EXPECT_FALSE(timebase.getTimeAfter(out, tv(48000, 24000)));
    EXPECT_FALSE(timebase.getDuration(out, tv(48000, 24000)));
    EXPECT_TIME(out, YKTimeValueZero);

    // Bounded at 29.97 and at 1000 per second: the last step lands on the end or is refused.
    YKTimebase ntsc(tv(1001, 30000), tv(0, 30000), tv(10010, 30000));
    ASSERT_TRUE(ntsc.getTimeAfter(out, tv(9009, 30000)));
    EXPECT_TIME(out, tv(10010, 30000));
    EXPECT_FALSE(ntsc.getTimeAfter(out, tv(10010, 30000)));
    YKTimebase millis(tv(1, 1000), tv(-5, 1000), tv(5, 1000));
    ASSERT_TRUE(millis.getTimeBefore(out, tv(-4, 1000)));
    EXPECT_TIME(out, tv(-5, 1000));
    EXPECT_FALSE(millis.getTimeBefore(out, tv(-5, 1000)));

    _YKTimeValue before, after;
    double alpha = -1;
    // alpha is the position between the neighbours: (1500 - 1000) / 1000 = 0.5. On a legal time it
    // is 0. Outside the bounds the call returns false, and at -1 s both neighbours are the
    // beginning.
    EXPECT_TRUE(timebase.getTimesAround(tv(1500, 24000), before, after, alpha));
    EXPECT_TIME(before, tv(1000, 24000));
    EXPECT_TIME(after, tv(2000, 24000));
    EXPECT_DOUBLE_EQ(alpha, 0.5);
    EXPECT_TRUE(timebase.getTimesAround(tv(1000, 24000), before, after, alpha));
    EXPECT_EQ(alpha, 0.0);
    EXPECT_FALSE(timebase.getTimesAround(tv(-1, 1), before, after, alpha));
    EXPECT_TIME(before, tv(0, 1));
    EXPECT_TIME(after, tv(0, 1));
    EXPECT_FALSE(timebase.getTimesAround(tv(3, 1), before, after, alpha));
    EXPECT_TIME(after, tv(2, 1));
}

TEST(YKTimebase, MembershipAndEquality) {
    YKTimebase film(tv(1000, 24000));
    EXPECT_TRUE(film.isInTimebase(tv(2000, 24000)));
    EXPECT_FALSE(film.isInTimebase(tv(1, 12))) << "the same time at another scale is not a legal record";
    EXPECT_FALSE(film.isInTimebase(tv(1500, 24000)));
    EXPECT_TRUE(film.isInTimebase(YKTimeValueZero));
    EXPECT_FALSE(film.isInTimebase(YKTimeValueUndefined));

    auto zero = YKTimebase::zeroTimebase();
    EXPECT_TRUE(zero->isZeroTimebase());
    EXPECT_TRUE(zero->isInTimebase(YKTimeValueZero));
    EXPECT_TRUE(zero->isInTimebase(tv(0, 600)));
    EXPECT_FALSE(zero->isInTimebase(tv(1, 600)));
    _YKTimeValue out;
    EXPECT_FALSE(zero->getTimeAfter(out, YKTimeValueZero));
    EXPECT_TRUE(YKT_EQ(zero->timeNearestToSeconds(3.0), YKTimeValueZero));

    // Equality of timebases compares the period by value, so 1000/24000 matches 1/24 even though
    // membership is strict about scale. Bounds count too: the same period with ends is a different
    // set.
    EXPECT_TRUE(film.areTimesEqualWith(YKTimebase::timebaseWithPeriod(tv(1, 24)).get()));
    EXPECT_FALSE(film.areTimesEqualWith(YKTimebase::timebaseWithPeriod(tv(1, 25)).get()));
    EXPECT_FALSE(film.areTimesEqualWith(YKTimebase::timebaseWithPeriod(tv(1, 24), tv(0, 1), tv(1, 1)).get()));
    EXPECT_FALSE(film.areTimesEqualWith(YKTimebase::emptyTimebase().get()));
    EXPECT_FALSE(film.areTimesEqualWith(nullptr));
    film.setName("timebase_project");
    EXPECT_EQ(film.name(), "timebase_project");
    // A periodic grid stores no list, so its count is 0, the lookup answers NotFound even for the
    // legal time 0, and access by index throws.
    EXPECT_EQ(film.timeCount(), 0u);
    EXPECT_EQ(film.indexOfTime(tv(0, 1)), YKTimebase::NotFound);
    EXPECT_THROW(film.timeAtIndex(0), NSException);
    _YKTimeValue room[1];
    EXPECT_THROW(film.getTimes(room), NSException);
}

TEST(YKTimebase, ListSnapsStepsAndFindsTimesAtAnyScale) {
    YKTimebase list;
    list.appendTime(tv(0, 1));
    list.appendTime(tv(1, 1));
    list.appendTime(tv(3, 1));
    EXPECT_TIME(list.timeNearestToSeconds(2.0), tv(3, 1)) << "a tie goes to the later time";
    EXPECT_TIME(list.timeNearestToSeconds(1.9), tv(1, 1));
    EXPECT_TIME(list.timeLowerThanOrEqualToSeconds(2.9), tv(1, 1));
    EXPECT_TIME(list.timeGreaterThanOrEqualToSeconds(1.1), tv(3, 1));
    EXPECT_TIME(list.timeGreaterThanOrEqualToTime(tv(1001, 1000)), tv(3, 1));
    EXPECT_TIME(list.timeLowerThanOrEqualToTime(tv(1, 1)), tv(1, 1));
    EXPECT_TIME(list.timeNearestToSeconds(-4.0), tv(0, 1));
    EXPECT_TIME(list.timeNearestToSeconds(9.0), tv(3, 1));
    // The span is divided by the number of times, not of gaps: 3 / 3 = 1, where gaps would give
    // 1.5.
    EXPECT_TIME(list.period(), tv(1, 1)) << "3 s spread over 3 times";
    EXPECT_TIME(list.beginning(), tv(0, 1));
    EXPECT_TIME(list.end(), tv(3, 1));
    EXPECT_EQ(list.indexOfTime(tv(3000, 1000)), 2);
    EXPECT_EQ(list.indexOfTime(tv(2, 1)), YKTimebase::NotFound);
    // Unlike a periodic grid, a list accepts a stored time written at another scale; 24/24 matches
    // 1/1.
    EXPECT_TRUE(list.isInTimebase(tv(24, 24)));
    EXPECT_FALSE(list.isInTimebase(tv(2, 1)));

    _YKTimeValue out;
    EXPECT_FALSE(list.getTimeAfter(out, tv(3, 1)));
    ASSERT_TRUE(list.getTimeAfter(out, tv(1000, 1000)));
    EXPECT_TIME(out, tv(3, 1));
    ASSERT_TRUE(list.getTimeBefore(out, tv(1, 1)));
    EXPECT_TIME(out, tv(0, 1));
    EXPECT_FALSE(list.getTimeBefore(out, YKTimeValueZero));
    EXPECT_FALSE(list.getTimeAfter(out, tv(2, 1))) << "not a stored time";

    // Appending must move strictly forward, so a time equal to the last is refused as well. The
    // undefined time is refused too, and neither attempt changes the count of 3.
    try {
        list.appendTime(tv(3, 1));
        FAIL() << "appended a time that does not follow the last";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_EQ(e.reason(), "YKT_LTE(tv, vars->times.back())");
    }
    EXPECT_THROW(list.appendTime(YKTimeValueUndefined), NSException);
    EXPECT_EQ(list.timeCount(), 3u);
    EXPECT_THROW(list.timeAtIndex(3), NSException);
    _YKTimeValue times[3];
    list.getTimes(times);
    EXPECT_TIME(times[2], tv(3, 1));

    // Frames of a 29.97 movie kept as a list: found and stepped at any scale.
    YKTimebase frames;
    for (int k = 0; k < 5; ++k)
        frames.appendTime(tv(1001 * k, 30000));
    EXPECT_EQ(frames.indexOfTime(tv(2002, 60000)), 1);
    ASSERT_TRUE(frames.getTimeAfter(out, tv(2002, 60000)));
    EXPECT_TIME(out, tv(2002, 30000));
    // 0.05 s is 1500/30000, which is 499 units from 1001 and 502 from 2002, so the earlier frame
    // wins by a narrow margin.
    EXPECT_TIME(frames.timeNearestToSeconds(0.05), tv(1001, 30000));
    EXPECT_TIME(frames.period(), tv(800, 30000)) << "4004 / 5, truncated";
    double alpha;
    _YKTimeValue before, after;
    EXPECT_TRUE(frames.getTimesAround(tv(1, 20), before, after, alpha));
    EXPECT_TIME(before, tv(1001, 30000));
    EXPECT_TIME(after, tv(2002, 30000));
    EXPECT_NEAR(alpha, (0.05 - 1001.0 / 30000) / (1001.0 / 30000), 1e-12);
}

TEST(YKTimebase, EmptyTimebaseSnapsToZero) {
    // With nothing stored, zero is returned whatever the direction: the lower-or-equal answer for
    // -3 s and the greater-or-equal answer for 3 s are both 0, so callers cannot rely on the bound
    // implied by the name.
    auto empty = YKTimebase::emptyTimebase();
    EXPECT_EQ(empty->timeCount(), 0u);
    EXPECT_EQ(empty->type(), 1u);
    EXPECT_FALSE(empty->hasBeginning());
    EXPECT_TIME(empty->timeNearestToSeconds(4.0), YKTimeValueZero);
    EXPECT_TIME(empty->timeLowerThanOrEqualToTime(tv(-3, 1)), YKTimeValueZero);
    EXPECT_TIME(empty->timeGreaterThanOrEqualToTime(tv(3, 1)), YKTimeValueZero);
    _YKTimeValue out;
    EXPECT_FALSE(empty->getTimeAfter(out, YKTimeValueZero));
}

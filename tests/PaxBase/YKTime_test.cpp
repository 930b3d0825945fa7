/*
 * Checks how float seconds turn into rational times in thousandths, how such times compare, hash
 * and print, and how a time range treats its two ends. Times are written as tv(value, scale), so
 * 1/2 and 500/1000 are one instant in two spellings. Ranges are built from a start plus either an
 * end or a duration, and the same half-open rule then governs containment and intersection.
 */
#include "YKTime.h"
#include "YKTimeRange.h"

#include "TimeAssertions.h"

#include <gtest/gtest.h>

TEST(YKTime, SecondsBecomeWholeMillisecondsTruncated) {
    // 0.7f is really 0.69999999, so the product 699.99999 is cut to 699. The product must be
    // formed in double or wider, because in float it would round up to 700.
    EXPECT_TIME(YKTime::timeWithSeconds(0.7f)->timeValue(), tv(699, 1000));
    EXPECT_TIME(YKTime::timeWithSeconds(2.3f)->timeValue(), tv(2299, 1000));
    EXPECT_TIME(YKTime::timeWithSeconds(0.1f)->timeValue(), tv(100, 1000));
    // Truncation goes towards zero: -1.5 ms becomes -1, where a floor would give -2.
    EXPECT_TIME(YKTime::timeWithReal(-0.0015f)->timeValue(), tv(-1, 1000));
    EXPECT_TIME(YKTime().timeValue(), tv(0, 1000));
    EXPECT_TIME(YKTime::zeroTime()->timeValue(), YKTimeValueZero);
    YKTime t;
    t.setSeconds(1.5f);
    EXPECT_TIME(t.timeValue(), tv(1500, 1000));
    EXPECT_FLOAT_EQ(t.seconds(), 1.5f);
    t.setTime(1e30f);
    EXPECT_TIME(t.timeValue(), YKTimeValuePositiveInfinity) << "beyond 64 bits of milliseconds";
}

TEST(YKTime, EqualityHashOrderAndDescription) {
    auto half = YKTime::timeWithTimeValue(tv(1, 2));
    auto ms500 = YKTime::timeWithTimeValue(tv(500, 1000));
    EXPECT_TRUE(half->isEqualTo(ms500.get()));
    EXPECT_EQ(half->hash(), ms500->hash());
    EXPECT_EQ(half->compare(*ms500), 0);
    EXPECT_FALSE(half->isEqualTo(nullptr));
    // An undefined time has no order, so compare answers 2, outside the usual -1, 0 and 1.
    EXPECT_EQ(YKTime::timeWithTimeValue(YKTimeValueUndefined)->compare(*half), 2);
    EXPECT_EQ(YKTime::timeWithSeconds(0.25f)->compare(*half), -1);
    EXPECT_EQ(YKTime::timeWithSeconds(0.25f)->compare(nullptr), 1) << "a missing time counts as zero";
    EXPECT_EQ(YKTime::timeWithSeconds(-0.25f)->compare(half.get()), -1);

    YKTime ordinaryZero;
    EXPECT_TRUE(ordinaryZero.isEqualTo(YKTime::zeroTime().get()));
    EXPECT_EQ(ordinaryZero.description(), "0");
    EXPECT_EQ(YKTime::zeroTime()->description(), "0");
    EXPECT_EQ(YKTime(tv(1500, 1000)).description(), "1.500000s");
    EXPECT_EQ(YKTime(tv(-1, 4)).description(), "-0.250000s");
    EXPECT_EQ(YKTime(YKTimeValueNegativeInfinity).description(), "-Inf");
    EXPECT_EQ(YKTime(YKTimeValuePositiveInfinity).description(), "+Inf");
    EXPECT_EQ(YKTime(YKTimeValueUndefined).description(), "Undef");

    auto copy = half->copy();
    EXPECT_NE(copy.get(), half.get());
    EXPECT_TIME(copy->timeValue(), tv(1, 2));
}

TEST(YKTimeRange, HalfOpenContainmentAndIntersection) {
    auto oneToTwo = YKTimeRange::timeRangeWithStartEnd(tv(1, 1), tv(2, 1));
    EXPECT_TRUE(oneToTwo->containsTimeValue(tv(1, 1)));
    EXPECT_TRUE(oneToTwo->containsTimeValue(tv(1999, 1000)));
    EXPECT_FALSE(oneToTwo->containsTimeValue(tv(2, 1)));
    EXPECT_FALSE(oneToTwo->containsTimeValue(YKTimeValueUndefined));

    auto zeroToOne = YKTimeRange::timeRangeWithStartEnd(YKTimeValueZero, tv(1, 1));
    auto zeroToTwo = YKTimeRange::timeRangeWithStartDuration(YKTimeValueZero, tv(2, 1));
    auto oneToThree = YKTimeRange::timeRangeWithStartDuration(tv(1, 1), tv(2000, 1000));
    EXPECT_TIME(oneToThree->end(), tv(3, 1));
    // [0, 1) and [1, 2) meet at 1, but the first excludes it, so touching ranges do not intersect.
    EXPECT_FALSE(zeroToOne->intersectsTimeRange(oneToTwo.get()));
    EXPECT_FALSE(oneToTwo->intersectsTimeRange(zeroToOne.get()));
    EXPECT_TRUE(zeroToTwo->intersectsTimeRange(oneToThree.get()));
    EXPECT_TRUE(oneToThree->intersectsTimeRange(zeroToTwo.get()));
    EXPECT_FALSE(zeroToTwo->intersectsTimeRange(nullptr));

    // The start is first converted to the end's scale: 1/3 is 0.67 halves, cut to 0, so the
    // duration is 1/2 and not 1/6.
    EXPECT_TIME(YKTimeRange(tv(1, 3), tv(1, 2)).durationTimeValue(), tv(1, 2)) << "1/3 in halves truncates to 0";
    EXPECT_EQ(oneToThree->description(), "[1.000000s, 3.000000s]");
    oneToThree->setStart(tv(-1, 2));
    oneToThree->setEnd(YKTimeValuePositiveInfinity);
    EXPECT_TIME(oneToThree->startTimeValue(), tv(-1, 2));
    EXPECT_TIME(oneToThree->endTimeValue(), YKTimeValuePositiveInfinity);
}

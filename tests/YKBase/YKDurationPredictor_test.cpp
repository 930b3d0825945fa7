/*
 * Feeds progress samples to a predictor and checks the remaining time it estimates in seconds. A
 * series starts with its first sample, and a rate exists only once a later sample shows more
 * progress; until then the estimate is 0. Time comes from an injected clock that moves only when a
 * test advances it, so the results are repeatable.
 */
#include "YKDurationPredictor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using namespace std::chrono;

struct FakeClock {
    YKDurationPredictor::Clock::time_point now{};
    void advance(double secondsToAdd) {
        now += duration_cast<YKDurationPredictor::Clock::duration>(duration<double>(secondsToAdd));
    }
};
} // namespace

TEST(YKDurationPredictor, extrapolatesLinearlyFromTheFirstSampleOfTheSeries) {
    FakeClock clock;
    // The lambda holds a reference, so the clock is declared first and outlives the predictor.
    YKDurationPredictor predictor([&clock] { return clock.now; });
    EXPECT_EQ(predictor.timeToCompletion(), 0);

    predictor.setProgress(0);
    EXPECT_EQ(predictor.timeToCompletion(), 0); // one sample is no rate
    clock.advance(10);
    predictor.setProgress(0.5f);
    clock.advance(2);
    // Half the work in 10 s makes 20 s in total. The 2 s since the last sample count as elapsed
    // but do not alter the rate.
    EXPECT_DOUBLE_EQ(predictor.timeToCompletion(), 8); // 10 / 0.5 - 12
}

TEST(YKDurationPredictor, progressGoingBackStartsANewSeries) {
    FakeClock clock;
    YKDurationPredictor predictor([&clock] { return clock.now; });
    predictor.setProgress(0.2f);
    clock.advance(5);
    predictor.setProgress(0.5f);
    clock.advance(1);
    predictor.setProgress(0.3f);
    // The lower sample becomes the start of the new series, and lastDate stays empty until a
    // second one arrives.
    EXPECT_FLOAT_EQ(predictor.initialProgress(), 0.3f);
    EXPECT_FALSE(predictor.lastDate().has_value());
    EXPECT_EQ(predictor.timeToCompletion(), 0);

    clock.advance(4);
    predictor.setProgress(0.3f); // equal progress continues the series but gives no rate
    EXPECT_EQ(predictor.timeToCompletion(), 0);
    clock.advance(4);
    predictor.setProgress(0.7f);
    EXPECT_NEAR(predictor.timeToCompletion(), 8 / 0.4 - 8, 1e-5);
}

TEST(YKDurationPredictor, samplesAreClampedAndNaNIsIgnored) {
    FakeClock clock;
    YKDurationPredictor predictor([&clock] { return clock.now; });
    predictor.setProgress(-0.2f);
    EXPECT_EQ(predictor.lastProgress(), 0);
    predictor.setProgress(1.7f);
    EXPECT_EQ(predictor.lastProgress(), 1);
    predictor.setProgress(std::nanf(""));
    EXPECT_EQ(predictor.lastProgress(), 1);
    EXPECT_EQ(predictor.initialProgress(), 0);

    predictor.reset();
    EXPECT_FALSE(predictor.initialDate().has_value());
    EXPECT_EQ(predictor.lastProgress(), 0);
    EXPECT_EQ(predictor.timeToCompletion(), 0);
}

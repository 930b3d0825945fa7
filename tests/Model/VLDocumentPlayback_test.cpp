#include "ModelTestSupport.h"

#include "VLPlaybackClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

/// A clock the test moves by hand; it keeps the one pending step instead of firing it.
class ManualClock : public VLPlaybackClock {
public:
    double now() const override { return time; }
    void scheduleOneShot(double seconds, std::function<void()> step) override {
        ++scheduled;
        interval = seconds;
        pending = std::move(step);
    }
    /// Moves the time on and fires the pending step, if any; answers whether there was one.
    bool advance(double seconds) {
        time += seconds;
        if (!pending)
            return false;
        auto step = std::move(pending);
        pending = nullptr;
        step();
        return true;
    }

    double time = 100;
    double interval = 0;
    int scheduled = 0;
    std::function<void()> pending;
};

struct PlaybackFixture {
    PlaybackFixture() { document.setPlaybackClock(clock); } // one target of 5 s at 24 frames per second
    double editingSeconds() const { return document.editingTimeInSeconds(); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    VLDocument document;
};

TEST(DocumentPlayback, PlaysInRealTimeFromTheEditingTimeAndLoopsAtTheEnd) {
    PlaybackFixture f;
    f.document.setEditingTime(seconds(1));
    f.document.play();
    ASSERT_TRUE(f.document.playing());
    EXPECT_EQ(f.clock->scheduled, 1) << "the first step runs at once";
    EXPECT_DOUBLE_EQ(f.clock->interval, 1.0 / 24);
    EXPECT_DOUBLE_EQ(f.editingSeconds(), 1);

    ASSERT_TRUE(f.clock->advance(0.5));
    EXPECT_NEAR(f.editingSeconds(), 1.5, 1.0 / 48);
    ASSERT_TRUE(f.clock->advance(2.0));
    EXPECT_NEAR(f.editingSeconds(), 3.5, 1.0 / 48);
    // Snapped to the frames of the render timebase.
    EXPECT_TRUE(f.document.renderTimebase()->isInTimebase(f.document.editingTime()));

    ASSERT_TRUE(f.clock->advance(2.0)); // 5.5 s: past the end, back to 0
    EXPECT_EQ(f.editingSeconds(), 0);
    EXPECT_TRUE(f.document.playing());
    ASSERT_TRUE(f.clock->advance(1.0)); // and on from there
    EXPECT_NEAR(f.editingSeconds(), 1, 1.0 / 48);
}

TEST(DocumentPlayback, SpeedExponentScalesTheClock) {
    const std::pair<float, double> cases[] = {{1, 2.0}, {-1, 0.5}, {0, 1.0}};
    for (auto [exponent, reached] : cases) {
        PlaybackFixture f;
        f.document.setPlaybackSpeed(exponent);
        f.document.setPlaying(true);
        ASSERT_TRUE(f.clock->advance(1.0));
        EXPECT_NEAR(f.editingSeconds(), reached, 1.0 / 48) << exponent;
    }
}

TEST(DocumentPlayback, StoppingEndsTheChainAfterThePendingStep) {
    PlaybackFixture f;
    f.document.setPlaying(true);
    f.document.setPlaying(true); // already playing: no second chain
    EXPECT_EQ(f.clock->scheduled, 1);
    ASSERT_TRUE(f.clock->advance(1.0));
    f.document.play(); // stop
    EXPECT_FALSE(f.document.playing());
    const _YKTimeValue stoppedAt = f.document.editingTime();

    EXPECT_TRUE(f.clock->advance(1.0)) << "the step already scheduled still runs";
    EXPECT_FALSE(f.clock->advance(1.0)) << "and schedules nothing more";
    EXPECT_TRUE(YKT_EQ(f.document.editingTime(), stoppedAt));
    EXPECT_EQ(f.clock->scheduled, 2);

    // Playing again starts from where it stopped.
    f.document.setPlaying(true);
    ASSERT_TRUE(f.clock->advance(1.0));
    EXPECT_NEAR(f.editingSeconds(), YKTimeValueGetSeconds(stoppedAt) + 1, 1.0 / 48);
}

TEST(DocumentPlayback, ClosingTheWindowStopsPlayback) {
    PlaybackFixture f;
    f.document.setPlaying(true);
    f.document.windowWillClose();
    EXPECT_FALSE(f.document.playing());
}

TEST(DocumentPlayback, AStepFiringAfterTheDocumentIsGoneDoesNothing) {
    auto clock = std::make_shared<ManualClock>();
    {
        VLDocument document;
        document.setPlaybackClock(clock);
        document.setPlaying(true);
    }
    ASSERT_TRUE(clock->pending);
    EXPECT_TRUE(clock->advance(1.0)); // runs on a destroyed document unless the step checks
    EXPECT_EQ(clock->scheduled, 1);
}

/// A clock that keeps every step scheduled, as timers do, so that two chains would show as two pending steps.
class QueueClock : public VLPlaybackClock {
public:
    double now() const override { return time; }
    void scheduleOneShot(double, std::function<void()> step) override { pending.push_back(std::move(step)); }
    /// Moves the time on and fires every step pending now; answers how many there were.
    size_t advance(double seconds) {
        time += seconds;
        auto due = std::move(pending);
        pending.clear();
        for (auto& step : due)
            step();
        return due.size();
    }

    double time = 100;
    std::vector<std::function<void()>> pending;
};

TEST(DocumentPlayback, StoppingAndStartingBeforeThePendingStepKeepsOneChain) {
    auto clock = std::make_shared<QueueClock>();
    VLDocument document;
    document.setPlaybackClock(clock);
    int timesSet = 0;
    auto observer = document.notificationCenter().addObserverForName(
        VLDocumentEditingTimeDidChangeNotification, nullptr, [&](const NSNotification&) { ++timesSet; });
    document.setPlaying(true);
    for (int toggles = 0; toggles < 3; ++toggles) {
        document.setPlaying(false);
        document.setPlaying(true);
    }
    ASSERT_EQ(clock->pending.size(), 4u); // the stale steps are still on the timer...
    timesSet = 0;
    clock->advance(0.5);
    EXPECT_EQ(timesSet, 1) << "...but only the last one scheduled draws a frame";
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(clock->pending.size(), 1u) << frame;
        clock->advance(1.0 / 24);
    }
    EXPECT_NEAR(document.editingTimeInSeconds(), 0.5 + 5.0 / 24, 1.0 / 48);
    document.setPlaying(false);
    clock->advance(1.0);
    EXPECT_TRUE(clock->pending.empty());
}

} // namespace

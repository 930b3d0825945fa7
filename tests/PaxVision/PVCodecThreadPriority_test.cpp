/*
 * Reads thread niceness to check that work handed to PVRunCreatingLowerPriorityThreads runs at a
 * raised value, that a thread it starts gets the same value, and that the calling thread keeps its
 * own. The encoder test looks for this from outside, counting the process's threads at the lowered
 * priority before and during an encoding. Both rely on Linux, where niceness belongs to a thread
 * and /proc lists the threads.
 */
#include "PVCodecThreadPriority.h"
#include "PVVideoEncoder.h"

#include "NSDictionary.h"
#include "NSNumber.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// On Linux getpriority accepts a thread id under PRIO_PROCESS and then answers for that thread
// alone.
int nicenessOf(pid_t thread) {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// The niceness of every thread of this process now running.
std::vector<int> threadNicenesses() {
    std::vector<int> all;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        all.push_back(nicenessOf(static_cast<pid_t>(std::stoi(entry.path().filename().string()))));
    return all;
}

TEST(PVCodecThreadPriority, ThreadsStartedInsideRunLowerAndTheCallerKeepsItsOwn) {
    const int caller = nicenessOf(gettid());
    struct Case {
        int increment;
        int expected;
    };
    // Niceness ends at 19, so an increment of 40 is cut there.
    for (const Case c : {Case{5, std::min(caller + 5, 19)}, Case{0, caller}, Case{40, 19}}) {
        // −100 lies outside the range of −20 to 19, so a value that was not written fails the
        // checks.
        int opener = -100, started = -100;
        PVRunCreatingLowerPriorityThreads(c.increment, [&] {
            opener = nicenessOf(gettid());
            // A new thread inherits the niceness of the one that starts it; join makes sure
            // started is written before it is read.
            std::thread([&] { started = nicenessOf(gettid()); }).join();
        });
        EXPECT_EQ(opener, c.expected) << c.increment;
        EXPECT_EQ(started, c.expected) << c.increment;
        EXPECT_EQ(nicenessOf(gettid()), caller) << c.increment;
    }
}

TEST(PVCodecThreadPriority, WhatTheWorkRaisesReachesTheCaller) {
    EXPECT_THROW(PVRunCreatingLowerPriorityThreads(5, [] { throw std::runtime_error("no codec"); }),
                 std::runtime_error);
}

// The encoder's own threads (the codec's frame threads) run below the thread that feeds it frames.
TEST(PVCodecThreadPriority, TheEncodersCodecThreadsRunBelowTheFeedingThread) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the codec starts no threads of its own";
    const int caller = nicenessOf(gettid());
    const int lowered = std::min(caller + PVCodecThreadNiceIncrement, 19);
    const auto before = threadNicenesses();
    TestFolder scratch{"velora-codec-threads"};
    for (const int codec : {0, 1}) { // H.264, ProRes 4444
        PVVideoEncoder encoder;
        auto options = NSDictionary::make();
        options->setObject(NSNumber::numberWithInt(codec), "codec");
        encoder.prepareForInputFormat(0, 64, 64, scratch.path() / "threads.mov", options);
        std::string error;
        ASSERT_TRUE(encoder.beginEncoding(&error)) << error;
        std::vector<uint8_t> pixels(64 * 64 * 4, 128);
        ASSERT_TRUE(encoder.appendImage({pixels.data(), 64, 64, 64 * 4, PVPixelFormat32ARGB}, PVMediaTimeMake(1, 24),
                                        &error))
            << error;
        // This is read before endEncoding, while the encoder is still open. Counts are compared
        // because other threads may already have been at this niceness.
        const auto during = threadNicenesses();
        EXPECT_GT(std::count(during.begin(), during.end(), lowered), std::count(before.begin(), before.end(), lowered))
            << codec;
        EXPECT_EQ(nicenessOf(gettid()), caller) << codec;
        ASSERT_TRUE(encoder.endEncoding(&error)) << error;
    }
}

} // namespace

/*
 * Runs the job scheduler with real worker threads and checks the queue order, the limit on jobs at
 * once, and what is queued without a target or without threads. It then checks that a texture
 * update passes its time on. The scheduler calls performJob on the target structs from its
 * workers, so their records are guarded by a mutex. A test waits until the record reaches a known
 * state before it compares the results.
 */
#include "PMTexture.h"
#include "VLJobScheduler.h"
#include "VLUpdateTexturesOperation.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Records the order jobs start in; while `hold` is set each job waits for release() before it ends.
struct RecordingTarget : VLJobTarget {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started;
    std::vector<std::shared_ptr<NSObject>> arguments;
    int running = 0, finished = 0, mostAtOnce = 0;
    bool hold = false;

    void performJob(const std::shared_ptr<NSObject>& argument) override {
        std::unique_lock<std::mutex> guard(mutex);
        started.push_back(argument ? int(started.size()) : -1);
        arguments.push_back(argument);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        // The wait gives up the mutex, so other workers can enter and raise running while this job
        // is held. Keeping the mutex locked would leave running at 1.
        changed.wait(guard, [&] { return !hold; });
        --running;
        ++finished;
        changed.notify_all();
    }
    void waitUntil(const std::function<bool()>& condition) {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, condition);
    }
    void release() {
        std::lock_guard<std::mutex> guard(mutex);
        hold = false;
        changed.notify_all();
    }
};

// Tells queued jobs apart by their argument.
struct Numbered : NSObject {
    explicit Numbered(int n) : number(n) {}
    int number;
};

struct OrderTarget : VLJobTarget {
    std::mutex mutex;
    std::vector<int> order;
    void performJob(const std::shared_ptr<NSObject>& argument) override {
        std::lock_guard<std::mutex> guard(mutex);
        // The cast is unchecked, so each job queued for this target must carry a Numbered.
        order.push_back(static_cast<Numbered&>(*argument).number);
    }
};

} // namespace

TEST(VLJobScheduler, OneWorkerRunsJobsInQueueOrder) {
    auto target = std::make_shared<OrderTarget>();
    {
        VLJobScheduler scheduler(1);
        for (int i = 0; i < 50; ++i)
            scheduler.addJobWithTarget(target, std::make_shared<Numbered>(i));
        // Polls, because this target has no condition variable. The guard ends with each pass,
        // which lets the worker append its next number.
        while (true) {
            std::lock_guard<std::mutex> guard(target->mutex);
            if (target->order.size() == 50)
                break;
        }
    }
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(target->order, expected);
}

TEST(VLJobScheduler, FourWorkersRunAtMostFourJobsAtOnce) {
    auto target = std::make_shared<RecordingTarget>();
    // Set without the mutex, which is possible only because no scheduler exists yet. Set after the
    // jobs are queued, it could come too late to hold the first ones.
    target->hold = true;
    VLJobScheduler scheduler(4);
    EXPECT_EQ(scheduler.threadCount(), 4);
    for (int i = 0; i < 6; ++i)
        scheduler.addJobWithTarget(target, nullptr);
    // No job can end while hold is set, so six jobs settle at 4 running and 2 queued. Without this
    // wait the count below could still be higher.
    target->waitUntil([&] { return target->running == 4; });
    EXPECT_EQ(scheduler.queuedJobCount(), 2u); // the fifth and sixth wait for a free worker
    target->release();
    target->waitUntil([&] { return target->finished == 6; });
    EXPECT_EQ(target->mostAtOnce, 4);
    // A job queued without an argument gets a fresh placeholder object of its own.
    std::set<NSObject*> distinct;
    // The record keeps all six objects alive, so no address can be reused and six addresses mean
    // six objects.
    for (const auto& argument : target->arguments) {
        ASSERT_TRUE(argument);
        distinct.insert(argument.get());
    }
    EXPECT_EQ(distinct.size(), 6u);
}

TEST(VLJobScheduler, NoTargetQueuesNothingAndNoThreadsRunNothing) {
    VLJobScheduler idle(0);
    EXPECT_EQ(idle.threadCount(), 0);
    idle.addJobWithTarget(nullptr, std::make_shared<NSObject>());
    EXPECT_EQ(idle.queuedJobCount(), 0u);
    idle.addJobWithTarget(std::make_shared<OrderTarget>(), std::make_shared<Numbered>(1));
    EXPECT_EQ(idle.queuedJobCount(), 1u); // nobody takes it; destruction drops it
}

TEST(VLUpdateTexturesOperation, SendsTheTextureItsTime) {
    struct TimedTexture : PMTexture {
        _YKTimeValue seen = YKTimeValueUndefined;
        void setTime(_YKTimeValue time) override { seen = time; }
    };
    auto texture = std::make_shared<TimedTexture>();
    const _YKTimeValue time = YKTimeValueMake(3, 24);
    // main() is called directly, so the update has run on this thread before the comparison.
    VLUpdateTexturesOperation(texture, time).main();
    EXPECT_EQ(YKTimeValueCompare(texture->seen, time), 0);
    VLUpdateTexturesOperation(nullptr, time).main(); // nothing to update
}

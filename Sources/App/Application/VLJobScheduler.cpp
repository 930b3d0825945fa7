/*
 * Runs queued jobs on a fixed set of threads that sleep on one condition variable. Adding a job
 * pushes it under the lock and wakes one worker, which takes the front job and runs it unlocked.
 * The destructor raises the stop flag, wakes all workers and joins them.
 */
#include "VLJobScheduler.h"

VLJobScheduler& VLJobScheduler::sharedJobScheduler() {
    static VLJobScheduler scheduler(4);
    return scheduler;
}

VLJobScheduler::VLJobScheduler(int32_t threadCount) : threadCount_(threadCount) {
    for (int32_t i = 0; i < threadCount; ++i)
        workers_.emplace_back([this] { threadMethod(); });
}

VLJobScheduler::~VLJobScheduler() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock, so a worker about to sleep cannot miss the wake-up.
        stop_ = true;
    }
    wake_.notify_all();
    // The workers are joined rather than detached, so none can outlive the queue it reads.
    for (auto& worker : workers_)
        worker.join();
}

void VLJobScheduler::addJobWithTarget(std::shared_ptr<VLJobTarget> target, std::shared_ptr<NSObject> argument) {
    if (!target)
        return;
    if (!argument)
        argument = std::make_shared<NSObject>();
    {
        std::lock_guard<std::mutex> guard(lock_);
        jobs_.push_back({std::move(target), std::move(argument)});
    }
    wake_.notify_one();
}

size_t VLJobScheduler::queuedJobCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return jobs_.size();
}

void VLJobScheduler::threadMethod() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || !jobs_.empty(); });
        if (stop_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Released while the job runs, so other workers can take jobs and the job itself can queue
        // more.
        guard.unlock();
        job.target->performJob(job.argument);
        job = {}; // the job's references go before the lock is taken again
        guard.lock();
    }
}

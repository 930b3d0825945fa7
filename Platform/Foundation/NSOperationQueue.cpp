/*
 * Runs blocks on a fixed set of threads that share one queue of pending tasks, guarded by one
 * mutex and one condition variable. Adding a block wakes the workers; each takes the oldest task,
 * runs it unlocked and reports back under the lock. The single-thread variant hands its blocks to
 * a queue with one worker.
 */
#include "NSOperationQueue.h"

#include <algorithm>

NSOperationQueue::NSOperationQueue(unsigned maxConcurrentOperationCount) {
    // At least one worker, as hardware_concurrency() may answer 0 and blocks would then never run.
    const unsigned count = std::max(1u, maxConcurrentOperationCount);
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back([this] { work(); });
}

NSOperationQueue::~NSOperationQueue() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker between testing its condition and going to sleep cannot
        // miss the wake-up.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

std::shared_future<void> NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    std::packaged_task<void()> task(std::move(block));
    std::shared_future<void> done = task.get_future().share();
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(task));
    }
    // Workers and threads waiting for completion share this condition variable; waking just one
    // could pick a waiter and leave the block lying.
    changed_.notify_all();
    return done;
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    // Must not be called from a block of this queue: running_ counts that block, so the wait would
    // not end.
    changed_.wait(lock, [this] { return pending_.empty() && running_ == 0; });
}

bool NSOperationQueue::isWorkerThread() const {
    const auto self = std::this_thread::get_id();
    return std::any_of(workers_.begin(), workers_.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

void NSOperationQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty())
            return; // stopping, and everything added has run
        std::packaged_task<void()> task = std::move(pending_.front());
        pending_.pop_front();
        // Counted before unlocking, otherwise a waiter could see an empty queue while this task
        // has yet to run.
        ++running_;
        lock.unlock();
        task(); // a throwing block stores its exception in the task's future
        lock.lock();
        --running_;
        changed_.notify_all();
    }
}

void NSThread::performBlock(std::function<void()> block, bool wait) {
    if (wait && isCurrentThread()) {
        block();
        return;
    }
    std::shared_future<void> done = queue_.addOperationWithBlock(std::move(block));
    // get() also rethrows what the block threw; without wait the exception stays in the dropped
    // future.
    if (wait)
        done.get();
}

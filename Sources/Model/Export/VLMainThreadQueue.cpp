#include "VLMainThreadQueue.h"

struct VLMainThreadQueue::Pending {
    const std::function<void()>* step = nullptr;
    std::exception_ptr failure;
    bool done = false;
    std::condition_variable finished;
};

VLMainThreadQueue::VLMainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

void VLMainThreadQueue::performAndWait(const std::function<void()>& step) {
    if (isMainThread()) {
        step();
        return;
    }
    Pending pending;
    pending.step = &step;
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(&pending);
        ++wakes_;
        wakeUp = wakeUp_;
    }
    queued_.notify_all();
    if (wakeUp)
        wakeUp();
    std::unique_lock lock(mutex_);
    pending.finished.wait(lock, [&] { return pending.done; });
    if (pending.failure)
        std::rethrow_exception(pending.failure);
}

size_t VLMainThreadQueue::runPending() {
    // Only the steps already queued: a worker queues its next step as soon as the last one is done, so draining
    // until the queue is empty could run a whole export in one call and keep the event loop (and with it the
    // stop button and the progress) waiting until the job ends. Later steps bring their own wake-up.
    size_t queued;
    {
        std::lock_guard lock(mutex_);
        queued = pending_.size();
    }
    size_t ran = 0;
    while (ran < queued) {
        Pending* next;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) // a step that waited on the queue itself ran the rest
                break;
            next = pending_.front();
            pending_.pop_front();
        }
        try {
            (*next->step)();
        } catch (...) {
            next->failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            next->done = true;
            // Notified under the lock: the worker may destroy `next` as soon as it sees `done`.
            next->finished.notify_all();
        }
        ++ran;
    }
    return ran;
}

void VLMainThreadQueue::runUntil(const std::function<bool()>& done) {
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            seen = wakes_;
        }
        runPending();
        if (done())
            return;
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [&] { return wakes_ != seen; });
    }
}

void VLMainThreadQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    queued_.notify_all();
}

void VLMainThreadQueue::setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

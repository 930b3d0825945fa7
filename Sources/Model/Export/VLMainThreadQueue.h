#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/// Hands steps from worker threads to the main thread, which alone touches the model, OpenGL and the encoder.
/// A worker calls `performAndWait` and blocks until the main thread has run the step (an exception the step
/// raises is raised again in the worker). The main thread runs queued steps from its event loop (`runPending`,
/// prompted by the wake-up callback) or while it waits for something (`runUntil`). Called on the main thread
/// itself, `performAndWait` runs the step at once, so a job run on the main thread (headless) runs its steps in
/// order without any queue.
class VLMainThreadQueue {
public:
    /// The calling thread becomes the main thread.
    VLMainThreadQueue();
    VLMainThreadQueue(const VLMainThreadQueue&) = delete;
    VLMainThreadQueue& operator=(const VLMainThreadQueue&) = delete;

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

    void performAndWait(const std::function<void()>& step);

    /// Runs the steps queued before the call, not those queued while they run; returns how many ran. Main
    /// thread only.
    size_t runPending();
    /// Runs queued steps as they come until `done()` answers true (checked after every step and whenever the
    /// queue is woken). Main thread only.
    void runUntil(const std::function<bool()>& done);
    /// Wakes `runUntil` to check its condition again (for a worker that finishes without a last step).
    void wake();

    /// Called (on the worker) whenever a step is queued, so an event loop can schedule `runPending`.
    void setWakeUp(std::function<void()> wakeUp);

private:
    struct Pending;
    const std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Pending*> pending_;
    uint64_t wakes_ = 0;
    std::function<void()> wakeUp_;
};

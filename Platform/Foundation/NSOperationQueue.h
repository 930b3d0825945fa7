#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

/// Runs blocks handed to it on worker threads of its own, at most maxConcurrentOperationCount at a time, in the
/// order they were added when that count is 1. Releasing the queue waits for every block already added.
class NSOperationQueue {
public:
    explicit NSOperationQueue(unsigned maxConcurrentOperationCount = std::thread::hardware_concurrency());
    ~NSOperationQueue();
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    /// Adds one block operation. The future is ready once the block has run; an exception the block throws is
    /// kept in it (and rethrown by get()) instead of ending the worker.
    std::shared_future<void> addOperationWithBlock(std::function<void()> block);
    void waitUntilAllOperationsAreFinished();
    /// Whether the calling thread is one of this queue's workers.
    bool isWorkerThread() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::packaged_task<void()>> pending_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

/// A thread that runs blocks performed on it one after another, in the order given; a stand-in for a thread with
/// a run loop. Releasing it runs what was already performed, then ends the thread.
class NSThread {
public:
    NSThread() : queue_(1) {}
    /// Has the thread run the block; with wait, returns once it has run. Called on the thread itself with wait,
    /// the block runs at once (waiting for itself would never end).
    void performBlock(std::function<void()> block, bool wait);
    bool isCurrentThread() const { return queue_.isWorkerThread(); }

private:
    NSOperationQueue queue_;
};

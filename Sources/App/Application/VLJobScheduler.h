#pragma once
#include "NSObject.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// Something a worker of the job scheduler can run: `performJob` is called on a worker thread, without any lock
/// held, with the argument the job was queued with.
class VLJobTarget {
public:
    virtual ~VLJobTarget() = default;
    virtual void performJob(const std::shared_ptr<NSObject>& argument) = 0;
};

/// A fixed pool of worker threads that take jobs from one queue: jobs start in the order they were queued, at
/// most `threadCount` at a time, each on whichever worker took it. Destroying the scheduler stops the workers
/// once their running jobs end; jobs still queued then are dropped.
class VLJobScheduler {
public:
    /// The process-wide scheduler, with 4 threads, made on first use.
    static VLJobScheduler& sharedJobScheduler();

    /// Starts `threadCount` workers (none for 0 or less).
    explicit VLJobScheduler(int32_t threadCount);
    ~VLJobScheduler();
    VLJobScheduler(const VLJobScheduler&) = delete;
    VLJobScheduler& operator=(const VLJobScheduler&) = delete;

    /// Queues target->performJob(argument). No target queues nothing; no argument hands the job a fresh
    /// placeholder object instead.
    void addJobWithTarget(std::shared_ptr<VLJobTarget> target, std::shared_ptr<NSObject> argument);

    int32_t threadCount() const { return threadCount_; }
    /// Jobs queued and not yet taken by a worker.
    size_t queuedJobCount() const;

private:
    struct Job {
        std::shared_ptr<VLJobTarget> target;
        std::shared_ptr<NSObject> argument;
    };
    void threadMethod();

    const int32_t threadCount_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

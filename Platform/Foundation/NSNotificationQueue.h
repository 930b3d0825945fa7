#pragma once
#include "NSNotificationCenter.h"

#include <cstddef>
#include <memory>
#include <vector>

/// When a queued notification is posted.
enum NSPostingStyle : int {
    NSPostWhenIdle = 1, ///< when the main run loop next has nothing else to do
    NSPostASAP = 2,     ///< at the end of the current run-loop pass (here: with the idle ones)
    NSPostNow = 3,      ///< at once, after coalescing
};

/// Which queued notifications a new one merges with (a bit mask).
enum NSNotificationCoalescing : unsigned {
    NSNotificationNoCoalescing = 0,
    NSNotificationCoalescingOnName = 1,
    NSNotificationCoalescingOnSender = 2,
};

/// Holds notifications for a centre until the main run loop goes idle, merging a new notification with an equal
/// one already waiting (same name and/or same sender): the one queued first is kept, so a burst of changes
/// posts once. Main thread only.
///
/// There is no platform run loop here: the program's event loop calls `NSNotificationQueue::runIdle()` when it
/// has no events left, and headless code (tests, command-line tools) calls it where a run-loop turn would end.
class NSNotificationQueue {
public:
    /// A queue posting to `center`, which must outlive the queue.
    explicit NSNotificationQueue(NSNotificationCenter& center);
    ~NSNotificationQueue();
    NSNotificationQueue(const NSNotificationQueue&) = delete;
    NSNotificationQueue& operator=(const NSNotificationQueue&) = delete;

    /// Queues the notification unless one matching it under `coalesceMask` is already waiting; `NSPostNow`
    /// first drops the matching waiting ones and then posts.
    void enqueueNotification(const NSNotification& notification, NSPostingStyle style,
                             unsigned coalesceMask = NSNotificationCoalescingOnName | NSNotificationCoalescingOnSender);
    /// Drops the waiting notifications that match under the mask.
    void dequeueNotificationsMatching(const NSNotification& notification, unsigned coalesceMask);
    /// How many notifications wait.
    std::size_t pendingCount() const { return pending_.size(); }

    /// Posts what waits in every queue of the process, in order of queueing per queue. Notifications queued
    /// while posting wait for the next call.
    static void runIdle();

private:
    static bool matches(const NSNotification& a, const NSNotification& b, unsigned coalesceMask);
    void postPending();

    NSNotificationCenter& center_;
    std::vector<NSNotification> pending_;
};

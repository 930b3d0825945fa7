#include "NSNotificationQueue.h"

#include <algorithm>

namespace {
/// The live queues, so the idle pass reaches all of them. Main thread only, like the queues. Never destroyed:
/// queues held by other static objects may be destroyed after it would be.
std::vector<NSNotificationQueue*>& liveQueues() {
    static auto* queues = new std::vector<NSNotificationQueue*>;
    return *queues;
}
} // namespace

NSNotificationQueue::NSNotificationQueue(NSNotificationCenter& center) : center_(center) {
    liveQueues().push_back(this);
}

NSNotificationQueue::~NSNotificationQueue() {
    std::erase(liveQueues(), this);
}

bool NSNotificationQueue::matches(const NSNotification& a, const NSNotification& b, unsigned coalesceMask) {
    if (coalesceMask == NSNotificationNoCoalescing)
        return false;
    if ((coalesceMask & NSNotificationCoalescingOnName) && a.name != b.name)
        return false;
    if ((coalesceMask & NSNotificationCoalescingOnSender) && a.object != b.object)
        return false;
    return true;
}

void NSNotificationQueue::enqueueNotification(const NSNotification& notification, NSPostingStyle style,
                                              unsigned coalesceMask) {
    if (style == NSPostNow) {
        dequeueNotificationsMatching(notification, coalesceMask);
        center_.postNotification(notification);
        return;
    }
    for (const NSNotification& waiting : pending_)
        if (matches(waiting, notification, coalesceMask))
            return;
    pending_.push_back(notification);
}

void NSNotificationQueue::dequeueNotificationsMatching(const NSNotification& notification, unsigned coalesceMask) {
    std::erase_if(pending_,
                  [&](const NSNotification& waiting) { return matches(waiting, notification, coalesceMask); });
}

void NSNotificationQueue::postPending() {
    std::vector<NSNotification> posting;
    posting.swap(pending_);
    for (const NSNotification& notification : posting)
        center_.postNotification(notification);
}

void NSNotificationQueue::runIdle() {
    // A snapshot: an observer may create or destroy queues while we post.
    std::vector<NSNotificationQueue*> queues = liveQueues();
    for (NSNotificationQueue* queue : queues)
        if (std::find(liveQueues().begin(), liveQueues().end(), queue) != liveQueues().end())
            queue->postPending();
}

/*
 * Queues notifications for idle time and checks when they reach the centre and which are merged.
 * Waiting ones stay in their queue until the static runIdle makes a pass over the live queues,
 * while posting now delivers inside the call. Calling runIdle by hand stands in for the run loop,
 * so each pass can be checked by itself.
 */
#include "NSNotificationQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(NSNotificationQueue, IdlePostingCoalescesOnNameAndSender) {
    NSNotificationCenter center;
    std::vector<std::string> seen;
    auto token = center.addObserverForName("", nullptr, [&](const NSNotification& n) {
        seen.push_back(n.name + "@" + std::to_string(reinterpret_cast<uintptr_t>(n.object) % 16) + ":" +
                       std::any_cast<std::string>(n.userInfo.at("v")));
    });
    NSNotificationQueue queue(center);
    // Only the addresses matter: they give two distinct senders.
    const int a = 0, b = 0;
    auto note = [](const char* name, const void* object, const char* v) {
        return NSNotification{name, object, {{"v", std::string(v)}}};
    };
    queue.enqueueNotification(note("x", &a, "1"), NSPostWhenIdle);
    queue.enqueueNotification(note("x", &a, "2"), NSPostWhenIdle);
    queue.enqueueNotification(note("x", &b, "3"), NSPostWhenIdle);
    queue.enqueueNotification(note("y", &a, "4"), NSPostWhenIdle);
    // Of the five, "2" merges into "1" because name and sender agree, and "3" stays for its other
    // sender. "5" matches "4" but asks for no coalescing, which leaves four pending.
    queue.enqueueNotification(note("y", &a, "5"), NSPostWhenIdle, NSNotificationNoCoalescing);
    EXPECT_TRUE(seen.empty()) << "nothing is posted before the run loop goes idle";
    EXPECT_EQ(queue.pendingCount(), 4u);

    NSNotificationQueue::runIdle();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].substr(seen[0].find(':')), ":1") << "the earliest of a burst is kept";
    EXPECT_EQ(seen[3].substr(seen[3].find(':')), ":5");
    EXPECT_EQ(queue.pendingCount(), 0u);

    seen.clear();
    queue.enqueueNotification(note("x", &a, "6"), NSPostWhenIdle);
    queue.enqueueNotification(note("x", &a, "7"), NSPostNow);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].substr(seen[0].find(':')), ":7");
    NSNotificationQueue::runIdle();
    EXPECT_EQ(seen.size(), 1u) << "posting now dropped the waiting match";
}

TEST(NSNotificationQueue, QueuedWhilePostingWaitsForTheNextPass) {
    NSNotificationCenter center;
    auto queue = std::make_unique<NSNotificationQueue>(center);
    int posts = 0;
    auto token = center.addObserverForName("again", nullptr, [&](const NSNotification&) {
        ++posts;
        // Posting again from the callback would never end if a pass also took what was queued
        // during it.
        queue->enqueueNotification({"again", nullptr, {}}, NSPostWhenIdle);
    });
    queue->enqueueNotification({"again", nullptr, {}}, NSPostWhenIdle);
    NSNotificationQueue::runIdle();
    EXPECT_EQ(posts, 1);
    NSNotificationQueue::runIdle();
    EXPECT_EQ(posts, 2);
    // The second pass left one more notification waiting; it goes away with the queue, so the
    // count stays at 2.
    queue.reset();
    NSNotificationQueue::runIdle(); // a destroyed queue is no longer visited
    EXPECT_EQ(posts, 2);
}

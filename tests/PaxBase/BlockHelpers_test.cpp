/*
 * Checks a map that owns its keys, and helpers that run blocks on an operation queue or a given
 * thread. The blocks write to the test's local variables by reference, so a test has to wait for
 * them before it reads the results or returns.
 */
#include "NSException.h"
#include "NSOperationQueue+PaxBase.h"
#include "NSString.h"
#include "YKMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

TEST(YKMap, KeepsKeysAliveAndComparesStringsByTextOthersByIdentity) {
    YKMap map;
    auto key = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> watched = key;
    const auto value = NSString::make("value");
    map.setObject(value, key);
    map.setObject(NSString::make("by text"), NSString::make("name"));
    // From here on the map holds the only strong reference. The weak pointer tells whether the key
    // lives without keeping it alive.
    key.reset();
    ASSERT_FALSE(watched.expired()) << "the map must keep its key alive";
    EXPECT_EQ(map.objectForKey(watched.lock()), value);
    EXPECT_EQ(map.objectForKey(std::make_shared<NSObject>()), nullptr); // another object, however alike
    EXPECT_NE(map.objectForKey(NSString::make("name")), nullptr);       // an equal text is the same key
    EXPECT_EQ(map.count(), 2u);
    EXPECT_EQ(map.allKeys().size(), 2u);
    EXPECT_EQ(map.allValues().size(), 2u);

    // Storing null removes the entry, so the count falls from two to one.
    map.setObject(nullptr, NSString::make("name"));
    EXPECT_EQ(map.count(), 1u);
    map.removeObjectForKey(watched.lock());
    EXPECT_TRUE(watched.expired());
    map.setObject(value, NSString::make("again"));
    map.removeAllObjects();
    EXPECT_EQ(map.count(), 0u);
}

TEST(BlockHelpers, QueuedOperationsRunAndWaitingSeesTheirEffects) {
    NSOperationQueue queue(2);
    // Atomic because the queued blocks may increment it from different threads at once.
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i)
        yk_addOperationWithBlock(queue, [&] { ++ran; }, false);
    int seen = -1;
    yk_addSyncOperationWithBlock(queue, [&] { seen = 7; });
    EXPECT_EQ(seen, 7);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 20);
    // A block that throws reports to the waiting caller and leaves the queue working.
    EXPECT_THROW(yk_addSyncOperationWithBlock(queue, [] { NSException::raise("Block failed"); }), NSException);
    // Brings the count from 20 to 21, which shows that the queue still runs blocks after the
    // exception.
    yk_addSyncOperationWithBlock(queue, [&] { ++ran; });
    EXPECT_EQ(ran.load(), 21);
}

TEST(BlockHelpers, PerformedBlocksRunOnTheGivenThreadInOrder) {
    NSThread thread;
    std::vector<int> order;
    std::set<std::thread::id> runners;
    // The index is captured by value, since the loop has moved on by the time a block runs. None
    // of these five calls waits.
    for (int i = 0; i < 5; ++i)
        yk_performBlock([&, i] { order.push_back(i), runners.insert(std::this_thread::get_id()); }, thread, false);
    bool nestedRan = false;
    // Waiting for this block also waits for the five before it, because the thread runs them in
    // order. Only then can the vector and the set be read here without a lock.
    yk_performBlock(
        [&] {
            // Waiting for a block performed on the thread it is already on runs it at once instead of hanging.
            yk_performBlock([&] { nestedRan = true; }, thread, true);
        },
        thread, true);
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_NE(*runners.begin(), std::this_thread::get_id());
}

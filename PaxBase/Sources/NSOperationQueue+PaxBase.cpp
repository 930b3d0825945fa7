/*
 * Hands blocks to an operation queue or a given thread and can wait until they have run.
 */
#include "NSOperationQueue+PaxBase.h"

void yk_addOperationWithBlock(NSOperationQueue& queue, std::function<void()> block, bool waitUntilFinished) {
    std::shared_future<void> done = queue.addOperationWithBlock(std::move(block));
    // Without this call the future is dropped, and an exception from the block goes unnoticed
    // here.
    if (waitUntilFinished)
        done.get();
}

void yk_addSyncOperationWithBlock(NSOperationQueue& queue, std::function<void()> block) {
    yk_addOperationWithBlock(queue, std::move(block), true);
}

void yk_performBlock(std::function<void()> block, NSThread& thread, bool waitUntilDone) {
    // The closure owns the block, so it stays valid when this function returns before the thread
    // runs it.
    thread.performBlock([block = std::move(block)] { yk_threadedPerformBlock(block); }, waitUntilDone);
}

void yk_threadedPerformBlock(const std::function<void()>& block) {
    block();
}

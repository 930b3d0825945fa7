#pragma once
#include "NSOperationQueue.h"

#include <functional>

/// Adds one block operation to the queue and, when asked, waits until it has run (an exception the block threw
/// is then rethrown here).
void yk_addOperationWithBlock(NSOperationQueue& queue, std::function<void()> block, bool waitUntilFinished);
/// The same, always waiting.
void yk_addSyncOperationWithBlock(NSOperationQueue& queue, std::function<void()> block);

/// Has `thread` run the block (a copy of it), through yk_threadedPerformBlock; with waitUntilDone, returns once it
/// has run.
void yk_performBlock(std::function<void()> block, NSThread& thread, bool waitUntilDone);
/// Runs the block: the call the performing thread makes.
void yk_threadedPerformBlock(const std::function<void()>& block);

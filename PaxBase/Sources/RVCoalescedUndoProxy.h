#pragma once
#include "NSUndoManager.h"

#include <memory>
#include <mutex>
#include <string>

class NSNotificationQueue;

/// Stands in for a target while registering undo actions: a message sent to it (`forwardInvocation`, with the
/// message's name and a closure that performs it on the target) becomes a pending registration that merges
/// with an earlier pending one of the same name and target. Made by `yk_prepareWithCoalescedInvocationTarget`.
class RVCoalescedUndoProxy {
public:
    RVCoalescedUndoProxy(std::shared_ptr<NSUndoManager> undoManager, const void* target);

    /// While the manager undoes or redoes, registers at once (the redo stack gets it without waiting);
    /// otherwise queues it until the run loop is idle. Raises NSInternalInconsistencyException, with the failed
    /// test as reason, when the manager has no coalescing queue ("queue == nil"), the invocation is empty
    /// ("anInvocation == nil"), or the target or manager is missing.
    void forwardInvocation(const std::string& selector, NSUndoManager::Action anInvocation);

    std::shared_ptr<NSUndoManager> undoManager() const;
    void setUndoManager(std::shared_ptr<NSUndoManager> undoManager);
    const void* target() const;
    void setTarget(const void* target);

private:
    mutable std::mutex lock_;
    std::shared_ptr<NSUndoManager> undoManager_;
    const void* target_;
};

/// The coalescing queue attached to an undo manager, or null when none was made for it yet.
NSNotificationQueue* YKCoalescedUndoQueueForManager(const std::shared_ptr<NSUndoManager>& undoManager);

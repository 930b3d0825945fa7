/*
 * Merges repeated undo registrations of one message for one target by parking them in a
 * notification queue. yk_prepareWithCoalescedInvocationTarget attaches a private centre and queue
 * to the undo manager and hands out a proxy, whose forwardInvocation wraps the action in a
 * notification and enqueues it. When the queue posts it, the centre's observer calls
 * yk_processUndoRegistration, which unpacks the action and registers it with the manager. During
 * undo or redo the proxy skips the queue and registers directly.
 */
#include "RVCoalescedUndoProxy.h"

#include "NSException.h"
#include "NSNotificationQueue.h"
#include "NSObject+PaxBase.h"
#include "NSUndoManager+PaxBase.h"

namespace {

/// The private centre an undo manager observes for pending registrations.
class YKCoalescingCenter : public NSObject {
public:
    NS_OBJECT_CLASS(YKCoalescingCenter, NSObject)
    NSNotificationCenter center;
    NSNotificationObserverToken observer;
};

/// The queue that holds pending registrations for that centre until the run loop is idle.
class YKCoalescingQueue : public NSObject {
public:
    NS_OBJECT_CLASS(YKCoalescingQueue, NSObject)
    explicit YKCoalescingQueue(std::shared_ptr<YKCoalescingCenter> center)
        : center(std::move(center)), queue(this->center->center) {}
    std::shared_ptr<YKCoalescingCenter> center; // the queue posts to it, so it keeps it
    // Declared after center because the constructor builds it from this->center, the parameter
    // having been moved from by then.
    NSNotificationQueue queue;
};

/// Both are attached to the undo manager, so they live as long as it does.
void ensureCoalescingState(const std::shared_ptr<NSUndoManager>& manager) {
    // The queue is attached last, so finding it means the centre and its observer are in place
    // too.
    if (yk_associatedObjectForKey(manager, "coalescedQueue"))
        return;
    auto center = std::make_shared<YKCoalescingCenter>();
    // Weak: the manager owns the centre, and a registration posted after the manager is gone is dropped.
    std::weak_ptr<NSUndoManager> weakManager = manager;
    center->observer = center->center.addObserverForName("", nullptr, [weakManager](const NSNotification& n) {
        if (auto alive = weakManager.lock())
            yk_processUndoRegistration(*alive, n);
    });
    yk_setStrongAssociatedObject(manager, center, "coalescedCenter");
    yk_setStrongAssociatedObject(manager, std::make_shared<YKCoalescingQueue>(center), "coalescedQueue");
}

} // namespace

NSNotificationQueue* YKCoalescedUndoQueueForManager(const std::shared_ptr<NSUndoManager>& undoManager) {
    // The result points into an object attached to the manager, so use it only while holding the
    // manager.
    auto queue = std::dynamic_pointer_cast<YKCoalescingQueue>(yk_associatedObjectForKey(undoManager, "coalescedQueue"));
    return queue ? &queue->queue : nullptr;
}

std::shared_ptr<RVCoalescedUndoProxy>
yk_prepareWithCoalescedInvocationTarget(const std::shared_ptr<NSUndoManager>& undoManager, const void* target) {
    // The enabled state is tested here and not again in forwardInvocation. Callers must check the
    // result for null.
    if (!undoManager || !undoManager->isUndoRegistrationEnabled())
        return nullptr;
    ensureCoalescingState(undoManager);
    return std::make_shared<RVCoalescedUndoProxy>(undoManager, target);
}

void yk_processUndoRegistration(NSUndoManager& undoManager, const NSNotification& notification) {
    // Searching back from position 0 can match only at the start, so this is a prefix test.
    if (notification.name.rfind(YKCoalescedUndoNotificationPrefix, 0) != 0)
        return;
    NSUndoManager::Action invocation;
    auto found = notification.userInfo.find("invocation");
    // The pointer form of any_cast gives null for another type, so a wrongly typed entry is
    // reported below as a missing invocation.
    if (found != notification.userInfo.end())
        if (const auto* action = std::any_cast<NSUndoManager::Action>(&found->second))
            invocation = *action;
    if (!invocation)
        NSException::raise(NSInternalInconsistencyException, "invocation == nil");
    if (!notification.object)
        NSException::raise(NSInternalInconsistencyException, "target == nil");
    undoManager.registerUndoWithTarget(notification.object, std::move(invocation));
}

bool yk_isUndoingOrRedoing(const NSUndoManager& undoManager) {
    return undoManager.isUndoing() || undoManager.isRedoing();
}

RVCoalescedUndoProxy::RVCoalescedUndoProxy(std::shared_ptr<NSUndoManager> undoManager, const void* target)
    : undoManager_(std::move(undoManager)), target_(target) {}

std::shared_ptr<NSUndoManager> RVCoalescedUndoProxy::undoManager() const {
    std::lock_guard<std::mutex> lock(lock_);
    return undoManager_;
}

void RVCoalescedUndoProxy::setUndoManager(std::shared_ptr<NSUndoManager> undoManager) {
    std::lock_guard<std::mutex> lock(lock_);
    undoManager_ = std::move(undoManager);
}

const void* RVCoalescedUndoProxy::target() const {
    std::lock_guard<std::mutex> lock(lock_);
    return target_;
}

void RVCoalescedUndoProxy::setTarget(const void* target) {
    std::lock_guard<std::mutex> lock(lock_);
    target_ = target;
}

void RVCoalescedUndoProxy::forwardInvocation(const std::string& selector, NSUndoManager::Action anInvocation) {
    // This local strong reference keeps the manager alive to the end of the call, and with it the
    // attached queue.
    std::shared_ptr<NSUndoManager> manager = undoManager();
    const void* currentTarget = target();
    NSNotificationQueue* queue = YKCoalescedUndoQueueForManager(manager);
    if (queue == nullptr)
        NSException::raise(NSInternalInconsistencyException, "queue == nil");
    if (anInvocation == nullptr)
        NSException::raise(NSInternalInconsistencyException, "anInvocation == nil");
    if (currentTarget == nullptr)
        NSException::raise(NSInternalInconsistencyException, "self.target == nil");
    if (manager == nullptr)
        NSException::raise(NSInternalInconsistencyException, "self.undoManager == nil");
    // A queued action would be registered after the undo or redo had ended, and so would miss the
    // opposite stack.
    if (yk_isUndoingOrRedoing(*manager)) {
        manager->registerUndoWithTarget(currentTarget, std::move(anInvocation));
        return;
    }
    // The message name "setWidth:" gives "_paxbase_undoRecording_setWidth:", which passes the
    // prefix test in yk_processUndoRegistration.
    NSNotification pending{std::string(YKCoalescedUndoNotificationPrefix) + "_" + selector,
                           currentTarget,
                           {{"invocation", std::move(anInvocation)}}};
    // Both flags are needed: by name alone, one message to two targets would merge; by sender
    // alone, different messages to one target would.
    queue->enqueueNotification(pending, NSPostWhenIdle,
                               NSNotificationCoalescingOnName | NSNotificationCoalescingOnSender);
}

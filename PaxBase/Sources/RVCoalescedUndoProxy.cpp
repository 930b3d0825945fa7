#include "RVCoalescedUndoProxy.h"

#include "NSException.h"
#include "NSNotificationQueue.h"
#include "NSUndoManager+PaxBase.h"

#include <map>

namespace {

/// What each undo manager gets on first use: a private centre it observes, and the queue that holds pending
/// registrations for that centre.
struct CoalescingState {
    std::weak_ptr<NSUndoManager> manager;
    std::unique_ptr<NSNotificationCenter> center;
    std::unique_ptr<NSNotificationQueue> queue;
    NSNotificationObserverToken observer;
};

/// Keyed by manager address; an entry whose manager is gone is dropped the next time the table is touched, and
/// until then its observer ignores what it receives. Main thread only, like the undo managers. Never destroyed,
/// so nothing depends on the order of destruction at exit.
std::map<const NSUndoManager*, std::unique_ptr<CoalescingState>>& coalescingStates() {
    static auto* states = new std::map<const NSUndoManager*, std::unique_ptr<CoalescingState>>;
    return *states;
}

void dropStatesOfDeadManagers() {
    std::erase_if(coalescingStates(), [](const auto& entry) { return entry.second->manager.expired(); });
}

CoalescingState* liveState(const NSUndoManager* manager) {
    auto& states = coalescingStates();
    auto found = states.find(manager);
    if (found == states.end() || found->second->manager.expired())
        return nullptr;
    return found->second.get();
}

void ensureCoalescingState(const std::shared_ptr<NSUndoManager>& manager) {
    dropStatesOfDeadManagers();
    if (liveState(manager.get()))
        return;
    auto state = std::make_unique<CoalescingState>();
    state->manager = manager;
    state->center = std::make_unique<NSNotificationCenter>();
    state->queue = std::make_unique<NSNotificationQueue>(*state->center);
    std::weak_ptr<NSUndoManager> weakManager = manager;
    state->observer = state->center->addObserverForName("", nullptr, [weakManager](const NSNotification& n) {
        if (auto alive = weakManager.lock())
            yk_processUndoRegistration(*alive, n);
    });
    coalescingStates()[manager.get()] = std::move(state);
}

} // namespace

NSNotificationQueue* YKCoalescedUndoQueueForManager(const NSUndoManager* undoManager) {
    CoalescingState* state = liveState(undoManager);
    return state ? state->queue.get() : nullptr;
}

std::shared_ptr<RVCoalescedUndoProxy>
yk_prepareWithCoalescedInvocationTarget(const std::shared_ptr<NSUndoManager>& undoManager, const void* target) {
    if (!undoManager || !undoManager->isUndoRegistrationEnabled())
        return nullptr;
    ensureCoalescingState(undoManager);
    return std::make_shared<RVCoalescedUndoProxy>(undoManager, target);
}

void yk_processUndoRegistration(NSUndoManager& undoManager, const NSNotification& notification) {
    if (notification.name.rfind(YKCoalescedUndoNotificationPrefix, 0) != 0)
        return;
    NSUndoManager::Action invocation;
    auto found = notification.userInfo.find("invocation");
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
    std::shared_ptr<NSUndoManager> manager = undoManager();
    const void* currentTarget = target();
    NSNotificationQueue* queue = YKCoalescedUndoQueueForManager(manager.get());
    if (queue == nullptr)
        NSException::raise(NSInternalInconsistencyException, "queue == nil");
    if (anInvocation == nullptr)
        NSException::raise(NSInternalInconsistencyException, "anInvocation == nil");
    if (currentTarget == nullptr)
        NSException::raise(NSInternalInconsistencyException, "self.target == nil");
    if (manager == nullptr)
        NSException::raise(NSInternalInconsistencyException, "self.undoManager == nil");
    if (yk_isUndoingOrRedoing(*manager)) {
        manager->registerUndoWithTarget(currentTarget, std::move(anInvocation));
        return;
    }
    NSNotification pending{std::string(YKCoalescedUndoNotificationPrefix) + "_" + selector,
                           currentTarget,
                           {{"invocation", std::move(anInvocation)}}};
    queue->enqueueNotification(pending, NSPostWhenIdle,
                               NSNotificationCoalescingOnName | NSNotificationCoalescingOnSender);
}

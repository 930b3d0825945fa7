#pragma once
#include "NSNotificationCenter.h"
#include "NSUndoManager.h"

#include <memory>

class RVCoalescedUndoProxy;

/// Names of pending coalesced registrations begin with this, followed by "_" and the message's name.
inline constexpr const char* YKCoalescedUndoNotificationPrefix = "_paxbase_undoRecording";

/// A proxy that registers undo actions for `target` like a plain registration, except that repeated
/// registrations of one message for one target are merged until the main run loop next goes idle
/// (`NSNotificationQueue::runIdle`): a slider drag then leaves one undo step, which returns to the state before
/// the drag. Null while undo registration is disabled. Creates the manager's coalescing centre and queue on
/// first use; they live until the manager is gone.
std::shared_ptr<RVCoalescedUndoProxy>
yk_prepareWithCoalescedInvocationTarget(const std::shared_ptr<NSUndoManager>& undoManager, const void* target);

/// Registers the invocation a pending coalesced registration carries (user info "invocation", an
/// NSUndoManager::Action) for its object. Ignores notifications of other names; raises
/// NSInternalInconsistencyException "invocation == nil" or "target == nil" when one is missing.
void yk_processUndoRegistration(NSUndoManager& undoManager, const NSNotification& notification);

/// Whether the manager is undoing or redoing.
bool yk_isUndoingOrRedoing(const NSUndoManager& undoManager);

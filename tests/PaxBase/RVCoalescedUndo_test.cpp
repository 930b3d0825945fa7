/*
 * Checks that a burst of setter calls becomes one undo step. A Knob setter hands its inverse to
 * the coalescing proxy, and the registration waits in the notification queue, so a test must call
 * runIdle() before the manager has anything to undo. An inverse calls the same setter again, which
 * is how undoing produces the redo. The last test skips the queue and passes notifications
 * straight to yk_processUndoRegistration.
 */
#include "NSUndoManager+PaxBase.h"
#include "RVCoalescedUndoProxy.h"

#include "NSException.h"
#include "NSNotificationQueue.h"

#include <gtest/gtest.h>

namespace {

/// A model object whose setters register their inverse through the coalescing proxy, as a slider would.
struct Knob {
    // Shared ownership: the manager lives until the test and its knobs have all released it.
    std::shared_ptr<NSUndoManager> undo;
    int level = 0;
    int speed = 0;

    // The old value is read before the assignment, because the inverse has to restore it. A null
    // proxy, as given while registration is disabled, still lets the change through but records
    // nothing. The closure holds a plain this, so the knob must outlive its registrations.
    void setLevel(int value) {
        int old = level;
        level = value;
        if (auto proxy = yk_prepareWithCoalescedInvocationTarget(undo, this))
            proxy->forwardInvocation("setLevel:", [this, old] { setLevel(old); });
    }
    void setSpeed(int value) {
        int old = speed;
        speed = value;
        if (auto proxy = yk_prepareWithCoalescedInvocationTarget(undo, this))
            proxy->forwardInvocation("setSpeed:", [this, old] { setSpeed(old); });
    }
};

// Undoes until nothing is left and counts the steps. The inverses register redo actions meanwhile,
// not new undo actions, so the loop ends.
int undoSteps(NSUndoManager& undo) {
    int steps = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++steps;
    }
    return steps;
}

} // namespace

TEST(RVCoalescedUndo, ABurstOfOneSetterLeavesOneStepBackToItsStart) {
    auto undo = std::make_shared<NSUndoManager>();
    Knob knob{undo};
    knob.setLevel(1);
    knob.setLevel(2);
    knob.setLevel(3);
    EXPECT_FALSE(undo->canUndo()) << "registration waits for the idle run loop";
    NSNotificationQueue::runIdle();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    // The burst offered inverses to 0, 1 and 2, and the one to 0 is kept.
    EXPECT_EQ(knob.level, 0) << "the earliest registration of the burst survives";
    EXPECT_FALSE(undo->canUndo());

    // Undoing registered the redo at once, without waiting for the run loop.
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    // While undoing, the setter saw 3 as the old value, so the redo returns to 3 and not to 1 or
    // 2.
    EXPECT_EQ(knob.level, 3);
    EXPECT_TRUE(undo->canUndo());
}

TEST(RVCoalescedUndo, DifferentMessagesAndTargetsStaySeparate) {
    auto undo = std::make_shared<NSUndoManager>();
    Knob a{undo}, b{undo};
    a.setLevel(5);
    a.setSpeed(6);
    a.setLevel(7);
    b.setLevel(8);
    NSNotificationQueue::runIdle();
    // Four calls make three steps: both setLevel calls on a merge, even with setSpeed between
    // them, and the kept inverse leads back to 0, not 5.
    EXPECT_EQ(undoSteps(*undo), 3);
    EXPECT_EQ(a.level, 0);
    EXPECT_EQ(a.speed, 0);
    EXPECT_EQ(b.level, 0);
}

TEST(RVCoalescedUndo, DisabledRegistrationAndDeadManagers) {
    auto undo = std::make_shared<NSUndoManager>();
    undo->disableUndoRegistration();
    EXPECT_EQ(yk_prepareWithCoalescedInvocationTarget(undo, undo.get()), nullptr);
    undo->enableUndoRegistration();

    Knob knob{undo};
    knob.setLevel(1);
    // The knob's share has to go as well, or the reset below would not destroy the manager.
    knob.undo.reset();
    undo.reset(); // the manager dies with a registration pending
    NSNotificationQueue::runIdle();
    SUCCEED() << "a pending registration of a destroyed manager is dropped";
}

TEST(RVCoalescedUndo, PreconditionsAndTheRegistrationObserver) {
    auto undo = std::make_shared<NSUndoManager>();
    int target = 0;
    // Turns a raised NSException into "name: reason" for comparison; any other exception passes
    // through and fails the test.
    auto reason = [](auto body) {
        try {
            body();
        } catch (const NSException& e) {
            return e.name() + ": " + e.reason();
        }
        return std::string("nothing raised");
    };

    // Built directly instead of through yk_prepareWithCoalescedInvocationTarget, this proxy has no
    // queue to post to.
    RVCoalescedUndoProxy orphan(std::make_shared<NSUndoManager>(), &target);
    EXPECT_EQ(reason([&] { orphan.forwardInvocation("x", [] {}); }), "NSInternalInconsistencyException: queue == nil");
    auto proxy = yk_prepareWithCoalescedInvocationTarget(undo, &target);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->target(), &target);
    EXPECT_EQ(proxy->undoManager(), undo);
    EXPECT_EQ(reason([&] { proxy->forwardInvocation("x", nullptr); }),
              "NSInternalInconsistencyException: anInvocation == nil");
    proxy->setTarget(nullptr);
    EXPECT_EQ(reason([&] { proxy->forwardInvocation("x", [] {}); }),
              "NSInternalInconsistencyException: self.target == nil");

    // A name without the "_paxbase_undoRecording_" prefix is ignored, so the absent invocation
    // raises nothing here, unlike in the next call.
    yk_processUndoRegistration(*undo, {"somethingElse", &target, {}});
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(reason([&] {
                  yk_processUndoRegistration(*undo, {"_paxbase_undoRecording_x", &target, {}});
              }),
              "NSInternalInconsistencyException: invocation == nil");
    NSUndoManager::Action action = [&target] { target = 9; };
    EXPECT_EQ(reason([&] {
                  yk_processUndoRegistration(*undo, {"_paxbase_undoRecording_x", nullptr, {{"invocation", action}}});
              }),
              "NSInternalInconsistencyException: target == nil");
    // With both target and invocation present the action is registered at once, without runIdle(),
    // and runs only on undo().
    yk_processUndoRegistration(*undo, {"_paxbase_undoRecording_x", &target, {{"invocation", action}}});
    ASSERT_TRUE(undo->canUndo());
    EXPECT_FALSE(yk_isUndoingOrRedoing(*undo));
    undo->undo();
    EXPECT_EQ(target, 9);
}

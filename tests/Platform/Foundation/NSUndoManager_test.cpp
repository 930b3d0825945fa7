/*
 * Drives an undo manager with two kinds of action: edits of a small counter whose setter registers
 * its own inverse, and bare closures that record that they ran. An edit registers the old value,
 * undo runs that closure, and what the closure registers in turn becomes the redo. Outside a group
 * an edit is a step of its own; between beginUndoGrouping and endUndoGrouping edits collect into
 * one step. The later tests follow the change token, which names the state the undo history stands
 * at, and the two handlers that report an empty group and an edit about to be recorded.
 */
#include "NSUndoManager.h"

#include "NSException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {
// A tiny model whose setter registers its own inverse, the way every model edit does.
struct Counter {
    // Bound when the counter is built, so each test declares the manager before its counters.
    NSUndoManager& undoManager;
    int value = 0;

    // Undo needs no code of its own because the inverse goes through the same setter. Going from 1
    // to 2 registers setValue(1); when undo runs that, the setter registers setValue(2), which is
    // then the redo.
    void setValue(int newValue) {
        const int old = value;
        // The closure holds a plain pointer, so the counter must stay alive and in place while its
        // actions can still run. The same pointer is the target that removeAllActionsWithTarget
        // looks for.
        undoManager.registerUndoWithTarget(this, [this, old] { setValue(old); });
        value = newValue;
    }
};
} // namespace

TEST(NSUndoManager, UndoAndRedoWalkBackAndForth) {
    NSUndoManager undo;
    Counter counter{undo};
    EXPECT_FALSE(undo.canUndo());
    counter.setValue(1);
    counter.setValue(2);
    // Two edits made outside any group are two steps, so the undos below pass through 1 before
    // they reach 0.
    ASSERT_TRUE(undo.canUndo());

    undo.undo();
    EXPECT_EQ(counter.value, 1);
    EXPECT_TRUE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(undo.canUndo());

    // What the undo registered became the redo, and redoing registers the undo again.
    undo.redo();
    EXPECT_EQ(counter.value, 1);
    undo.redo();
    EXPECT_EQ(counter.value, 2);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(counter.value, 1);

    // A fresh edit forgets what was undone.
    counter.setValue(7);
    // The redo that would have led back to 2 is gone. The edit to 7 started from 1, so undoing it
    // gives 1 again.
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(counter.value, 1);
}

// The closures register nothing when run, so the order they push their numbers in is all that is
// observed.
TEST(NSUndoManager, NestedGroupsFoldIntoOneStepUndoneInReverse) {
    NSUndoManager undo;
    std::vector<int> order;
    undo.beginUndoGrouping();
    undo.registerUndo([&] { order.push_back(1); });
    undo.beginUndoGrouping();
    // The level counts the groups open at the moment: two here, and zero once both ends have been
    // called.
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.registerUndo([&] { order.push_back(2); });
    undo.endUndoGrouping();
    undo.registerUndo([&] { order.push_back(3); });
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);

    undo.undo();
    // The inner group keeps its place between its neighbours: 3 was registered last and runs
    // first, then the inner group's 2, then 1.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(undo.canUndo());
}

TEST(NSUndoManager, GestureGroupIsOneStepForRedoToo) {
    NSUndoManager undo;
    Counter counter{undo};
    undo.beginUndoGrouping(); // mouse press
    // The five inverses hold 0, 10, 20, 30 and 40. Undo runs them from the last to the first and
    // ends at 0; on the way it registers 50 down to 10, which redo again runs backwards, ending at
    // 50.
    for (int step = 1; step <= 5; ++step)
        counter.setValue(step * 10); // drag steps
    // Set while the group is still open, so the name belongs to the whole gesture and moves with
    // it between undo and redo.
    undo.setActionName("Move Points");
    undo.endUndoGrouping(); // mouse release

    EXPECT_EQ(undo.undoActionName(), "Move Points");
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undo.redoActionName(), "Move Points");
    // The gesture was the only step, so with it undone there is no step to take a name from.
    EXPECT_EQ(undo.undoActionName(), "");
    undo.redo();
    EXPECT_EQ(counter.value, 50);
    EXPECT_EQ(undo.undoActionName(), "Move Points");
    undo.undo();
    EXPECT_EQ(counter.value, 0);
}

TEST(NSUndoManager, UndoClosesASingleOpenGroupButRefusesNestedOnes) {
    NSUndoManager undo;
    Counter counter{undo};
    undo.beginUndoGrouping();
    counter.setValue(3);
    // With exactly one group open, undo ends that group itself and then undoes it as a step.
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(undo.groupingLevel(), 0);

    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    // At level 2 the manager cannot tell where the step should end, so both directions raise
    // instead of closing the groups.
    EXPECT_THROW(undo.undo(), NSException);
    EXPECT_THROW(undo.redo(), NSException);
}

TEST(NSUndoManager, MismatchedGroupingRaises) {
    NSUndoManager undo;
    try {
        undo.endUndoGrouping();
        FAIL() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInternalInconsistencyException);
    }
    // Enabling must answer an earlier disable; without one it raises, like the unmatched end of a
    // group above.
    EXPECT_THROW(undo.enableUndoRegistration(), NSException);
}

TEST(NSUndoManager, EmptyGroupLeavesNoStep) {
    NSUndoManager undo;
    undo.beginUndoGrouping();
    // A name alone does not make a step: the group holds no action, so it is dropped together with
    // its name.
    undo.setActionName("Nothing");
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "");
}

TEST(NSUndoManager, DisabledRegistrationNestsAndRecordsNothing) {
    NSUndoManager undo;
    Counter counter{undo};
    // Disabling is counted. After two disables the first enable leaves registration off, so the
    // edits to 1 and 2 both go unrecorded.
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    counter.setValue(1);
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    counter.setValue(2);
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_FALSE(undo.canUndo());
    counter.setValue(3);
    undo.undo();
    // The only recorded edit went from 2 to 3, so undo stops at 2 and not at the initial 0.
    EXPECT_EQ(counter.value, 2);
}

TEST(NSUndoManager, StatesAreVisibleFromInsideActions) {
    NSUndoManager undo;
    bool sawUndoing = false, sawRedoing = false;
    undo.registerUndo([&] {
        sawUndoing = undo.isUndoing() && !undo.isRedoing();
        // Registered while undoing, so it lands on the redo side and runs only when redo is called
        // below.
        undo.registerUndo([&] { sawRedoing = undo.isRedoing() && !undo.isUndoing(); });
    });
    undo.undo();
    undo.redo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_TRUE(sawRedoing);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST(NSUndoManager, ClearingDropsStepsAndReleasesWhatTheyHeld) {
    NSUndoManager undo;
    auto removed = std::make_shared<int>(42);
    std::weak_ptr<int> watch = removed;
    undo.registerUndo([removed] { (void)*removed; });
    // From here the closure is the only owner, so the weak pointer shows whether the manager
    // really destroyed it.
    removed.reset();
    EXPECT_FALSE(watch.expired()); // the undo action keeps the removed object alive
    undo.removeAllActions();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST(NSUndoManager, RemovingATargetsActionsKeepsTheOthers) {
    NSUndoManager undo;
    Counter first{undo}, second{undo};
    undo.beginUndoGrouping();
    first.setValue(1);
    second.setValue(1);
    undo.endUndoGrouping();
    first.setValue(2); // a step of its own, left empty below

    // Takes first's inverse out of the shared group and empties its separate step, which must then
    // vanish. What is left is one step holding second's inverse, so a single undo uses up the
    // history and first stays at 2.
    undo.removeAllActionsWithTarget(&first);
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(second.value, 0);
    EXPECT_EQ(first.value, 2);
    EXPECT_FALSE(undo.canUndo());
}

TEST(NSUndoManager, FailingActionLeavesManagerUsable) {
    NSUndoManager undo;
    Counter counter{undo};
    counter.setValue(1);
    undo.registerUndo([] { throw NSException("broken"); });
    // The exception passes through undo to the caller, but the undoing state and the group level
    // are reset on the way. The failing step is used up, so the next undo reaches the counter's
    // edit.
    EXPECT_THROW(undo.undo(), NSException);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.undo();
    EXPECT_EQ(counter.value, 0);
}

// Tokens are compared only for being equal or different. Undo and redo must bring back the very
// token a state had before.
TEST(NSUndoManager, ChangeTokensNameTheStatesUndoAndRedoReturnTo) {
    NSUndoManager undo;
    Counter counter{undo};
    const uint64_t empty = undo.changeToken();
    counter.setValue(1);
    const uint64_t one = undo.changeToken();
    undo.beginUndoGrouping();
    const uint64_t gesture = undo.changeToken(); // an open group already names the state it will leave
    counter.setValue(2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.changeToken(), gesture);
    EXPECT_NE(gesture, one);
    EXPECT_NE(one, empty);

    undo.undo();
    EXPECT_EQ(undo.changeToken(), one);
    undo.undo();
    EXPECT_EQ(undo.changeToken(), empty);
    undo.redo();
    EXPECT_EQ(undo.changeToken(), one);
    undo.redo();
    EXPECT_EQ(undo.changeToken(), gesture);

    // A new edit after an undo is a state never seen, and so is every state after clearing.
    undo.undo();
    // The history stands at the state called one when this edit is made, yet the result is neither
    // that state nor the gesture that was undone.
    counter.setValue(5);
    EXPECT_NE(undo.changeToken(), gesture);
    EXPECT_NE(undo.changeToken(), one);
    undo.removeAllActions();
    EXPECT_NE(undo.changeToken(), empty);
}

TEST(NSUndoManager, AnEmptyGroupReturnsToTheStateBeforeItAndSaysSo) {
    NSUndoManager undo;
    std::vector<uint64_t> dropped;
    undo.setEmptyGroupHandler([&](uint64_t token) { dropped.push_back(token); });
    const uint64_t before = undo.changeToken();
    undo.beginUndoGrouping();
    const uint64_t open = undo.changeToken();
    undo.beginUndoGrouping(); // nested groups share the outermost one's token
    EXPECT_EQ(undo.changeToken(), open);
    undo.endUndoGrouping();
    // Ending the inner group reports nothing; only when the outermost one ends empty is its token
    // handed to the handler.
    EXPECT_TRUE(dropped.empty());
    undo.endUndoGrouping();
    EXPECT_EQ(undo.changeToken(), before);
    EXPECT_EQ(dropped, std::vector<uint64_t>{open});
}

TEST(NSUndoManager, DroppingATargetsActionsLeavesNoStateToReturnTo) {
    NSUndoManager undo;
    Counter first{undo}, second{undo};
    const uint64_t empty = undo.changeToken();
    second.setValue(1);
    const uint64_t kept = undo.changeToken();
    first.setValue(1);
    undo.removeAllActionsWithTarget(&first);
    // The counter first keeps its 1 whatever is undone, so neither the state before that edit nor
    // the empty one can be reached again, and their tokens must not reappear.
    EXPECT_NE(undo.changeToken(), kept); // first's change can no longer be taken back
    undo.undo();
    EXPECT_NE(undo.changeToken(), empty);
    undo.removeAllActionsWithTarget(&first); // nothing of it left: the states stay as they are
    const uint64_t now = undo.changeToken();
    undo.removeAllActionsWithTarget(&first);
    EXPECT_EQ(undo.changeToken(), now);
}

TEST(NSUndoManager, AGroupHeldOpenCanEndBeforeAnEditFromElsewhereIsRecorded) {
    struct Case {
        const char* edit;
        std::function<void(NSUndoManager&, Counter&)> make;
    };
    const Case cases[] = {
        {"a registration", [](NSUndoManager&, Counter& counter) { counter.setValue(2); }},
        {"a group of its own",
         [](NSUndoManager& undo, Counter& counter) {
             undo.beginUndoGrouping();
             counter.setValue(2);
             undo.endUndoGrouping();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        NSUndoManager undo;
        Counter counter{undo};
        undo.beginUndoGrouping(); // a gesture, holding its group open between its steps
        counter.setValue(1);
        int told = 0;
        // Called before the other edit is recorded. Ending the gesture's group at that point makes
        // the gesture a finished step holding 0, and the edit that follows becomes a second step
        // holding 1.
        undo.setWillRecordHandler([&] {
            ++told;
            // With the handler gone, nothing later in the edit or in the undos below can raise the
            // count past 1.
            undo.setWillRecordHandler(nullptr);
            undo.endUndoGrouping();
        });
        c.make(undo, counter);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(undo.groupingLevel(), 0);
        undo.undo();
        EXPECT_EQ(counter.value, 1) << "the other edit alone";
        undo.undo();
        EXPECT_EQ(counter.value, 0);
        EXPECT_FALSE(undo.canUndo());
    }
}

TEST(NSUndoManager, UndoRedoAndUnrecordedEditsAreNotToldAsEdits) {
    NSUndoManager undo;
    Counter counter{undo};
    counter.setValue(1);
    int told = 0;
    undo.setWillRecordHandler([&] { ++told; });
    // Undo and redo both run setValue, which registers an inverse, yet neither counts as a new
    // edit.
    undo.undo();
    undo.redo();
    undo.disableUndoRegistration();
    counter.setValue(5);
    undo.enableUndoRegistration();
    EXPECT_EQ(told, 0);
    counter.setValue(6);
    EXPECT_EQ(told, 1);
}

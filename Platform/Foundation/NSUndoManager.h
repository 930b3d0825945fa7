#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Records inverse actions so that edits can be undone and redone.
///
/// An undo step is a group of actions. Groups are opened and closed explicitly (a user gesture opens one at
/// mouse press and closes it at release); nested groups fold into the outermost one. A registration made while no
/// group is open becomes an undo step of its own. Undoing a step runs its actions in reverse order of
/// registration; whatever those actions register in turn becomes the redo step (and redoing registers the undo
/// step again), which is how a model setter that registers its own inverse gets redo for free.
///
/// Actions are closures: whatever an action needs to put back (a removed object, say) stays alive as long as the
/// action is on a stack. Main thread only.
class NSUndoManager {
public:
    using Action = std::function<void()>;

    NSUndoManager() = default;
    NSUndoManager(const NSUndoManager&) = delete;
    NSUndoManager& operator=(const NSUndoManager&) = delete;

    /// Registers the inverse of an edit. `target` identifies the edited object (any address, or nullptr) so that
    /// `removeAllActionsWithTarget` can drop its actions later. Ignored while registration is disabled.
    void registerUndoWithTarget(const void* target, Action action);
    /// Registers an inverse with no target.
    void registerUndo(Action action) { registerUndoWithTarget(nullptr, std::move(action)); }

    /// Opens a group; a group opened inside another folds into it.
    void beginUndoGrouping();
    /// Closes the innermost group; closing the outermost one makes its actions one undo step (an empty group is
    /// dropped). Raises NSInternalInconsistencyException when no group is open.
    void endUndoGrouping();
    /// How many groups are open.
    int groupingLevel() const { return groupingLevel_; }

    /// Undoes the last step. A single open group is closed first; with nested groups open it raises
    /// NSInternalInconsistencyException. Does nothing when there is nothing to undo.
    void undo();
    /// Redoes the last undone step. Raises NSInternalInconsistencyException while a group is open.
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return state_ == State::undoing; }
    bool isRedoing() const { return state_ == State::redoing; }

    /// Names the step being built (the open group), or else the last undo step. Used for menu titles.
    void setActionName(const std::string& name);
    /// The name of the step `undo` would undo, empty when none.
    std::string undoActionName() const;
    /// The name of the step `redo` would redo, empty when none.
    std::string redoActionName() const;

    /// Registration is off while the disable count is above zero; calls nest.
    void disableUndoRegistration();
    /// Raises NSInternalInconsistencyException when registration is not disabled.
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disableCount_ == 0; }

    /// Forgets every undo and redo step, and the actions of an open group. Open groups stay open and the
    /// registration switch keeps its state, so a caller in the middle of a gesture can still close its group.
    void removeAllActions();
    /// Drops every action registered with `target`; steps left empty disappear. When anything was dropped, no
    /// earlier `changeToken` is answered again: the history no longer leads back to those states.
    void removeAllActionsWithTarget(const void* target);

    /// Names the state of the model that the history describes, so that a document can tell whether undo and redo
    /// brought it back to the state it saved. A new step (or an open group) gets a token never used before;
    /// undoing a step answers the token of the step below it again, and redoing it answers its own token again.
    /// Clearing the history answers a new token, which no earlier state shares.
    uint64_t changeToken() const;
    /// Called with the token an outermost group had while it was open, when it closes without any action (a
    /// click that changed nothing): `changeToken` is back to what it was before the group opened.
    void setEmptyGroupHandler(std::function<void(uint64_t droppedToken)> handler) {
        emptyGroupHandler_ = std::move(handler);
    }

    /// Called before an edit is recorded outside undo and redo (an inverse registered, or a group opened), while
    /// set: a gesture that holds a group open between events (the steps of a wheel) ends it there, so that an edit
    /// from elsewhere never joins it. One holder at a time; the handler may close groups.
    void setWillRecordHandler(std::function<void()> handler) { willRecordHandler_ = std::move(handler); }

private:
    struct Entry {
        const void* target;
        Action action;
    };
    struct Group {
        std::vector<Entry> entries;
        std::string actionName;
        uint64_t token = 0; ///< see changeToken; kept when the step moves between the stacks
    };
    enum class State { normal, undoing, redoing };

    void closeOpenGroup();
    void runGroup(std::vector<Group>& from, State state);

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group openGroup_;
    int groupingLevel_ = 0;
    int disableCount_ = 0;
    State state_ = State::normal;
    uint64_t emptyHistoryToken_ = 0;
    uint64_t nextToken_ = 1;
    std::function<void(uint64_t)> emptyGroupHandler_;
    std::function<void()> willRecordHandler_;

    void willRecord();
};

#include "NSUndoManager.h"

#include "NSException.h"

#include <algorithm>

void NSUndoManager::registerUndoWithTarget(const void* target, Action action) {
    if (!isUndoRegistrationEnabled())
        return;
    YK_PARAMETER_ASSERT(action != nullptr);
    willRecord();
    // A new edit makes the undone steps unreachable; only undo and redo themselves keep the other stack.
    if (state_ == State::normal)
        redoStack_.clear();
    if (groupingLevel_ > 0) {
        openGroup_.entries.push_back({target, std::move(action)});
        return;
    }
    Group group;
    group.entries.push_back({target, std::move(action)});
    group.token = nextToken_++;
    undoStack_.push_back(std::move(group));
}

void NSUndoManager::willRecord() {
    if (state_ != State::normal || !willRecordHandler_)
        return;
    // A copy: the handler may take itself away while it runs.
    const std::function<void()> handler = willRecordHandler_;
    handler();
}

void NSUndoManager::beginUndoGrouping() {
    willRecord();
    if (groupingLevel_++ == 0)
        openGroup_.token = nextToken_++;
}

void NSUndoManager::endUndoGrouping() {
    if (groupingLevel_ == 0)
        NSException::raise(NSInternalInconsistencyException, "endUndoGrouping called with no open group");
    if (--groupingLevel_ == 0)
        closeOpenGroup();
}

void NSUndoManager::closeOpenGroup() {
    Group group = std::move(openGroup_);
    openGroup_ = Group{};
    if (group.entries.empty()) {
        if (state_ == State::normal && emptyGroupHandler_)
            emptyGroupHandler_(group.token);
        return;
    }
    // What an undo registers is the way back, so it lands on the redo stack; everything else is undoable.
    (state_ == State::undoing ? redoStack_ : undoStack_).push_back(std::move(group));
}

void NSUndoManager::undo() {
    if (state_ != State::normal)
        NSException::raise(NSInternalInconsistencyException, "undo called while undoing or redoing");
    if (groupingLevel_ > 1)
        NSException::raise(NSInternalInconsistencyException, "undo called with nested undo groups open");
    if (groupingLevel_ == 1)
        endUndoGrouping();
    if (!undoStack_.empty())
        runGroup(undoStack_, State::undoing);
}

void NSUndoManager::redo() {
    if (state_ != State::normal)
        NSException::raise(NSInternalInconsistencyException, "redo called while undoing or redoing");
    if (groupingLevel_ > 0)
        NSException::raise(NSInternalInconsistencyException, "redo called with an undo group open");
    if (!redoStack_.empty())
        runGroup(redoStack_, State::redoing);
}

void NSUndoManager::runGroup(std::vector<Group>& from, State state) {
    Group group = std::move(from.back());
    from.pop_back();
    state_ = state;
    groupingLevel_ = 1;
    openGroup_ = Group{};
    openGroup_.actionName = group.actionName;
    // The way back (or forward again) is the same step, so the state it leads to keeps its token.
    openGroup_.token = group.token;
    try {
        for (auto entry = group.entries.rbegin(); entry != group.entries.rend(); ++entry)
            entry->action();
    } catch (...) {
        // A failed step cannot be half put back on either stack; drop it and leave the manager usable.
        openGroup_ = Group{};
        groupingLevel_ = 0;
        state_ = State::normal;
        throw;
    }
    // An action that left its own groups open must not keep the manager in the middle of a step.
    groupingLevel_ = 0;
    closeOpenGroup();
    state_ = State::normal;
}

bool NSUndoManager::canUndo() const {
    return !undoStack_.empty() || !openGroup_.entries.empty();
}

bool NSUndoManager::canRedo() const {
    return !redoStack_.empty();
}

void NSUndoManager::setActionName(const std::string& name) {
    if (groupingLevel_ > 0)
        openGroup_.actionName = name;
    else if (!undoStack_.empty())
        undoStack_.back().actionName = name;
}

std::string NSUndoManager::undoActionName() const {
    if (groupingLevel_ > 0 && state_ == State::normal && !openGroup_.entries.empty())
        return openGroup_.actionName;
    return undoStack_.empty() ? std::string() : undoStack_.back().actionName;
}

std::string NSUndoManager::redoActionName() const {
    return redoStack_.empty() ? std::string() : redoStack_.back().actionName;
}

void NSUndoManager::disableUndoRegistration() {
    ++disableCount_;
}

void NSUndoManager::enableUndoRegistration() {
    if (disableCount_ == 0)
        NSException::raise(NSInternalInconsistencyException,
                           "enableUndoRegistration called without disableUndoRegistration");
    --disableCount_;
}

uint64_t NSUndoManager::changeToken() const {
    if (groupingLevel_ > 0)
        return openGroup_.token;
    return undoStack_.empty() ? emptyHistoryToken_ : undoStack_.back().token;
}

void NSUndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    openGroup_.entries.clear();
    emptyHistoryToken_ = nextToken_++;
}

void NSUndoManager::removeAllActionsWithTarget(const void* target) {
    bool dropped = false;
    auto dropTarget = [target, &dropped](Group& group) {
        dropped |= std::erase_if(group.entries, [target](const Entry& entry) { return entry.target == target; }) > 0;
    };
    for (auto* stack : {&undoStack_, &redoStack_}) {
        std::for_each(stack->begin(), stack->end(), dropTarget);
        std::erase_if(*stack, [](const Group& group) { return group.entries.empty(); });
    }
    dropTarget(openGroup_);
    if (!dropped)
        return;
    // Undo can no longer take back what those actions would have: no state reached from here is one seen before.
    for (auto* stack : {&undoStack_, &redoStack_})
        for (Group& group : *stack)
            group.token = nextToken_++;
    emptyHistoryToken_ = nextToken_++;
}

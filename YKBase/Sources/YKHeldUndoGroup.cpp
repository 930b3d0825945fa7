#include "YKHeldUndoGroup.h"

#include "NSUndoManager.h"

#include <utility>

void YKHeldUndoGroup::open(NSUndoManager& manager, std::function<void()> interrupted) {
    close();
    // Opening the group is itself an edit to come: a group another gesture holds on the manager ends first.
    manager.beginUndoGrouping();
    manager_ = &manager;
    token_ = manager.changeToken();
    interrupted_ = std::move(interrupted);
    manager.setWillRecordHandler([this] { editWillBeRecorded(); });
}

bool YKHeldUndoGroup::isOpen() const {
    return manager_ && manager_->groupingLevel() > 0 && manager_->changeToken() == token_;
}

void YKHeldUndoGroup::close(const std::string& actionName) {
    const bool open = isOpen();
    NSUndoManager* manager = std::exchange(manager_, nullptr);
    if (!manager)
        return;
    manager->setWillRecordHandler(nullptr);
    interrupted_ = nullptr;
    if (!open)
        return;
    if (!actionName.empty())
        manager->setActionName(actionName);
    manager->endUndoGrouping();
}

void YKHeldUndoGroup::editWillBeRecorded() {
    if (taking_)
        return;
    // A copy: the gesture may close the group, and with it this handler, while it runs.
    if (const std::function<void()> interrupted = interrupted_)
        interrupted();
    close();
}

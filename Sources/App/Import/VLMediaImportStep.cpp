#include "VLMediaImportStep.h"

#include "NSUndoManager.h"
#include "VLModelStrings.h"

#include <utility>

void VLMediaImportStep::begin(NSUndoManager* manager) {
    if (isOpen() || !manager)
        return;
    end();
    manager->beginUndoGrouping();
    manager_ = manager;
    token_ = manager->changeToken();
    pictures_ = movies_ = 0;
    manager->setWillRecordHandler([this] {
        if (!taking_)
            end();
    });
}

bool VLMediaImportStep::isOpen() const {
    // Undo closes an open group by itself: the step is over then, whatever this object remembers.
    return manager_ && manager_->groupingLevel() > 0 && manager_->changeToken() == token_;
}

void VLMediaImportStep::end() {
    const bool open = isOpen();
    NSUndoManager* manager = std::exchange(manager_, nullptr);
    if (!manager)
        return;
    manager->setWillRecordHandler(nullptr);
    if (!open)
        return;
    if (pictures_ + movies_ > 1)
        manager->setActionName(actionName(pictures_, movies_));
    manager->endUndoGrouping();
}

std::string VLMediaImportStep::actionName(uint64_t pictures, uint64_t movies) {
    if (movies == 0)
        return VLLocalizedString("undo_add_images");
    if (pictures == 0)
        return VLLocalizedString("undo_add_movies");
    return VLLocalizedString("undo_add_images_and_movies");
}

// Movies that could not be found when the document was read, and what giving up on them does to the model.
#include "VLDocument.h"

#include "NSUndoManager.h"
#include "VLMorphTarget.h"

#include <algorithm>

void VLDocument::missingCancel() {
    undoManager_->disableUndoRegistration();
    for (const auto& target : morphTargets_) {
        for (const auto& missing : missingTextures_) {
            const auto& textures = target->textures();
            const auto at = std::find(textures.begin(), textures.end(), missing);
            if (at != textures.end())
                target->removeObjectFromTexturesAtIndex(static_cast<uint64_t>(at - textures.begin()));
        }
        // A target whose only image was a missing movie would have nothing left to draw.
        target->restorePlaceholderIfEmpty();
    }
    undoManager_->enableUndoRegistration();
    missingTextures_.clear();
}

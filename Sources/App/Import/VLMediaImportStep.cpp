#include "VLMediaImportStep.h"

#include "VLModelStrings.h"

#include <string>

namespace {

/// The name of a step that added `pictures` pictures and `movies` movies, two or more in all.
std::string actionName(uint64_t pictures, uint64_t movies) {
    if (movies == 0)
        return VLLocalizedString("undo_add_images");
    if (pictures == 0)
        return VLLocalizedString("undo_add_movies");
    return VLLocalizedString("undo_add_images_and_movies");
}

} // namespace

void VLMediaImportStep::begin(NSUndoManager* manager) {
    if (isOpen() || !manager)
        return;
    pictures_ = movies_ = 0;
    group_.open(*manager, [this] { end(); });
}

void VLMediaImportStep::end() {
    group_.close(pictures_ + movies_ > 1 ? actionName(pictures_, movies_) : std::string());
}

#include "VLOpeningProgress.h"

#include "NSException.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "YKDebug.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <vector>

VLOpeningProgress::VLOpeningProgress(QWidget* parent, const QString& title, VLDelayedProgress::Clock clock)
    : progress_(parent, title, 0, std::move(clock)) {}

void VLOpeningProgress::pictureRead(const std::string& file, uint64_t loaded, uint64_t count) {
    // Half the bar at most for the pictures read: the other half is the window's.
    pictures_ = int(std::min<uint64_t>(count, INT_MAX / 4));
    progress_.step(QString::fromStdString(file), int(std::min<uint64_t>(loaded, uint64_t(pictures_))), total());
}

void VLOpeningProgress::prepareDrawing(VLDocument& document) {
    progress_.step(QString(), pictures_, total());
    VLMorphTarget* target = document.selectedMorphTarget();
    std::shared_ptr<GLContext> context;
    try {
        context = document.hardwareContext();
    } catch (const NSException& failure) {
        YKLogWarning("The document has no context to prepare its pictures in: {}", failure.what());
    }
    if (!target || !context)
        return;
    // Movies draw their frame of the moment, read as the time moves: only still pictures are prepared here.
    std::vector<std::shared_ptr<PMTexture>> pictures;
    for (const auto& texture : target->textures())
        if (texture && !texture->isMovieTexture())
            pictures.push_back(texture);
    for (size_t index = 0; index < pictures.size(); ++index) {
        // The drawing half of the bar, shared out over the pictures the window shows.
        const int done = pictures_ + 1 + int(int64_t(index) * pictures_ / int64_t(pictures.size()));
        progress_.step(QString::fromStdString(std::filesystem::path(pictures[index]->filename()).filename().string()),
                       done, total());
        try {
            pictures[index]->loadInContext(*context);
        } catch (const NSException& failure) {
            // The pane tries again when it draws; the opening goes on.
            YKLogWarning("A picture could not be prepared for drawing: {}", failure.what());
        }
    }
}

void VLOpeningProgress::finish() {
    progress_.step(QString(), total(), total());
    // Gone before the window comes up, so that the window, not the place the dialog leaves, takes the keyboard.
    progress_.close();
}

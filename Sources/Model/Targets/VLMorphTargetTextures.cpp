// The texture-list operations beyond insertion and removal: replacing, reversing, emptying, the placeholder
// picture a target shows while it has no picture of its own, and the timebase picked in the timeline.
#include "VLMorphTarget.h"

#include "NSBitmapImageRep.h"
#include "NSBundle.h"
#include "NSException.h"
#include "NSImage.h"
#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLImageTool.h"
#include "VLRetained.h"
#include "VLStack.h"
#include "VLUndoGroup.h"
#include "VLUndoRegistrationPause.h"
#include "YKDebug.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int placeholderWidth = 640;
constexpr int placeholderHeight = 480;

std::shared_ptr<NSBitmapImageRep> readPlaceholder() {
    if (const auto path = NSBundle::mainBundle()->pathForResource(VLMorphTarget::defaultTextureRepName(), "png"))
        if (const auto image = NSImage::imageWithContentsOfFile(*path))
            if (auto rep = VLImageTool::repFromImage(*image))
                return rep;
    // Without its picture the program must still draw: a new target always needs an image.
    YKLogError("The placeholder picture {} could not be read; using a grey picture",
               VLMorphTarget::defaultTextureRepName());
    auto rep = NSBitmapImageRep::alphaFirstBitmap(placeholderWidth, placeholderHeight);
    for (int y = 0; y < placeholderHeight; ++y) {
        uint8_t* row = rep->bitmapData() + static_cast<std::size_t>(y) * rep->bytesPerRow();
        for (int x = 0; x < placeholderWidth; ++x) {
            const uint8_t argb[4] = {255, 120, 120, 120};
            std::memcpy(row + 4 * x, argb, 4);
        }
    }
    return rep;
}

} // namespace

// ---- placeholder ---------------------------------------------------------------------------------------------

std::shared_ptr<NSBitmapImageRep> VLMorphTarget::defaultTextureRep() {
    static const std::shared_ptr<NSBitmapImageRep> rep = readPlaceholder();
    return rep;
}

void VLMorphTarget::restorePlaceholderIfEmpty() {
    if (!textures_.empty())
        return;
    // Every placeholder texture holds the one shared bitmap: textures replace their bitmap, never edit it.
    auto texture = std::make_shared<PMTexture>(defaultTextureRep());
    {
        VLUndoRegistrationPause pause(undoManager());
        insertObjectInTexturesAtIndex(texture, 0);
    }
    placeholderTexture_ = texture;
    hasRealTexture_ = false;
}

// ---- texture list --------------------------------------------------------------------------------------------

void VLMorphTarget::removeAllTextures() {
    for (std::size_t count = textures_.size(); count > 0; --count)
        removeObjectFromTexturesAtIndex(0);
    restorePlaceholderIfEmpty();
}

void VLMorphTarget::replaceTextureAtIndex(uint64_t index, const std::shared_ptr<PMTexture>& texture) {
    if (!texture)
        NSException::raise(NSInvalidArgumentException, "VLMorphTarget: no texture to put in");
    if (index >= textures_.size() || index >= stacks_.size())
        NSException::raise(NSRangeException, "VLMorphTarget: texture index beyond the texture count");
    const std::shared_ptr<PMTexture> old = textures_[index];
    if (old == texture)
        return;
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this), index, old] {
            self->replaceTextureAtIndex(index, old);
        });
    old->unloadFromAllPools();
    old->setChangeDelegate(nullptr);
    prepareUpdateStacks();
    textures_[index] = texture;
    // Undoing the replacement of the placeholder brings the placeholder back, and with it the state in which the
    // next picture replaces it rather than joining it.
    hasRealTexture_ = !(textures_.size() == 1 && texture == placeholderTexture_.lock());
    texture->setChangeDelegate(std::dynamic_pointer_cast<PMTextureChangeDelegate>(weak_from_this().lock()));
    updateStacksFromTextures();
    didChange();
}

void VLMorphTarget::reverseTextures() {
    if (NSUndoManager* undo = undoManager())
        undo->registerUndoWithTarget(this, [self = VLRetained(this)] { self->reverseTextures(); });
    prepareUpdateStacks();
    std::reverse(textures_.begin(), textures_.end());
    // The image stacks follow their images; the warp stack stays last.
    if (stacks_.size() > 1)
        std::reverse(stacks_.begin(), stacks_.end() - 1);
    updateStacksFromTextures();
    didChange();
}

void VLMorphTarget::reverseTexturesAndStacks() {
    VLUndoGroup step(undoManager());
    reverseTextures();
    for (const auto& curve : curves_)
        curve->reverseStacks();
    didChange();
}

void VLMorphTarget::moveTextureAndStackFrom(int64_t from, int64_t to) {
    VLUndoGroup step(undoManager());
    moveTextureFrom(from, to);
    for (const auto& curve : curves_)
        curve->moveStackFrom(from, to);
    didChange();
}

// ---- timeline ------------------------------------------------------------------------------------------------

void VLMorphTarget::setCurrentTimebaseIndex(int64_t index) {
    currentTimebaseIndex_ = index;
    // The editing time must be a legal time of the timebase now in force.
    if (document_)
        document_->fixCurrentTime();
}

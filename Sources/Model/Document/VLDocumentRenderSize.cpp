// The render size: the pixel size of every frame drawn, kept proportional on request, and fixed by the first
// real picture or movie of the document.
#include "VLDocument.h"

#include "NSUndoManager.h"
#include "VLUndoGroup.h"
#include "VLUndoRegistrationPause.h"

#include <algorithm>
#include <cmath>

namespace {

/// `side` x `otherOld` / `old`, truncated, in 64 bits (a 32-bit product overflows from about 46341 x 46341) and
/// brought into 1 ... INT32_MAX.
int32_t proportionalSide(int32_t side, int32_t otherOld, int32_t old) {
    const int64_t scaled = int64_t{side} * int64_t{otherOld} / int64_t{old};
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, 1, INT32_MAX));
}

/// The other side once one side goes from `old` to `side`: scaled alike when proportional, else (or while the
/// old side is unknown) unchanged.
int32_t followingSide(bool proportional, int32_t side, int32_t old, int32_t otherOld) {
    return proportional && old > 0 ? proportionalSide(side, otherOld, old) : otherOld;
}

} // namespace

void VLDocument::registerRenderSizeUndo() {
    // Both sides go back together: with the proportional size on, a change of one side changes the other too,
    // and the undo must not keep the proportions of the size it undoes.
    const int32_t width = renderWidth_;
    const int32_t height = renderHeight_;
    undoManager_->registerUndoWithTarget(this, [this, width, height] { setRenderSizeIgnoringProportion(width, height); });
}

void VLDocument::storeRenderSize(int32_t width, int32_t height) {
    renderWidth_ = width;
    renderHeight_ = height;
    didChange();
}

void VLDocument::setRenderWidth(int32_t width) {
    registerRenderSizeUndo();
    width = std::max(width, 1);
    storeRenderSize(width, followingSide(proportionalRenderSize_, width, renderWidth_, renderHeight_));
}

void VLDocument::setRenderHeight(int32_t height) {
    registerRenderSizeUndo();
    height = std::max(height, 1);
    storeRenderSize(followingSide(proportionalRenderSize_, height, renderHeight_, renderWidth_), height);
}

void VLDocument::setRenderWidthHeight(int32_t width, int32_t height) {
    // One undo step: registration is off for the two halves, and the size before both is registered once.
    registerRenderSizeUndo();
    VLUndoRegistrationPause pause(undoManager_.get());
    setRenderWidth(width);
    setRenderHeight(height);
}

void VLDocument::setRenderSizeIgnoringProportion(int32_t width, int32_t height) {
    const bool proportional = proportionalRenderSize_;
    proportionalRenderSize_ = false;
    setRenderWidthHeight(width, height);
    proportionalRenderSize_ = proportional;
}

void VLDocument::setRenderSize(NSSize size) {
    auto whole = [](double side) {
        return std::isfinite(side) ? static_cast<int32_t>(std::clamp(side, 0.0, double(INT32_MAX))) : 0;
    };
    renderWidth_ = whole(size.width);
    renderHeight_ = whole(size.height);
}

void VLDocument::setSrcImageSet(bool set) {
    const bool old = srcImageSet_;
    undoManager_->registerUndoWithTarget(this, [this, old] { setSrcImageSet(old); });
    srcImageSet_ = set;
}

bool VLDocument::adoptRenderSizeOfFirstMedia(int32_t nativeWidth, int32_t nativeHeight) {
    if (srcImageSet_)
        return false;
    // One group, so that the size and the flag come back together with the import that caused them.
    VLUndoGroup step(undoManager_.get());
    setRenderSizeIgnoringProportion(nativeWidth, nativeHeight);
    setSrcImageSet(true);
    return true;
}

bool VLDocument::mediaSizeNeedsDecision(NSSize size) const {
    return srcImageSet_ && (size.width != double(renderWidth_) || size.height != double(renderHeight_));
}

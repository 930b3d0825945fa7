/*
 * Supplies an export with morph frames, drawn through a document renderer, and with mattes, drawn
 * straight from the curves. prepareFrames must come first: it stores the size and the choice of
 * context that the later calls use, and makes the renderer they dereference. The straight colour
 * choice reaches the renderer only there, so it has to be set before. The bitmaps handed out
 * belong to this object, and the next call of the same kind may draw over them.
 */
#include "VLDocumentFrameSource.h"

#include "NSBitmapImageRep.h"
#include "VLDocument.h"
#include "VLDocumentMatte.h"
#include "VLDocumentRenderer.h"

VLDocumentFrameSource::VLDocumentFrameSource(VLDocument& document) : document_(document) {}

VLDocumentFrameSource::~VLDocumentFrameSource() = default;

NSSize VLDocumentFrameSource::renderSize(bool useHardware) {
    const auto& context = useHardware ? document_.hardwareContext() : document_.softwareContext();
    return document_.renderSizeForContext(context.get());
}

GLContext& VLDocumentFrameSource::boundContext() {
    const NSSize size{double(width_), double(height_)};
    return useHardware_ ? document_.prepareHardwareContextForSize(size) : document_.prepareSoftwareContextForSize(size);
}

void VLDocumentFrameSource::prepareFrames(int32_t width, int32_t height, bool useHardware) {
    width_ = width;
    height_ = height;
    useHardware_ = useHardware;
    renderer_ = std::make_unique<VLDocumentRenderer>(document_, useHardware);
    renderer_->setReadsStraightColour(straightColour_);
    boundContext(); // makes the offscreen buffer now, so a size the context cannot draw fails before any frame
}

const NSBitmapImageRep* VLDocumentFrameSource::renderFrame(VLMorphTarget& target, _YKTimeValue time,
                                                           int32_t imageIndex) {
    // Passes the same size as startFrame, so a frame started for this time is only read back here.
    frame_ = renderer_->renderFrameAtTime(time, NSSize{double(width_), double(height_)});
    if (imageIndex % 16 == 0)
        renderer_->unloadMovieTexturesOfTarget(target);
    return frame_.get();
}

void VLDocumentFrameSource::startFrame(VLMorphTarget&, _YKTimeValue time, int32_t) {
    renderer_->startFrameAtTime(time, NSSize{double(width_), double(height_)});
}

const NSBitmapImageRep* VLDocumentFrameSource::renderMatte(_YKTimeValue time, int32_t stackIndex) {
    // The previous matte's bitmap is moved in to be drawn over when its layout still fits.
    matte_ = VLRenderMatteAtTime(document_, time, stackIndex, boundContext(), width_, height_, std::move(matte_));
    return matte_.get();
}

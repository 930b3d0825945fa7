/*
 * Draws the document's morph in one step and reads it back in another, so that a caller can do
 * other work in between. startFrameAtTime finds the target, sets up the document's morpher, draws,
 * and records time, size and context in started_. renderFrameAtTime takes that record, or has the
 * frame drawn first, then reads the pixels and runs the document's image effect on the bitmap.
 */
#include "VLDocumentRenderer.h"

#include "GLReadBack.h"
#include "NSBitmapImageRep.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLImageFilter.h"
#include "VLMorphTarget.h"

VLDocumentRenderer::VLDocumentRenderer(VLDocument& document, bool useHardware)
    : document_(document), useHardware_(useHardware) {}

VLDocumentRenderer::~VLDocumentRenderer() = default;

GLContext& VLDocumentRenderer::context() {
    return useHardware_ ? *document_.hardwareContext() : *document_.softwareContext();
}

std::shared_ptr<NSBitmapImageRep> VLDocumentRenderer::renderFrameAtTime(_YKTimeValue time, NSSize size) {
    const bool drawn = started_ && YKT_EQ(started_->time, time) && started_->size == size;
    if (!drawn && !startFrameAtTime(time, size))
        return nullptr;
    GLContext& context = *started_->context;
    // Cleared before the read-back, so that after an exception there the next call draws the frame
    // again.
    started_.reset();
    frame_ =
        document_.morpher()->readMorphFrame(context, GLReadBackFormatARGB, std::move(frame_), readsStraightColour_);
    // The result can be ignored: when no effect runs, the frame is untouched and goes out as
    // drawn.
    if (frame_)
        document_.filter().applyToFrame(*frame_, YKTimeValueGetSeconds(time));
    return frame_;
}

bool VLDocumentRenderer::startFrameAtTime(_YKTimeValue time, NSSize size) {
    // Cleared first, so a missing target or an exception below leaves no earlier frame marked as
    // ready to read.
    started_.reset();
    lastTarget_ = document_.morphTargetForTime(time);
    if (!lastTarget_)
        return false;
    GLContext& context =
        useHardware_ ? document_.prepareHardwareContextForSize(size) : document_.prepareSoftwareContextForSize(size);
    PMMorpher& morpher = *document_.morpher();
    morpher.setRendersBackground(document_.usesBackgroundColor());
    morpher.setBackgroundColor(document_.backgroundColor());
    morpher.setRenderSize(CGSize{size.width, size.height});
    const VLRenderData data = lastTarget_->getRenderDataForTime(time, &context);
    morpher.drawMorphFrame(data.landmarks, data.alphas, data.textures, context);
    started_ = StartedFrame{time, size, &context};
    return true;
}

void VLDocumentRenderer::unloadMovieTexturesOfTarget(VLMorphTarget& target) {
    GLContext& drawing = context();
    for (const auto& texture : target.textures())
        if (texture->isMovieTexture())
            texture->unloadFromContext(drawing);
}

/*
 * Renders a document at a given time into a bitmap. The document supplies the morph target, the
 * context and the morpher; the target turns the time into landmarks, alphas and textures, which
 * the morpher draws and reads back as ARGB. Target and bitmap are kept between calls.
 */
#include "VLDocumentRenderer.h"

#include "GLReadBack.h"
#include "NSBitmapImageRep.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"

VLDocumentRenderer::VLDocumentRenderer(VLDocument& document, bool useHardware)
    : document_(document), useHardware_(useHardware) {}

VLDocumentRenderer::~VLDocumentRenderer() = default;

GLContext& VLDocumentRenderer::context() {
    return useHardware_ ? *document_.hardwareContext() : *document_.softwareContext();
}

std::shared_ptr<NSBitmapImageRep> VLDocumentRenderer::renderFrameAtTime(_YKTimeValue time, NSSize size) {
    lastTarget_ = document_.morphTargetForTime(time);
    // With no target the call ends before the context is prepared, and frame_ keeps the previous
    // bitmap.
    if (!lastTarget_)
        return nullptr;
    GLContext& context =
        useHardware_ ? document_.prepareHardwareContextForSize(size) : document_.prepareSoftwareContextForSize(size);
    PMMorpher& morpher = *document_.morpher();
    morpher.setRendersBackground(document_.usesBackgroundColor());
    morpher.setBackgroundColor(document_.backgroundColor());
    morpher.setRenderSize(CGSize{size.width, size.height});
    const VLRenderData data = lastTarget_->getRenderDataForTime(time, &context);
    frame_ = morpher.computeMorphRep(data.landmarks, data.alphas, data.textures, context, GLReadBackFormatARGB,
                                     std::move(frame_));
    return frame_;
}

// Still images stay loaded. context() dereferences the document's context without preparing it, so
// it must already exist.
void VLDocumentRenderer::unloadMovieTexturesOfTarget(VLMorphTarget& target) {
    GLContext& drawing = context();
    for (const auto& texture : target.textures())
        if (texture->isMovieTexture())
            texture->unloadFromContext(drawing);
}

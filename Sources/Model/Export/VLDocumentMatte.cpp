#include "VLDocumentMatte.h"

#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLReadBack.h"
#include "NSBitmapImageRep.h"
#include "VLCurve.h"
#include "VLCurveDrawing.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"

namespace {

// The curves' fill and outline of the matte output.
constexpr uint32_t kMatteMask = VLCurveRenderMaskCurves | VLCurveRenderMaskMatte;

} // namespace

std::shared_ptr<NSBitmapImageRep> VLRenderMatteAtTime(VLDocument& document, _YKTimeValue time, int32_t stackIndex,
                                                      GLContext& context, int width, int height,
                                                      std::shared_ptr<NSBitmapImageRep> reuse) {
    if (!reuse || !reuse->hasLayout(width, height, 8, 4, 0, size_t(width) * 4))
        reuse = std::make_shared<NSBitmapImageRep>(width, height, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);

    GLContextGuard guard(context);
    glViewport(0, 0, width, height);
    // Fractions of the frame from 0 to 1, read back so that y grows upwards, as the landmarks hold them.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    VLMorphTarget* target = document.selectedMorphTarget();
    if (target) {
        // The curves hold fractions of their picture, and the frame shows the picture where its placement puts it
        // (stretched, cropped to fill the frame, fitted inside it, or framed by its region of interest): the matte
        // takes the same place, as the morph's landmarks do. Measured without a context, the placement uploads
        // nothing; its fractions do not depend on the size they are measured at.
        const NSRect place = target->normalizedTextureRectForStack(stackIndex, nullptr);
        glTranslated(place.origin.x, place.origin.y, 0);
        glScaled(place.size.width, place.size.height, 1);
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glDisable(GL_TEXTURE_2D);

    if (target)
        for (const auto& curve : target->curves())
            curve->renderMatteWithMask(kMatteMask, false, stackIndex, time, context);

    glFinish();
    GLReadPixelsPremultiplied(GLReadBackFormatRGBA, width, height, false, reuse->bitmapData());
    return reuse;
}

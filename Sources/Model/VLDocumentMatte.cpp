/*
 * Draws the curves of the document's selected morph target over opaque black in an OpenGL context
 * and reads the pixels back into a bitmap. The caller may hand in the bitmap of an earlier call,
 * which is filled again if its layout fits.
 */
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
    // Rows must be exactly width * 4 bytes. A bitmap of another size or layout is replaced, so
    // callers must use the returned pointer.
    if (!reuse || !reuse->hasLayout(width, height, 8, 4, 0, size_t(width) * 4))
        reuse = std::make_shared<NSBitmapImageRep>(width, height, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);

    GLContextGuard guard(context);
    glViewport(0, 0, width, height);
    // Picture coordinates from 0 to 1, y growing downwards, as the curves hold them.
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the current matrix, so it needs the identity first.
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Smoothed lines get their soft edges through alpha, which needs the blending enabled above.
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glDisable(GL_TEXTURE_2D);

    // Without a selected target the result is plain black.
    if (VLMorphTarget* target = document.selectedMorphTarget())
        for (const auto& curve : target->curves())
            curve->renderMatteWithMask(kMatteMask, false, stackIndex, time, context);

    glFinish();
    GLReadPixelsPremultiplied(GLReadBackFormatRGBA, width, height, false, reuse->bitmapData());
    return reuse;
}

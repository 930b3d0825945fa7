#include "PMMorpher.h"
#include "PMEngineTuning.h"

#include "GLContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLReadBack.h"
#include "NSBitmapImageRep+YKBase.h"
#include "NSBitmapImageRep.h"
#include "NSCoder.h"
#include "NSColor.h"
#include "NSException.h"
#include "PMMeshVertices.h"
#include "PMTexture.h"
#include "VLMorpherCoverage.h"
#include "VLMorpherWarp.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <utility>

void PMMorpherFrameSize(CGSize size, int* width, int* height) {
    // Clamp before converting: a huge or non-finite size must not overflow the conversion.
    auto whole = [](double v) { return std::isnan(v) ? 0 : int(std::clamp(v, -1e9, 1e9)); };
    *width = whole(size.width);
    *height = whole(size.height);
}

void PMMorpherTexCoord(const _VLMorpher* record, const double source[3], double out[2]) {
    const double W = record->renderSize[0], H = record->renderSize[1];
    out[0] = source[0] / W * record->texCoordScale[0] + record->texCoordOffset[0];
    out[1] = (1 - source[1] / H) * record->texCoordScale[1] + record->texCoordOffset[1];
}

namespace {
// Marks the drawing of computeMorphRep's frame, just cleared, also when it raises.
struct OwnFrameScope {
    bool& own;
    bool& empty;
    OwnFrameScope(bool& ownFlag, bool& emptyFlag) : own(ownFlag), empty(emptyFlag) { own = empty = true; }
    ~OwnFrameScope() { own = empty = false; }
};

// The render frame in whole pixels; raises when it is below one pixel.
std::pair<int, int> drawableFrameSize(CGSize size) {
    int w = 0, h = 0;
    PMMorpherFrameSize(size, &w, &h);
    if (w < 1 || h < 1)
        NSException::raise("Bad Texture or Size", fmt::format("width:{} height:{}", w, h));
    return {w, h};
}

// Line and point smoothing change no pixel of a filled triangle, but with either on the software renderer sets
// triangles up more slowly: the mesh is drawn without them, whatever the caller draws with, and the caller's
// setting comes back after it (for the wireframe overlay and the caller's own lines).
class SmoothingOffScope {
public:
    SmoothingOffScope()
        : line_(glIsEnabled(GL_LINE_SMOOTH) == GL_TRUE), point_(glIsEnabled(GL_POINT_SMOOTH) == GL_TRUE) {
        if (line_)
            glDisable(GL_LINE_SMOOTH);
        if (point_)
            glDisable(GL_POINT_SMOOTH);
    }
    ~SmoothingOffScope() {
        if (line_)
            glEnable(GL_LINE_SMOOTH);
        if (point_)
            glEnable(GL_POINT_SMOOTH);
    }
    SmoothingOffScope(const SmoothingOffScope&) = delete;
    SmoothingOffScope& operator=(const SmoothingOffScope&) = delete;

private:
    bool line_;
    bool point_;
};

// The current context's sub-pixel precision, which decides how thin a triangle may be and still keep its side
// when its corners are snapped; never less than OpenGL guarantees.
int currentSubpixelBits() {
    GLint bits = 0;
    glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
    return std::max(int(bits), VLMorpherLeastSubpixelBits);
}

// Whether the record's mesh covers once on the device grid the current projection, model-view and viewport
// make of its targets: an axis-aligned scale and shift (an editor pane's zoom and scrolling), else no.
bool coversOnceAsProjected(const _VLMorpher& record) {
    GLdouble projection[16] = {}, modelView[16] = {};
    GLint viewport[4] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Column-major: element (row, column) at [column * 4 + row].
    double m[16] = {};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                m[column * 4 + row] += projection[k * 4 + row] * modelView[column * 4 + k];
    if (m[1] != 0 || m[4] != 0 || m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1)
        return false;
    const double halfWidth = viewport[2] / 2.0, halfHeight = viewport[3] / 2.0;
    const double scale = std::min(std::abs(halfWidth * m[0]), std::abs(halfHeight * m[5]));
    const double offset = std::max(std::abs(viewport[0] + halfWidth * (1 + m[12])),
                                   std::abs(viewport[1] + halfHeight * (1 + m[13])));
    return VLMorpherTargetMeshCoversOnce(record, currentSubpixelBits(), scale, offset);
}

void checkReadBackFormat(int format) {
    if (format != GLReadBackFormatRGBA && format != GLReadBackFormatARGB)
        NSException::raise("Bitmap format not supported");
}
} // namespace

PMMorpher::PMMorpher() = default;

CGSize PMMorpher::renderSize() const {
    std::lock_guard lock(sizeMutex_);
    return renderSize_;
}

void PMMorpher::setRenderSize(CGSize size) {
    std::lock_guard lock(sizeMutex_);
    renderSize_ = size;
}

void PMMorpher::setBackgroundColor(std::shared_ptr<NSColor> color) {
    backgroundColor_ = std::move(color);
    if (backgroundColor_) {
        bgColor_[0] = float(backgroundColor_->redComponent());
        bgColor_[1] = float(backgroundColor_->greenComponent());
        bgColor_[2] = float(backgroundColor_->blueComponent());
        bgColor_[3] = float(backgroundColor_->alphaComponent());
    } else {
        std::fill(bgColor_, bgColor_ + 4, 0.0f);
    }
}

void PMMorpher::prepareDefaultCoordinateSystem(bool clear, GLContext& context) {
    int w = 0, h = 0;
    PMMorpherFrameSize(renderSize(), &w, &h);
    if (w < 1 || h < 1)
        return;
    GLContextGuard guard(context);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (clear) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

void PMMorpher::renderIncrementalWarp(const PMLandmarkList& sources, const PMLandmarkList& targets, float alpha,
                                      PMTexture* texture, GLContext& context) {
    if (sources.size() != targets.size())
        NSException::raise("Landmark mismatch");
    if (!texture)
        return;
    const PMWarpSettings settings = warpSettings(*texture, context);
    const unsigned name = texture->getTextureID(context);
    if (magnifiesToWholePixels_)
        texture->setInterpolationToNearest(context);
    else
        texture->setInterpolationToLinear(context);
    if (std::unique_ptr<VLMorpherRecord> built = prepared_.take(sources, targets, settings)) {
        record_.swap(*built);
        prepared_.recycle(std::move(built));
    } else {
        PMBuildWarpRecord(record_.get(), sources, targets, settings);
    }
    _VLMorpher* record = record_.get();
    if (record->state != 1)
        return;

    GLContextGuard guard(context);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_RECTANGLE);
    glDepthMask(GL_TRUE);
    // A frame that is read back and drawn over by nothing needs no depth once the mesh has no fold to sort out.
    // The wireframe overlay is depth tested against the mesh, so it keeps the passes that leave the depth.
    const bool overEmptyFrame = ownFrameEmpty_;
    ownFrameEmpty_ = false;
    PMMeshVerticesFromRecord(*record, alpha, meshVertices_);
    if (!VLShowsMeshWireframe && (drawsOwnFrame_ ? VLMorpherTargetMeshCoversOnce(*record, currentSubpixelBits())
                                                 : !needsMeshDepth_ && coversOnceAsProjected(*record))) {
        const SmoothingOffScope smoothingOff;
        drawMeshOnce(name, alpha, overEmptyFrame);
        return;
    }
    // In a frame of our own the stencil is ours too: cleared with the depth it is one fill, where clearing depth
    // alone has the driver keep every pixel's stencil bits.
    glClear(drawsOwnFrame_ ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
    {
        const SmoothingOffScope smoothingOff;
        drawMesh(name, alpha);
    }
    if (VLShowsMeshWireframe)
        drawWireframe(alpha);
}

PMWarpSettings PMMorpher::warpSettings(PMTexture& texture, GLContext& context) {
    const CGSize size = renderSize();
    texture.loadInContext(context);
    const PMTexturePlacement placement = texture.placementForRenderSize(size, &context);
    PMWarpSettings settings;
    PMMorpherFrameSize(size, &settings.width, &settings.height);
    settings.fanTesselation = useFanTesselation_;
    settings.diffusionEnabled = VLEnableDiffusion ? 1 : 0;
    settings.texCoordScale[0] = placement.renderTexCoords.size.width;
    settings.texCoordScale[1] = placement.renderTexCoords.size.height;
    settings.texCoordOffset[0] = placement.renderTexCoords.origin.x;
    settings.texCoordOffset[1] = placement.renderTexCoords.origin.y;
    return settings;
}

void PMMorpher::prepareWarps(std::vector<PMLandmarkList> sources, std::vector<PMLandmarkList> targets,
                             const std::vector<PMTexture*>& textures, GLContext& context) {
    std::vector<PMWarpSettings> settings;
    std::vector<PMLandmarkList> preparedSources, preparedTargets;
    for (std::size_t i = 0; i < sources.size() && i < targets.size() && i < textures.size(); ++i) {
        if (!textures[i])
            continue;
        settings.push_back(warpSettings(*textures[i], context));
        preparedSources.push_back(std::move(sources[i]));
        preparedTargets.push_back(std::move(targets[i]));
    }
    prepared_.prepare(std::move(preparedSources), std::move(preparedTargets), settings);
}

void PMMorpher::drawTriangles(unsigned textureName) {
    glBindTexture(GL_TEXTURE_RECTANGLE, textureName);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    PMDrawMeshVertices(meshVertices_);
}

void PMMorpher::drawMesh(unsigned textureName, float alpha) {
    for (int pass = 0; pass < 3; ++pass) {
        switch (pass) {
        case 0: // depth only, pushed one unit back, so pass 1 finds the nearest surface
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0, 1);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthFunc(GL_LESS);
            break;
        case 1: // colour under what is there, weighted by the coverage drawn so far
            glPolygonOffset(0, 0);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDepthFunc(GL_LESS);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
            glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
            break;
        default: // this picture's coverage added to the alpha, at the nearest surface only
            glBlendColor(0, 0, 0, alpha);
            glDepthFunc(GL_EQUAL);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        }
        drawTriangles(textureName);
    }
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Passes 1 and 2 of drawMesh in one, for a mesh that covers every pixel once: each pixel then gets one fragment,
// whose colour goes under what is there (weighted by the coverage so far) while its coverage adds to the alpha,
// exactly as the two passes give it, with half the texturing. With nothing to hide, the depth test has nothing
// to decide and pass 0 nothing to prepare. The blending state is left as the three passes leave it.
// Over a frame still clear (every pixel 0, alpha 0) that blending gives each fragment as it is, so the first
// picture drawn is written without it: the software renderer then neither reads the frame nor blends.
void PMMorpher::drawMeshOnce(unsigned textureName, float alpha, bool overEmptyFrame) {
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE, GL_ONE);
    if (overEmptyFrame)
        glDisable(GL_BLEND);
    drawTriangles(textureName);
    if (overEmptyFrame)
        glEnable(GL_BLEND);
    glBlendColor(0, 0, 0, alpha);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}

// Debug overlay: the triangulation in orange, in front of the warped picture.
void PMMorpher::drawWireframe(float alpha) {
    const _VLMorpher* record = record_.get();
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glLineWidth(0.5f);
    glColor4d(1, 0.5, 0, alpha);
    for (const _VLTriangle& triangle : record->triangles) {
        glBegin(GL_LINE_LOOP);
        for (int corner : {triangle.v[0], triangle.v[1], triangle.v[2], triangle.v[0]}) {
            const _VLVertex& v = record->vertices[size_t(corner)];
            glVertex3d(v.target[0], v.target[1], 0.6);
        }
        glEnd();
    }
}

void PMMorpher::renderCompleteWarp(const PMLandmarkList& sources, const PMLandmarkList& targets, PMTexture* texture,
                                   GLContext& context) {
    {
        GLContextGuard guard(context);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    renderIncrementalWarp(sources, targets, 1.0f, texture, context);
    if (rendersBackground_)
        renderBackgroundColor(context);
}

void PMMorpher::renderCompleteMorph(const std::vector<PMLandmarkList>& landmarks, const std::vector<float>& alphas,
                                    const std::vector<std::shared_ptr<PMTexture>>& textures, GLContext& context) {
    if (landmarks.empty())
        NSException::raise(NSInvalidArgumentException, "a morph needs at least the target landmark list");
    const size_t n = landmarks.size() - 1;
    if (alphas.size() != n)
        NSException::raise("Bad alpha count");
    if (textures.size() != n)
        NSException::raise("Bad texture count");
    {
        GLContextGuard guard(context);
        glEnable(GL_BLEND);
    }
    for (size_t i = 0; i < n; ++i)
        renderIncrementalWarp(landmarks[i], landmarks[n], alphas[i], textures[i].get(), context);
    if (rendersBackground_)
        renderBackgroundColor(context);
}

void PMMorpher::renderBackgroundColor(GLContext& context) {
    GLContextGuard guard(context);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double w = viewport[2], h = viewport[3];
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, h, 0, -2, 1);
    glDisable(GL_TEXTURE_RECTANGLE);
    // One quad: the colour goes under the drawing where it is not opaque (weighted by the drawing's alpha as it
    // was), the alpha becomes the larger of the drawing's and the background's.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE, GL_ONE);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
    glColor4f(bgColor_[0], bgColor_[1], bgColor_[2], bgColor_[3]);
    glBegin(GL_QUADS);
    glVertex3d(0, 0, 0);
    glVertex3d(w, 0, 0);
    glVertex3d(w, h, 0);
    glVertex3d(0, h, 0);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

std::shared_ptr<NSBitmapImageRep> PMMorpher::computeMorphRep(const std::vector<PMLandmarkList>& landmarks,
                                                             const std::vector<float>& alphas,
                                                             const std::vector<std::shared_ptr<PMTexture>>& textures,
                                                             GLContext& context, int format,
                                                             std::shared_ptr<NSBitmapImageRep> reuse) {
    // Both refused before drawing: a frame that cannot be read back is not worth drawing.
    drawableFrameSize(renderSize());
    checkReadBackFormat(format);
    drawMorphFrame(landmarks, alphas, textures, context);
    return readMorphFrame(context, format, std::move(reuse));
}

void PMMorpher::drawMorphFrame(const std::vector<PMLandmarkList>& landmarks, const std::vector<float>& alphas,
                               const std::vector<std::shared_ptr<PMTexture>>& textures, GLContext& context) {
    drawableFrameSize(renderSize());
    prepareDefaultCoordinateSystem(false, context);
    {
        GLContextGuard guard(context);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    {
        const OwnFrameScope ownFrame(drawsOwnFrame_, ownFrameEmpty_);
        renderCompleteMorph(landmarks, alphas, textures, context);
    }
    // Flushed, the rasteriser's threads start on the frame now rather than when the read-back asks for it.
    GLContextGuard guard(context);
    glFlush();
}

std::shared_ptr<NSBitmapImageRep> PMMorpher::readMorphFrame(GLContext& context, int format,
                                                            std::shared_ptr<NSBitmapImageRep> reuse, bool straight) {
    checkReadBackFormat(format);
    const auto [w, h] = drawableFrameSize(renderSize());
    const uint32_t bitmapFormat = (format == GLReadBackFormatARGB ? uint32_t(NSAlphaFirstBitmapFormat) : 0u) |
                                  (straight ? uint32_t(NSAlphaNonpremultipliedBitmapFormat) : 0u);
    if (!reuse || !reuse->hasLayout(w, h, 8, 4, bitmapFormat, size_t(w) * 4)) {
        if (!straight)
            return yk_bitmapImageRepWithOpenGLContext(&context, false, format);
        reuse = std::make_shared<NSBitmapImageRep>(w, h, 8, 4, true, false, NSCalibratedRGBColorSpace, bitmapFormat,
                                                   size_t(w) * 4, 32);
    }
    // Per-frame callers hand their bitmap back: a fresh full-frame buffer costs more in page faults than drawing.
    GLContextGuard guard(context);
    if (straight)
        GLReadPixelsStraight(format, w, h, false, reuse->bitmapData());
    else
        GLReadPixelsPremultiplied(format, w, h, false, reuse->bitmapData());
    return reuse;
}

void PMMorpher::encodeWithCoder(NSCoder& coder) const {
    if (coder.allowsKeyedCoding())
        coder.encodeBool(useFanTesselation_, "PM_useFanTesselation");
}

void PMMorpher::initWithCoder(NSCoder& coder) {
    setRenderSize(CGSizeMake(1, 1));
    if (coder.allowsKeyedCoding())
        useFanTesselation_ = coder.decodeBool("PM_useFanTesselation");
}

#include "VLEditorViewRendering.h"
#include "GLContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "PMContextPool.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLCurveDrawing.h"
#include "VLDocument.h"
#include "VLEditorPixelRects.h"
#include "VLEditorViewOverlays.h"
#include "VLGLCurveCanvas.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "YKDebug.h"

#include <GL/glu.h>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void clearPickResults(VLEditorViewState& pane) {
    pane.pickResult_curve = -1;
    pane.pickResult_point = -1;
    pane.pickResult_resize = -1;
    pane.pickResult_segment = -1;
    pane.pickResult_curveIndexes.clear();
}

void saveMatrices(VLGLMatrices& matrices, double devicePixelRatio) {
    glGetIntegerv(GL_VIEWPORT, matrices.viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, matrices.modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, matrices.projection);
    matrices.devicePixelRatio = devicePixelRatio;
}

/// The texture's frame for the editing time, carried into the stack's own timebase.
void setTextureTime(PMTexture& texture, const VLDocument& document, const VLStack* stack) {
    if (!stack || !stack->timebase())
        return;
    texture.setTime(document.editingTimeInTimebase(stack->timebase(), stack->timebaseOffset()));
}

/// Textures these passes draw show their texels as they are: replacing the fragment's colour saves the
/// software renderer a multiply by white on every fragment. Gives the caller's mode back at the end.
class TextureAloneScope {
public:
    TextureAloneScope() {
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &previous_);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    ~TextureAloneScope() { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, previous_); }
    TextureAloneScope(const TextureAloneScope&) = delete;
    TextureAloneScope& operator=(const TextureAloneScope&) = delete;

private:
    GLint previous_ = GL_MODULATE;
};

/// The checker behind transparent pictures: the document's repeating 2D checker texture stretched so that one
/// of its texels covers 30 x 30 points, drawn only where the picture left alpha below 1. It turns off the depth
/// test the morpher leaves on: the checker and everything after it are drawn untested (see VLEditorViewRender),
/// so the depth the morpher's mesh left needs no clearing.
void renderTransparencyGrid(const VLDocument& document, const VLEditorViewFrame& frame) {
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, frame.width, 0, frame.height, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    const unsigned checker = document.transparencyGridTexture();
    if (checker != 0 && glIsTexture(checker)) {
        GLint side = 0;
        glDisable(GL_TEXTURE_RECTANGLE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, checker);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glColor4f(1, 1, 1, 1);
        // Normalised coordinates: a texel is 1 / side of the texture.
        const double scale = 1.0 / 30.0 / (side > 0 ? side : 1);
        const double s = frame.width * scale, t = frame.height * scale;
        const TextureAloneScope textureAlone;
        glBegin(GL_QUADS);
        glTexCoord2d(0, t);
        glVertex2d(0, 0);
        glTexCoord2d(s, t);
        glVertex2d(frame.width, 0);
        glTexCoord2d(s, 0);
        glVertex2d(frame.width, frame.height);
        glTexCoord2d(0, 0);
        glVertex2d(0, frame.height);
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_RECTANGLE);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

/// The picture's quad over the cleared pane, its texels as they are: straight colour and alpha, as the morpher
/// leaves its frame in the warp and preview panes, for the checker to go under (weighted by that alpha) alike.
/// Blended over the cleared pane instead, the colour would be multiplied by alpha there and again by the checker.
void drawImageQuad(PMTexture& texture, unsigned name, const PMTexturePlacement& placement, GLContext& context) {
    const CGRect roi = placement.roiRect;
    const CGRect tex = placement.roiTexCoords;
    texture.setInterpolationToNearest(context);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_RECTANGLE);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glDepthMask(GL_FALSE);
    // Texel rows count from the picture's top row, render y goes up: the first row lands at the top.
    const TextureAloneScope textureAlone;
    glBegin(GL_QUADS);
    glTexCoord2d(tex.origin.x, tex.origin.y + tex.size.height);
    glVertex3d(roi.origin.x, roi.origin.y, 0);
    glTexCoord2d(tex.origin.x + tex.size.width, tex.origin.y + tex.size.height);
    glVertex3d(roi.origin.x + roi.size.width, roi.origin.y, 0);
    glTexCoord2d(tex.origin.x + tex.size.width, tex.origin.y);
    glVertex3d(roi.origin.x + roi.size.width, roi.origin.y + roi.size.height, 0);
    glTexCoord2d(tex.origin.x, tex.origin.y);
    glVertex3d(roi.origin.x, roi.origin.y + roi.size.height, 0);
    glEnd();
}

/// Runs `draw` once for each box with the scissor test on, then leaves the scissor test as it found it.
template <class Draw>
void drawInBoxes(const std::vector<VLPixelRect>& boxes, Draw&& draw) {
    const GLboolean wasOn = glIsEnabled(GL_SCISSOR_TEST);
    GLint was[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, was);
    glEnable(GL_SCISSOR_TEST);
    for (const VLPixelRect& box : boxes) {
        glScissor(box.x, box.y, box.width, box.height);
        draw();
    }
    glScissor(was[0], was[1], was[2], was[3]);
    if (!wasOn)
        glDisable(GL_SCISSOR_TEST);
}

/// The picture of a picture pass with the checker behind it. An opaque picture leaves full alpha over the inside
/// of its quad: there the checker changes nothing, so the inside is drawn without it and only the pixels around it go
/// the whole way. The inside keeps half a texel and two pixels off the quad's edges: that near an edge the texture's
/// filtering reaches the transparent frame around the picture.
void drawPictureWithGrid(PMTexture& texture, unsigned name, const PMTexturePlacement& placement, GLContext& context,
                         const VLDocument& document, const VLEditorViewFrame& frame, const VLVisibleRect& visible,
                         const GLint viewport[4]) {
    VLPixelRect inside;
    const CGRect roi = placement.roiRect;
    const CGRect texels = placement.roiTexCoords;
    if (texture.isOpaqueInContext(context) && visible.right > visible.left && visible.top > visible.bottom &&
        texels.size.width > 0 && texels.size.height > 0) {
        const double sx = viewport[2] / (visible.right - visible.left);
        const double sy = viewport[3] / (visible.top - visible.bottom);
        const auto margin = [](double pixelsPerTexel) {
            return static_cast<int>(std::ceil(std::min(std::abs(pixelsPerTexel), 1e6) / 2)) + 2;
        };
        inside = VLInnerPixelRect((roi.origin.x - visible.left) * sx, (roi.origin.y - visible.bottom) * sy,
                                  (roi.origin.x + roi.size.width - visible.left) * sx,
                                  (roi.origin.y + roi.size.height - visible.bottom) * sy,
                                  margin(roi.size.width * sx / texels.size.width),
                                  margin(roi.size.height * sy / texels.size.height), viewport[2], viewport[3]);
    }
    if (inside.isEmpty()) {
        drawImageQuad(texture, name, placement, context);
        renderTransparencyGrid(document, frame);
        return;
    }
    const std::vector<VLPixelRect> around = VLPixelRectsAround(inside, viewport[2], viewport[3]);
    drawInBoxes({inside}, [&] { drawImageQuad(texture, name, placement, context); });
    drawInBoxes(around, [&] {
        drawImageQuad(texture, name, placement, context);
        renderTransparencyGrid(document, frame);
    });
}

/// The pixels of the viewport that show the render frame, (0, 0) to `renderSize` in whole pixels, of the visible
/// rectangle: those whose centres it covers.
VLPixelRect renderFramePixels(NSSize renderSize, const VLVisibleRect& visible, const GLint viewport[4]) {
    if (!(visible.right > visible.left) || !(visible.top > visible.bottom))
        return {};
    const double sx = viewport[2] / (visible.right - visible.left);
    const double sy = viewport[3] / (visible.top - visible.bottom);
    // The morpher's frame has whole pixels.
    const double width = std::trunc(renderSize.width), height = std::trunc(renderSize.height);
    return VLInnerPixelRect(-visible.left * sx, -visible.bottom * sy, (width - visible.left) * sx,
                            (height - visible.bottom) * sy, 0, 0, viewport[2], viewport[3]);
}

/// The curves of `target` in image coordinates over the texture rectangle, each named by its index when
/// picking; line widths and point sizes in points.
void drawCurves(VLMorphTarget& target, uint32_t mask, int64_t stack, bool picking, GLContext& context,
                double devicePixelRatio) {
    if (!(mask & VLCurveRenderMaskCurves))
        return;
    VLGLCurveCanvas canvas(context, static_cast<float>(devicePixelRatio));
    const uint64_t count = target.curveCount();
    for (uint64_t i = 0; i < count; ++i) {
        const std::shared_ptr<VLCurve> curve = target.curveAtIndex(static_cast<int64_t>(i));
        if (!curve)
            continue;
        const bool selected = target.selectionContainsCurveWithIndex(i);
        const int point = selected ? target.indexOfSelectedPoint() : -1;
        if (picking)
            glLoadName(static_cast<GLuint>(i));
        curve->renderWithMask(mask, selected, point, stack, canvas);
    }
}

} // namespace

void VLEditorUpdateResizeFrame(VLEditorViewState& pane, const VLMorphTarget* target, int64_t stack) {
    if (stack < 0)
        return;
    VLPointArray points;
    if (target)
        for (const auto& curve : target->selectedCurves())
            points.insert(points.end(), curve->points().begin(), curve->points().end());
    pane.resizeFrame = VLPointArrayBoundingBox(points, stack);
}

void VLEditorViewRender(VLEditorViewState& pane, VLDocument& document, GLContext& context,
                        const VLEditorViewFrame& frame, bool picking) {
    VLMorphTarget* selected = document.selectedMorphTarget();
    const int32_t channel = selected ? selected->channelForEditor(pane.editorID) : VLPreviewChannel;
    const int64_t stack = selected ? selected->stackForChannel(channel) : -1;
    VLMorphTarget* target =
        channel == VLPreviewChannel ? document.morphTargetForTime(document.editingTime()) : selected;
    const double vw = frame.width, vh = frame.height;
    const NSSize renderSize = document.renderSizeForContext(&context);

    uint32_t mask = pane.hideCurves ? 0 : VLCurveRenderMaskCurves;
    if (pane.state == VLEditorStateSelect || pane.state == VLEditorStateResize)
        mask |= VLEditorCurveMaskResizeFrame;

    VLEditorUpdateResizeFrame(pane, selected, stack);

    const double now = steadySeconds();
    const double dt = pane.renderTime > 0 ? now - pane.renderTime : 0;
    pane.renderTime = now;
    if (dt > 0)
        YKLogVerbose("editor {} at {:.1f} frames per second", pane.editorID, 1 / dt);

    if (picking)
        clearPickResults(pane);
    const VLVisibleRect visible = VLEditorRenderBounds(renderSize, NSSize{vw, vh}, pane.zoom, pane.zoomOffset);
    // Nothing to show, or a pane with a zero side (no fit factor): the previous picture stays.
    if (!target || visible == VLVisibleRect{})
        return;

    std::shared_ptr<PMTexture> texture = target->textureForChannel(target->channelForEditor(pane.editorID));
    const VLStack* stackObject = stack >= 0 ? target->stackAtIndex(static_cast<uint64_t>(stack)) : nullptr;
    if (channel == VLPreviewChannel) {
        texture = target->textureForChannel(0);
    } else if (channel == VLWarpChannel) {
        const auto index = static_cast<int32_t>(document.textureIndexForWrapChannel());
        texture = target->textureForChannel(index);
        if (texture)
            setTextureTime(*texture, document, target->stackAtIndex(static_cast<uint64_t>(index)));
    } else if (texture) {
        setTextureTime(*texture, document, stackObject);
    }

    GLContextGuard guard(context);
    unsigned textureName = 0;
    if (texture && PMContextPool::poolForContext(&context)) {
        texture->loadInContext(context);
        textureName = texture->textureIDForContext(context);
    }
    // Where the shown image lies in the render frame: the picture's quad and the curves' image coordinates.
    std::optional<PMTexturePlacement> placement;
    if (channel != VLPreviewChannel && texture)
        placement = texture->placementForRenderSize(
            CGSize{std::trunc(renderSize.width), std::trunc(renderSize.height)}, &context);

    const double ratio = frame.devicePixelRatio > 0 ? frame.devicePixelRatio : 1;
    const GLint viewport[4] = {0, 0, static_cast<GLint>(vw * ratio), static_cast<GLint>(vh * ratio)};
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    // A display pass draws its layers in order, each over the last, and none but the morpher's mesh writes depth
    // (which the morpher clears and tests itself): tested against a cleared depth that nothing wrote, every
    // fragment of the picture quad, the checker, the curves and the overlays would pass. So the pass neither
    // clears depth nor tests it; on a software renderer both cost a pass over every pixel. The selection pass
    // keeps its depth test: no fragment is drawn there, and its hit records carry depths.
    if (picking)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_RECTANGLE);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();

    GLuint selectBuffer[VLEditorPickBufferSize] = {};
    if (picking) {
        glSelectBuffer(VLEditorPickBufferSize, selectBuffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(VLEditorPickNoName);
        glLoadIdentity();
        const double w = pane.pickResult_w == 0 ? 7 : pane.pickResult_w;
        const double h = pane.pickResult_h == 0 ? 7 : pane.pickResult_h;
        GLint pickViewport[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
        gluPickMatrix(pane.pickResult_x * ratio, pane.pickResult_y * ratio, w * ratio, h * ratio, pickViewport);
    }

    glPushMatrix();
    glOrtho(visible.left, visible.right, visible.bottom, visible.top, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (!picking)
        saveMatrices(pane.renderMat, ratio);
    glClearColor(0, 0, 0, 0);
    glClear(picking ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);

    if (!picking) {
        // Whichever pane draws first has the warp's and the preview's meshes made on other cores, each at once:
        // the preview draws first as often as not, and alone while the morph plays.
        document.prepareEditorMeshesInContext(context);
        if (channel == VLPreviewChannel || channel == VLWarpChannel) {
            // The frame the export writes, and nothing around it: a picture cropped to its region of interest or
            // to fill the frame is warped with its mesh reaching past the frame's edges.
            const VLPixelRect inFrame = renderFramePixels(renderSize, visible, viewport);
            drawInBoxes({inFrame}, [&] {
                if (channel == VLPreviewChannel)
                    document.renderPreviewImageInContext(context);
                else
                    document.renderWarpImageInContext(context);
            });
            renderTransparencyGrid(document, frame);
        } else if (textureName != 0) {
            drawPictureWithGrid(*texture, textureName, *placement, context, document, frame, visible, viewport);
        }
    }

    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);

    if (placement) {
        const CGRect rect = placement->textureRect;
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslated(rect.origin.x, rect.origin.y, 0);
        glScaled(rect.size.width, rect.size.height, 1);
        drawCurves(*target, mask, stack, picking, context, ratio);
        if (!picking)
            saveMatrices(pane.imageMat, ratio);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glPopMatrix();
        glPushMatrix();
        glOrtho(0, std::trunc(vw), 0, std::trunc(vh), -2, 1);
        glMatrixMode(GL_MODELVIEW);
        if (!picking)
            VLEditorRenderSelectionRect(pane, ratio);
        if ((mask & VLEditorCurveMaskResizeFrame) && !target->selectedCurveIndices().empty())
            VLEditorRenderResizeFrame(pane, ratio);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    if (picking) {
        const GLint hits = glRenderMode(GL_RENDER);
        VLEditorProcessPickBuffer(pane, hits, selectBuffer);
        return;
    }
    if (pane.renderMask & VLEditorRenderMaskDropHighlight)
        VLEditorRenderDropFrame(ratio);
    if (pane.zoom > 1)
        VLEditorRenderNavFrame(renderSize, frame, visible);
    VLEditorRenderFrame(frame);
    if (frame.isFocused)
        VLEditorRenderFocusFrame(ratio);
    glFlush();
}

void VLEditorProcessPickBuffer(VLEditorViewState& pane, int count, const uint32_t* buffer) {
    clearPickResults(pane);
    int kind = -1;
    int64_t curve = -1;
    std::size_t at = 0;
    for (int record = 0; record < count; ++record) {
        if (at + 3 > static_cast<std::size_t>(VLEditorPickBufferSize))
            break;
        const uint32_t names = buffer[at];
        at += 3; // the name count, then the minimum and maximum depths
        if (names > static_cast<uint32_t>(VLEditorPickBufferSize) - at)
            break;
        for (uint32_t j = 0; j < names; ++j) {
            const uint32_t value = buffer[at + j];
            if (value == VLEditorPickNoName)
                continue;
            if (j == 0) {
                pane.pickResult_point = -1;
                pane.pickResult_resize = -1;
                pane.pickResult_segment = -1;
                kind = -1;
                curve = value;
            } else if (j == 1) {
                kind = static_cast<int>(value);
            } else if (j == 2) {
                if (kind == static_cast<int>(VLEditorPickKindHandle)) {
                    pane.pickResult_resize = static_cast<int32_t>(value);
                } else if (kind == static_cast<int>(VLCurvePickKindSegment) ||
                           kind == static_cast<int>(VLCurvePickKindPoint)) {
                    pane.pickResult_curve = static_cast<int32_t>(curve);
                    (kind == static_cast<int>(VLCurvePickKindSegment) ? pane.pickResult_segment
                                                                      : pane.pickResult_point) =
                        static_cast<int32_t>(value);
                    if (curve >= 0)
                        pane.pickResult_curveIndexes.insert(static_cast<uint64_t>(curve));
                } else {
                    std::fprintf(stderr, "Unrecognized GL name.\n");
                }
            }
        }
        at += names;
    }
    if (!pane.pickResult_curveIndexes.empty())
        pane.pickResult_resize = -1;
}

NSPoint VLEditorProjectPoint(const VLGLMatrices& matrices, NSPoint point) {
    double x = 0, y = 0, z = 0;
    gluProject(point.x, point.y, 0, matrices.modelView, matrices.projection, matrices.viewport, &x, &y, &z);
    const double ratio = matrices.devicePixelRatio > 0 ? matrices.devicePixelRatio : 1;
    return {x / ratio, y / ratio};
}

NSPoint VLEditorUnprojectPoint(const VLGLMatrices& matrices, NSPoint viewPoint) {
    const double ratio = matrices.devicePixelRatio > 0 ? matrices.devicePixelRatio : 1;
    double x = 0, y = 0, z = 0;
    gluUnProject(viewPoint.x * ratio, viewPoint.y * ratio, 0, matrices.modelView, matrices.projection,
                 matrices.viewport, &x, &y, &z);
    return {x, y};
}

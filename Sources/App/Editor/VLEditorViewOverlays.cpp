/*
 * Draws an editor pane's overlays with fixed-function OpenGL: the selection rectangle, the resize
 * frame with its handles and rotation arcs, the navigation frame and the frames around the pane.
 * The handle and arc geometry is computed in functions that make no GL calls, and the drawing code
 * takes its positions from them. The selection rectangle and the resize frame are drawn in the
 * projection already current. The navigation and pane frames push a projection in points and pop
 * it again, while the drop and focus frames load a unit square over both matrices.
 */
#include "VLEditorViewOverlays.h"
#include "GLHeaders.h"

#include <cmath>

namespace {

// In the projections set here a larger z is nearer the viewer, so an outline lies 0.01 in front of
// its fill and does not tie with it in a depth test.
constexpr double overlayDepth = 1.19;
constexpr double outlineDepth = 1.2;
constexpr int handleSide = 7;
constexpr double handleDistance = 16;
/// atan(3/4): the arc spans this angle to either side of its handle.
constexpr double arcHalfAngle = 0.6435011087932843;

/// A line width in points on a display of `devicePixelRatio` pixels per point (an unknown ratio counts as 1).
void setLineWidth(double points, double devicePixelRatio) {
    // OpenGL counts line widths in pixels: 1 point at a ratio of 2 becomes 2.
    glLineWidth(static_cast<float>(devicePixelRatio > 0 ? points * devicePixelRatio : points));
}

// One unit is one point, with the origin at the lower left; near -2 and far 1 keep z from -1 to 2
// visible. The modelview matrix is left as it is and still applies to what follows. Needs a
// matching popOverlayProjection, or the projection stack grows with every draw.
void pushOverlayProjection(double width, double height) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, static_cast<float>(width), 0, static_cast<float>(height), -2, 1);
    glMatrixMode(GL_MODELVIEW);
}

void popOverlayProjection() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void drawSquareHandle(int handle, NSPoint at, double devicePixelRatio) {
    const NSPoint offset = VLEditorSquareHandleOffset(handle);
    const double x = at.x + offset.x, y = at.y + offset.y;
    glColor4f(0.8f, 0.8f, 0.8f, 0.5f);
    glBegin(GL_QUADS);
    glVertex3d(x, y, overlayDepth);
    glVertex3d(x + handleSide, y, overlayDepth);
    glVertex3d(x + handleSide, y + handleSide, overlayDepth);
    glVertex3d(x, y + handleSide, overlayDepth);
    glEnd();
    setLineWidth(1, devicePixelRatio);
    glColor4f(0.25f, 0.25f, 0.25f, 1);
    glBegin(GL_LINE_STRIP);
    glVertex3d(x, y, outlineDepth);
    glVertex3d(x + handleSide, y, outlineDepth);
    glVertex3d(x + handleSide, y + handleSide, outlineDepth);
    glVertex3d(x, y + handleSide, outlineDepth);
    glVertex3d(x, y, outlineDepth);
    glEnd();
}

// Sets no line width of its own: the outline uses the one left by the square handles drawn before
// it. The fan starts at the handle point, which lies on the line between the arc's ends, so the
// fill is just the sliver between that line and the arc.
void drawRotationArc(int handle, NSPoint at) {
    const std::array<NSPoint, 17> arc = VLEditorRotationArcPoints(handle, at);
    glColor4f(0.8f, 0.8f, 0.8f, 0.5f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(at.x, at.y, overlayDepth);
    for (const NSPoint& p : arc)
        glVertex3d(p.x, p.y, overlayDepth);
    glEnd();
    glColor4f(0.25f, 0.25f, 0.25f, 1);
    glBegin(GL_LINE_STRIP);
    for (const NSPoint& p : arc)
        glVertex3d(p.x, p.y, outlineDepth);
    glEnd();
}

} // namespace

// The corners have z 0, so the depth comes from the caller's modelview translation.
void YKGLFillRect(double x, double y, double w, double h) {
    glBegin(GL_QUADS);
    glVertex2d(x, y);
    glVertex2d(x + w, y);
    glVertex2d(x + w, y + h);
    glVertex2d(x, y + h);
    glEnd();
}

void YKGLFrameRect(double x, double y, double w, double h) {
    glBegin(GL_LINE_LOOP);
    glVertex2d(x, y);
    glVertex2d(x + w, y);
    glVertex2d(x + w, y + h);
    glVertex2d(x, y + h);
    glVertex2d(x, y);
    glEnd();
}

// The step from a handle point to the lower-left corner of its 7-point square. Corner squares grow
// inwards from the point; edge squares do so across their edge and are centred along it by the -3.
// Any other handle number gets no offset.
NSPoint VLEditorSquareHandleOffset(int handle) {
    static constexpr double offsets[8][2] = {{0, 0},  {-7, 0},  {-7, -7}, {0, -7},
                                             {-3, 0}, {-7, -3}, {-3, -7}, {0, -3}};
    if (handle < 0 || handle > 7)
        return {};
    return {offsets[handle][0], offsets[handle][1]};
}

std::array<NSPoint, 8> VLEditorResizeHandlePoints(const VLEditorViewState& pane) {
    NSRect box = pane.resizeFrame;
    // A frame with a negative size is turned round first, so that the handle distance below still
    // points outwards: x 100 with width -30 becomes x 70 with width 30.
    if (box.size.width < 0) {
        box.origin.x += box.size.width;
        box.size.width = -box.size.width;
    }
    if (box.size.height < 0) {
        box.origin.y += box.size.height;
        box.size.height = -box.size.height;
    }
    const double minX = box.origin.x, minY = box.origin.y;
    const double maxX = minX + box.size.width, maxY = minY + box.size.height;
    auto at = [&pane](double x, double y, double dx, double dy) {
        // The distance is added after the projection, so the handles stay 16 away from the box
        // whatever the scale of imageMat.
        const NSPoint p = VLEditorProjectPoint(pane.imageMat, {x, y});
        return NSPoint{p.x + dx, p.y + dy};
    };
    std::array<NSPoint, 8> h;
    h[0] = at(minX, minY, -handleDistance, -handleDistance);
    h[1] = at(maxX, minY, handleDistance, -handleDistance);
    h[2] = at(maxX, maxY, handleDistance, handleDistance);
    h[3] = at(minX, maxY, -handleDistance, handleDistance);
    // Handles 4 to 7 are the midpoints of the edges 0-1, 1-2, 2-3 and 3-0, taken between corners
    // that are already moved outwards.
    for (int i = 0; i < 4; ++i) {
        const NSPoint a = h[static_cast<std::size_t>(i)], b = h[static_cast<std::size_t>((i + 1) % 4)];
        h[static_cast<std::size_t>(4 + i)] = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    return h;
}

bool VLEditorShowsRotationArcs(const std::array<NSPoint, 8>& handles) {
    // An arc is 48 points from end to end, so on a shorter side it would reach past the corner
    // handles. The 48 includes the 16 points added at each corner.
    return std::fabs(handles[0].x - handles[2].x) > 48 && std::fabs(handles[0].y - handles[2].y) > 48;
}

std::array<NSPoint, 17> VLEditorRotationArcPoints(int handle, NSPoint at) {
    // The arc's circle lies on the box's side of the handle and bulges 8 points beyond it.
    double a = at.x, b = at.y, c = 0, d = 0;
    // (a, b) is the circle's centre and (c, d) the radius of 40 from there to the middle of the
    // arc. For handle 4 the middle is at y + 32 - 40 = y - 8; at the ends, with sine 0.6 and
    // cosine 0.8, the points are x ± 24 at y + 32 - 32 = y.
    switch (handle) {
    case 4: b += 32, d = -40; break;
    case 5: a -= 32, c = 40; break;
    case 6: b -= 32, d = 40; break;
    default: a += 32, c = -40; break;
    }
    std::array<NSPoint, 17> points;
    for (int k = -8; k <= 8; ++k) {
        const double theta = k * arcHalfAngle / 8;
        points[static_cast<std::size_t>(k + 8)] = {a + c * std::cos(theta) - d * std::sin(theta),
                                                   b + d * std::cos(theta) + c * std::sin(theta)};
    }
    return points;
}

void VLEditorRenderSelectionRect(const VLEditorViewState& pane, double devicePixelRatio) {
    const NSRect r = pane.selectionRect;
    // A rectangle without width or height has no area to show; negative sizes, from a drag to the
    // left or down, are still drawn.
    if (r.size.width == 0 || r.size.height == 0)
        return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(0, 0, overlayDepth);
    glColor4f(0.8f, 0.8f, 0.8f, 0.5f);
    YKGLFillRect(r.origin.x, r.origin.y, r.size.width, r.size.height);
    glDisable(GL_LINE_SMOOTH);
    setLineWidth(1, devicePixelRatio);
    glColor4f(0.8f, 0.8f, 0.8f, 1);
    YKGLFrameRect(r.origin.x, r.origin.y, r.size.width, r.size.height);
    glPopMatrix();
}

void VLEditorRenderResizeFrame(const VLEditorViewState& pane, double devicePixelRatio) {
    const std::array<NSPoint, 8> h = VLEditorResizeHandlePoints(pane);
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    setLineWidth(1, devicePixelRatio);
    glColor4f(0.25f, 0.25f, 0.25f, 1);
    glBegin(GL_LINES);
    // The lines join the corner handle points, so the visible frame runs 16 outside the box
    // itself.
    for (int i = 0; i < 4; ++i) {
        const NSPoint a = h[static_cast<std::size_t>(i)], b = h[static_cast<std::size_t>((i + 1) % 4)];
        glVertex3d(a.x, a.y, overlayDepth);
        glVertex3d(b.x, b.y, overlayDepth);
    }
    glEnd();
    // The names are ignored outside a selection pass.
    glPushName(VLEditorPickKindHandle);
    // Puts a second name on the stack for glLoadName to replace. A hit then carries the handle
    // kind and an index: 0 to 7 for the squares, 8 to 11 for the arcs of handles 4 to 7.
    glPushName(0);
    for (int i = 0; i < 8; ++i) {
        glLoadName(static_cast<GLuint>(i));
        drawSquareHandle(i, h[static_cast<std::size_t>(i)], devicePixelRatio);
    }
    // An arc that is not drawn cannot be picked either, as the same code serves the selection
    // pass.
    if (VLEditorShowsRotationArcs(h)) {
        for (int i = 0; i < 4; ++i) {
            glLoadName(static_cast<GLuint>(8 + i));
            drawRotationArc(4 + i, h[static_cast<std::size_t>(4 + i)]);
        }
    }
    glDisable(GL_LINE_STIPPLE);
    glPopName();
    glPopName();
}

void VLEditorRenderDropFrame(double devicePixelRatio) {
    // Projection and modelview are replaced and not saved, so whatever is drawn afterwards must
    // load its own.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushMatrix();
    // 1.7 for the fill and 1.8 for the border put both in front of the handles at 1.2 and still
    // within the visible limit of 2.
    glTranslated(0, 0, 1.7);
    glColor4f(0.3f, 0.3f, 0.3f, 0.2f);
    YKGLFillRect(0, 0, 1, 1);
    glTranslated(0, 0, 0.1);
    setLineWidth(5, devicePixelRatio);
    glColor3f(0.3f, 0.3f, 0.3f);
    YKGLFrameRect(0, 0, 1, 1);
    glPopMatrix();
}

void VLEditorRenderNavFrame(NSSize renderSize, const VLEditorViewFrame& frame, const VLVisibleRect& visible) {
    const NSRect nav = VLEditorNavFrame(renderSize, frame.width);
    const double x = nav.origin.x, width = nav.size.width, height = nav.size.height;
    pushOverlayProjection(frame.width, frame.height);
    glEnable(GL_BLEND);
    setLineWidth(1, frame.devicePixelRatio);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    // The halves put the lines on pixel centres at one pixel per point, which keeps them sharp.
    YKGLFillRect(std::floor(x) + 0.5, 10.5, std::round(width), std::round(height));
    YKGLFrameRect(std::floor(x) + 0.5, 11.5, std::round(width) - 1, std::round(height) - 1);
    glColor4f(0.9f, 0.9f, 0.9f, 1);
    const double W = renderSize.width, H = renderSize.height;
    // Scales the visible part from image to navigation frame: with W 400, a frame 80 wide at x 10
    // and 100 to 300 visible, the box starts at 100 / 400 * 80 + 10 = 30, drawn at 30.5, and is 40
    // wide. W and H are divisors, so renderSize must not be zero.
    YKGLFrameRect(std::floor(visible.left / W * width + x) + 0.5, std::floor(visible.bottom / H * height + 10) + 0.5,
                  std::round((visible.right - visible.left) / W * width),
                  std::round((visible.top - visible.bottom) / H * height));
    glDisable(GL_BLEND);
    popOverlayProjection();
}

void VLEditorRenderFrame(const VLEditorViewFrame& frame) {
    const double vw = static_cast<float>(frame.width), vh = static_cast<float>(frame.height);
    pushOverlayProjection(frame.width, frame.height);
    glEnable(GL_BLEND);
    setLineWidth(2, frame.devicePixelRatio);
    glColor3f(0.5f, 0.5f, 0.5f);
    // An open strip down the left side, along the bottom and up the right; the top edge stays
    // without a line.
    glBegin(GL_LINE_STRIP);
    glVertex2d(0.5, vh - 0.5);
    glVertex2d(0.5, 0.5);
    glVertex2d(vw - 0.5, 0.5);
    glVertex2d(vw - 0.5, vh - 0.5);
    glEnd();
    glDisable(GL_BLEND);
    popOverlayProjection();
}

void VLEditorRenderFocusFrame(double devicePixelRatio) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -2, 1);
    glMatrixMode(GL_MODELVIEW);
    glColor4f(0.2f, 0.2f, 0.2f, 1);
    glLoadIdentity();
    glPushMatrix();
    glTranslated(0, 0, 1.8);
    setLineWidth(3, devicePixelRatio);
    // Smoothing stays on after the return; the selection rectangle and the resize frame switch it
    // off for themselves.
    glEnable(GL_LINE_SMOOTH);
    YKGLFrameRect(0, 0, 1, 1);
    glPopMatrix();
}

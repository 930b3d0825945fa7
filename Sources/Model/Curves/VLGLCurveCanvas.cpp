#include "VLGLCurveCanvas.h"

#include "GLContext.h"
#include "GLHeaders.h"
#include "VLBezierFlattening.h"

#include <GL/glu.h>
#include <algorithm>
#include <cmath>

VLGLCurveCanvas::VLGLCurveCanvas(GLContext& context, float pixelsPerPoint)
    : wasCurrent_(GLContext::current() == &context), pixelsPerPoint_(pixelsPerPoint > 0 ? pixelsPerPoint : 1),
      guard_(context) {
    GLint mode = GL_SELECT;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    selecting_ = mode == GL_SELECT;
    if (selecting_)
        return;
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView_);
    glGetDoublev(GL_PROJECTION_MATRIX, projection_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    screenStep_ = VLScreenStepOfProjection(modelView_, projection_, viewport_);
}

std::optional<std::array<double, 4>> VLScreenStepOfProjection(const double modelView[16], const double projection[16],
                                                             const int viewport[4]) {
    // Column-major 4 x 4: element (row, column) at [column * 4 + row].
    double combined[16] = {};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                combined[column * 4 + row] += projection[k * 4 + row] * modelView[column * 4 + k];
    // Only an affine map (no perspective: w is 1 everywhere) moves every point by the same step.
    if (combined[3] != 0 || combined[7] != 0 || combined[11] != 0 || combined[15] != 1)
        return std::nullopt;
    const double sx = viewport[2] / 2.0, sy = viewport[3] / 2.0;
    return std::array<double, 4>{sx * combined[0], sx * combined[4], sy * combined[1], sy * combined[5]};
}

bool VLGLCurveCanvas::areApartOnScreen(const std::array<float, 2>& a, const std::array<float, 2>& b, double z,
                                       double points) const {
    if (selecting_)
        return false;
    if (screenStep_) {
        // The editor's projection is orthographic: the step between the two points maps to the screen alone,
        // without projecting both (the keyframe marks ask this of every pair of marked anchors).
        const auto& m = *screenStep_;
        const double dx = double(a[0]) - double(b[0]), dy = double(a[1]) - double(b[1]);
        return std::hypot(m[0] * dx + m[1] * dy, m[2] * dx + m[3] * dy) > points * pixelsPerPoint_;
    }
    double ax = 0, ay = 0, bx = 0, by = 0, depth = 0;
    if (gluProject(a[0], a[1], z, modelView_, projection_, viewport_, &ax, &ay, &depth) != GL_TRUE ||
        gluProject(b[0], b[1], z, modelView_, projection_, viewport_, &bx, &by, &depth) != GL_TRUE)
        return false;
    return std::hypot(ax - bx, ay - by) > points * pixelsPerPoint_;
}

int VLGLCurveCanvas::subdivisionsForSegment(const std::array<std::array<float, 2>, 4>& controlPoints, double z) const {
    if (selecting_)
        return VLCurveMaxSegmentSubdivisions;
    // The editor projects orthographically: an affine map takes a Bézier's control points to those of its image,
    // so the projected control points describe the curve on the screen.
    VLScreenBezier screen{};
    for (std::size_t i = 0; i < 4; ++i) {
        double depth = 0;
        if (gluProject(controlPoints[i][0], controlPoints[i][1], z, modelView_, projection_, viewport_, &screen[i][0],
                       &screen[i][1], &depth) != GL_TRUE)
            return VLCurveMaxSegmentSubdivisions;
    }
    return VLBezierSubdivisionsWithin(screen, flatnessTolerance, VLCurveMaxSegmentSubdivisions);
}

void VLGLCurveCanvas::setColor(float red, float green, float blue, float alpha) {
    glColor4f(red, green, blue, alpha);
}
void VLGLCurveCanvas::setLineWidth(float width) {
    glLineWidth(width * pixelsPerPoint_);
}
void VLGLCurveCanvas::setPointSize(float size) {
    glPointSize(size * pixelsPerPoint_);
}
bool VLGLCurveCanvas::isLineStippleEnabled() {
    return glIsEnabled(GL_LINE_STIPPLE) == GL_TRUE;
}

void VLGLCurveCanvas::setLineStippleEnabled(bool enabled) {
    if (enabled)
        glEnable(GL_LINE_STIPPLE);
    else
        glDisable(GL_LINE_STIPPLE);
}

void VLGLCurveCanvas::setLineStipplePattern(int factor, uint16_t pattern) {
    // The pattern counts device pixels, as widths do: dashes as long in points as on a display of one pixel a
    // point, to the nearest whole repeat (the only kind OpenGL has).
    const long pixels = std::max(1L, std::lround(pixelsPerPoint_));
    glLineStipple(static_cast<GLint>(std::clamp(factor * pixels, 1L, 256L)), pattern);
}

void VLGLCurveCanvas::begin(unsigned primitive) {
    glBegin(primitive);
}
void VLGLCurveCanvas::vertex(double x, double y, double z) {
    glVertex3d(x, y, z);
}
void VLGLCurveCanvas::end() {
    glEnd();
}
void VLGLCurveCanvas::edgeFlag(bool boundary) {
    glEdgeFlag(boundary ? GL_TRUE : GL_FALSE);
}
void VLGLCurveCanvas::pushName(uint32_t name) {
    glPushName(name);
}
void VLGLCurveCanvas::popName() {
    glPopName();
}
void VLGLCurveCanvas::loadName(uint32_t name) {
    glLoadName(name);
}

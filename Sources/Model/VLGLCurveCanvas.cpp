/*
 * Passes each drawing call straight to the matching immediate-mode OpenGL function, acting on the
 * context that guard_ holds current. Colours, edge flags and vertices may come between begin and
 * end; line width, point size, stipple and names must be set outside the pair.
 */
#include "VLGLCurveCanvas.h"

#include "GLContext.h"
#include "GLHeaders.h"

// wasCurrent_ is declared before guard_ and so is initialised first; once the guard has made the
// context current, the comparison would be true every time.
VLGLCurveCanvas::VLGLCurveCanvas(GLContext& context) : wasCurrent_(GLContext::current() == &context), guard_(context) {}

void VLGLCurveCanvas::setColor(float red, float green, float blue, float alpha) {
    glColor4f(red, green, blue, alpha);
}
void VLGLCurveCanvas::setLineWidth(float width) {
    glLineWidth(width);
}
void VLGLCurveCanvas::setPointSize(float size) {
    glPointSize(size);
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
    glLineStipple(factor, pattern);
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

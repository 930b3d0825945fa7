#pragma once
#include <array>
#include <cstdint>
#include <vector>

/// The most straight pieces a drawn Bézier segment is cut into (21 samples): the fixed sampling of picking, of
/// the matte and of canvases that cannot measure the screen.
inline constexpr int VLCurveMaxSegmentSubdivisions = 20;

/// The immediate-mode drawing calls a curve issues, as an interface: the editor's OpenGL context implements it
/// (VLGLCurveCanvas), and so does the CPU picking pass (VLCurvePickCanvas), which turns the same calls into the
/// hit records an OpenGL selection pass would write. Primitive kinds are the OpenGL ones (GL_POINTS, GL_LINES,
/// GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN).
class VLCurveCanvas {
public:
    virtual ~VLCurveCanvas();

    virtual void setColor(float red, float green, float blue, float alpha) = 0;
    virtual void setLineWidth(float width) = 0;
    virtual void setPointSize(float size) = 0;
    virtual bool isLineStippleEnabled() = 0;
    virtual void setLineStippleEnabled(bool enabled) = 0;
    virtual void setLineStipplePattern(int factor, uint16_t pattern) = 0;

    virtual void begin(unsigned primitive) = 0;
    virtual void vertex(double x, double y, double z) = 0;
    virtual void end() = 0;
    /// Whether the following vertices start boundary edges (tessellated fills report it).
    virtual void edgeFlag(bool boundary) = 0;

    /// The name stack of picking.
    virtual void pushName(uint32_t name) = 0;
    virtual void popName() = 0;
    virtual void loadName(uint32_t name) = 0;
    /// Whether every drawn element must stay a primitive of its own under its own name, as a selection pass
    /// needs. A plain drawing answers false: neighbouring elements of one state then go out as one primitive,
    /// the same pixels in far fewer draw calls (each costs a software renderer dearly).
    virtual bool namesEachPrimitive() const { return true; }
    /// Whether points at `a` and `b` (depth `z`) lie more than `points` apart on the screen (in the units of
    /// line widths and point sizes); false when the canvas cannot tell.
    virtual bool areApartOnScreen(const std::array<float, 2>& a, const std::array<float, 2>& b, double z,
                                  double points) const;
    /// Into how many straight pieces of equal parameter step the Bézier segment through `controlPoints` (anchor,
    /// handle, handle, anchor at depth `z`) is drawn: a canvas that sees the screen cuts a segment only as finely
    /// as its size there needs (smoothed lines cost a software renderer per piece). 1 ... 20; the default, for
    /// canvases that cannot tell and for picking, whose hits must not depend on the zoom, is always 20.
    virtual int subdivisionsForSegment(const std::array<std::array<float, 2>, 4>& controlPoints, double z) const;

    /// Fills the polygon through `outline` (x, y, z each) with the GLU tessellator, in its default winding rule;
    /// the tessellator's output comes back through begin, vertex, end and edgeFlag. An error inside the
    /// tessellation leaves the fill incomplete and is otherwise ignored. Answers whether it completed.
    bool fillPolygon(const std::vector<std::array<double, 3>>& outline);
};

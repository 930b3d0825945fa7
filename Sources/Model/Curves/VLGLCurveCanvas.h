#pragma once
#include "GLContextGuard.h"
#include "VLCurveCanvas.h"

#include <array>
#include <optional>

class GLContext;

/// Draws a curve's calls into an OpenGL context: the context is made current for the canvas's lifetime (and
/// the caller's current context restored afterwards), so the context need not be current when drawing starts.
/// Works in render mode and in selection mode alike; the caller sets up projection, viewport and mode.
class VLGLCurveCanvas final : public VLCurveCanvas {
public:
    /// `pixelsPerPoint` scales line widths, point sizes and the stipple's repeat, which OpenGL counts in device
    /// pixels, so that a canvas on a display of two pixels per point draws them as wide in points as on one of one.
    explicit VLGLCurveCanvas(GLContext& context, float pixelsPerPoint = 1);

    /// Whether the context was already the current one when the canvas was made.
    bool contextWasCurrent() const { return wasCurrent_; }

    void setColor(float red, float green, float blue, float alpha) override;
    void setLineWidth(float width) override;
    void setPointSize(float size) override;
    bool isLineStippleEnabled() override;
    void setLineStippleEnabled(bool enabled) override;
    void setLineStipplePattern(int factor, uint16_t pattern) override;
    void begin(unsigned primitive) override;
    void vertex(double x, double y, double z) override;
    void end() override;
    void edgeFlag(bool boundary) override;
    void pushName(uint32_t name) override;
    void popName() override;
    void loadName(uint32_t name) override;
    /// True only in selection mode (read when the canvas is made).
    bool namesEachPrimitive() const override { return selecting_; }
    /// Measured through the matrices and viewport current when the canvas was made.
    bool areApartOnScreen(const std::array<float, 2>& a, const std::array<float, 2>& b, double z,
                          double points) const override;
    /// Measured through the same matrices: the fewest pieces that keep the drawn polyline within
    /// `flatnessTolerance` device pixels of the curve; 20 in selection mode or where a point does not project.
    int subdivisionsForSegment(const std::array<std::array<float, 2>, 4>& controlPoints, double z) const override;

    /// How far, in device pixels, a drawn Bézier polyline may stray from its curve. A smoothed line's coverage
    /// moves by about as much as the line does, so a tenth of a pixel changes an edge pixel by at most a tenth of
    /// its shade: the outline looks the same, while a segment some 30 pixels long needs some 7 pieces instead of
    /// 20. A coarser tolerance saves little more (one piece a segment, the coarsest there is, spares a drawing of
    /// twenty such curves only about half a millisecond more), and the fixed 20 pieces of picking are no truer:
    /// a large curve zoomed in strays from them by far more.
    static constexpr double flatnessTolerance = 0.1;

private:
    bool wasCurrent_;
    bool selecting_ = true;
    float pixelsPerPoint_;
    double modelView_[16] = {};
    double projection_[16] = {};
    int viewport_[4] = {};
    std::optional<std::array<double, 4>> screenStep_;
    GLContextGuard guard_;
};

/// The device pixels a step of (dx, dy) in object coordinates moves on the screen under the matrices and
/// viewport (OpenGL's column-major layout): (m[0] dx + m[1] dy, m[2] dx + m[3] dy), the same for every point
/// where the map is affine; nothing for a perspective projection.
std::optional<std::array<double, 4>> VLScreenStepOfProjection(const double modelView[16], const double projection[16],
                                                             const int viewport[4]);

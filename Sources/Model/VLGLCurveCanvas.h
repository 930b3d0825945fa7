#pragma once
#include "GLContextGuard.h"
#include "VLCurveCanvas.h"

class GLContext;

/// Draws a curve's calls into an OpenGL context: the context is made current for the canvas's lifetime (and
/// the caller's current context restored afterwards), so the context need not be current when drawing starts.
/// Works in render mode and in selection mode alike; the caller sets up projection, viewport and mode.
class VLGLCurveCanvas final : public VLCurveCanvas {
public:
    /// `pixelsPerPoint` scales line widths and point sizes, which OpenGL counts in device pixels, so that a
    /// canvas on a display of two pixels per point draws them as wide in points as on one of one.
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

private:
    bool wasCurrent_;
    bool selecting_ = true;
    float pixelsPerPoint_;
    double modelView_[16] = {};
    double projection_[16] = {};
    int viewport_[4] = {};
    GLContextGuard guard_;
};

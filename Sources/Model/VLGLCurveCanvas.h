#pragma once
#include "GLContextGuard.h"
#include "VLCurveCanvas.h"

class GLContext;

/// Draws a curve's calls into an OpenGL context: the context is made current for the canvas's lifetime (and
/// the caller's current context restored afterwards), so the context need not be current when drawing starts.
/// Works in render mode and in selection mode alike; the caller sets up projection, viewport and mode.
class VLGLCurveCanvas final : public VLCurveCanvas {
public:
    explicit VLGLCurveCanvas(GLContext& context);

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

private:
    bool wasCurrent_;
    GLContextGuard guard_;
};

#pragma once
#include "VLCurveCanvas.h"

#include <cstdint>
#include <vector>

/// Where the drawing lands in window coordinates: an orthographic projection (glOrtho's six planes) into a
/// viewport, with the depth range 0 ... 1.
struct VLPickProjection {
    double left = 0, right = 1, bottom = 0, top = 1, nearPlane = -1, farPlane = 1;
    double viewportX = 0, viewportY = 0, viewportWidth = 1, viewportHeight = 1;
};

/// The picking pass without OpenGL: the curve's drawing calls are clipped against a pick rectangle (the region
/// gluPickMatrix would give) and turned into the hit records an OpenGL selection pass writes into its buffer:
/// whenever the name stack changes after something was hit, a record of the name count, the smallest and
/// largest window depth (scaled to 0 ... 2^32 - 1) and the names, bottom first. As in a selection pass, point
/// sizes and line widths do not widen what can be hit. The editor's decoder reads either buffer alike.
class VLCurvePickCanvas final : public VLCurveCanvas {
public:
    /// A pick rectangle centred on (x, y) in window coordinates with the given size; `capacity` is the size of
    /// the selection buffer in entries.
    VLCurvePickCanvas(const VLPickProjection& projection, double x, double y, double width, double height,
                      std::size_t capacity = 1024);

    /// Ends the pass as glRenderMode leaving selection mode does: writes a pending record and answers the number
    /// of records, or -1 when the buffer overflowed.
    int finish();
    /// The selection buffer (only the entries written).
    const std::vector<uint32_t>& buffer() const { return buffer_; }

    void setColor(float, float, float, float) override {}
    void setLineWidth(float) override {}
    void setPointSize(float) override {}
    bool isLineStippleEnabled() override { return stipple_; }
    void setLineStippleEnabled(bool enabled) override { stipple_ = enabled; }
    void setLineStipplePattern(int, uint16_t) override {}
    void begin(unsigned primitive) override;
    void vertex(double x, double y, double z) override;
    void end() override;
    void edgeFlag(bool) override {}
    void pushName(uint32_t name) override;
    void popName() override;
    void loadName(uint32_t name) override;

private:
    struct Window {
        double x, y, z;
    };
    Window toWindow(double x, double y, double z) const;
    void testPrimitive(const Window* vertices, int count);
    void writePendingRecord();

    VLPickProjection projection_;
    double minX_, maxX_, minY_, maxY_;
    std::size_t capacity_;
    std::vector<uint32_t> buffer_;
    std::vector<uint32_t> names_;
    int hits_ = 0;
    bool overflow_ = false;
    bool hitPending_ = false;
    double hitMinZ_ = 1, hitMaxZ_ = 0;
    bool stipple_ = false;
    unsigned primitive_ = 0;
    std::vector<Window> vertices_;
};

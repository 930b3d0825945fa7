#pragma once
#include "VLCurveCanvas.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

/// Records what a curve draws: every primitive with its vertices and the state it was drawn in, the name stack
/// at that moment, and the stipple switches.
class RecordingCurveCanvas : public VLCurveCanvas {
public:
    struct Primitive {
        unsigned kind;
        std::vector<std::array<double, 3>> vertices;
        std::vector<uint32_t> names;
        std::array<float, 4> color;
        float pointSize, lineWidth;
        bool stippled;
    };

    std::vector<Primitive> primitives;
    std::vector<uint32_t> names{77}; // the caller's curve index
    std::array<float, 4> color{};
    float pointSize = 1, lineWidth = 1;
    bool stipple = false;
    int stippleFactor = 0;
    unsigned stipplePattern = 0;
    int fills = 0;
    bool selecting = true;        ///< a selection pass: every element a primitive of its own
    double pixelsPerUnit = 0;     ///< the screen scale of the coordinates, 0 when the canvas cannot tell
    int subdivisions = 0;         ///< pieces per Bézier segment the canvas asks for; 0 keeps the default
    bool open = false;            ///< between begin and end
    int callsInsidePrimitive = 0; ///< state or name changes between begin and end, which OpenGL refuses

    void setColor(float r, float g, float b, float a) override { color = {r, g, b, a}; }
    void setLineWidth(float w) override {
        refuseInside();
        lineWidth = w;
    }
    void setPointSize(float s) override {
        refuseInside();
        pointSize = s;
    }
    bool isLineStippleEnabled() override { return stipple; }
    void setLineStippleEnabled(bool enabled) override {
        refuseInside();
        stipple = enabled;
    }
    void setLineStipplePattern(int factor, uint16_t pattern) override {
        stippleFactor = factor;
        stipplePattern = pattern;
    }
    void begin(unsigned kind) override {
        refuseInside();
        open = true;
        primitives.push_back({kind, {}, names, color, pointSize, lineWidth, stipple});
    }
    void vertex(double x, double y, double z) override { primitives.back().vertices.push_back({x, y, z}); }
    void end() override { open = false; }
    void edgeFlag(bool) override {}
    void pushName(uint32_t name) override {
        refuseInside();
        names.push_back(name);
    }
    void popName() override {
        refuseInside();
        names.pop_back();
    }
    void loadName(uint32_t name) override {
        refuseInside();
        names.back() = name;
    }
    bool namesEachPrimitive() const override { return selecting; }
    bool areApartOnScreen(const std::array<float, 2>& a, const std::array<float, 2>& b, double,
                          double pixels) const override {
        return pixelsPerUnit > 0 && std::hypot(a[0] - b[0], a[1] - b[1]) * pixelsPerUnit > pixels;
    }

    int subdivisionsForSegment(const std::array<std::array<float, 2>, 4>& controlPoints, double z) const override {
        return subdivisions ? subdivisions : VLCurveCanvas::subdivisionsForSegment(controlPoints, z);
    }

    void refuseInside() { callsInsidePrimitive += open; }

    /// The primitives drawn under a name stack (the caller's index first).
    std::vector<const Primitive*> under(const std::vector<uint32_t>& stack) const {
        std::vector<const Primitive*> found;
        for (const auto& p : primitives)
            if (p.names == stack)
                found.push_back(&p);
        return found;
    }
};

#pragma once
#include "VLCurveCanvas.h"

#include <array>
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

    void setColor(float r, float g, float b, float a) override { color = {r, g, b, a}; }
    void setLineWidth(float w) override { lineWidth = w; }
    void setPointSize(float s) override { pointSize = s; }
    bool isLineStippleEnabled() override { return stipple; }
    void setLineStippleEnabled(bool enabled) override { stipple = enabled; }
    void setLineStipplePattern(int factor, uint16_t pattern) override {
        stippleFactor = factor;
        stipplePattern = pattern;
    }
    void begin(unsigned kind) override {
        primitives.push_back({kind, {}, names, color, pointSize, lineWidth, stipple});
    }
    void vertex(double x, double y, double z) override { primitives.back().vertices.push_back({x, y, z}); }
    void end() override {}
    void edgeFlag(bool) override {}
    void pushName(uint32_t name) override { names.push_back(name); }
    void popName() override { names.pop_back(); }
    void loadName(uint32_t name) override { names.back() = name; }

    /// The primitives drawn under a name stack (the caller's index first).
    std::vector<const Primitive*> under(const std::vector<uint32_t>& stack) const {
        std::vector<const Primitive*> found;
        for (const auto& p : primitives)
            if (p.names == stack)
                found.push_back(&p);
        return found;
    }
};

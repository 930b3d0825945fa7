#pragma once
#include "VLCurveCanvas.h"
#include "VLCurveGeometry.h"

#include <array>
#include <cstdint>
#include <vector>

/// Render-mask bits of the curve drawing; the rest of the mask belongs to the caller.
inline constexpr uint32_t VLCurveRenderMaskCurves = 0x1000; ///< draw curves at all
inline constexpr uint32_t VLCurveRenderMaskMatte = 0x2000;  ///< matte output: opaque white fill and outline

/// Pick names a curve pushes under its own index (which the caller puts on the name stack).
inline constexpr uint32_t VLCurvePickKindPoint = 0;     ///< followed by the point index
inline constexpr uint32_t VLCurvePickKindSegment = 1;   ///< followed by the Bézier segment index
inline constexpr uint32_t VLCurvePickHandleLine = 4096; ///< the handle line of the selected vertex

/// The editor's curve colours (RGBA) and smart-fit switch. The application delegate keeps them up to date from
/// the user's preferences; headless callers get the defaults.
struct VLCurveDrawingStyle {
    std::array<float, 4> selectedCurveColor{1.0f, 0.0f, 0.45f, 1.0f};
    std::array<float, 4> normalCurveColor{0.0f, 0.3f, 1.0f, 1.0f};
    bool usesSmartFit = false;
    /// New and closed curves get their Bézier handles placed from their anchors.
    bool usesAutoBezier = true;

    /// The one style of the program.
    static VLCurveDrawingStyle& shared();
};

/// What the outline drawing needs of a curve, read at the editing time on one stack.
struct VLCurveDrawingInput {
    std::vector<VLCoords> points;
    bool bezier = false;
    bool closed = false;
    bool selected = false;
    int selectedPoint = -1;     ///< the selected point index, -1 for none
    bool reference = false;     ///< the curve is a reference at this time on this stack (drawn solid)
    std::vector<bool> keyframe; ///< per point: a keyframe at this time (only anchors are asked); may be short
};

/// Lines, handles and points of a curve with their pick names (Bézier: each segment cut into as many pieces as
/// the canvas's `subdivisionsForSegment` asks, 20 when dashed, the selected vertex's handles, anchors with halo
/// and keyframe marks; polygon: a line loop or strip and its points). The name stack comes back balanced, and the
/// stipple state as it was.
void VLDrawCurveOutline(VLCurveCanvas& canvas, const VLCurveDrawingInput& curve, const VLCurveDrawingStyle& style);

/// The outline of the matte: every Bézier segment (a polygon's coincident handles make straight sides) sampled
/// 21 times, at depth 1.1. Empty below 4 points.
std::vector<std::array<double, 3>> VLCurveMatteOutline(const std::vector<VLCoords>& points, bool closed);

/// Fills the matte of a curve (translucent curve colour, or opaque white with an outline for the matte output
/// bit). Nothing without the curves bit or with fewer than 3 outline vertices.
void VLDrawCurveMatte(VLCurveCanvas& canvas, uint32_t mask, bool selected, const std::vector<VLCoords>& points,
                      bool closed, const VLCurveDrawingStyle& style);

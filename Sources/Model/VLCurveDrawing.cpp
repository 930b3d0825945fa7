/*
 * Draws a curve's outline with its points, and its filled matte, through an abstract canvas. The
 * outline is either a Bezier curve sampled segment by segment or a plain polygon, and its parts
 * are drawn under pick names so that a hit can be traced to a segment or point index. The matte
 * samples the same segments into one polygon. Colour, point size and stipple are canvas state
 * shared by successive steps, so a step that changes them for one mark sets them back.
 */
#include "VLCurveDrawing.h"

#include "GLHeaders.h"

// One instance shared by all callers and returned by reference, so a change made through it
// affects later drawing with this style.
VLCurveDrawingStyle& VLCurveDrawingStyle::shared() {
    static VLCurveDrawingStyle style;
    return style;
}

namespace {

// Depths of the drawn elements: the selected anchor's marks lie over the anchors, which lie over the lines.
constexpr double zHandle = 1.09;
constexpr double zLine = 1.1;
constexpr double zHalo = 1.18;
constexpr double zPoint = 1.19;
constexpr double zKeyframeMark = 1.2;
// Twenty steps plus the starting point: dividing by 20 makes the last sample, i = 20, fall exactly
// on parameter 1. The number and the divisors must change together.
constexpr int samplesPerSegment = 21;

void setColor(VLCurveCanvas& canvas, const std::array<float, 4>& c) {
    canvas.setColor(c[0], c[1], c[2], c[3]);
}

void drawPoint(VLCurveCanvas& canvas, const VLCoords& p, double z) {
    // Each point gets its own begin and end, because OpenGL allows neither the pick name nor the
    // point size to change between them.
    canvas.begin(GL_POINTS);
    canvas.vertex(p[0], p[1], z);
    canvas.end();
}

// Points come in threes: incoming handle, anchor, outgoing handle. Anchors are therefore at
// indexes 1, 4, 7 and so on.
void drawBezier(VLCurveCanvas& canvas, const VLCurveDrawingInput& curve, const VLCurveDrawingStyle& style,
                float pointSize, const std::array<float, 4>& color) {
    const auto& pts = curve.points;
    const int n = static_cast<int>(pts.size());
    const int k = curve.selectedPoint;
    const bool hasSelectedPoint = curve.selected && k >= 0 && k < n;
    // The first point of the selected point's triple: for k = 5 it is 3, so the handle line joins
    // points 3, 4 and 5.
    const int vertexStart = hasSelectedPoint ? 3 * (k / 3) : 0;

    // Remembered so that the caller's stipple setting can be restored at the end.
    const bool stippled = canvas.isLineStippleEnabled();
    // Curves the smart fit placed (not set by hand at this time) are dashed, so the user sees which ones to check.
    if (!curve.reference && style.usesSmartFit) {
        canvas.setLineStippleEnabled(true);
        canvas.setLineStipplePattern(1, 0x3333);
    } else {
        canvas.setLineStippleEnabled(false);
    }

    canvas.pushName(0);
    canvas.loadName(VLCurvePickHandleLine);
    canvas.begin(GL_LINE_STRIP);
    if (hasSelectedPoint)
        for (int i = vertexStart; i < vertexStart + 3 && i < n; ++i)
            canvas.vertex(pts[i][0], pts[i][1], zPoint);
    canvas.end();
    canvas.popName();

    // Two names are on the stack while segments are drawn, the kind and then the segment's index.
    canvas.pushName(VLCurvePickKindSegment);
    canvas.pushName(0);
    const int segments = VLBezierSegmentCount(pts.size(), curve.closed);
    for (int s = 0; s < segments; ++s) {
        canvas.loadName(static_cast<uint32_t>(s));
        const auto c = VLBezierSegmentControlPoints(pts, s);
        canvas.begin(GL_LINE_STRIP);
        for (int i = 0; i < samplesPerSegment; ++i) {
            const VLCoords p = VLBezierPointAtParameter(c[0], c[1], c[2], c[3], static_cast<float>(i) / 20.0f);
            canvas.vertex(p[0], p[1], zLine);
        }
        canvas.end();
    }

    canvas.popName();
    // With the segment index popped, this replaces the kind in place. The next push makes room for
    // the point index, and the two pops at the end remove both names.
    canvas.loadName(VLCurvePickKindPoint);
    canvas.pushName(0);
    canvas.setLineWidth(0.5f);
    canvas.setPointSize(4);
    if (hasSelectedPoint) {
        // Only the two handles are drawn here; the anchor between them is left to the loop below.
        // An incomplete last triple may lack a handle.
        for (int handle : {vertexStart, vertexStart + 2}) {
            if (handle >= n)
                continue;
            canvas.loadName(static_cast<uint32_t>(handle));
            drawPoint(canvas, pts[handle], zHandle);
        }
    }

    canvas.setPointSize(pointSize);
    // The bound leaves out an anchor that has no point after it: with 6 points anchors 1 and 4 are
    // drawn, with 5 only anchor 1.
    for (int a = 1; a < n - 1; a += 3) {
        canvas.loadName(static_cast<uint32_t>(a));
        // Only a selected anchor gets the halo, a slightly larger point in the normal colour; a
        // selected handle does not.
        if (a == k) {
            canvas.setPointSize(pointSize + 1);
            setColor(canvas, style.normalCurveColor);
            drawPoint(canvas, pts[a], zHalo);
            canvas.setPointSize(pointSize);
            setColor(canvas, color);
        }
        drawPoint(canvas, pts[a], zPoint);
        // The keyframe flags may be fewer than the points; a missing flag counts as no keyframe.
        if (static_cast<std::size_t>(a) < curve.keyframe.size() && curve.keyframe[a]) {
            canvas.setColor(1, 1, 0.4f, 1);
            canvas.setPointSize(3);
            drawPoint(canvas, pts[a], zKeyframeMark);
            canvas.setPointSize(pointSize);
            setColor(canvas, color);
        }
    }
    canvas.popName();
    canvas.popName();
    canvas.setLineStippleEnabled(stippled);
}

void drawPolygon(VLCurveCanvas& canvas, const VLCurveDrawingInput& curve, float pointSize) {
    canvas.begin(curve.closed ? GL_LINE_LOOP : GL_LINE_STRIP);
    for (const auto& p : curve.points)
        canvas.vertex(p[0], p[1], zLine);
    canvas.end();
    // The same kind and index names as for Bezier points, so a hit is read alike for both kinds of
    // curve.
    canvas.pushName(VLCurvePickKindPoint);
    canvas.pushName(0);
    canvas.setPointSize(pointSize);
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        canvas.loadName(static_cast<uint32_t>(i));
        drawPoint(canvas, curve.points[i], zPoint);
    }
    canvas.popName();
    canvas.popName();
}

} // namespace

void VLDrawCurveOutline(VLCurveCanvas& canvas, const VLCurveDrawingInput& curve, const VLCurveDrawingStyle& style) {
    const auto& color = curve.selected ? style.selectedCurveColor : style.normalCurveColor;
    const float pointSize = curve.selected ? 7.0f : 5.0f;
    canvas.setLineWidth(curve.selected ? 1.5f : 1.0f);
    setColor(canvas, color);
    if (curve.bezier)
        drawBezier(canvas, curve, style, pointSize, color);
    else
        drawPolygon(canvas, curve, pointSize);
}

// Each segment adds 21 points including both its ends, so three segments give 63 and a joint
// between two segments appears twice.
std::vector<std::array<double, 3>> VLCurveMatteOutline(const std::vector<VLCoords>& points, bool closed) {
    std::vector<std::array<double, 3>> outline;
    const int segments = VLBezierSegmentCount(points.size(), closed);
    for (int s = 0; s < segments; ++s) {
        const auto c = VLBezierSegmentControlPoints(points, s);
        for (int i = 0; i < samplesPerSegment; ++i) {
            const VLCoords p = VLBezierPointAtParameter(c[0], c[1], c[2], c[3], static_cast<float>(i) / 20.0f);
            outline.push_back({p[0], p[1], zLine});
        }
    }
    return outline;
}

void VLDrawCurveMatte(VLCurveCanvas& canvas, uint32_t mask, bool selected, const std::vector<VLCoords>& points,
                      bool closed, const VLCurveDrawingStyle& style) {
    // The matte bit alone draws nothing; it only selects how the fill looks once the curves bit is
    // set.
    if (!(mask & VLCurveRenderMaskCurves))
        return;
    const bool matteOutput = (mask & VLCurveRenderMaskMatte) != 0;
    const auto& c = selected ? style.selectedCurveColor : style.normalCurveColor;
    const auto outline = VLCurveMatteOutline(points, closed);
    // One segment already gives 21 points, so this stops only a curve without segments.
    if (outline.size() < 3)
        return;
    if (matteOutput)
        canvas.setColor(1, 1, 1, 1);
    else
        canvas.setColor(c[0], c[1], c[2], 0.3f);
    canvas.fillPolygon(outline);
    // Matte output also strokes the edge in solid white, and the line loop closes it even for an
    // open curve. Otherwise the translucent fill is all that is drawn.
    if (matteOutput) {
        canvas.setColor(1, 1, 1, 1);
        canvas.setLineWidth(1.0f);
        canvas.begin(GL_LINE_LOOP);
        for (const auto& v : outline)
            canvas.vertex(v[0], v[1], v[2]);
        canvas.end();
    }
}

#include "VLCurveDrawing.h"

#include "GLHeaders.h"

#include <algorithm>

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
constexpr int samplesPerSegment = VLCurveMaxSegmentSubdivisions + 1;

void setColor(VLCurveCanvas& canvas, const std::array<float, 4>& c) {
    canvas.setColor(c[0], c[1], c[2], c[3]);
}

void drawPoint(VLCurveCanvas& canvas, const VLCoords& p, double z) {
    canvas.begin(GL_POINTS);
    canvas.vertex(p[0], p[1], z);
    canvas.end();
}

/// Points in one state: each a primitive of its own under its name, or, when the canvas may join them, one
/// primitive until `finish` (called before the state changes, so the drawing order stays the same).
class PointRun {
public:
    PointRun(VLCurveCanvas& canvas, bool joins) : canvas_(canvas), joins_(joins) {}
    ~PointRun() { finish(); }
    PointRun(const PointRun&) = delete;
    PointRun& operator=(const PointRun&) = delete;

    /// Draws `p` under `name`; a joined primitive carries no names (none may change inside a primitive).
    void draw(uint32_t name, const VLCoords& p, double z) {
        if (!joins_) {
            canvas_.loadName(name);
            drawPoint(canvas_, p, z);
            return;
        }
        if (!open_)
            canvas_.begin(GL_POINTS);
        open_ = true;
        canvas_.vertex(p[0], p[1], z);
    }

    void finish() {
        if (open_)
            canvas_.end();
        open_ = false;
    }

private:
    VLCurveCanvas& canvas_;
    bool joins_;
    bool open_ = false;
};

/// Samples of Bézier segment `s` from sample `first` on. A dashed segment keeps the fixed sampling: the stipple
/// pattern runs on along a strip's pixels, and coarser pieces would shift its dashes; otherwise the canvas cuts
/// the segment as finely as its size on the screen needs.
void drawSegmentSamples(VLCurveCanvas& canvas, const std::vector<VLCoords>& pts, int s, int first, bool dashed) {
    const auto c = VLBezierSegmentControlPoints(pts, s);
    const int pieces = dashed ? VLCurveMaxSegmentSubdivisions
                              : std::clamp(canvas.subdivisionsForSegment(c, zLine), 1, VLCurveMaxSegmentSubdivisions);
    for (int i = first; i <= pieces; ++i) {
        const VLCoords p =
            VLBezierPointAtParameter(c[0], c[1], c[2], c[3], static_cast<float>(i) / static_cast<float>(pieces));
        canvas.vertex(p[0], p[1], zLine);
    }
}

/// All segments as one strip: a segment's first sample is exactly the previous one's last (both are the shared
/// anchor), so it is left out and the strip draws the very same lines.
void drawJoinedSegments(VLCurveCanvas& canvas, const std::vector<VLCoords>& pts, int segments) {
    if (segments < 1)
        return;
    canvas.begin(GL_LINE_STRIP);
    for (int s = 0; s < segments; ++s)
        drawSegmentSamples(canvas, pts, s, s == 0 ? 0 : 1, false);
    canvas.end();
}

void drawBezier(VLCurveCanvas& canvas, const VLCurveDrawingInput& curve, const VLCurveDrawingStyle& style,
                float pointSize, const std::array<float, 4>& color) {
    const auto& pts = curve.points;
    const int n = static_cast<int>(pts.size());
    const int k = curve.selectedPoint;
    const bool hasSelectedPoint = curve.selected && k >= 0 && k < n;
    const int vertexStart = hasSelectedPoint ? 3 * (k / 3) : 0;

    const bool stippled = canvas.isLineStippleEnabled();
    // Curves the smart fit placed (not set by hand at this time) are dashed, so the user sees which ones to check.
    if (!curve.reference && style.usesSmartFit) {
        canvas.setLineStippleEnabled(true);
        canvas.setLineStipplePattern(1, 0x3333);
    } else {
        canvas.setLineStippleEnabled(false);
    }

    const bool joins = !canvas.namesEachPrimitive();
    canvas.pushName(0);
    canvas.loadName(VLCurvePickHandleLine);
    if (hasSelectedPoint || !joins) {
        canvas.begin(GL_LINE_STRIP);
        if (hasSelectedPoint)
            for (int i = vertexStart; i < vertexStart + 3 && i < n; ++i)
                canvas.vertex(pts[i][0], pts[i][1], zPoint);
        canvas.end();
    }
    canvas.popName();

    canvas.pushName(VLCurvePickKindSegment);
    canvas.pushName(0);
    const int segments = VLBezierSegmentCount(pts.size(), curve.closed);
    // A stipple pattern starts again with every strip, so dashed segments stay strips of their own.
    const bool dashed = canvas.isLineStippleEnabled();
    if (joins && !dashed)
        drawJoinedSegments(canvas, pts, segments);
    else
        for (int s = 0; s < segments; ++s) {
            canvas.loadName(static_cast<uint32_t>(s));
            canvas.begin(GL_LINE_STRIP);
            drawSegmentSamples(canvas, pts, s, 0, dashed);
            canvas.end();
        }

    canvas.popName();
    canvas.loadName(VLCurvePickKindPoint);
    canvas.pushName(0);
    // Only points follow, so the line width stays the curve's, and the point size changes only where handles are
    // drawn: a software renderer sets its drawing up again after every change of either, and unselected curves
    // drawn one after another then need none.
    PointRun run(canvas, joins);
    if (hasSelectedPoint) {
        canvas.setPointSize(4);
        for (int handle : {vertexStart, vertexStart + 2}) {
            if (handle >= n)
                continue;
            run.draw(static_cast<uint32_t>(handle), pts[handle], zHandle);
        }
    }
    run.finish();

    auto isMarked = [&](int a) { return static_cast<std::size_t>(a) < curve.keyframe.size() && curve.keyframe[a]; };
    // Each keyframe mark follows its anchor, and every mark and anchor changes the point size: two state changes
    // per anchor. Where no mark touches a later anchor or halo on the screen, the marks can wait for one
    // primitive after all anchors and the pixels stay the same.
    const float markReach = (pointSize + 1 + 3) / 2 + 2; // halo and mark radii and the smoothed fringe, in points
    std::vector<int> lateMarks;
    const bool marksLast = joins && [&] {
        for (int a = 1; a < n - 1; a += 3)
            if (isMarked(a))
                for (int b = a + 3; b < n - 1; b += 3)
                    if (!canvas.areApartOnScreen(pts[a], pts[b], zPoint, markReach))
                        return false;
        return true;
    }();
    canvas.setPointSize(pointSize);
    for (int a = 1; a < n - 1; a += 3) {
        if (a == k) {
            run.finish();
            canvas.loadName(static_cast<uint32_t>(a));
            canvas.setPointSize(pointSize + 1);
            setColor(canvas, style.normalCurveColor);
            drawPoint(canvas, pts[a], zHalo);
            canvas.setPointSize(pointSize);
            setColor(canvas, color);
        }
        run.draw(static_cast<uint32_t>(a), pts[a], zPoint);
        if (isMarked(a) && marksLast) {
            lateMarks.push_back(a);
        } else if (isMarked(a)) {
            run.finish();
            canvas.setColor(1, 1, 0.4f, 1);
            canvas.setPointSize(3);
            drawPoint(canvas, pts[a], zKeyframeMark);
            canvas.setPointSize(pointSize);
            setColor(canvas, color);
        }
    }
    run.finish();
    if (!lateMarks.empty()) {
        canvas.setColor(1, 1, 0.4f, 1);
        canvas.setPointSize(3);
        canvas.begin(GL_POINTS);
        for (int a : lateMarks)
            canvas.vertex(pts[a][0], pts[a][1], zKeyframeMark);
        canvas.end();
        canvas.setPointSize(pointSize);
        setColor(canvas, color);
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
    canvas.pushName(VLCurvePickKindPoint);
    canvas.pushName(0);
    canvas.setPointSize(pointSize);
    PointRun run(canvas, !canvas.namesEachPrimitive());
    for (std::size_t i = 0; i < curve.points.size(); ++i)
        run.draw(static_cast<uint32_t>(i), curve.points[i], zPoint);
    run.finish();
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
    if (!(mask & VLCurveRenderMaskCurves))
        return;
    const bool matteOutput = (mask & VLCurveRenderMaskMatte) != 0;
    const auto& c = selected ? style.selectedCurveColor : style.normalCurveColor;
    const auto outline = VLCurveMatteOutline(points, closed);
    if (outline.size() < 3)
        return;
    if (matteOutput)
        canvas.setColor(1, 1, 1, 1);
    else
        canvas.setColor(c[0], c[1], c[2], 0.3f);
    canvas.fillPolygon(outline);
    if (matteOutput) {
        canvas.setColor(1, 1, 1, 1);
        canvas.setLineWidth(1.0f);
        canvas.begin(GL_LINE_LOOP);
        for (const auto& v : outline)
            canvas.vertex(v[0], v[1], v[2]);
        canvas.end();
    }
}

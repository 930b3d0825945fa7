/*
 * Checks which primitives, names, colours, sizes and depths the curve drawing emits, by drawing
 * into a canvas that records the calls, and checks the hit records that the CPU picking canvas
 * makes of the same drawing. Small builders make curves with predictable point indices, and each
 * test draws one and looks up the result by its name path, such as {77, kind, index}. The recorder
 * can act as a selection pass, where elements stay separate, or as a plain drawing, where they are
 * joined; comparing the two shows that joining keeps the picture. No test here creates an OpenGL
 * context.
 */
#include "GLHeaders.h"
#include "RecordingCurveCanvas.h"
#include "VLCurveDrawing.h"
#include "VLCurvePickCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each vertex gives three points in the order handle, anchor, handle, so the anchor of vertex k
// has index 3k + 1; the tests rely on this when they select or look up points. The handles lie
// 0.05 to either side of the anchor at the same height. For k = 1 the points are (0.15, 0.4),
// (0.2, 0.4) and (0.25, 0.4).
std::vector<VLCoords> vertices(int count) {
    std::vector<VLCoords> points;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 3; ++i)
            points.push_back({0.2f * k + 0.05f * (i - 1), 0.3f + 0.1f * (k % 2)});
    return points;
}

// Selection, keyframes and the reference flag keep their defaults, so a test sets only what it is
// about. Closing adds the segment from the last anchor back to the first: three closed vertices
// have three segments, while two open ones have one.
VLCurveDrawingInput bezier(int vertexCount, bool closed) {
    VLCurveDrawingInput input;
    input.points = vertices(vertexCount);
    input.bezier = true;
    input.closed = closed;
    return input;
}

std::size_t countKind(const std::vector<const RecordingCurveCanvas::Primitive*>& list, unsigned kind) {
    std::size_t n = 0;
    for (auto* p : list)
        n += p->kind == kind;
    return n;
}

TEST(VLCurveDrawing, OpenBezierWithASelectedHandle) {
    auto input = bezier(2, false);
    input.selected = true;
    // Index 4 is 3 * 1 + 1, the anchor of the second vertex, so its handles 3 and 5 must appear as
    // well.
    input.selectedPoint = 4;
    // Flags go by point index, not by vertex: entries 1 and 4 mark the two anchors.
    input.keyframe = {false, true, false, false, true, false};
    RecordingCurveCanvas canvas;
    const auto style = VLCurveDrawingStyle();
    VLDrawCurveOutline(canvas, input, style);

    // The recorder's own bottom name must be all that is left; a push without its pop would put
    // every later element under a wrong path.
    EXPECT_EQ(canvas.names, std::vector<uint32_t>{77}) << "name stack balanced";
    const auto segments = canvas.under({77, VLCurvePickKindSegment, 0});
    ASSERT_EQ(segments.size(), 1u);
    // Twenty pieces need 21 vertices, as both ends of the segment are drawn.
    EXPECT_EQ(segments[0]->vertices.size(), 21u);
    // A segment runs from anchor to anchor, here from point 1 to point 4, with points 2 and 3 as
    // its inner controls. The outermost points 0 and 5 shape nothing in an open curve.
    EXPECT_EQ(segments[0]->vertices.front()[0], input.points[1][0]);
    EXPECT_FLOAT_EQ(segments[0]->vertices.back()[0], input.points[4][0]);
    EXPECT_EQ(segments[0]->lineWidth, 1.5f);
    EXPECT_EQ(segments[0]->color, style.selectedCurveColor);

    const auto handleLine = canvas.under({77, VLCurvePickHandleLine});
    ASSERT_EQ(handleLine.size(), 1u);
    ASSERT_EQ(handleLine[0]->vertices.size(), 3u);
    EXPECT_EQ(handleLine[0]->vertices[0][0], input.points[3][0]);
    EXPECT_EQ(handleLine[0]->vertices[2][0], input.points[5][0]);
    // The z values layer the elements. With the projection used for picking below, a larger z is
    // nearer: the handle line at 1.19 lies before the curve at 1.1, and the keyframe mark at 1.2
    // before both.
    EXPECT_EQ(handleLine[0]->vertices[0][2], 1.19);

    for (uint32_t handle : {3u, 5u}) {
        const auto drawn = canvas.under({77, VLCurvePickKindPoint, handle});
        ASSERT_EQ(drawn.size(), 1u) << handle;
        EXPECT_EQ(drawn[0]->vertices[0][2], 1.09);
        EXPECT_EQ(drawn[0]->pointSize, 4);
    }
    // The selected anchor: halo in the normal colour, the anchor, then its keyframe mark.
    const auto anchor = canvas.under({77, VLCurvePickKindPoint, 4});
    ASSERT_EQ(anchor.size(), 3u);
    EXPECT_EQ(anchor[0]->pointSize, 8);
    EXPECT_EQ(anchor[0]->color, style.normalCurveColor);
    EXPECT_EQ(anchor[1]->pointSize, 7);
    EXPECT_EQ(anchor[1]->vertices[0][2], 1.19);
    EXPECT_EQ(anchor[2]->color, (std::array<float, 4>{1, 1, 0.4f, 1}));
    EXPECT_EQ(anchor[2]->vertices[0][2], 1.2);
    EXPECT_EQ(canvas.under({77, VLCurvePickKindPoint, 1}).size(), 2u) << "anchor 1 with its keyframe mark";
}

TEST(VLCurveDrawing, SegmentCountsAndShortCurves) {
    RecordingCurveCanvas closed;
    VLDrawCurveOutline(closed, bezier(3, true), VLCurveDrawingStyle());
    // Index 2 is the closing segment, which takes its second anchor from the start of the point
    // list.
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_EQ(closed.under({77, VLCurvePickKindSegment, s}).size(), 1u) << s;
    // The separately named drawing still begins and ends a handle line without vertices, so a
    // lookup finds one empty primitive here rather than none.
    EXPECT_EQ(closed.under({77, VLCurvePickHandleLine})[0]->vertices.size(), 0u) << "unselected: empty handle line";

    // Fewer than four points: no segment, and only anchors below the last index.
    auto shortCurve = bezier(1, true);
    RecordingCurveCanvas canvas;
    VLDrawCurveOutline(canvas, shortCurve, VLCurveDrawingStyle());
    EXPECT_TRUE(canvas.under({77, VLCurvePickKindSegment, 0}).empty());
    // The three points of a single vertex leave just the anchor at index 1, which is still drawn
    // so that the curve stays visible.
    EXPECT_EQ(countKind(canvas.under({77, VLCurvePickKindPoint, 1}), GL_POINTS), 1u);
    EXPECT_TRUE(VLCurveMatteOutline(shortCurve.points, true).empty());
}

TEST(VLCurveDrawing, PolygonLinesAndPoints) {
    VLCurveDrawingInput input;
    input.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    input.closed = true;
    input.keyframe = {true, true, true, true};
    RecordingCurveCanvas canvas;
    VLDrawCurveOutline(canvas, input, VLCurveDrawingStyle());
    // The path {77} alone matches the line and not the points, whose paths are longer. A polygon's
    // line therefore carries no segment name.
    const auto lines = canvas.under({77});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->kind, static_cast<unsigned>(GL_LINE_LOOP));
    EXPECT_EQ(lines[0]->vertices.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(canvas.under({77, VLCurvePickKindPoint, i}).size(), 1u) << "no keyframe marks on polygons";
    EXPECT_EQ(canvas.under({77, VLCurvePickKindPoint, 0})[0]->pointSize, 5);
    input.closed = false;
    RecordingCurveCanvas open;
    VLDrawCurveOutline(open, input, VLCurveDrawingStyle());
    EXPECT_EQ(open.under({77})[0]->kind, static_cast<unsigned>(GL_LINE_STRIP));
}

// Stippling depends on the style and the reference flag, not on the state the canvas arrives in.
// The cases start from the opposite state to the one expected, so a drawing that merely left the
// state alone would fail.
TEST(VLCurveDrawing, SmartFitStipplesNonReferenceCurvesAndRestoresTheState) {
    VLCurveDrawingStyle style;
    style.usesSmartFit = true;
    struct Case {
        bool reference, usesSmartFit, stippledBefore, expectStippled;
    } cases[] = {
        {false, true, false, true},
        {true, true, true, false},
        {false, false, true, false},
    };
    for (const auto& c : cases) {
        auto input = bezier(2, false);
        input.reference = c.reference;
        style.usesSmartFit = c.usesSmartFit;
        RecordingCurveCanvas canvas;
        canvas.stipple = c.stippledBefore;
        VLDrawCurveOutline(canvas, input, style);
        EXPECT_EQ(canvas.under({77, VLCurvePickKindSegment, 0})[0]->stippled, c.expectStippled);
        // Factor and pattern are compared only where dashes are expected; a solid curve need not
        // set them.
        if (c.expectStippled) {
            EXPECT_EQ(canvas.stippleFactor, 1);
            EXPECT_EQ(canvas.stipplePattern, 0x3333u);
        }
        EXPECT_EQ(canvas.stipple, c.stippledBefore);
    }
}

/// What a drawing puts on the screen, whatever its primitives: every point and every line piece in drawing
/// order with the state it is drawn in (a stipple pattern starts again with each strip, so a stippled piece
/// also keeps the index of its strip).
struct DrawnElement {
    // Both ends are the same position for a point.
    std::array<double, 3> from, to;
    unsigned kind;
    std::array<float, 4> color;
    // Point size for a point, line width for a line piece.
    float size;
    bool stippled;
    std::size_t strip;
    bool operator==(const DrawnElement&) const = default;
    // Gives std::sort an order for comparing two drawings regardless of sequence; which element
    // comes first has no meaning.
    auto operator<=>(const DrawnElement&) const = default;
};

// Breaks primitives down to single points and line pieces, so that different groupings compare
// equal. Three strips of 21 vertices and one joined strip of 61 both give 60 pieces. Primitives
// other than points are read as strips of consecutive vertices.
std::vector<DrawnElement> drawnElements(const RecordingCurveCanvas& canvas) {
    std::vector<DrawnElement> drawn;
    std::size_t stippledStrip = 0;
    for (const auto& p : canvas.primitives) {
        const auto& v = p.vertices;
        if (p.kind == GL_POINTS) {
            for (const auto& point : v)
                drawn.push_back({point, point, GL_POINTS, p.color, p.pointSize, false, 0});
            continue;
        }
        // Skipped before the strip is counted, so the empty handle line of an unselected curve
        // does not shift the index of the strips after it.
        if (v.empty())
            continue;
        ++stippledStrip;
        for (std::size_t i = 0; i + 1 < v.size(); ++i)
            drawn.push_back(
                {v[i], v[i + 1], GL_LINES, p.color, p.lineWidth, p.stippled, p.stippled ? stippledStrip : 0});
        // A loop draws its closing edge implicitly, so it is added here. With only two vertices it
        // would just repeat the single line.
        if (p.kind == GL_LINE_LOOP && v.size() > 2)
            drawn.push_back({v.back(), v.front(), GL_LINES, p.color, p.lineWidth, p.stippled, 0});
    }
    return drawn;
}

TEST(VLCurveDrawing, APlainDrawingJoinsPrimitivesAndDrawsTheSameElements) {
    struct Case {
        const char* name;
        VLCurveDrawingInput input;
        bool smartFit;
        std::size_t joinedPrimitivesAtMost;
        double pixelsPerUnit = 0; ///< anchors 0.2 apart: 100 sets them 20 pixels apart, 10 only 2
    };
    auto selected = [](VLCurveDrawingInput input, int point, std::vector<bool> keyframes) {
        input.selected = true;
        input.selectedPoint = point;
        input.keyframe = std::move(keyframes);
        return input;
    };
    VLCurveDrawingInput polygon;
    polygon.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    polygon.closed = true;
    // Seven vertices of three points make 21 flags, set at the anchors 1, 4, ... 19.
    std::vector<bool> everyAnchor(21, false);
    for (std::size_t a = 1; a < everyAnchor.size(); a += 3)
        everyAnchor[a] = true;
    // The bounds are upper limits. An unselected curve needs one primitive for lines and one for
    // points, so 2 leaves no room for an empty handle line. The four dashed segments keep a strip
    // each, which with the points makes 5.
    const Case cases[] = {
        {"closed, unselected", bezier(7, true), false, 2},
        {"open, unselected", bezier(7, false), false, 2},
        {"selected anchor with its handles and a keyframe", selected(bezier(7, true), 10, {false, true}), false, 9},
        {"selected handle, keyframes on every anchor", selected(bezier(7, true), 9, everyAnchor), false, 40},
        {"stippled segments stay strips", bezier(4, true), true, 5},
        {"polygon", polygon, false, 2},
        {"keyframes on anchors far apart: the marks come last", selected(bezier(7, true), 9, everyAnchor), false, 6,
         100},
        {"keyframes on crowded anchors keep their order", selected(bezier(7, true), 9, everyAnchor), false, 40, 10},
    };
    for (const auto& c : cases) {
        VLCurveDrawingStyle style;
        style.usesSmartFit = c.smartFit;
        RecordingCurveCanvas named, plain;
        // The other canvas stays in the recorder's selecting mode and supplies the reference, with
        // each element separate.
        plain.selecting = false;
        named.pixelsPerUnit = plain.pixelsPerUnit = c.pixelsPerUnit;
        VLDrawCurveOutline(named, c.input, style);
        VLDrawCurveOutline(plain, c.input, style);
        auto expected = drawnElements(named);
        auto drawn = drawnElements(plain);
        ASSERT_FALSE(expected.empty()) << c.name;
        // Blended elements that overlap look different in another order, so below this scale the
        // sequence must match exactly.
        if (c.pixelsPerUnit < 100) {
            EXPECT_EQ(drawn, expected) << c.name;
        } else {
            // Only elements that do not touch on the screen change places.
            EXPECT_NE(drawn, expected) << c.name;
            // Sorting both lists drops the order but still catches an element that is lost, added,
            // repeated or drawn in another state.
            std::sort(drawn.begin(), drawn.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(drawn, expected) << c.name;
        }
        EXPECT_LE(plain.primitives.size(), c.joinedPrimitivesAtMost) << c.name;
        EXPECT_LT(plain.primitives.size(), named.primitives.size()) << c.name;
        EXPECT_EQ(plain.names, std::vector<uint32_t>{77}) << c.name;
        EXPECT_EQ(plain.stipple, false) << c.name;
        // OpenGL allows few calls between glBegin and glEnd, and changes of line width or names
        // are not among them, so joined drawing has to end a primitive before such a change.
        EXPECT_EQ(plain.callsInsidePrimitive, 0) << c.name;
        EXPECT_EQ(named.callsInsidePrimitive, 0) << c.name;
    }
}

TEST(VLCurveDrawing, SegmentsAreCutAsFinelyAsTheCanvasAsks) {
    struct Case {
        const char* name;
        int asked;      ///< the canvas's answer, 0 for the default
        bool dashed;    ///< smart-fit curves are stippled
        bool selecting; ///< a strip per segment
        int pieces;
    } cases[] = {
        {"default", 0, false, false, 20},
        {"coarse", 5, false, false, 5},
        {"one piece", 1, false, false, 1},
        {"more than the finest is the finest", 50, false, false, 20},
        {"fewer than one is one", -3, false, false, 1},
        {"a strip per segment follows the canvas too", 5, false, true, 5},
        {"dashed keeps the fixed sampling", 5, true, false, 20},
    };
    const auto input = bezier(3, true);
    for (const auto& c : cases) {
        VLCurveDrawingStyle style;
        style.usesSmartFit = c.dashed;
        RecordingCurveCanvas canvas;
        canvas.selecting = c.selecting;
        canvas.subdivisions = c.asked;
        VLDrawCurveOutline(canvas, input, style);
        std::vector<std::array<double, 3>> drawn; // a joined strip is named by its first segment
        // Going through all three segment names collects the vertices in both modes: a joined
        // strip is found under segment 0 alone, separate strips under each name in turn.
        for (uint32_t s = 0; s < 3; ++s)
            for (const auto* strip : canvas.under({77, VLCurvePickKindSegment, s}))
                for (const auto& v : strip->vertices)
                    if (drawn.empty() || v != drawn.back()) // a strip of its own repeats the shared anchor
                        drawn.push_back(v);
        std::vector<std::array<double, 3>> expected;
        for (int s = 0; s < 3; ++s) {
            const auto p = VLBezierSegmentControlPoints(input.points, s);
            // Later segments start at 1 because their first sample is the previous segment's last.
            // Five pieces thus give 3 * 5 + 1 = 16 points. The comparison is exact, so the
            // parameter must be computed in float just as here.
            for (int i = s == 0 ? 0 : 1; i <= c.pieces; ++i) {
                const auto v = VLBezierPointAtParameter(p[0], p[1], p[2], p[3], float(i) / float(c.pieces));
                expected.push_back({v[0], v[1], 1.1});
            }
        }
        EXPECT_EQ(drawn, expected) << c.name;
    }

    // The matte's outline, which exported frames show, is not the screen's: it keeps its samples.
    RecordingCurveCanvas coarse;
    // If the outline followed this answer, it would have 3 samples a segment, 9 in all, instead of
    // 63.
    coarse.subdivisions = 2;
    VLDrawCurveMatte(coarse, VLCurveRenderMaskCurves | VLCurveRenderMaskMatte, false, input.points, true,
                     VLCurveDrawingStyle());
    EXPECT_EQ(coarse.primitives.back().vertices.size(), 63u);
}

TEST(VLCurveDrawing, MatteFillAndExportOutline) {
    const auto points = vertices(3);
    const auto outline = VLCurveMatteOutline(points, true);
    // Three segments of 21 samples each; unlike in a joined strip, the shared anchors are kept
    // twice.
    EXPECT_EQ(outline.size(), 63u);

    VLCurveDrawingStyle style;
    RecordingCurveCanvas preview;
    VLDrawCurveMatte(preview, VLCurveRenderMaskCurves, true, points, true, style);
    ASSERT_FALSE(preview.primitives.empty());
    EXPECT_EQ(preview.primitives[0].kind, static_cast<unsigned>(GL_TRIANGLES));
    EXPECT_EQ(preview.primitives[0].color,
              (std::array<float, 4>{style.selectedCurveColor[0], style.selectedCurveColor[1],
                                    style.selectedCurveColor[2], 0.3f}));
    for (const auto& p : preview.primitives)
        EXPECT_NE(p.kind, static_cast<unsigned>(GL_LINE_LOOP)) << "no outline outside the matte export";

    RecordingCurveCanvas exported;
    VLDrawCurveMatte(exported, VLCurveRenderMaskCurves | VLCurveRenderMaskMatte, false, points, true, style);
    ASSERT_GE(exported.primitives.size(), 2u);
    EXPECT_EQ(exported.primitives[0].color, (std::array<float, 4>{1, 1, 1, 1}));
    // The outline comes after the fill, so it is the last primitive recorded.
    const auto& loop = exported.primitives.back();
    EXPECT_EQ(loop.kind, static_cast<unsigned>(GL_LINE_LOOP));
    EXPECT_EQ(loop.vertices.size(), 63u);
    EXPECT_EQ(loop.color, (std::array<float, 4>{1, 1, 1, 1}));

    RecordingCurveCanvas none;
    VLDrawCurveMatte(none, 0, false, points, true, style);
    EXPECT_TRUE(none.primitives.empty());
}

TEST(VLCurveDrawing, TessellationErrorsAreContained) {
    // A self-intersecting outline needs a combine step that the fill does not offer: the tessellator reports an
    // error, and the fill says so instead of crashing.
    RecordingCurveCanvas canvas;
    // The edges (0, 0)-(1, 1) and (1, 0)-(0, 1) cross at (0.5, 0.5), where the outline has no
    // vertex, so the tessellator would have to create one.
    const std::vector<std::array<double, 3>> bowTie{{0, 0, 1}, {1, 1, 1}, {1, 0, 1}, {0, 1, 1}};
    EXPECT_FALSE(canvas.fillPolygon(bowTie));
    const std::vector<std::array<double, 3>> square{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Uses the same canvas again, so the earlier error must not carry over into the next fill.
    EXPECT_TRUE(canvas.fillPolygon(square));
}

/// The editor's projection of image coordinates onto a 100 x 100 viewport.
VLPickProjection imageProjection() {
    VLPickProjection p;
    p.left = 0;
    p.right = 1;
    p.bottom = 0;
    p.top = 1;
    p.nearPlane = -2;
    p.farPlane = 1;
    p.viewportWidth = 100;
    p.viewportHeight = 100;
    return p;
}

// Walks the buffer in OpenGL's selection layout: name count n, minimum depth, maximum depth, then
// n names from the bottom of the stack up, so records are 3 + n entries long. A negative hit
// count, which reports overflow, gives an empty list.
std::vector<std::vector<uint32_t>> recordNames(const std::vector<uint32_t>& buffer, int hits) {
    std::vector<std::vector<uint32_t>> names;
    std::size_t at = 0;
    for (int i = 0; i < hits; ++i) {
        const uint32_t n = buffer.at(at);
        names.emplace_back(buffer.begin() + at + 3, buffer.begin() + at + 3 + n);
        at += 3 + n;
    }
    return names;
}

TEST(VLCurvePickCanvas, HitRecordsNameTheElementUnderThePointer) {
    auto input = bezier(2, false); // anchors at (0, 0.3) and (0.2, 0.4)
    struct Case {
        double x, y;
        std::vector<std::vector<uint32_t>> expected;
    } cases[] = {
        {0, 30, {{5, VLCurvePickKindSegment, 0}, {5, VLCurvePickKindPoint, 1}}},
        {10, 35, {{5, VLCurvePickKindSegment, 0}}},
        {60, 60, {}},
    };
    // Pointer positions are pixels at 100 to the unit, and the region reaches 3.5 pixels each way.
    // (0, 30) is exactly on the first anchor, so segment and point both hit, in drawing order.
    // (10, 35) is the middle of the segment, 10 pixels or more from either anchor.
    for (const auto& c : cases) {
        VLCurvePickCanvas canvas(imageProjection(), c.x, c.y, 7, 7);
        canvas.pushName(5);
        VLDrawCurveOutline(canvas, input, VLCurveDrawingStyle());
        canvas.popName();
        const int hits = canvas.finish();
        EXPECT_EQ(recordNames(canvas.buffer(), hits), c.expected) << c.x << ", " << c.y;
    }
}

TEST(VLCurvePickCanvas, DepthRangeAndOverflow) {
    // The buffer holds five entries, enough for one record with one name (3 + 1 = 4) but not for
    // two.
    VLCurvePickCanvas canvas(imageProjection(), 50, 50, 7, 7, 5);
    canvas.pushName(1);
    canvas.begin(GL_POINTS);
    canvas.vertex(0.5, 0.5, 1.19);
    canvas.end();
    canvas.loadName(2); // writes the first record: 4 entries
    canvas.begin(GL_LINES);
    // Both ends lie far outside the pick region, which spans 46.5 to 53.5 pixels; the line counts
    // as a hit because it crosses the region.
    canvas.vertex(0, 0.5, 1.1);
    canvas.vertex(1, 0.5, 1.1);
    canvas.end();
    canvas.popName(); // the second one does not fit
    EXPECT_EQ(canvas.finish(), -1);
    // The record that does not fit leaves no partial entries behind, and the first one stays
    // readable.
    ASSERT_EQ(canvas.buffer().size(), 4u);
    // Depth of z = 1.19 in a projection with near -2 and far 1: (1 - 2 z / 3 + 1/3) / 2 ... as the driver does it.
    const double depth = (-2 * 1.19 / 3 + 1.0 / 3 + 1) / 2;
    // Depths from 0 to 1 are scaled to the full 32-bit range; here the depth is 0.27. One integer
    // step is about 2.3e-10, so the tolerance allows for rounding only.
    EXPECT_NEAR(canvas.buffer()[1] / 4294967295.0, depth, 1e-9);
    // A single vertex was drawn under this name, so its minimum and maximum coincide.
    EXPECT_EQ(canvas.buffer()[1], canvas.buffer()[2]);
}

} // namespace

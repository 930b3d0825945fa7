/*
 * Checks the editor pane's arithmetic and its pick decoder on plain numbers, with no window or
 * OpenGL context. The first tests compare visible rectangles, navigation frames, wheel steps and
 * scroll ranges with values worked out by hand. The decoder tests lay out a selection buffer with
 * hitBuffer and hand it to decode, which runs VLEditorProcessPickBuffer on a fresh pane state and
 * returns one comparable value.
 */
#include "VLEditorViewRendering.h"
#include "VLEditorViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <vector>

// At zoom 1 the whole picture just fits; zoom divides the visible size and the offset places its
// centre. For 800 x 400 in a 400 x 400 pane a point covers 2 render units, so zoom 2 shows 400 x
// 400 units. Offset {0.25, 0.25} centres them on x 200 and y 400 - 100 = 300, hence 0 to 400 and
// 100 to 500.
TEST(VLEditorViewState, TheVisibleRectangleFitsThePictureAndFollowsZoomAndOffset) {
    struct Case {
        NSSize render, view;
        double zoom;
        NSPoint offset;
        VLVisibleRect expected;
    };
    const Case cases[] = {
        // A wide picture in a square pane: margins above and below.
        {{800, 400}, {400, 400}, 1, {0.5, 0.5}, {0, 800, -200, 600}},
        {{800, 400}, {400, 400}, 2, {0.5, 0.5}, {200, 600, 0, 400}},
        // The offset counts y from the top of the picture.
        {{800, 400}, {400, 400}, 2, {0.25, 0.25}, {0, 400, 100, 500}},
        // A tall picture: margins left and right.
        {{400, 800}, {400, 400}, 1, {0.5, 0.5}, {-200, 600, 0, 800}},
        // Zoomed out: the picture is a quarter of the pane across.
        {{400, 400}, {400, 400}, 0.5, {0.5, 0.5}, {-200, 600, -200, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VLEditorRenderBounds(c.render, c.view, c.zoom, c.offset), c.expected)
            << c.render.width << "x" << c.render.height << " zoom " << c.zoom;
    }
}

TEST(VLEditorViewState, APaneOrPictureWithAZeroSideShowsNothing) {
    for (auto [render, view] : {std::pair{NSSize{800, 400}, NSSize{0, 400}}, std::pair{NSSize{800, 400}, NSSize{400, 0}},
                                std::pair{NSSize{0, 400}, NSSize{400, 400}}, std::pair{NSSize{800, 0}, NSSize{400, 400}}}) {
        const VLVisibleRect visible = VLEditorRenderBounds(render, view, 1, {0.5, 0.5});
        EXPECT_EQ(visible, VLVisibleRect{});
        // Dividing by a zero side would give infinity or NaN, which must not reach the edges.
        EXPECT_TRUE(std::isfinite(visible.right));
    }
}

// The shorter side follows the picture's proportions, and 10 points stay free on the right: 1000 x
// 100 gives 60 x 6 at x 400 - 10 - 60 = 330.
TEST(VLEditorViewState, TheNavigationFrameIsSixtyPointsAlongThePicturesLongerSide) {
    EXPECT_EQ(VLEditorNavFrame({1000, 100}, 400), NSMakeRect(330, 10, 60, 6));
    EXPECT_EQ(VLEditorNavFrame({100, 200}, 400), NSMakeRect(360, 10, 30, 60));
    EXPECT_EQ(VLEditorNavFrame({300, 300}, 200), NSMakeRect(130, 10, 60, 60));
}

// One wheel unit moves the value by 0.05, held within 0 to 10: 9.99 + 0.05 stops at 10 and 0.02 -
// 0.05 at 0.
TEST(VLEditorViewState, TheWheelZoomStaysWithinZoomOneThirtySecondToThirtyTwo) {
    EXPECT_DOUBLE_EQ(VLEditorWheelZoomVal(9.99, 1), 10);
    EXPECT_DOUBLE_EQ(VLEditorWheelZoomVal(0.02, -1), 0);
    EXPECT_DOUBLE_EQ(VLEditorWheelZoomVal(5, 1), 5.05);
    EXPECT_DOUBLE_EQ(VLEditorWheelZoomVal(5, -2), 4.9);
}

TEST(VLEditorViewState, TheScrollRangeIsHalfAVisibleWidthFromEitherEdgeInSinglePrecision) {
    const VLZoomRange two = VLEditorZoomRange(2);
    EXPECT_EQ(two.lo, 0.25);
    EXPECT_EQ(two.hi, 0.75);
    const VLZoomRange three = VLEditorZoomRange(3);
    // Rounding 0.5 / 3 to float changes it, while the 0.25 above is exact in both precisions and
    // cannot show the difference.
    EXPECT_EQ(three.lo, static_cast<double>(static_cast<float>(0.5 / 3)));
    EXPECT_NE(three.lo, 0.5 / 3);
    const VLZoomRange one = VLEditorZoomRange(1);
    EXPECT_EQ(one.lo, 0.5);
    EXPECT_EQ(one.hi, 0.5);
}

namespace {

/// A selection buffer of hit records, each given as its names (depths are filled in).
std::vector<uint32_t> hitBuffer(std::initializer_list<std::vector<uint32_t>> records) {
    // Nothing below checks the size, so the records of a case must fit in VLEditorPickBufferSize
    // words.
    std::vector<uint32_t> buffer(VLEditorPickBufferSize, 0);
    std::size_t at = 0;
    for (const auto& names : records) {
        buffer[at++] = static_cast<uint32_t>(names.size());
        buffer[at++] = 100;
        buffer[at++] = 200;
        for (uint32_t name : names)
            buffer[at++] = name;
    }
    return buffer;
}

struct PickResults {
    int32_t curve, point, segment, resize;
    std::set<uint64_t> curves;
    bool operator==(const PickResults&) const = default;
};

PickResults decode(int count, const std::vector<uint32_t>& buffer) {
    VLEditorViewState pane;
    // The stale 9s and curve 7 turn up in the results if the decoder leaves a field unreset.
    pane.pickResult_curve = pane.pickResult_point = pane.pickResult_segment = pane.pickResult_resize = 9;
    pane.pickResult_curveIndexes = {7};
    VLEditorProcessPickBuffer(pane, count, buffer.data());
    return {pane.pickResult_curve, pane.pickResult_point, pane.pickResult_segment, pane.pickResult_resize,
            pane.pickResult_curveIndexes};
}

} // namespace

TEST(VLEditorViewState, TheDecoderReadsHitsInBufferOrder) {
    struct Case {
        const char* what;
        int count;
        std::vector<uint32_t> buffer;
        PickResults expected;
    };
    // Names read as curve, kind, index, with kind 0 a point, 1 a segment and 2 a handle. With
    // three records ending in {2, 0, 4}, curve 2 and point 4 win and the segment returns to -1,
    // yet all three curves stay in the set.
    const Case cases[] = {
        {"no hit", 0, hitBuffer({}), {-1, -1, -1, -1, {}}},
        {"a control point", 1, hitBuffer({{2, 0, 5}}), {2, 5, -1, -1, {2}}},
        {"a segment", 1, hitBuffer({{3, 1, 4}}), {3, -1, 4, -1, {3}}},
        {"a handle away from every curve", 1, hitBuffer({{3, 2, 6}}), {-1, -1, -1, 6, {}}},
        {"a rotation arc", 1, hitBuffer({{0, 2, 9}}), {-1, -1, -1, 9, {}}},
        // The handle record comes after the point record: it clears the point, and the curve hit cancels it.
        {"a handle and a point", 2, hitBuffer({{1, 0, 3}, {4, 2, 0}}), {1, -1, -1, -1, {1}}},
        {"the name that stands for none", 1, hitBuffer({{4096}}), {-1, -1, -1, -1, {}}},
        {"the selected vertex's handle line", 2, hitBuffer({{0, 0, 4}, {0, 4096}}), {0, -1, -1, -1, {0}}},
        {"the last point or segment gives the curve", 3, hitBuffer({{0, 1, 2}, {1, 1, 0}, {2, 0, 4}}),
         {2, 4, -1, -1, {0, 1, 2}}},
        {"a later record of a curve clears the point found before", 2, hitBuffer({{0, 0, 1}, {1}}),
         {0, -1, -1, -1, {0}}},
        {"an unknown kind", 1, hitBuffer({{0, 7, 1}}), {-1, -1, -1, -1, {}}},
        {"a record without names", 2, hitBuffer({{}, {5, 0, 0}}), {5, 0, -1, -1, {5}}},
        // An overflowing pass reports a negative count: nothing is decoded, whatever the buffer holds.
        {"an overflow", -1, hitBuffer({{2, 0, 5}}), {-1, -1, -1, -1, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.count, c.buffer), c.expected) << c.what;
}

TEST(VLEditorViewState, TheDecoderNeverReadsPastTheBuffer) {
    // A count larger than the records and a name count running off the end stop the decoding.
    std::vector<uint32_t> buffer = hitBuffer({{1, 0, 2}});
    // The one record fills words 0 to 5 (name count, two depths, three names), so word 6 is read
    // as the next record's name count.
    buffer[6] = 0xFFFFFFFFu;
    EXPECT_EQ(decode(1000, buffer), (PickResults{1, 2, -1, -1, {1}}));
    // Each record now has two names, both 2: the handle kind without an index, which must add no
    // curve.
    std::vector<uint32_t> full(VLEditorPickBufferSize, 2);
    EXPECT_EQ(decode(1000, full).curves, std::set<uint64_t>{});
}

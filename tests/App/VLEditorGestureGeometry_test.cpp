// The arithmetic of the editor pane's drags: the resize box, the rotation angle and the pan.
#include "VLEditorGestureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A box from (0.2, 0.3) to (0.6, 0.5), handles 0.05 outside it.
const NSRect box = NSMakeRect(0.2, 0.3, 0.4, 0.2);
const float d[2] = {0.05f, 0.05f};
constexpr float e = VLEditorMinimumBoxSide;

void expectRect(const NSRect& r, double x, double y, double w, double h, const char* what) {
    EXPECT_NEAR(r.origin.x, x, 1e-6) << what;
    EXPECT_NEAR(r.origin.y, y, 1e-6) << what;
    EXPECT_NEAR(r.size.width, w, 1e-6) << what;
    EXPECT_NEAR(r.size.height, h, 1e-6) << what;
}

TEST(EditorResize, EachHandleMovesItsOwnEdgesOnly) {
    const float delta[2] = {0.1f, 0.1f};
    const struct {
        int handle;
        double x, y, w, h;
    } cases[] = {
        {0, 0.3, 0.4, 0.3, 0.1}, {1, 0.2, 0.4, 0.5, 0.1}, {2, 0.2, 0.3, 0.5, 0.3}, {3, 0.3, 0.3, 0.3, 0.3},
        {4, 0.2, 0.4, 0.4, 0.1}, {5, 0.2, 0.3, 0.5, 0.2}, {6, 0.2, 0.3, 0.4, 0.3}, {7, 0.3, 0.3, 0.3, 0.2},
    };
    for (const auto& c : cases) {
        const std::string what = "handle " + std::to_string(c.handle);
        expectRect(VLEditorResizedFrame(box, delta, d, c.handle, e), c.x, c.y, c.w, c.h, what.c_str());
    }
}

TEST(EditorResize, ARightHandleDraggedPastTheLeftEdgeFlipsTheBox) {
    // Handle 1 sits at x1 + d = 0.65; the pointer's x decides, the bottom edge follows by the same rules.
    const struct {
        float dx;
        double x1; // the new right edge
        const char* what;
    } cases[] = {
        {-0.2f, 0.4, "still right of the left edge"},
        {-0.43f, 0.2 + e, "within d right of the left edge: the thinnest box"},
        {-0.46f, 0.2 - e, "just left of the left edge: flipped, the thinnest box"},
        {-0.49f, 0.2 - e, "within d left of it"},
        {-0.6f, 0.1, "beyond: the edge on the handle's far side"},
    };
    for (const auto& c : cases) {
        const float delta[2] = {c.dx, 0};
        const NSRect r = VLEditorResizedFrame(box, delta, d, 1, e);
        const double width = std::max(std::fabs(c.x1 - 0.2), double(e));
        expectRect(r, 0.2, 0.3, c.x1 < 0.2 ? -width : width, 0.2, c.what);
    }
}

TEST(EditorResize, ALeftHandleDraggedPastTheRightEdgeFlipsTheBox) {
    const struct {
        float dx;
        double x0;
        const char* what;
    } cases[] = {
        {0.2f, 0.4, "still left of the right edge"},
        {0.43f, 0.6 - e, "within d of the right edge"},
        {0.47f, 0.6 + e, "just right of the right edge"},
        {0.6f, 0.7, "beyond"},
    };
    for (const auto& c : cases) {
        const float delta[2] = {c.dx, 0};
        const NSRect r = VLEditorResizedFrame(box, delta, d, 7, e);
        EXPECT_NEAR(r.origin.x, c.x0, 1e-6) << c.what;
        const double width = std::max(std::fabs(0.6 - c.x0), double(e));
        EXPECT_NEAR(r.size.width, c.x0 > 0.6 ? -width : width, 1e-6) << c.what;
    }
}

TEST(EditorResize, ABoxIsNeverThinnerThanTheMinimumOnEitherAxis) {
    // A shape just added at a click is 0.0001 wide and 0.0001 x vw / vh high: dragging its corner by nothing
    // keeps that size.
    const float minHeight = e * 400.0f / 300.0f;
    const NSRect tiny = NSMakeRect(0.5, 0.5, e, minHeight);
    const float none[2] = {0, 0};
    const NSRect r = VLEditorResizedFrame(tiny, none, d, 1, minHeight);
    EXPECT_NEAR(std::fabs(r.size.width), e, 1e-7);
    EXPECT_NEAR(std::fabs(r.size.height), minHeight, 1e-7);
}

TEST(EditorRotation, CounterClockwiseIsPositiveAndTheCentreGivesZero) {
    const float c[2] = {0.5f, 0.5f};
    const float right[2] = {0.7f, 0.5f}, up[2] = {0.5f, 0.7f}, down[2] = {0.5f, 0.3f};
    const float quarter = std::numbers::pi_v<float> / 2;
    EXPECT_NEAR(VLEditorRotationAngle(c, right, up, 1), quarter, 1e-5f);
    EXPECT_NEAR(VLEditorRotationAngle(c, right, down, 1), -quarter, 1e-5f);
    EXPECT_EQ(VLEditorRotationAngle(c, right, c, 1), 0);
    EXPECT_EQ(VLEditorRotationAngle(c, c, up, 1), 0);
    // On a picture twice as wide as high, 0.1 across is as long on screen as 0.2 up: a quarter turn.
    const float a[2] = {0.6f, 0.5f}, b[2] = {0.5f, 0.7f};
    EXPECT_NEAR(VLEditorRotationAngle(c, a, b, 2), quarter, 1e-5f);
}

TEST(EditorPan, ThePictureFollowsThePointer) {
    // A 400 x 400 pane showing a 800 x 400 picture: the picture is 400 points wide and 200 high on screen.
    const NSPoint start{0.5, 0.5};
    const NSPoint panned = VLEditorPannedOffset(start, NSPoint{100, 50}, NSSize{400, 400}, NSSize{800, 400}, 2);
    EXPECT_NEAR(panned.x, 0.5 - 100.0 / 400 / 2, 1e-9);
    EXPECT_NEAR(panned.y, 0.5 + 50.0 / 200 / 2, 1e-9);
    // A tall picture in a wide pane: the full height is shown.
    const NSPoint tall = VLEditorPannedOffset(start, NSPoint{10, 30}, NSSize{600, 300}, NSSize{100, 100}, 1);
    EXPECT_NEAR(tall.x, 0.5 - 10.0 / 300, 1e-6);
    EXPECT_NEAR(tall.y, 0.5 + 30.0 / 300, 1e-6);
}

} // namespace

// The editor pane's cursor areas: the tool's cursor over the pane, the open hand over the navigation frame.
#include "VLEditorCursors.h"
#include "VLEditorViewState.h"

#include <gtest/gtest.h>

// Checks which cursor an editor pane shows, first by tool state alone and then by position. The
// state picks the cursor of the main area, and a shown navigation frame lays an open hand over
// part of it. Both tests compare plain values, so they need no window.
TEST(VLEditorCursors, DrawingToolsShowTheCrosshairAndTheOthersTheArrow) {
    const std::pair<int32_t, Qt::CursorShape> cases[] = {
        {VLEditorStateNone, Qt::ArrowCursor},        {VLEditorStateSelect, Qt::ArrowCursor},
        {VLEditorStatePolygon, Qt::CrossCursor},     {VLEditorStateBezier, Qt::CrossCursor},
        {VLEditorStateCircle, Qt::CrossCursor},      {VLEditorStateSquare, Qt::CrossCursor},
        {VLEditorStateFace, Qt::CrossCursor},        {VLEditorStateMovePoints, Qt::ArrowCursor},
        {VLEditorStateInsertPoint, Qt::CrossCursor}, {VLEditorStateRotate, Qt::ArrowCursor},
        {VLEditorStateResize, Qt::ArrowCursor},      {VLEditorStatePan, Qt::ArrowCursor},
        {VLEditorStateNavigate, Qt::ArrowCursor},    {11, Qt::ArrowCursor},
    };
    for (const auto& [state, cursor] : cases)
        EXPECT_EQ(VLEditorCursorForState(state), cursor) << "state " << state;
}

TEST(VLEditorCursors, TheNavigationFrameLiesOverTheMainAreaOnlyWhenShown) {
    YKCursorRects areas;
    const NSRect nav = NSMakeRect(330, 10, 60, 30);
    VLEditorSetTrackingAreas(areas, NSSize{400, 400}, VLEditorStateBezier, true, nav);
    // One area for the pane and one for the frame, which spans x 330 to 390 and y 10 to 40: x 360
    // hits it, 300 only the pane, and 500 lies past the pane's width of 400.
    EXPECT_EQ(areas.count(), 2u);
    EXPECT_EQ(areas.cursorAtPoint({360, 25}), Qt::OpenHandCursor);
    EXPECT_EQ(areas.cursorAtPoint({300, 25}), Qt::CrossCursor);
    EXPECT_EQ(areas.cursorAtPoint({500, 25}), Qt::ArrowCursor) << "outside the pane";

    VLEditorSetTrackingAreas(areas, NSSize{400, 400}, VLEditorStateBezier, false, nav);
    EXPECT_EQ(areas.count(), 1u) << "rebuilt, not added to";
    EXPECT_EQ(areas.cursorAtPoint({360, 25}), Qt::CrossCursor);
}

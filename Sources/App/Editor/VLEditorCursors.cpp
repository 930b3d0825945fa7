/*
 * Turns an editing state into a pointer shape and builds a pane's cursor areas from it. The shape
 * is fixed at the time of the call, so a change of state, pane size or navigation frame shows only
 * after another rebuild.
 */
#include "VLEditorCursors.h"
#include "VLEditorViewState.h"

Qt::CursorShape VLEditorCursorForState(int32_t state) {
    switch (state) {
    case VLEditorStatePolygon:
    case VLEditorStateBezier:
    case VLEditorStateCircle:
    case VLEditorStateSquare:
    case VLEditorStateFace:
    case VLEditorStateInsertPoint:
        return Qt::CrossCursor;
    // States entered during a drag, such as move, resize or pan, also land here, as does an
    // unknown value.
    default:
        return Qt::ArrowCursor;
    }
}

void VLEditorSetTrackingAreas(YKCursorRects& areas, NSSize paneSize, int32_t state, bool showsNavFrame,
                              NSRect navFrame) {
    // Areas left from an earlier call would come before the new ones and keep winning with their
    // old cursor.
    areas.removeAll();
    // The first area holding the pointer gives the cursor: the navigation frame lies over the main area.
    if (showsNavFrame)
        areas.yk_addTrackingRect(
            QRectF(navFrame.origin.x, navFrame.origin.y, navFrame.size.width, navFrame.size.height),
            Qt::OpenHandCursor);
    areas.yk_addTrackingRect(QRectF(0, 0, paneSize.width, paneSize.height), VLEditorCursorForState(state));
}

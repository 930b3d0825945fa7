#pragma once
// Which cursor an editor pane shows: the crosshair while a drawing tool is active, the open hand over the
// navigation frame of a zoomed-in pane, the arrow otherwise.
#include "NSGeometry.h"
#include "YKInterfaceExtensions.h"

#include <Qt>
#include <cstdint>

/// The cursor of the pane's main area in editing state `state`: the crosshair for the tools that draw or insert
/// (polygon, Bézier, circle, square, face, insert point), the arrow for the others.
Qt::CursorShape VLEditorCursorForState(int32_t state);

/// Rebuilds the pane's cursor areas (in view points): the navigation frame with the open hand, when the pane
/// is zoomed in and shows one, before the whole pane of `paneSize` with the cursor of `state`.
void VLEditorSetTrackingAreas(YKCursorRects& areas, NSSize paneSize, int32_t state, bool showsNavFrame,
                              NSRect navFrame);

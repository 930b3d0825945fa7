#pragma once
// The editor pane's overlays, drawn into the current context at the end of a display pass (the resize frame
// also in selection passes, with its names). Line widths are in points: `devicePixelRatio` (device pixels per
// point) turns them into the pixels OpenGL counts.
#include "VLEditorViewRendering.h"

/// A filled quad and a closed outline of (x, y, w, h) at the current depth.
void YKGLFillRect(double x, double y, double w, double h);
void YKGLFrameRect(double x, double y, double w, double h);

/// The rubber band, in the overlay projection (view points); nothing while a side is 0.
void VLEditorRenderSelectionRect(const VLEditorViewState& pane, double devicePixelRatio);
/// The resize frame of `resizeFrame` with its eight square handles and, when the box is large enough, the four
/// rotation arcs; in a selection pass each handle is named (kind 2, then 0 ... 11).
void VLEditorRenderResizeFrame(const VLEditorViewState& pane, double devicePixelRatio);
/// The drop highlight over the whole pane.
void VLEditorRenderDropFrame(double devicePixelRatio);
/// The navigation frame in the lower-right corner with the outline of the visible part.
void VLEditorRenderNavFrame(NSSize renderSize, const VLEditorViewFrame& frame, const VLVisibleRect& visible);
/// The pane frame: left, bottom and right edges.
void VLEditorRenderFrame(const VLEditorViewFrame& frame);
/// The focus frame around the pane.
void VLEditorRenderFocusFrame(double devicePixelRatio);

#pragma once
// The editor pane's OpenGL passes as functions of (pane fields, document, context), without Qt: the widget runs
// them in paintGL, the tests and the benchmark on an offscreen context.
#include "VLEditorViewState.h"

#include <array>
#include <cstdint>

class GLContext;
class VLDocument;
class VLMorphTarget;

/// What a pass needs of the widget: its size in view points, how many device pixels a point covers (the
/// viewport is in device pixels, all geometry in points) and whether it has the keyboard focus.
struct VLEditorViewFrame {
    double width = 0;
    double height = 0;
    double devicePixelRatio = 1;
    bool isFocused = false;
};

/// Entries of the selection buffer of one picking pass.
inline constexpr int VLEditorPickBufferSize = 1024;
/// The name that starts the name stack: it stands for "no name" and is skipped when decoding.
inline constexpr uint32_t VLEditorPickNoName = 4096;
/// Pick kind of the resize frame's handles (curves use 0 for points and 1 for segments).
inline constexpr uint32_t VLEditorPickKindHandle = 2;

/// One pass over the pane. The display pass (picking false) draws the channel, the curves and the overlays and
/// saves `renderMat` and `imageMat`; the selection pass (picking true) draws the curves and the resize frame
/// with names around the pick region of `pane` and decodes the hits into the pick results. A pane whose side
/// is not positive, or without a target to show, draws and picks nothing (the pick results become -1). The
/// pass makes `context` current itself and leaves the caller's current context as it found it.
void VLEditorViewRender(VLEditorViewState& pane, VLDocument& document, GLContext& context,
                        const VLEditorViewFrame& frame, bool picking);

/// Sets `resizeFrame` to the bounding box, on `stack`, of the points of `target`'s selected curves (all zero
/// when none); nothing for a negative stack (the preview).
void VLEditorUpdateResizeFrame(VLEditorViewState& pane, const VLMorphTarget* target, int64_t stack);

/// Decodes `count` hit records of `buffer` (of `VLEditorPickBufferSize` entries) into the pick results of
/// `pane`. A count of 0 or less (an overflowing pass reports -1) leaves every result -1. Records that would run
/// past the buffer end the decoding.
void VLEditorProcessPickBuffer(VLEditorViewState& pane, int count, const uint32_t* buffer);

/// gluProject / gluUnProject of a view point on saved matrices (z = 0); view points are in points.
NSPoint VLEditorProjectPoint(const VLGLMatrices& matrices, NSPoint point);
NSPoint VLEditorUnprojectPoint(const VLGLMatrices& matrices, NSPoint viewPoint);

/// The eight square handles of the resize frame in view points (corners 0 to 3 counter-clockwise from the
/// lower left, 16 points outside the box, then the midpoints of the sides), from `resizeFrame` (normalised)
/// through `imageMat`.
std::array<NSPoint, 8> VLEditorResizeHandlePoints(const VLEditorViewState& pane);
/// Whether the rotation arcs are drawn: handles 0 and 2 are more than 48 points apart on both axes.
bool VLEditorShowsRotationArcs(const std::array<NSPoint, 8>& handles);
/// The lower-left corner offset of square handle i (7 x 7 points) from its handle point.
NSPoint VLEditorSquareHandleOffset(int handle);
/// The seventeen points of the rotation arc at edge handle 4 ... 7 placed at `at`.
std::array<NSPoint, 17> VLEditorRotationArcPoints(int handle, NSPoint at);

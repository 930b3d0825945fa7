#pragma once
// The editing state machine of an editor pane: what a press, the drags that follow and the release do in each
// editing state. Without Qt and without OpenGL: the widget hands in view points and modifier flags, and runs
// the picking pass when asked (VLEditorPaneHost), so tests can drive the same code with a stand-in host.
#include "NSGeometry.h"
#include "VLEditorViewState.h"

#include <cstdint>

class VLDocument;

/// Modifier flags of an event: Shift, Control, Option, Command. The widget maps Qt's Shift, Meta, Alt and Ctrl
/// onto them.
inline constexpr uint64_t VLEventShiftKeyMask = 0x20000;
inline constexpr uint64_t VLEventControlKeyMask = 0x40000;
inline constexpr uint64_t VLEventOptionKeyMask = 0x80000;
inline constexpr uint64_t VLEventCommandKeyMask = 0x100000;

/// What the state machine needs of its pane beyond the fields: its size, its channel, the conversions of the
/// latest display pass and the picking pass (the widget implements it; tests may stand in).
class VLEditorPaneHost {
public:
    virtual ~VLEditorPaneHost() = default;
    /// The pane's size in view points.
    virtual NSSize viewSize() const = 0;
    /// The document's render size for the pane's context.
    virtual NSSize imageSize() const = 0;
    /// The channel the selected target shows in the pane, and its stack (-1 for the preview).
    virtual int32_t whichChannel() const = 0;
    virtual int64_t whichStack() const = 0;
    /// Image coordinates of a view point, and of a view displacement.
    virtual NSPoint view2image(NSPoint viewPoint) const = 0;
    virtual NSPoint viewDelta2image(NSPoint viewDelta) const = 0;
    /// Picks at a view point (7 x 7 points): the curve, point and segment hit; the handle hit goes to the
    /// fields' `pickResult_resize`.
    virtual bool findForMouseLocation(NSPoint viewPoint, int32_t* curve, int32_t* point, int32_t* segment) = 0;
    /// Picks the curves inside the fields' `selectionRect` into `pickResult_curveIndexes`.
    virtual void findForSelectionRectangle() = 0;
    /// The navigation frame in view points.
    virtual NSRect navFrame() const = 0;
    /// The visible centre follows a press or drag in the navigation frame.
    virtual void setZoomOffsetFromNavPoint(NSPoint point) = 0;
    virtual void setNeedsDisplay() = 0;
};

/// What a press started.
enum class VLEditorPress {
    ignored,  ///< nothing: the drags and the release that follow are no gesture (a preview pane, a double click)
    tracking, ///< a gesture: the drags and the release belong to it
};

/// A press at `point` (view points) with `clickCount` and the modifier `flags`. The caller opens the undo group
/// of the gesture before and closes it after the release, so that all a gesture edits is one undo step.
VLEditorPress VLEditorMouseDown(VLEditorViewState& pane, VLDocument& document, VLEditorPaneHost& host, NSPoint point,
                                int clickCount, uint64_t flags);
/// One drag step to `point`; the flags are read again at every step.
void VLEditorMouseDragged(VLEditorViewState& pane, VLDocument& document, VLEditorPaneHost& host, NSPoint point,
                          uint64_t flags);
/// The release: ends the gesture's manipulation (its undo registration) and returns to the state before it.
void VLEditorMouseUp(VLEditorViewState& pane, VLDocument& document, VLEditorPaneHost& host);
/// The modifier keys changed: the curves are hidden while Control is held. Answers whether that changed.
bool VLEditorFlagsChanged(VLEditorViewState& pane, uint64_t flags);

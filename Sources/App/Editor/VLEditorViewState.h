#pragma once
// The editor pane's fields and its numerical rules (visible rectangle, zoom, navigation frame), without Qt and
// without OpenGL, so the display pass, the tests and the benchmark share them with the widget.
#include "NSGeometry.h"

#include <cstdint>
#include <set>

/// Editing states of a pane (the document's tools set 1, 3, 4, 5, 6 and 8; the others are transient).
enum VLEditorState : int32_t {
    VLEditorStateNone = 0,
    VLEditorStateSelect = 1,
    VLEditorStatePolygon = 2,
    VLEditorStateBezier = 3,
    VLEditorStateCircle = 4,
    VLEditorStateSquare = 5,
    VLEditorStateFace = 6,
    VLEditorStateMovePoints = 7,
    VLEditorStateInsertPoint = 8,
    VLEditorStateRotate = 9,
    VLEditorStateResize = 10,
    VLEditorStatePan = 12,
    VLEditorStateNavigate = 13,
};

/// Bits of the pane's own render mask.
inline constexpr uint32_t VLEditorRenderMaskDropHighlight = 0x400;
/// Curve-mask bit asking for the resize frame (select and resize states).
inline constexpr uint32_t VLEditorCurveMaskResizeFrame = 0x800;

/// One OpenGL transform as a display pass left it: viewport in device pixels, model-view and projection
/// (column-major, as glGetDoublev gives them).
struct VLGLMatrices {
    int viewport[4] = {0, 0, 0, 0};
    double modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    /// Device pixels per view point when the matrices were saved (view points are scaled by it before
    /// projecting, and back after).
    double devicePixelRatio = 1;
};

/// The part of the render frame a pane shows, in render coordinates (y up).
struct VLVisibleRect {
    double left = 0, right = 0, bottom = 0, top = 0;
    bool operator==(const VLVisibleRect&) const = default;
};

/// Everything a pane keeps between events and passes. Coordinates: view (points, origin bottom-left, y up),
/// render (the document's render size for the pane's context, y up) and image (0 ... 1 across the texture
/// rectangle of the shown image, y up).
struct VLEditorViewState {
    int32_t editorID = 0;       ///< 0 left, 1 middle, 2 right
    uint32_t renderMask = 0;    ///< VLEditorRenderMaskDropHighlight while an acceptable drag is over the pane
    int32_t previousState = 0;  ///< the state a gesture returns to
    int32_t state = 0;          ///< VLEditorState
    float viewDown[2] = {0, 0}; ///< press point, view coordinates
    float imageDown[2] = {0, 0};  ///< press point, image coordinates
    float downCenter[2] = {0, 0}; ///< centre of rotation, image coordinates
    double zoom = 1;              ///< 1: the whole picture fits the pane
    NSPoint zoomOffset{0.5, 0.5}; ///< visible centre as fractions of the picture (x from the left, y from the top)
    NSPoint zoomOffsetDown{0.5, 0.5};
    NSRect frameDown;     ///< image coordinates: the selection's box when a resize starts
    NSRect resizeFrame;   ///< image coordinates: the current resize box (width and height may be negative)
    NSRect selectionRect; ///< view coordinates: the rubber band from the press point; size (0, 0) when none
    int32_t resizeHint = 0;
    std::set<uint64_t> selectedCurveIndexesDown;
    /// The press started a move, resize or rotation of curves whose manipulation (VLMorphTarget's bracket that
    /// makes the drag one undo step) begins at the first drag step: a press without a drag costs no copy of
    /// every curve's points.
    bool curvesAwaitManipulation = false;
    bool hideCurves = false;
    double renderTime = 0; ///< seconds (steady clock) of the previous display pass; 0 before the first

    VLGLMatrices renderMat; ///< render coordinates, saved by every display pass
    VLGLMatrices imageMat;  ///< image coordinates, saved by display passes that draw the curves

    /// Pick region: centre and size in view points; a side of exactly 0 stands for 7 points.
    double pickResult_x = 0, pickResult_y = 0, pickResult_w = 0, pickResult_h = 0;
    int32_t pickResult_curve = -1;
    int32_t pickResult_point = -1;
    int32_t pickResult_resize = -1;
    int32_t pickResult_segment = -1;
    std::set<uint64_t> pickResult_curveIndexes;
};

/// The visible render rectangle of a pane of `viewSize` points showing a render frame of `imageSize` at `zoom`
/// around `zoomOffset`. A zero side of either size gives the empty rectangle (nothing is drawn or picked).
VLVisibleRect VLEditorRenderBounds(NSSize imageSize, NSSize viewSize, double zoom, NSPoint zoomOffset);

/// The zoom's scroll range: lo = 0.5 / zoom and hi = 1 - 0.5 / zoom, each as a 32-bit float.
struct VLZoomRange {
    double lo = 0.5, hi = 0.5;
};
VLZoomRange VLEditorZoomRange(double zoom);

/// The navigation frame of a pane `viewWidth` points wide for a render frame of `imageSize`: 60 points along
/// the longer side of the picture, 10 points from the pane's right and bottom edges.
NSRect VLEditorNavFrame(NSSize imageSize, double viewWidth);

/// The scroll wheel's zoom: `zoomVal` + deltaY × 0.05 kept within 0 ... 10.
double VLEditorWheelZoomVal(double zoomVal, float deltaY);

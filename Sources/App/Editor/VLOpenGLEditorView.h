#pragma once
#include "NSNotificationCenter.h"
#include "VLCurveClipboard.h"
#include "VLEditorDrop.h"
#include "VLEditorTools.h"
#include "VLUndoGroup.h"
#include "VLEditorViewRendering.h"
#include "VLEditorViewState.h"

#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScrollBar>
#include <memory>
#include <optional>
#include <vector>

class PMContextPool;
class PMTexture;
class VLDocument;
class VLMorphTarget;
class VLMediaImportController;
class VLQtGLContext;

/// One of the document window's three editor panes: shows one channel of the selected morph target (an image,
/// the warp or the morphed preview at the editing time) with the target's curves and the editing overlays, and
/// edits the curves with the mouse and the keyboard.
///
/// The class is spread over files by concern: VLOpenGLEditorView.cpp (plumbing, display, conversions, picking
/// entry points), VLOpenGLEditorViewZoom.cpp (zoom, scroll bars, wheel, navigation frame); the mouse state
/// machine, keys, clipboard and drops live in files of their own. The passes themselves are free functions
/// (VLEditorViewRendering.h) over the fields in `pane_`.
///
/// Coordinates: view (points, origin bottom-left, y up, the widget's size), render (the document's render size
/// for the pane's context, y up) and image (0 ... 1 across the shown image's texture rectangle, y up). The
/// conversions use the matrices of the latest display pass.
///
/// The pane's OpenGL context joins the document's hardware pool when it is made (initializeGL) and leaves it
/// when Qt destroys it (a widget moved to another top-level window gets a new context, which joins again).
/// The document and the scroll bars are not owned: they outlive the pane.
class VLOpenGLEditorView : public QOpenGLWidget, public VLEditorPane {
    Q_OBJECT
public:
    explicit VLOpenGLEditorView(QWidget* parent = nullptr);
    ~VLOpenGLEditorView() override;

    // ---- plumbing ----
    VLDocument* document() const { return document_; }
    /// Connects the pane to its document (before it is shown): it then redraws on the document's changes, the
    /// editing time (when the channel depends on time), curve state changes and, showing the preview, channel
    /// changes. nullptr disconnects.
    void setDocument(VLDocument* document);
    /// The pane's two scroll bars (either may be null): shown, disabled, their range 0 ... 1 mapped onto
    /// integer steps, and their actions routed to `scroll`.
    void setScrollers(QScrollBar* vertical, QScrollBar* horizontal);
    QScrollBar* verticalScroll() const { return verticalScroll_; }
    QScrollBar* horizontalScroll() const { return horizontalScroll_; }

    int32_t editorID() const override { return pane_.editorID; }
    void setEditorID(int32_t editorID) { pane_.editorID = editorID; }
    int32_t state() const { return pane_.state; }
    /// Stores the state and redraws.
    void setState(int32_t state) override;
    /// The shown channel, the textures or the selected target changed: redraw.
    void editedChannelDidChange() override;
    void notifyDisplay();
    /// Redraws only while the pane shows the preview.
    void notifyDisplayPreview();
    /// Marks the pane for display (a later paint).
    void setNeedsDisplay();
    /// The warp and the preview depend on the editing time; an image only when it is a movie.
    bool dependsOnTime() const;

    /// The selected target's channel for this pane; the preview without a selected target.
    int32_t whichChannel() const;
    /// The stack of that channel; -1 for the preview (or without a selected target).
    int64_t whichStack() const;
    /// The image of an image channel; nullptr for the warp and the preview.
    std::shared_ptr<PMTexture> texture() const;
    /// The pool of the pane's context; nullptr before the context exists.
    PMContextPool* contextPool() const;
    /// The pane's context in the GL layer; nullptr before initializeGL.
    const std::shared_ptr<VLQtGLContext>& glContext() const { return glContext_; }
    /// The document's render size for the pane's context.
    NSSize imageSize() const;
    float imageAspectRatio() const;
    /// The pane's bounds in view points (origin 0, 0).
    NSRect renderBounds() const;
    /// The visible render rectangle at the pane's zoom and offset.
    VLVisibleRect renderBoundsForImageSize(NSSize imageSize, NSSize viewSize) const;
    /// `resizeFrame` = the bounding box, on the pane's stack, of every point of the selected curves (all zero
    /// when there are none); nothing for the preview.
    void updateResizeFrame();
    /// The size and focus a pass uses.
    VLEditorViewFrame viewFrame() const;

    // ---- conversions (latest display pass) ----
    NSPoint view2render(NSPoint viewPoint) const;
    NSPoint render2view(NSPoint renderPoint) const;
    NSPoint view2image(NSPoint viewPoint) const;
    NSPoint image2view(NSPoint imagePoint) const;
    NSPoint viewDelta2image(NSPoint viewDelta) const;
    NSPoint imageDelta2view(NSPoint imageDelta) const;

    // ---- picking ----
    /// Picks a 7 x 7 point region around `viewPoint`; answers whether a curve was hit and writes the curve,
    /// point and segment (each -1 for none). The handle hit stays in `pane().pickResult_resize`.
    bool findForMouseLocation(NSPoint viewPoint, int32_t* curveIndex, int32_t* pointIndex, int32_t* segmentIndex);
    /// Picks the curves inside `selectionRect` into `pane().pickResult_curveIndexes`.
    void findForSelectionRectangle();
    /// One pass now: the display pass (into the widget's framebuffer) or the selection pass.
    void renderWithPicking(bool picking);

    // ---- zoom and scrolling (VLOpenGLEditorViewZoom.cpp) ----
    float zoomPercent() const;
    /// zoom = percent / 100; above 1 the scroll bars show the offset, else the offset is centred and the
    /// scroll bars are disabled. No range is enforced here. Emits zoomValChanged.
    void setZoomPercent(float percent);
    /// log2(zoom) + 5: 0 ... 10 is zoom 1/32 ... 32.
    double zoomVal() const;
    void setZoomVal(double value);
    void resetZoom();
    /// A scroll-bar action (QAbstractSlider::SliderAction) of one of the two scroll bars.
    void scroll(QScrollBar* scroller, int action);
    /// The wheel in notches (one notch = 1.0): with Shift it zooms, else it moves the offset within its range.
    void scrollWheel(float deltaX, float deltaY, bool shift);
    bool isNavFrameVisible() const;
    /// View points.
    NSRect navFrame() const;
    void setZoomOffsetFromNavPoint(NSPoint viewPoint);

    /// View > Hide Curves.
    void changeHideCurves(bool hide);

    // ---- clipboard (VLOpenGLEditorViewKeys.cpp): the Edit menu's commands on the selected target ----
    void copy();
    void cut();
    /// Bad clipboard data pastes nothing and puts up an alert on the window (`pasteErrorAlert`).
    void paste();
    void deleteCurves();
    /// The Delete key: the selected point when there is one, else the selected curves (one undo step).
    void deleteSelection();
    void selectAll();
    /// Whether the Edit menu enables the command here.
    bool validateMenuItem(VLCurveClipboard::Command command) const;
    /// The alert of the last paste that failed; nullptr when none is showing.
    QMessageBox* pasteErrorAlert() const { return pasteErrorAlert_; }

    // ---- drops (VLOpenGLEditorViewDrops.cpp) ----
    /// Where drops go: the window's importer. Without one the pane makes its own over its window.
    void setMediaImportController(VLMediaImportController* importer);

    /// The fields; mouse editing, keys and the clipboard work on them directly.
    VLEditorViewState& pane() { return pane_; }
    const VLEditorViewState& pane() const { return pane_; }

signals:
    /// Every change of the zoom (so of `zoomVal` and `zoomPercent`).
    void zoomValChanged(double zoomVal);
    /// Escape was typed in the pane: the window leaves full-screen editing.
    void exitFullscreenRequested();

protected:
    void initializeGL() override;
    void paintGL() override;
    void wheelEvent(QWheelEvent* event) override;
    // Mouse editing (VLOpenGLEditorViewMouse.cpp): a press opens the gesture's undo group, the release closes it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Keys (VLOpenGLEditorViewKeys.cpp); Delete and Backspace reach the pane before the Edit menu's shortcut,
    // Tab and Shift+Tab go on to the next and previous control, Ctrl+Tab fits the selected curves.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Drops (VLOpenGLEditorViewDrops.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    /// A view point (y up) from a widget position (y down), in points.
    NSPoint viewPointFromWidget(const QPointF& position) const;

private:
    /// Performs one editor key (a character, or Delete or the fit) on this pane's editor and redraws.
    void performEditorKey(char32_t character);
    void observeDocument();
    void contextAboutToBeDestroyed();
    void updateScrollers();
    void setScrollerValue(QScrollBar* scroller, double value, double proportion);
    double scrollerValue(const QScrollBar* scroller) const;
    /// Whether the pane shows the preview channel.
    bool showsPreview() const;

    VLEditorViewState pane_;
    VLDocument* document_ = nullptr;
    QPointer<QScrollBar> verticalScroll_;
    QPointer<QScrollBar> horizontalScroll_;
    /// The scroll bars' values in 0 ... 1 as the pane keeps them: page clicks may carry them past either end,
    /// which a QScrollBar cannot show.
    double horizontalValue_ = 0;
    double verticalValue_ = 0;
    std::shared_ptr<VLQtGLContext> glContext_;
    std::vector<NSNotificationObserverToken> observers_;

    // Mouse editing.
    class GestureHost;
    /// Ends a gesture whose release never came (the pane was hidden mid-drag, say) before the next press.
    void endGesture();
    /// Hides the curves while Control (Qt's Meta) is held.
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    void updateCursor(const QPointF& position);
    /// Sets the cursor for where the pointer is now, when it is over the pane: after the tool or the zoom
    /// changed under a pointer that did not move.
    void refreshCursor();
    std::unique_ptr<VLUndoGroup> gestureGroup_;
    bool tracking_ = false;
    // Keys and clipboard: the paste cascade of this pane.
    VLCurveClipboard clipboard_;
    QPointer<QMessageBox> pasteErrorAlert_;
    // Drops.
    VLMediaImportController& importer();
    /// The window's, or one of the pane's own (a child of the pane).
    QPointer<VLMediaImportController> importer_;
    VLEditorDropOffer dropOffer_;
};

// The editor pane's mouse editing: Qt's events and mouse grab drive the editing state machine
// (VLEditorGestures.h); every gesture is one undo step from the press to the release.
#include "VLOpenGLEditorView.h"

#include "NSException.h"
#include "VLDocument.h"
#include "VLEditorCursors.h"
#include "VLEditorGestures.h"
#include "YKDebug.h"

#include <QCursor>
#include <QMouseEvent>

/// The pane as the state machine sees it.
class VLOpenGLEditorView::GestureHost final : public VLEditorPaneHost {
public:
    explicit GestureHost(VLOpenGLEditorView& view) : view_(view) {}
    NSSize viewSize() const override { return NSSize{double(view_.width()), double(view_.height())}; }
    NSSize imageSize() const override { return view_.imageSize(); }
    int32_t whichChannel() const override { return view_.whichChannel(); }
    int64_t whichStack() const override { return view_.whichStack(); }
    NSPoint view2image(NSPoint p) const override { return view_.view2image(p); }
    NSPoint viewDelta2image(NSPoint p) const override { return view_.viewDelta2image(p); }
    bool findForMouseLocation(NSPoint p, int32_t* curve, int32_t* point, int32_t* segment) override {
        return view_.findForMouseLocation(p, curve, point, segment);
    }
    void findForSelectionRectangle() override { view_.findForSelectionRectangle(); }
    NSRect navFrame() const override { return view_.navFrame(); }
    void setZoomOffsetFromNavPoint(NSPoint p) override { view_.setZoomOffsetFromNavPoint(p); }
    void setNeedsDisplay() override { view_.setNeedsDisplay(); }

private:
    VLOpenGLEditorView& view_;
};

namespace {

/// Qt's modifiers as the editor's flags: Ctrl is the Command key, Alt the Option key and Meta the Control key.
uint64_t editorFlags(Qt::KeyboardModifiers modifiers) {
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= VLEventShiftKeyMask;
    if (modifiers & Qt::MetaModifier)
        flags |= VLEventControlKeyMask;
    if (modifiers & Qt::AltModifier)
        flags |= VLEventOptionKeyMask;
    if (modifiers & Qt::ControlModifier)
        flags |= VLEventCommandKeyMask;
    return flags;
}

template <class F> void guarded(const char* what, F&& step) {
    try {
        step();
    } catch (const NSException& e) {
        // A model refusal must not take the event loop down; the gesture ends with what it did so far.
        YKLogError("Editor {} failed: {}", what, e.reason());
    }
}

} // namespace

void VLOpenGLEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !document()) {
        QOpenGLWidget::mousePressEvent(event);
        return;
    }
    endGesture();
    setFocus(Qt::MouseFocusReason);
    gestureGroup_ = std::make_unique<VLUndoGroup>(document()->undoManager());
    GestureHost host(*this);
    // A press that fails half-way is still ended by its release (its manipulation closed).
    VLEditorPress press = VLEditorPress::tracking;
    guarded("press", [&] {
        press = VLEditorMouseDown(pane_, *document(), host, viewPointFromWidget(event->position()), 1,
                                  editorFlags(event->modifiers()));
    });
    tracking_ = press == VLEditorPress::tracking;
    if (!tracking_)
        gestureGroup_.reset();
    event->accept();
}

void VLOpenGLEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !document()) {
        QOpenGLWidget::mouseDoubleClickEvent(event);
        return;
    }
    endGesture();
    GestureHost host(*this);
    guarded("double click", [&] {
        VLEditorMouseDown(pane_, *document(), host, viewPointFromWidget(event->position()), 2,
                          editorFlags(event->modifiers()));
    });
    event->accept();
}

void VLOpenGLEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (!tracking_ || !(event->buttons() & Qt::LeftButton) || !document()) {
        updateCursor(event->position());
        QOpenGLWidget::mouseMoveEvent(event);
        return;
    }
    // The modifiers are read at every step: Alt pressed after the press still counts.
    modifiersChanged(event->modifiers());
    GestureHost host(*this);
    guarded("drag", [&] {
        VLEditorMouseDragged(pane_, *document(), host, viewPointFromWidget(event->position()),
                             editorFlags(event->modifiers()));
    });
    event->accept();
}

void VLOpenGLEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !tracking_) {
        QOpenGLWidget::mouseReleaseEvent(event);
        return;
    }
    endGesture();
    event->accept();
}

void VLOpenGLEditorView::endGesture() {
    if (!tracking_)
        return;
    tracking_ = false;
    if (document()) {
        GestureHost host(*this);
        guarded("release", [&] { VLEditorMouseUp(pane_, *document(), host); });
    }
    gestureGroup_.reset(); // the gesture's undo step
    refreshCursor();       // a resize or rotation ends back in the tool's state
}

void VLOpenGLEditorView::modifiersChanged(Qt::KeyboardModifiers modifiers) {
    if (VLEditorFlagsChanged(pane_, editorFlags(modifiers)))
        setNeedsDisplay();
}

void VLOpenGLEditorView::updateCursor(const QPointF& position) {
    // Built for each question: the pane's size, its tool and its navigation frame all change without telling.
    YKCursorRects areas;
    VLEditorSetTrackingAreas(areas, NSSize{static_cast<double>(width()), static_cast<double>(height())}, pane_.state,
                             isNavFrameVisible(), navFrame());
    const NSPoint p = viewPointFromWidget(position);
    setCursor(areas.cursorAtPoint(QPointF(p.x, p.y)));
}

void VLOpenGLEditorView::refreshCursor() {
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    if (rect().contains(pointer.toPoint()))
        updateCursor(pointer);
}

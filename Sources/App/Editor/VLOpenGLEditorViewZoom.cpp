// Zoom and scrolling of an editor pane: the zoom value and its logarithmic form, the two scroll bars mapped
// onto 0 ... 1, the wheel and the navigation frame.
#include "VLOpenGLEditorView.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

/// Integer steps of a scroll bar over 0 ... 1.
constexpr int scrollerSteps = 10000;

/// `value` kept within [lo, hi]; lo wins when the range is empty (zoom below 1).
double clampToRange(double value, const VLZoomRange& range) { return std::max(range.lo, std::min(value, range.hi)); }

} // namespace

float VLOpenGLEditorView::zoomPercent() const { return static_cast<float>(pane_.zoom * 100); }

void VLOpenGLEditorView::setZoomPercent(float percent) {
    pane_.zoom = percent / 100.0;
    setNeedsDisplay();
    if (pane_.zoom > 1) {
        const VLZoomRange range = VLEditorZoomRange(pane_.zoom);
        horizontalValue_ = (pane_.zoomOffset.x - range.lo) / (range.hi - range.lo);
        verticalValue_ = (pane_.zoomOffset.y - range.lo) / (range.hi - range.lo);
    } else {
        pane_.zoomOffset = {0.5, 0.5};
    }
    updateScrollers();
    refreshCursor(); // the navigation frame came or went
    emit zoomValChanged(zoomVal());
}

double VLOpenGLEditorView::zoomVal() const { return std::log2(pane_.zoom) + 5; }

void VLOpenGLEditorView::setZoomVal(double value) {
    setZoomPercent(static_cast<float>(std::pow(2.0, value - 5) * 100));
}

void VLOpenGLEditorView::resetZoom() {
    pane_.zoomOffset = {0.5, 0.5};
    setZoomPercent(100);
    setNeedsDisplay();
}

bool VLOpenGLEditorView::isNavFrameVisible() const { return pane_.zoom > 1; }

NSRect VLOpenGLEditorView::navFrame() const { return VLEditorNavFrame(imageSize(), width()); }

void VLOpenGLEditorView::setZoomOffsetFromNavPoint(NSPoint viewPoint) {
    const NSRect nav = navFrame();
    const VLZoomRange range = VLEditorZoomRange(pane_.zoom);
    if (nav.size.width > 0 && nav.size.height > 0) {
        pane_.zoomOffset.x = clampToRange((viewPoint.x - nav.origin.x) / nav.size.width, range);
        pane_.zoomOffset.y = 1 - clampToRange((viewPoint.y - nav.origin.y) / nav.size.height, range);
    }
    setNeedsDisplay();
}

void VLOpenGLEditorView::scrollWheel(float deltaX, float deltaY, bool shift) {
    if (shift) {
        setZoomVal(VLEditorWheelZoomVal(zoomVal(), deltaY));
        setNeedsDisplay();
        return;
    }
    const VLZoomRange range = VLEditorZoomRange(pane_.zoom);
    pane_.zoomOffset.x = clampToRange(pane_.zoomOffset.x - deltaX * 0.03 / pane_.zoom, range);
    pane_.zoomOffset.y = clampToRange(pane_.zoomOffset.y - deltaY * 0.03 / pane_.zoom, range);
    if (pane_.zoom < 1)
        pane_.zoomOffset = {0.5, 0.5};
    if (range.hi > range.lo) {
        horizontalValue_ = (pane_.zoomOffset.x - range.lo) / (range.hi - range.lo);
        verticalValue_ = (pane_.zoomOffset.y - range.lo) / (range.hi - range.lo);
    }
    updateScrollers();
    setNeedsDisplay();
}

void VLOpenGLEditorView::wheelEvent(QWheelEvent* event) {
    // Qt counts eighths of a degree, 120 to a notch; the pane counts notches.
    const QPoint angle = event->angleDelta();
    float deltaX = static_cast<float>(angle.x() / 120.0);
    float deltaY = static_cast<float>(angle.y() / 120.0);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Some window systems turn a vertical wheel into a horizontal one while Shift is held.
    if (shift && deltaY == 0)
        std::swap(deltaX, deltaY);
    scrollWheel(deltaX, deltaY, shift);
    event->accept();
}

void VLOpenGLEditorView::scroll(QScrollBar* scroller, int action) {
    if (!scroller || (scroller != horizontalScroll_ && scroller != verticalScroll_))
        return;
    double& value = scroller == horizontalScroll_ ? horizontalValue_ : verticalValue_;
    switch (action) {
    case QAbstractSlider::SliderPageStepSub: value -= 1 / pane_.zoom; break;
    case QAbstractSlider::SliderPageStepAdd: value += 1 / pane_.zoom; break;
    case QAbstractSlider::SliderSingleStepSub: value -= 0.1 / pane_.zoom; break;
    case QAbstractSlider::SliderSingleStepAdd: value += 0.1 / pane_.zoom; break;
    case QAbstractSlider::SliderMove: value = static_cast<double>(scroller->sliderPosition()) / scrollerSteps; break;
    default: return;
    }
    // Page and line clicks are not clamped: the offset may leave [lo, hi] until the wheel or the navigation
    // frame brings it back. The scroll bar shows what it can.
    const VLZoomRange range = VLEditorZoomRange(pane_.zoom);
    (scroller == horizontalScroll_ ? pane_.zoomOffset.x : pane_.zoomOffset.y) = range.lo + (range.hi - range.lo) * value;
    scroller->setSliderPosition(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * scrollerSteps)));
    setNeedsDisplay();
}

double VLOpenGLEditorView::scrollerValue(const QScrollBar* scroller) const {
    return scroller == horizontalScroll_.data() ? horizontalValue_ : verticalValue_;
}

void VLOpenGLEditorView::setScrollerValue(QScrollBar* scroller, double value, double proportion) {
    if (!scroller)
        return;
    const QSignalBlocker blocker(scroller);
    scroller->setRange(0, scrollerSteps);
    // The knob covers `proportion` of the track: pageStep / (range + pageStep).
    const double page = proportion < 1 ? scrollerSteps * proportion / (1 - proportion) : scrollerSteps;
    scroller->setPageStep(static_cast<int>(std::min(page, 1e9)));
    scroller->setSingleStep(std::max(1, scrollerSteps / 10));
    scroller->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * scrollerSteps)));
}

void VLOpenGLEditorView::updateScrollers() {
    const bool zoomed = pane_.zoom > 1;
    for (QScrollBar* scroller : {horizontalScroll_.data(), verticalScroll_.data()}) {
        if (!scroller)
            continue;
        scroller->setEnabled(zoomed);
        if (zoomed)
            setScrollerValue(scroller, scrollerValue(scroller), 1 / pane_.zoom);
    }
}

/*
 * Connects an editor pane to its document, GL context and scroll bars, and runs its display and
 * picking passes. Notifications end in setNeedsDisplay, which queues a paint; paintGL then hands
 * the shared pane_ fields to VLEditorViewRender. Picking runs the same renderer directly: the
 * request is written into pane_ and the result read back from it. The context joins the document's
 * pool in initializeGL or in setDocument, whichever finds both present, and must leave it before
 * the context is destroyed.
 */
#include "VLOpenGLEditorView.h"
#include "PMContextPool.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLQtGLContext.h"
#include "NSException.h"
#include "YKDebug.h"
#include "YKChannel.h"

#include <QOpenGLContext>
#include <QScrollBar>

VLOpenGLEditorView::VLOpenGLEditorView(QWidget* parent) : QOpenGLWidget(parent) {
    // A pass that finds nothing to show leaves the previous picture, so the framebuffer must keep it.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setFocusPolicy(Qt::StrongFocus);
    pane_.zoomOffset = {0.5, 0.5};
}

VLOpenGLEditorView::~VLOpenGLEditorView() {
    // The callbacks capture this, so their tokens are dropped before anything else is torn down.
    observers_.clear();
    // The context goes with the widget (QOpenGLWidget's destructor, after this one): leave the pool while it
    // still exists, and hear nothing more from it.
    if (context())
        disconnect(context(), nullptr, this, nullptr);
    // Null when initializeGL never ran or the context was already given up.
    if (glContext_) {
        makeCurrent();
        contextAboutToBeDestroyed();
        doneCurrent();
    }
}

// ---- plumbing ---------------------------------------------------------------------------------------------------

void VLOpenGLEditorView::setDocument(VLDocument* document) {
    if (document == document_)
        return;
    // The old pool is reached through document_, so the context must leave it before the pointer
    // changes. Before the first show there is no context: both pool steps are skipped and
    // initializeGL does the joining.
    if (glContext_ && document_)
        document_->hardwarePool().removeContext(glContext_.get());
    document_ = document;
    if (glContext_ && document_)
        document_->hardwarePool().addContext(glContext_);
    observeDocument();
    setNeedsDisplay();
}

void VLOpenGLEditorView::observeDocument() {
    // Old registrations go first, so changing documents never leaves two sets, and a null document
    // ends with none.
    observers_.clear();
    if (!document_)
        return;
    NSNotificationCenter& centre = document_->notificationCenter();
    auto redraw = [this](const NSNotification&) { notifyDisplay(); };
    observers_.push_back(centre.addObserverForName(VLDocumentDidChangeNotification, document_, redraw));
    observers_.push_back(centre.addObserverForName(VLSelectedMorphTargetDidChangeNotification, document_, redraw));
    // Registered without a sender: the document's own centre is what limits these to its curves.
    observers_.push_back(centre.addObserverForName(VLCurveActiveStateDidChangeNotification, nullptr, redraw));
    observers_.push_back(centre.addObserverForName(VLCurveReferenceStateDidChangeNotification, nullptr, redraw));
    observers_.push_back(centre.addObserverForName(VLDocumentEditingTimeDidChangeNotification, document_,
                                                   [this](const NSNotification&) {
                                                       // Asked at each time change, not at registration,
                                                       // because the selected target and its channel can
                                                       // change in between.
                                                       if (dependsOnTime())
                                                           setNeedsDisplay();
                                                   }));
    observers_.push_back(NSNotificationCenter::defaultCenter().addObserverForName(
        YKM_ChannelChanged, nullptr, [this](const NSNotification&) { notifyDisplayPreview(); }));
    // Curve colours and display switches are the application's: every pane shows them at once.
    observers_.push_back(
        NSNotificationCenter::defaultCenter().addObserverForName(VLDrawingContentDidChange, nullptr, redraw));
}

void VLOpenGLEditorView::setScrollers(QScrollBar* vertical, QScrollBar* horizontal) {
    // The bars are held by QPointer, so one that was deleted meanwhile reads as null and is
    // skipped.
    for (QScrollBar* old : {verticalScroll_.data(), horizontalScroll_.data()})
        if (old)
            disconnect(old, nullptr, this, nullptr);
    verticalScroll_ = vertical;
    horizontalScroll_ = horizontal;
    for (QScrollBar* scroller : {vertical, horizontal}) {
        if (!scroller)
            continue;
        scroller->show();
        scroller->setEnabled(false);
        connect(scroller, &QAbstractSlider::actionTriggered, this,
                [this, scroller](int action) { scroll(scroller, action); });
    }
    // Runs after both bars are stored, and replaces the provisional disabled state with what the
    // current zoom calls for.
    updateScrollers();
}

void VLOpenGLEditorView::setState(int32_t state) {
    pane_.state = state;
    setNeedsDisplay();
    // The cursor areas are built from pane_.state, so this must follow the assignment.
    refreshCursor();
}

void VLOpenGLEditorView::editedChannelDidChange() { setNeedsDisplay(); }

void VLOpenGLEditorView::notifyDisplay() { setNeedsDisplay(); }

void VLOpenGLEditorView::notifyDisplayPreview() {
    if (showsPreview())
        setNeedsDisplay();
}

// Qt merges repeated update() calls into one paint, so a burst of notifications costs a single
// pass.
void VLOpenGLEditorView::setNeedsDisplay() { update(); }

bool VLOpenGLEditorView::showsPreview() const { return whichChannel() == VLPreviewChannel; }

bool VLOpenGLEditorView::dependsOnTime() const {
    const int32_t channel = whichChannel();
    if (channel == VLWarpChannel || channel == VLPreviewChannel)
        return true;
    // Only image channels get this far. A channel without a texture counts as independent of time.
    const std::shared_ptr<PMTexture> shown = texture();
    return shown && shown->isMovieTexture();
}

int32_t VLOpenGLEditorView::whichChannel() const {
    const VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    // Falling back to the preview means a pane without a target also redraws on time and channel
    // changes.
    return target ? target->channelForEditor(pane_.editorID) : VLPreviewChannel;
}

int64_t VLOpenGLEditorView::whichStack() const {
    const VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    return target ? target->stackForChannel(whichChannel()) : -1;
}

std::shared_ptr<PMTexture> VLOpenGLEditorView::texture() const {
    const VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    return target ? target->textureForChannel(whichChannel()) : nullptr;
}

PMContextPool* VLOpenGLEditorView::contextPool() const { return PMContextPool::poolForContext(glContext_.get()); }

NSSize VLOpenGLEditorView::imageSize() const {
    return document_ ? document_->renderSizeForContext(glContext_.get()) : NSSize{};
}

float VLOpenGLEditorView::imageAspectRatio() const {
    const NSSize size = imageSize();
    return static_cast<float>(size.width / size.height);
}

NSRect VLOpenGLEditorView::renderBounds() const { return NSMakeRect(0, 0, width(), height()); }

VLVisibleRect VLOpenGLEditorView::renderBoundsForImageSize(NSSize imageSize, NSSize viewSize) const {
    return VLEditorRenderBounds(imageSize, viewSize, pane_.zoom, pane_.zoomOffset);
}

void VLOpenGLEditorView::updateResizeFrame() {
    VLEditorUpdateResizeFrame(pane_, document_ ? document_->selectedMorphTarget() : nullptr, whichStack());
}

VLEditorViewFrame VLOpenGLEditorView::viewFrame() const {
    // Sizes are in Qt's device-independent units with the pixel ratio beside them: 800 x 600 at
    // ratio 2 is a 1600 x 1200 framebuffer.
    return {static_cast<double>(width()), static_cast<double>(height()), devicePixelRatioF(), hasFocus()};
}

NSPoint VLOpenGLEditorView::viewPointFromWidget(const QPointF& position) const {
    // Flips y: in a pane 600 high, widget y 450 becomes view y 150.
    return {position.x(), height() - position.y()};
}

void VLOpenGLEditorView::changeHideCurves(bool hide) {
    pane_.hideCurves = hide;
    setNeedsDisplay();
}

// ---- OpenGL -----------------------------------------------------------------------------------------------------

void VLOpenGLEditorView::initializeGL() {
    // A widget moved to another top-level window gets a new context: the old one left the pool already.
    glContext_ = VLQtGLContext::forWidget(*this, document_ ? document_->hardwarePixelFormat() : GLPixelFormat{});
    // Direct, so that the slot runs inside the signal, while the context still exists.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VLOpenGLEditorView::contextAboutToBeDestroyed,
            Qt::DirectConnection);
    if (document_)
        document_->hardwarePool().addContext(glContext_);
}

void VLOpenGLEditorView::contextAboutToBeDestroyed() {
    // Reached from both the signal and the destructor; the second call finds nothing to do.
    if (!glContext_)
        return;
    if (PMContextPool* pool = PMContextPool::poolForContext(glContext_.get()))
        pool->removeContext(glContext_.get());
    // Reset last, since the pool calls above use the raw pointer. Until initializeGL runs again,
    // paintGL draws nothing.
    glContext_.reset();
}

void VLOpenGLEditorView::paintGL() {
    if (!document_ || !glContext_)
        return;
    // Qt has made the context current before calling paintGL, bypassing the wrapper, so the
    // wrapper is told.
    glContext_->noteMadeCurrentByQt();
    // An exception must not leave through Qt's event loop, which would end the program: a pane that cannot draw
    // (a texture without its picture, a context the engine refuses) shows what it had and says why in the log.
    try {
        VLEditorViewRender(pane_, *document_, *glContext_, viewFrame(), false);
    } catch (const NSException& failure) {
        YKLogError("Editor pane {} could not draw: {} ({})", pane_.editorID, failure.name(), failure.reason());
    }
}

void VLOpenGLEditorView::renderWithPicking(bool picking) {
    if (!picking) {
        // Goes through Qt, which prepares the framebuffer and calls paintGL before returning,
        // unlike the queued update().
        repaint();
        return;
    }
    if (!document_ || !glContext_) {
        // Zero hits are processed like a real pick, so callers don't read the results of an
        // earlier one.
        VLEditorProcessPickBuffer(pane_, 0, nullptr);
        return;
    }
    // Nothing is caught here, unlike in paintGL: an exception reaches the caller, and the mouse
    // handlers wrap their gesture steps in guarded().
    VLEditorViewRender(pane_, *document_, *glContext_, viewFrame(), true);
}

// ---- conversions ------------------------------------------------------------------------------------------------

NSPoint VLOpenGLEditorView::view2render(NSPoint viewPoint) const {
    return VLEditorUnprojectPoint(pane_.renderMat, viewPoint);
}

NSPoint VLOpenGLEditorView::render2view(NSPoint renderPoint) const {
    return VLEditorProjectPoint(pane_.renderMat, renderPoint);
}

NSPoint VLOpenGLEditorView::view2image(NSPoint viewPoint) const {
    return VLEditorUnprojectPoint(pane_.imageMat, viewPoint);
}

NSPoint VLOpenGLEditorView::image2view(NSPoint imagePoint) const {
    return VLEditorProjectPoint(pane_.imageMat, imagePoint);
}

NSPoint VLOpenGLEditorView::viewDelta2image(NSPoint viewDelta) const {
    // Subtracting the mapped origin removes the translation and leaves the scale. If image x were
    // view x / 400 + 0.1, a delta of 40 would give 0.2 - 0.1 = 0.1.
    const NSPoint a = view2image(viewDelta), b = view2image({0, 0});
    return {a.x - b.x, a.y - b.y};
}

NSPoint VLOpenGLEditorView::imageDelta2view(NSPoint imageDelta) const {
    const NSPoint a = image2view(imageDelta), b = image2view({0, 0});
    return {a.x - b.x, a.y - b.y};
}

// ---- picking ----------------------------------------------------------------------------------------------------

bool VLOpenGLEditorView::findForMouseLocation(NSPoint viewPoint, int32_t* curveIndex, int32_t* pointIndex,
                                              int32_t* segmentIndex) {
    // The request travels in pane_: the position here, and a zero size to mark a point pick rather
    // than a rectangle.
    pane_.pickResult_x = viewPoint.x;
    pane_.pickResult_y = viewPoint.y;
    pane_.pickResult_w = 0;
    pane_.pickResult_h = 0;
    renderWithPicking(true);
    // Each output may be null when the caller doesn't need it.
    if (curveIndex)
        *curveIndex = pane_.pickResult_curve;
    if (pointIndex)
        *pointIndex = pane_.pickResult_point;
    if (segmentIndex)
        *segmentIndex = pane_.pickResult_segment;
    // Index 0 is a valid curve; only a negative index means no hit.
    return pane_.pickResult_curve >= 0;
}

void VLOpenGLEditorView::findForSelectionRectangle() {
    const NSRect r = pane_.selectionRect;
    // The pick region is given by its centre and a positive size, so a rectangle dragged backwards
    // works too: origin 300 and width -100 give centre 250 and width 100, covering 200 to 300.
    pane_.pickResult_x = r.origin.x + r.size.width / 2;
    pane_.pickResult_y = r.origin.y + r.size.height / 2;
    pane_.pickResult_w = std::abs(r.size.width);
    pane_.pickResult_h = std::abs(r.size.height);
    // Emptied before the pass, so curves from an earlier rectangle don't stay in the list.
    pane_.pickResult_curveIndexes.clear();
    renderWithPicking(true);
}

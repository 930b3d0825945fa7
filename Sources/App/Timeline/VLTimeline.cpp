// The timeline's state, its document and bindings, and its size.
#include "VLTimeline.h"

#include "VLDocument.h"
#include "VLDocumentNotifications.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLPointStack.h"
#include "VLStack.h"
#include "VLCurve.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

VLTimeline::VLTimeline(QWidget* parent) : QWidget(parent) {
    // Move events are then delivered with no button pressed as well.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    headerContainer_ = new QWidget(this);
    headerContainer_->setObjectName("channelHeaderContainer");
    // The column is drawn by the timeline; the container only carries what the window puts in it (the stacks'
    // menus). A press the container's contents do not take goes on to the timeline, as a plain widget passes it.
}

// Ends the registrations first, since their callbacks capture this.
VLTimeline::~VLTimeline() {
    documentWillClose();
}

QScrollArea* VLTimeline::makeScrollArea(QWidget* parent, VLTimeline** timeline) {
    auto* area = new QScrollArea(parent);
    auto* view = new VLTimeline;
    // The area takes ownership and makes its viewport the view's parent; updateSize and
    // eventFilter rely on parentWidget() being that viewport.
    area->setWidget(view);
    // The timeline sets its own size in updateSize, so the area must not stretch it.
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->viewport()->installEventFilter(view);
    if (timeline)
        *timeline = view;
    return area;
}

void VLTimeline::setDocument(VLDocument* document) {
    // Showing the same document again keeps its registrations and bindings. A different one drops
    // the bindings, so bindToDocument has to be called again after this.
    if (document == document_)
        return;
    // Must run before the new pointer is stored, because it ends by clearing document_.
    documentWillClose();
    document_ = document;
    if (document_)
        observeDocument();
    updateSize();
}

// Can be called repeatedly, or with no document shown. It also abandons a gesture in progress: the
// undo group and the held target, stack and transition go before the document pointer does. The
// zoom, time and selection values stay as they were.
void VLTimeline::documentWillClose() {
    bindings_.clear();
    documentObservers_.clear();
    keyframeCounts_.clear();
    gestureUndoGroup_.reset();
    downTarget_.reset();
    downStack_.reset();
    downTransition_.reset();
    state_ = idle;
    document_ = nullptr;
    update();
}

void VLTimeline::observeDocument() {
    NSNotificationCenter& centre = document_->notificationCenter();
    auto redisplay = [this](const NSNotification&) { update(); };
    // These are taken from any sender on the document's own centre and only repaint; the size is
    // left alone.
    for (const char* name : {VLCurveActiveStateDidChangeNotification, VLTransitionExtentDidChangeNotification,
                             VLStackAnimatedDidChangeNotification})
        documentObservers_.push_back(centre.addObserverForName(name, nullptr, redisplay));
    // Targets, stacks, durations, transitions, curve selections and the frame rate: the size may change with them.
    for (const char* name : {VLDocumentDidChangeNotification, VLSelectedMorphTargetDidChangeNotification})
        documentObservers_.push_back(
            centre.addObserverForName(name, document_, [this](const NSNotification&) { documentChanged(); }));
    // Point tracks of every open document post on the default centre: only this document's redraw it.
    auto keyframe = [this](const NSNotification& notification) {
        // The cast relies on these two notifications being posted with a point stack as their
        // object.
        const auto* track = static_cast<const VLPointStack*>(notification.object);
        if (track && track->document() == document_) {
            // The counts are cached for drawing, so they must go before the repaint or old marks
            // would show.
            keyframeCounts_.clear();
            update();
        }
    };
    NSNotificationCenter& defaults = NSNotificationCenter::defaultCenter();
    for (const char* name : {VLKeyframeAddedNotification, VLKeyframeRemovedNotification})
        documentObservers_.push_back(defaults.addObserverForName(name, nullptr, keyframe));
}

void VLTimeline::documentChanged() {
    // Curves, their points and selections, stacks and timebases change with the document.
    keyframeCounts_.clear();
    // A resize gesture resizes at each step itself; during the other gestures the extent may still change.
    updateSize();
    update();
}

// ---- bindings ----

namespace {

struct BindingSpec {
    const char* binding;
    const char* keyPath;
    const char* notification;
};

// The one table behind bind and bindToDocument. Both selection ends share a notification, so a
// change of either pulls both, and the setter of the unchanged one returns at its equality test.
constexpr BindingSpec bindingSpecs[] = {
    {"time", "editingTime", VLDocumentEditingTimeDidChangeNotification},
    {"selectionStart", "timeSelectionStart", VLDocumentTimeSelectionDidChangeNotification},
    {"selectionStop", "timeSelectionStop", VLDocumentTimeSelectionDidChangeNotification},
};

// Compares the text of the names; a null result makes bind refuse.
const BindingSpec* specFor(const std::string& binding) {
    for (const auto& spec : bindingSpecs)
        if (binding == spec.binding)
            return &spec;
    return nullptr;
}

} // namespace

bool VLTimeline::bind(const std::string& binding, const std::string& keyPath) {
    const BindingSpec* spec = specFor(binding);
    // Without a document there is nothing to observe, so setDocument has to come before bind.
    if (!document_ || !spec || keyPath != spec->keyPath)
        return false;
    // Binding a name again replaces its token, so each name has one entry at most. The lambda
    // copies the name because it outlives this call.
    bindings_[binding] = document_->notificationCenter().addObserverForName(
        spec->notification, document_, [this, binding](const NSNotification&) { pullBinding(binding); });
    // Takes the document's present value at once instead of waiting for the first change.
    pullBinding(binding);
    update();
    return true;
}

void VLTimeline::unbind(const std::string& binding) {
    bindings_.erase(binding);
}

bool VLTimeline::isBound(const std::string& binding) const {
    return bindings_.count(binding) != 0;
}

void VLTimeline::bindToDocument() {
    for (const auto& spec : bindingSpecs)
        bind(spec.binding, spec.keyPath);
}

void VLTimeline::pullBinding(const std::string& binding) {
    if (!document_)
        return;
    if (binding == "time") {
        setTime(document_->editingTime());
        update();
    } else if (binding == "selectionStart") {
        setSelectionStart(document_->timeSelectionStart());
    } else if (binding == "selectionStop") {
        setSelectionStop(document_->timeSelectionStop());
    }
}

// ---- state ----

void VLTimeline::setZoom(double zoom) {
    // NaN never equals itself, so setting it gets past this test even when it is already stored;
    // updateSize copes with the result.
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    updateSize();
}

void VLTimeline::setTime(_YKTimeValue time) {
    if (YKT_EQ(time, time_))
        return;
    // Stored before the document is told: if the document notifies in return, pullBinding calls
    // back here, finds the value equal and the exchange stops. The selection setters keep the same
    // order.
    time_ = time;
    if (document_)
        document_->setEditingTime(time);
    update();
}

void VLTimeline::setSelectionStart(_YKTimeValue time) {
    if (!YKT_NE(time, selectionStart_))
        return;
    selectionStart_ = time;
    if (document_)
        document_->setTimeSelectionStart(time);
    update();
}

void VLTimeline::setSelectionStop(_YKTimeValue time) {
    if (!YKT_NE(time, selectionStop_))
        return;
    selectionStop_ = time;
    if (document_)
        document_->setTimeSelectionStop(time);
    update();
}

// With start 2 and stop 4, a time of 6 gives 2 to 6, a time of 1 gives 1 to 4, and a time of 3
// leaves 2 to 4. Each step goes through the setters, so the document receives the intermediate
// values too.
void VLTimeline::extendSelection(_YKTimeValue time, _YKTimeValue start, _YKTimeValue stop) {
    setSelectionStart(start);
    setSelectionStop(stop);
    if (YKT_LT(time, start))
        setSelectionStart(time);
    else if (YKT_GT(time, stop))
        setSelectionStop(time);
}

bool VLTimeline::isTimeSelected() const {
    // Equal ends mean no selection, and so does a stop before the start.
    return YKT_GT(selectionStop_, selectionStart_);
}

void VLTimeline::setShowsManipulationTime(bool shows) {
    if (shows == showsManipulationTime_)
        return;
    showsManipulationTime_ = shows;
    update();
}

void VLTimeline::deleteKeys() {
    YKLogVerbose("deleteKeys");
}

void VLTimeline::createKeys() {
    YKLogVerbose("createKeys");
}

// ---- size ----

void VLTimeline::updateSize() {
    QSize visible(0, 0);
    if (QWidget* clip = parentWidget())
        visible = clip->size();
    // One extra second is left after the end: 5 seconds at zoom 100 need 100 + 6 x 100 = 700
    // pixels.
    const double duration = document_ ? document_->totalDurationInSeconds() : 0;
    const auto contentWidth = static_cast<float>(coordinateFromTime(duration + 1));
    // Starts at one row so that an empty document, or none, still has room for a stack. The target
    // with the most stacks decides: three rows need 3 x 64 + 16 = 208 pixels.
    uint64_t rows = 1;
    if (document_)
        for (const auto& target : document_->morphTargets())
            rows = std::max<uint64_t>(rows, target->stackCount());
    const double contentHeight = double(stackRowPitch) * double(rows) + timeHeaderHeight;
    // A zoom that is not a number gives no usable width: keep the visible one.
    const double width = std::isfinite(contentWidth) ? std::max<double>(visible.width(), contentWidth) : visible.width();
    const double height = std::max<double>(visible.height(), contentHeight);
    // The width grows with the zoom, so it is capped before the conversion to int, which is
    // undefined for values out of range.
    resize(static_cast<int>(std::min(width, 16777215.0)), static_cast<int>(height));
    // Qt sends no resize event when the size stays the same, so the column is placed here as well.
    boundsChanged();
    // A new zoom or a moved target shifts the cursor areas even if the widget's size does not
    // change.
    updateTrackingAreas();
    update();
}

void VLTimeline::boundsChanged() {
    const QRect column = channelHeaderRect();
    headerContainer_->setGeometry(column);
}

void VLTimeline::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Scrolling moves the widget inside the viewport: the header and the column follow the visible area.
    boundsChanged();
    update();
}

void VLTimeline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    boundsChanged();
}

bool VLTimeline::eventFilter(QObject* watched, QEvent* event) {
    // The visible size is the lower bound of the timeline's size, so a resized viewport needs a
    // new computation. The event is not consumed, and the viewport still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        updateSize();
    return QWidget::eventFilter(watched, event);
}

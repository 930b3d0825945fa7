// How the channel view answers the mouse and the keyboard: selecting, adding and dragging keys, dragging the
// time line, scrolling and zooming the window, deleting keys, and the editing actions.
#include "YKChannelView.h"
#include "YKChannelUndoGroup.h"
#include "YKChannelViewGeometry.h"
#include "YKChannelsLocalization.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
/// Within this many points of the time line a press grabs it.
constexpr float kTimeLineReach = 5;
} // namespace

// Cells are tested in list order and the first hit wins, so where two squares overlap the earlier
// one in keyCells_ is taken. The pointer refers into keyCells_ and must not be kept past a change
// to that list.
const YKKeyCell* YKChannelView::findKeyCellForMouseLocation(const QPointF& point) const {
    for (const YKKeyCell& cell : keyCells_)
        if (cell.controlPointFrame().contains(point))
            return &cell;
    return nullptr;
}

// Reads the point's x as a time and its y as a value in the user unit, which is converted back to
// the channel's own unit before it is stored. The new key replaces the selection, so the drag
// started right after it in mousePressEvent moves this key alone.
void YKChannelView::createKeyForMouseLocation(const QPointF& point) {
    auto key = YKTime::timeWithReal(timeAtX(float(point.x())));
    if (YKKeyFramedChannel* channel = keyframedPrimary())
        channel->setValueForKeyframe(channel->convertValueFromUserUnit(valueAtY(float(point.y()))), *key);
    selectedKeys_ = {key};
    setNeedsDisplay();
}

// ---- mouse ----

void YKChannelView::mousePressEvent(QMouseEvent* event) {
    // A press during a running drag is turned away, because startDrag would overwrite the state
    // that drag still needs to finish.
    if (event->button() != Qt::LeftButton || drag_.kind != Drag::none) {
        event->ignore();
        return;
    }
    event->accept();
    refreshBounds();
    const QPointF point = viewPointFromWidget(event->position());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool nearTimeLine = std::fabs(float(point.x()) - coordFromTime(currentTime_)) < kTimeLineReach;
    setAnchor();

    switch (editingMode_) {
    case 1: {
        // The key made here and the drag that places it are one step.
        auto gesture = primaryChannel_ ? std::make_shared<YKChannelUndoGroup>(*primaryChannel_) : nullptr;
        if (gesture)
            gesture->setActionName(YKChannelsLocalizedString("undo_channel_add_key"));
        createKeyForMouseLocation(point);
        startDrag(Drag::keys, point, shift);
        // The group is stored after startDrag, which resets drag_ and would drop it. If the
        // channel has no keyframes to drag, startMovingKeys has set the kind back to none; the
        // group then stays local and closes on return, so the step covers just the press.
        if (drag_.kind == Drag::keys)
            drag_.gesture = std::move(gesture);
        return;
    }
    case 2:
        startDrag(shift ? Drag::zoom : Drag::scroll, point, shift);
        return;
    case 0:
        // Keys are tried before the time line, so a key lying under the line can still be picked.
        if (const YKKeyCell* cell = findKeyCellForMouseLocation(point)) {
            if (!keyframedPrimary())
                return;
            // A press on a key that is already selected leaves the selection alone, which lets
            // several keys be dragged by one of them. A press on another key replaces the
            // selection, or extends it with Shift.
            if (!isSelected(*cell->time())) {
                if (!shift)
                    selectedKeys_.clear();
                selectedKeys_.push_back(cell->time()->copy());
                tellDelegateSelectionChanged();
                setNeedsDisplay();
            }
            startDrag(Drag::keys, point, shift);
            return;
        }
        // The reach is exclusive: with the time line at x = 100, a press at 104 grabs the line and
        // one at 105 starts a rubber band.
        startDrag(nearTimeLine ? Drag::time : Drag::rubberBand, point, shift);
        return;
    default:
        if (nearTimeLine)
            startDrag(Drag::time, point, shift);
        return;
    }
}

void YKChannelView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.kind == Drag::none || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    dragTo(viewPointFromWidget(event->position()));
}

void YKChannelView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_.kind == Drag::none || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    endDrag();
}

// Records where the drag began, both as a point and as a time and value, since dragTo measures
// from there. For a key drag the kind may be back at none afterwards, so callers have to check
// drag_.kind.
void YKChannelView::startDrag(Drag kind, const QPointF& point, bool shift) {
    drag_ = DragState{};
    drag_.kind = kind;
    drag_.press = point;
    drag_.pressTime = timeAtX(float(point.x()));
    drag_.pressValue = valueAtY(float(point.y()));
    if (kind == Drag::rubberBand) {
        // With Shift the present selection becomes the base to which the rubber band adds; without
        // it the band starts from nothing.
        if (shift)
            drag_.keptSelection = selectedKeys_;
        else
            selectedKeys_.clear();
        selecting_ = true;
        selectionRect_ = QRectF(point, QSizeF(0, 0));
    } else if (kind == Drag::keys) {
        startMovingKeys();
    }
}

// Takes the snapshot from which moveKeysTo computes each step. The channel is held by shared
// pointer, so the drag ends on the channel it began on even if the primary channel changes
// meanwhile. The startManipulating call is matched by stopManipulating in endDrag.
void YKChannelView::startMovingKeys() {
    auto channel = std::dynamic_pointer_cast<YKKeyFramedChannel>(primaryChannel_);
    if (!channel) {
        drag_.kind = Drag::none;
        return;
    }
    drag_.channel = channel;
    channel->startManipulating();
    drag_.stepT = YKChannelViewGridStep(stepMode_, xGridWanted_, tMin_, tMax_);
    drag_.stepV = YKChannelViewGridStep(stepMode_, yGridWanted_, vMin_, vMax_);
    if (!selectedKeys_.empty()) {
        showPointCoords_ = showTransient_;
        spTime_ = selectedKeys_.front()->seconds();
        spValue_ = channel->valueForKeyframe(*selectedKeys_.front());
        setNeedsDisplay();
    }
    float minSelected = 0, maxSelected = 0;
    // The selection need not be in time order, so both ends are searched for; the first key seeds
    // them in place of the initial zeros.
    for (size_t i = 0; i < selectedKeys_.size(); ++i) {
        const float t = selectedKeys_[i]->seconds();
        minSelected = i == 0 ? t : std::min(minSelected, t);
        maxSelected = i == 0 ? t : std::max(maxSelected, t);
    }
    // The time that one view point covers: a window of 0 to 10 seconds across 500 points gives
    // 0.02.
    const float pointWidth = (tMax_ - tMin_) / (xMax_ - xMin_);
    const YKKeyDragLimits limits =
        YKKeyDragLimitsMake(channel->moveRangeForSelectedKeyframes(selectedKeys_), clampsValues_, tGridMin_,
                            tGridMax_, minSelected, maxSelected, pointWidth);
    drag_.lower = limits.lower;
    drag_.upper = limits.upper;
    // startKeys keeps the times at the press and stays unchanged, while currentKeys, filled below,
    // tracks where the keys stand in the channel now. They are equal until the first move.
    for (const auto& key : selectedKeys_)
        drag_.startKeys.push_back(key->copy());
    drag_.startValues = channel->valuesForKeyframes(drag_.startKeys);
    drag_.startParams = channel->hermiteValuesForKeyframes(drag_.startKeys);
    for (const auto& key : drag_.startKeys)
        drag_.currentKeys.push_back(key->copy());
}

void YKChannelView::dragTo(const QPointF& point) {
    const float dx = float(point.x() - drag_.press.x());
    const float dy = float(point.y() - drag_.press.y());
    const float W = xMax_ - xMin_, H = yMax_ - yMin_;
    switch (drag_.kind) {
    case Drag::none:
        return;
    case Drag::time:
        currentTime_ = timeFromCoord(float(point.x()));
        NSNotificationCenter::defaultCenter().postNotificationName(YKChannelCurrentTimeChangedNotification, this);
        break;
    case Drag::scroll: {
        // Scroll mode 2 holds the time axis still and mode 1 the value axis. The shift is taken
        // from the anchors and the whole distance since the press, so moves do not add up rounding
        // errors. With 0 to 10 seconds over 200 points, dragging 20 points right gives dt = 1 and
        // a window of -1 to 9.
        const float dt = scrollMode_ == 2 ? 0 : dx * (tMax_ - tMin_) / W;
        const float dv = scrollMode_ == 1 ? 0 : dy * (vMax_ - vMin_) / H;
        tMin_ = tMinAnchor_ - dt;
        tMax_ = tMaxAnchor_ - dt;
        vMin_ = vMinAnchor_ - dv;
        vMax_ = vMaxAnchor_ - dv;
        break;
    }
    case Drag::zoom: {
        // The factor never drops below 0.01, so a drag away from the view grows the span at most a hundredfold.
        float zx = std::max(dx / 100 + 1, 0.01f);
        float zy = std::max(dy / 100 + 1, 0.01f);
        if (scrollMode_ == 1)
            zy = 1;
        if (scrollMode_ == 2)
            zx = 1;
        // The time and value under the press stay where they are while the window scales around
        // them. With anchors 0 and 10, a press at 4 and dx = 100, zx is 2 and the window becomes 2
        // to 7: the 4 still lies two fifths of the way across.
        const float F = drag_.pressTime, V = drag_.pressValue;
        tMin_ = F + (tMinAnchor_ - F) / zx;
        tMax_ = F + (tMaxAnchor_ - F) / zx;
        vMin_ = V + (vMinAnchor_ - V) / zy;
        vMax_ = V + (vMaxAnchor_ - V) / zy;
        break;
    }
    case Drag::rubberBand:
        selectInRubberBand(point);
        break;
    case Drag::keys:
        // moveKeysTo asks for the redraw itself, hence the return instead of a break.
        moveKeysTo(point);
        return;
    }
    setNeedsDisplay();
}

void YKChannelView::selectInRubberBand(const QPointF& point) {
    const double dx = point.x() - drag_.press.x(), dy = point.y() - drag_.press.y();
    selectionRect_ = QRectF(drag_.press, QSizeF(dx, dy));
    const YKKeyFramedChannel* channel = keyframedPrimary();
    if (!channel)
        return;
    // A drag to the left or downwards gives negative sizes, so the lower corner is worked out
    // here. A press at x = 50 dragged to 30 has dx = -20 and x0 = 30, with a width of 20.
    const float x0 = float(drag_.press.x() + std::min(dx, 0.0)), y0 = float(drag_.press.y() + std::min(dy, 0.0));
    const _YKRect rect{timeAtX(x0), valueAtY(y0), std::fabs(dx) * (tMax_ - tMin_) / (xMax_ - xMin_),
                       std::fabs(dy) * (vMax_ - vMin_) / (yMax_ - yMin_)};
    YKKeyFramedChannel::Keys inside = channel->keyframesForBoundingRect(rect);
    // The selection is rebuilt from the kept keys on each move, so keys the band has left drop out
    // again. The isSelected test keeps a key from being listed twice.
    selectedKeys_ = drag_.keptSelection;
    for (auto& key : inside)
        if (!isSelected(*key))
            selectedKeys_.push_back(std::move(key));
}

// Places the keys afresh from their start times and values on each move, so clamping and snapping
// do not build up over the drag.
void YKChannelView::moveKeysTo(const QPointF& point) {
    const std::shared_ptr<YKKeyFramedChannel>& channel = drag_.channel;
    const YKKeyDragLimits limits{drag_.lower, drag_.upper};
    // One clamped shift serves the whole selection, which keeps the spacing between the keys as
    // long as snapping is off.
    const float dt = YKKeyDragClampShift(float(point.x() - drag_.press.x()) * (tMax_ - tMin_) / (xMax_ - xMin_),
                                         limits);
    const float dv = float(point.y() - drag_.press.y()) * (vMax_ - vMin_) / (yMax_ - yMin_);

    // One change notification per step, after the keys stand at their new places.
    channel->setNotifiesChanges(false);
    // The keys from the previous step have to go before the new ones are set, or the drag would
    // leave a trail of keys behind.
    channel->removeValuesForKeyframes(drag_.currentKeys);
    YKKeyFramedChannel::Keys keys;
    std::vector<float> values;
    for (size_t i = 0; i < drag_.startKeys.size(); ++i) {
        const float start = drag_.startKeys[i]->seconds();
        float t = start + dt;
        float v = channel->convertValueToUserUnit(drag_.startValues[i]) + dv;
        // Each key snaps by itself, with the value still in the user unit, so the distances
        // between keys can change. Snapping comes after the shift was clamped, which is why the
        // limits are passed on to YKKeyDragKeyTime as well.
        if (snap_) {
            t = YKChannelViewSnap(t, drag_.stepT, snapSubdivs_);
            v = YKChannelViewSnap(v, drag_.stepV, snapSubdivs_);
        }
        auto key = drag_.startKeys[i]->copy();
        key->setTime(YKKeyDragKeyTime(start, t, limits));
        keys.push_back(std::move(key));
        values.push_back(channel->convertValueFromUserUnit(v));
    }
    // The Hermite parameters read at the press go back in with the values, since removing the keys
    // took them out of the channel.
    channel->setValuesHermiteValuesForKeyframes(values, drag_.startParams, keys);
    channel->setNotifiesChanges(true);
    channel->didChange();

    // Keys are identified by their times, so the selection must follow to the new ones; the old
    // times no longer name the dragged keys.
    selectedKeys_.clear();
    for (const auto& key : keys)
        selectedKeys_.push_back(key->copy());
    if (!keys.empty()) {
        spTime_ = keys.front()->seconds();
        spValue_ = channel->valueForKeyframe(*keys.front());
    }
    // This becomes the list the next move removes. The move comes last because the selection and
    // the coordinate readout above still read from keys.
    drag_.currentKeys = std::move(keys);
    setNeedsDisplay();
}

// Copies out what it needs and resets drag_ first, so anything called from here on finds no drag
// running. The inner step closes at the end of its block, before gesture does, and so nests within
// the group opened by the press.
void YKChannelView::endDrag() {
    const Drag kind = drag_.kind;
    std::shared_ptr<YKKeyFramedChannel> channel = drag_.channel;
    const std::shared_ptr<YKChannelUndoGroup> gesture = std::move(drag_.gesture); // closes when this ends
    drag_ = DragState{};
    if (kind == Drag::rubberBand) {
        selecting_ = false;
        setNeedsDisplay();
        // The delegate hears of a rubber-band selection once, on release, and not on each move.
        tellDelegateSelectionChanged();
    } else if (kind == Drag::keys && channel) {
        // The drag's net change becomes one undo step, or joins the step of the key the press added.
        YKChannelUndoGroup step(*channel);
        if (!gesture)
            step.setActionName(YKChannelsLocalizedString("undo_channel_move_keys"));
        channel->stopManipulating();
        showPointCoords_ = false;
        setNeedsDisplay();
    }
}

// ---- keyboard ----

namespace {
bool isDeleteKey(const QKeyEvent& event) {
    const QString text = event.text();
    // Character 127 is the ASCII delete code, accepted for events that carry it as text under
    // another key code.
    return event.key() == Qt::Key_Delete || event.key() == Qt::Key_Backspace ||
           (!text.isEmpty() && text.front().unicode() == 127);
}
} // namespace

bool YKChannelView::event(QEvent* event) {
    // Accepting the override makes Qt send the key here as a key press instead of triggering a
    // shortcut bound to it, such as a menu command.
    if (event->type() == QEvent::ShortcutOverride && isDeleteKey(*static_cast<QKeyEvent*>(event))) {
        event->accept(); // delivered as a key press
        return true;
    }
    return QWidget::event(event);
}

void YKChannelView::keyPressEvent(QKeyEvent* event) {
    if (isDeleteKey(*event))
        deleteSelectedKeys();
    // Other keys do nothing here and go no further either.
    event->accept();
}

void YKChannelView::deleteSelectedKeys() {
    YKKeyFramedChannel* channel = keyframedPrimary();
    if (!channel || selectedKeys_.empty())
        return;
    // The list is handed over first: removing the keys notifies, and observers may read the selection.
    const YKKeyFramedChannel::Keys keys = std::exchange(selectedKeys_, {});
    YKChannelUndoGroup step(*channel); // each key registers its own inverse; the deletion is one step
    step.setActionName(YKChannelsLocalizedString("undo_channel_delete_keys"));
    channel->removeValuesForKeyframes(keys);
    setNeedsDisplay();
}

// ---- double click ----

bool YKChannelView::takeKeyAt(const QPointF& point) {
    const YKKeyCell* cell = keyframedPrimary() ? findKeyCellForMouseLocation(point) : nullptr;
    if (!cell)
        return false;
    // A key within a larger selection leaves that selection whole, so a command from the context
    // menu applies to all the selected keys.
    if (!isSelected(*cell->time())) {
        selectedKeys_ = {cell->time()->copy()};
        tellDelegateSelectionChanged();
        setNeedsDisplay();
    }
    return true;
}

void YKChannelView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the two selected the key (and its drag, which moved nothing, ended with its release).
    if (event->button() != Qt::LeftButton || drag_.kind != Drag::none) {
        event->ignore();
        return;
    }
    refreshBounds();
    if (!takeKeyAt(viewPointFromWidget(event->position()))) {
        mousePressEvent(event); // elsewhere the second click is a click as any other
        return;
    }
    event->accept();
    emit editKeysRequested();
}

// ---- actions ----

void YKChannelView::fitChannel() {
    const YKKeyFramedChannel* channel = keyframedPrimary();
    if (!channel)
        return;
    const _YKRect r = channel->boundingRectInUserUnit();
    // Leaves a tenth of the extent free on each side: keys from 2 to 12 seconds give a window of 1
    // to 13.
    tMin_ = float(r.x - r.width / 10);
    tMax_ = float(r.x + r.width + r.width / 10);
    vMin_ = float(r.y - r.height / 10);
    vMax_ = float(r.y + r.height + r.height / 10);
    setNeedsDisplay();
}

void YKChannelView::addKeyAtCurrentTime() {
    if (!primaryChannel_)
        return;
    const auto time = YKTime::timeWithReal(currentTime_);
    YKChannelUndoGroup step(*primaryChannel_);
    step.setActionName(YKChannelsLocalizedString("undo_channel_add_key"));
    // Writes the value the channel already has at this time, so the key pins the present value
    // instead of introducing a new one.
    primaryChannel_->setValue(primaryChannel_->valueForTime(*time), *time);
    setNeedsDisplay();
}

void YKChannelView::removeSelectedKeys() {
    if (!keyframedPrimary())
        return;
    // The loop runs over a copy, so observers that alter the selection during a removal cannot
    // disturb it.
    const YKKeyFramedChannel::Keys keys = selectedKeys_;
    YKChannelUndoGroup step(*primaryChannel_);
    step.setActionName(YKChannelsLocalizedString("undo_channel_delete_keys"));
    for (const auto& key : keys)
        deleteKeyForTime(*key);
}

// Opens no undo group of its own; removeSelectedKeys wraps its calls in one so they undo together.
void YKChannelView::deleteKeyForTime(const YKTime& time) {
    if (YKKeyFramedChannel* channel = keyframedPrimary()) {
        channel->removeValueForKeyframe(time);
        setNeedsDisplay();
    }
}

// The timeline's mouse gestures: scrubbing and selecting in the header, resizing and reordering targets, resizing
// and moving transitions, shifting movie stacks, and Shift+wheel zoom. Each gesture is one undo step: a group is
// opened at the press and closed at the release.
#include "VLTimeline.h"

#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLRetained.h"
#include "VLStack.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"
#include "YKTimebase.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

/// Whether `p` lies in `r`, its left and top edges included and its right and bottom edges not.
bool inRect(const QPointF& p, const QRect& r) {
    // With half-open edges a point on the border of two adjoining rectangles hits only the right
    // or lower one. A rectangle with no width or a negative one is never hit.
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

// If the limits cross, the upper one wins: 4 between 5 and 3 is first raised to 5 and then lowered
// to 3.
_YKTimeValue clampTime(_YKTimeValue t, _YKTimeValue low, _YKTimeValue high) {
    if (YKT_LT(t, low))
        t = low;
    if (YKT_GT(t, high))
        t = high;
    return t;
}

} // namespace

// One position is given in two counts: `tv` on the editing grid, counted from the editing offset,
// and `rtv` on the render grid in project time. The header works with the first; targets,
// transitions and movies work with the second.
VLTimeline::Pointer VLTimeline::pointerAt(const QPointF& position) const {
    const auto t = static_cast<float>(timeFromCoordinate(position.x()));
    return {position, timeValueWithSeconds(t), renderTimeValueWithSeconds(t)};
}

void VLTimeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressAt(event->position(), event->modifiers() & Qt::ShiftModifier, 1);
}

// Qt sends a press and a release before the double click and another release after it. The second
// click is thus a gesture of its own, and its count of 2 is kept in `clickCount_` until release()
// reads it.
void VLTimeline::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    pressAt(event->position(), event->modifiers() & Qt::ShiftModifier, 2);
}

void VLTimeline::mouseMoveEvent(QMouseEvent* event) {
    // With no left button held this is plain hovering, and the areas gathered by
    // updateTrackingAreas decide the cursor.
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(cursorRects_.cursorAtPoint(event->position()));
        return;
    }
    dragTo(event->position(), event->modifiers() & Qt::ShiftModifier);
}

void VLTimeline::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    release(clickCount_);
}

void VLTimeline::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        // The scroll area scrolls.
        event->ignore();
        return;
    }
    // Some systems turn a Shift wheel into a horizontal one.
    const QPoint angle = event->angleDelta();
    // An ordinary wheel notch is 120 units and changes the zoom by one percent: 120 multiplies it
    // by 1.01, and -240 by 0.98.
    const double notches = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    setZoom(zoom_ * (1 + 0.01 * notches));
    event->accept();
}

// Starts a gesture: records where it began, finds what was hit and sets `state_`, which dragTo and
// release act on. A press during a running gesture is ignored, so its undo group and saved values
// are not overwritten.
void VLTimeline::pressAt(const QPointF& position, bool shift, int clickCount) {
    if (!document_ || state_ != idle)
        return;
    clickCount_ = clickCount;
    const Pointer at = pointerAt(position);
    // Opened before anything is changed, so that what the press itself does belongs to the same
    // undo step as the drag.
    gestureUndoGroup_ = std::make_unique<VLUndoGroup>(document_->undoManager());
    downStart_ = selectionStart_;
    downStop_ = selectionStop_;
    downTv_ = at.tv;
    downRtv_ = at.rtv;
    manipulationTime_ = at.rtv;
    // Shown for every press at first; the gestures that do not use the line hide it again below,
    // and release() hides it in all cases.
    setShowsManipulationTime(true);

    // The header is tested first because it stays at the top of the visible part and can cover
    // targets when the timeline is scrolled down.
    if (inRect(at.p, timeHeaderRect())) {
        setTime(at.tv);
        if (shift) {
            // With Shift the selection is extended rather than replaced, and the result becomes
            // the base from which the drag extends further.
            extendSelection(at.tv, selectionStart_, selectionStop_);
            downStart_ = selectionStart_;
            downStop_ = selectionStop_;
        } else {
            setSelectionStart(at.tv);
            setSelectionStop(at.tv);
        }
        setShowsManipulationTime(false);
        state_ = headerScrub;
        return;
    }
    for (const auto& target : document_->morphTargets()) {
        if (!inRect(at.p, morphTargetRect(*target)))
            continue;
        downTarget_ = target;
        // A press anywhere in a target selects it, handle or not.
        if (document_->selectedMorphTarget() != target.get())
            document_->selectMorphTarget(target.get());
        if (inRect(at.p, morphTargetResizeRect(*target))) {
            state_ = targetResize;
            const auto last = target->lastTransition();
            // A target cannot be made shorter than its last transition. Transition times count
            // from the target's start, so that is added: a start of 4 and a last end of 3 give a
            // minimum of 7.
            downMinTime_ = last ? YKTimeValueAdd(target->startTime(), last->endTime()) : target->startTime();
            downMaxTime_ = YKTimeValuePositiveInfinity;
        } else if (inRect(at.p, morphTargetMoveRect(*target))) {
            state_ = targetMove;
            setShowsManipulationTime(false);
            setCursor(Qt::ClosedHandCursor);
            cursorPushed_ = true;
        } else if (!pressTransitions(at, *target)) {
            const auto& stacks = target->stacks();
            for (size_t i = 0; i < stacks.size(); ++i) {
                if (stacks[i]->isMovie() && inRect(at.p, stackMoveRect(static_cast<int32_t>(i), *target))) {
                    state_ = movieStackMove;
                    setShowsManipulationTime(false);
                    downStack_ = stacks[i];
                    downStack_->startManipulating();
                    break;
                }
            }
        }
        break;
    }
    // The step the drag makes (a click alone makes none) is named after what it changes; a move of a target is
    // named when it is dropped.
    const char* stepName = state_ == targetResize       ? "undo_target_duration"
                           : state_ == transitionResize ? "undo_transition_length"
                           : state_ == transitionMove   ? "undo_move_transition"
                           : state_ == movieStackMove   ? "undo_movie_start"
                                                        : nullptr;
    if (stepName)
        gestureUndoGroup_->setActionName(VLLocalizedString(stepName));
    update();
}

// Looks for a transition handle under the pointer and, if there is one, sets the gesture's state
// and limits and selects the transition. It returns false with nothing changed, and pressAt then
// tries the movie rows.
bool VLTimeline::pressTransitions(const Pointer& at, VLMorphTarget& target) {
    const std::shared_ptr<YKTimebase> render = document_->renderTimebase();
    const _YKTimeValue start = target.startTime();
    const auto morphCount = static_cast<int32_t>(target.morphTransitions().size());
    for (const auto* list : {&target.morphTransitions(), &target.warpTransitions()}) {
        const int32_t base = list == &target.morphTransitions() ? 0 : morphCount;
        for (size_t j = 0; j < list->size(); ++j) {
            const auto& transition = (*list)[j];
            // Neighbours are taken from the same list, so a warp transition is limited by other
            // warp transitions and not by morph transitions, though both share one numbering for
            // their rectangles.
            const VLMorphTransition* prev = j > 0 ? (*list)[j - 1].get() : nullptr;
            const VLMorphTransition* next = j + 1 < list->size() ? (*list)[j + 1].get() : nullptr;
            const auto index = base + static_cast<int32_t>(j);
            if (inRect(at.p, transitionStartResizeRect(index, target))) {
                YKLogVerbose("resizing transition start");
                state_ = transitionResize;
                downResizeStart_ = true;
                // The limits are in project time. The start may go back to the previous
                // transition's end and forward to one render step before its own end: with the
                // target at 10, a previous end of 1, an own end of 3 and steps of 0.04, that is 11
                // to 12.96.
                downMinTime_ = prev ? YKTimeValueAdd(start, prev->endTime()) : start;
                render->getTimeBefore(downMaxTime_, YKTimeValueAdd(start, transition->endTime()));
            } else if (inRect(at.p, transitionEndResizeRect(index, target))) {
                YKLogVerbose("resizing transition end");
                state_ = transitionResize;
                downResizeStart_ = false;
                // The mirror case: the end stays at least one render step after the start, and at
                // most at the next transition's start or the target's end.
                render->getTimeAfter(downMinTime_, YKTimeValueAdd(transition->startTime(), start));
                downMaxTime_ = next ? YKTimeValueAdd(start, next->startTime()) : target.endTime();
            } else if (inRect(at.p, transitionMoveRect(index, target))) {
                YKLogVerbose("moving transition");
                state_ = transitionMove;
                setShowsManipulationTime(false);
                // These limits are distances, so the target's start cancels out. For a transition
                // from 2 to 3 between one ending at 1 and one starting at 5, they are -1 and +2.
                downMinDelta_ = prev ? YKTimeValueSubtract(prev->endTime(), transition->startTime())
                                     : YKTimeValueNegate(transition->startTime());
                downMaxDelta_ =
                    YKTimeValueSubtract(next ? next->startTime() : target.duration(), transition->endTime());
                YKLogVerbose("moving data: min|{} max|{}", YKTimeValueGetSeconds(downMinDelta_),
                             YKTimeValueGetSeconds(downMaxDelta_));
            } else {
                continue;
            }
            target.setSelectedTransition(transition.get());
            downTransition_ = transition;
            downTransition_->startManipulating();
            return true;
        }
    }
    return false;
}

void VLTimeline::dragTo(const QPointF& position, bool shift) {
    if (!document_)
        return;
    const Pointer at = pointerAt(position);
    manipulationTime_ = at.rtv;
    // Measured from the press and not from the previous mouse event, so moves are added to the
    // saved times and rounding does not build up.
    const _YKTimeValue delta = YKTimeValueSubtract(at.rtv, downRtv_);
    switch (state_) {
    case headerScrub:
        setTime(at.tv);
        if (shift) {
            extendSelection(at.tv, downStart_, downStop_);
        } else {
            setSelectionStart(at.tv);
            setSelectionStop(at.tv);
            // The base moves along while Shift is up, so pressing Shift in the middle of a drag
            // extends from the last point reached.
            downStart_ = at.tv;
            downStop_ = at.tv;
        }
        break;
    case targetResize: {
        const _YKTimeValue c = clampTime(at.rtv, downMinTime_, downMaxTime_);
        // The line shows the time actually applied, which stops at the limit even when the pointer
        // goes on.
        manipulationTime_ = c;
        _YKTimeValue duration = YKTimeValueSubtract(c, downTarget_->startTime());
        // A target never lasts zero: one render period at least.
        if (YKTimeValueIsZero(duration))
            document_->renderTimebase()->getTimeAfter(duration, duration);
        downTarget_->setDuration(duration);
        updateSize();
        break;
    }
    case transitionResize: {
        const _YKTimeValue c = clampTime(at.rtv, downMinTime_, downMaxTime_);
        manipulationTime_ = c;
        // Clamping is done in project time, where the limits are; the transition itself takes
        // times counted from its target's start.
        const _YKTimeValue relative = YKTimeValueSubtract(c, downTarget_->startTime());
        if (downResizeStart_)
            downTransition_->setStartTime(relative);
        else
            downTransition_->setEndTime(relative);
        update();
        break;
    }
    case transitionMove: {
        YKLogVerbose("drag: {}, min:{}, max:{}", YKTimeValueGetSeconds(delta), YKTimeValueGetSeconds(downMinDelta_),
                     YKTimeValueGetSeconds(downMaxDelta_));
        const _YKTimeValue s = clampTime(delta, downMinDelta_, downMaxDelta_);
        YKLogVerbose("modif: {}", YKTimeValueGetSeconds(s));
        // The same clamped distance is added to both saved ends, so the transition keeps its
        // length while it moves.
        downTransition_->setStartTime(YKTimeValueAdd(downTransition_->savedStartTime(), s));
        downTransition_->setEndTime(YKTimeValueAdd(downTransition_->savedEndTime(), s));
        update();
        break;
    }
    case targetMove:
        dragTargetMove(at);
        break;
    case movieStackMove:
        downStack_->setTimeOffset(YKTimeValueAdd(delta, downStack_->savedTimeOffset()));
        update();
        break;
    default:
        break;
    }
}

// Only works out where the target would land and stores it for the insertion bar; the list is not
// changed until release().
void VLTimeline::dragTargetMove(const Pointer& at) {
    // The targets lie in project time: the render grid's time under the pointer, not the editing grid's, which
    // counts from the selected target's offset.
    const _YKTimeValue t = at.rtv;
    const auto& targets = document_->morphTargets();
    const auto count = static_cast<int32_t>(targets.size());
    int32_t own = -1;
    for (int32_t i = 0; i < count; ++i)
        if (targets[size_t(i)] == downTarget_)
            own = i;
    // With no target under the pointer the drop goes after the last one.
    int32_t k = count;
    if (VLMorphTarget* under = document_->morphTargetForTime(t)) {
        for (int32_t i = 0; i < count; ++i)
            if (targets[size_t(i)].get() == under)
                k = i;
        // The left half of a target means before it and the right half after it, the middle
        // included. For target 1 lasting from 4 to 8, time 5 gives gap 1 and time 6 gives gap 2.
        const _YKTimeValue middle = YKTimeValueAdd(under->startTime(), YKTimeValueMultiply(under->duration(), 0.5));
        if (!YKT_LT(t, middle))
            ++k;
    }
    // Dropping at its own place or right after itself moves nothing.
    if (k == own || k == own + 1)
        k = -1;
    // Repaints only when the bar changes place, not with each mouse move.
    if (k != targetFlashIndex_) {
        targetFlashIndex_ = k;
        update();
    }
    setCursor(Qt::ClosedHandCursor);
}

void VLTimeline::release(int clickCount) {
    if (!document_)
        return;
    setShowsManipulationTime(false);
    switch (state_) {
    case transitionResize:
    case transitionMove: {
        // Manipulation ends before the editor is called, so the editor is not opened on a
        // transition still being dragged. The undo group is still open during that call.
        const auto transition = downTransition_;
        transition->stopManipulating();
        if (clickCount == 2 && showBlendMotionEditor)
            showBlendMotionEditor(transition.get());
        break;
    }
    case targetMove: {
        if (targetFlashIndex_ >= 0) {
            const auto& targets = document_->morphTargets();
            // The target's place is looked up at the drop. Both numbers refer to the list as it
            // stands before the move, with the second one naming a gap that may equal the count.
            const auto own = std::find(targets.begin(), targets.end(), downTarget_) - targets.begin();
            if (gestureUndoGroup_)
                gestureUndoGroup_->setActionName(VLLocalizedString("undo_move_target"));
            document_->moveTargetFrom(own, targetFlashIndex_);
        }
        targetFlashIndex_ = -1;
        if (cursorPushed_) {
            unsetCursor();
            cursorPushed_ = false;
        }
        update();
        break;
    }
    case movieStackMove:
        downStack_->stopManipulating();
        break;
    default:
        break;
    }
    // Until this is set back to idle, pressAt ignores new presses. The references taken at the
    // press are dropped with it.
    state_ = idle;
    downTarget_.reset();
    downStack_.reset();
    downTransition_.reset();
    // A selection dragged to the left ends with its stop before its start and is swapped here.
    // Both values are copied first because the setters overwrite them, and setting the stop first
    // keeps the pair in order between the two calls: 5 and 2 become 5 and 5, then 2 and 5.
    if (YKT_LT(selectionStop_, selectionStart_)) {
        const _YKTimeValue start = selectionStart_;
        const _YKTimeValue stop = selectionStop_;
        setSelectionStop(start);
        setSelectionStart(stop);
    }
    // Closed last, so that the drop, the end of manipulation and the swapped selection all fall
    // inside the gesture's undo step.
    gestureUndoGroup_.reset();
}

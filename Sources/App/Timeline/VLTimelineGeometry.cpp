// Where everything of the timeline lies: the rectangles are shared by drawing, hit testing and cursor areas.
#include "VLTimeline.h"
#include "YKPixelRounding.h"

#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLStack.h"
#include "PMTexture.h"
#include "YKTimebase.h"

#include <algorithm>

// The ticks of the header and those of the rows both ask here, so they appear at the same zoom:
// from 96 pixels per second up.
bool VLTimeline::shouldDrawTimebase() const {
    return static_cast<float>(coordinateFromTimeDiff(1)) >= 96.0f;
}

// Rounds down to the editing grid. The result counts from the editing offset, which must be added
// back to place it on the timeline: with an offset of 2 and a grid of 0.04 s, 5.03 seconds gives
// 3.00.
_YKTimeValue VLTimeline::timeValueWithSeconds(double seconds) const {
    if (!document_)
        return YKTimeValueZero;
    return document_->editingTimebase()->timeLowerThanOrEqualToSeconds(
        seconds - YKTimeValueGetSeconds(document_->editingTimebaseOffset()));
}

// Rounds down to the render grid. No offset is involved, so the result can be compared directly
// with the start and end times of targets.
_YKTimeValue VLTimeline::renderTimeValueWithSeconds(double seconds) const {
    if (!document_)
        return YKTimeValueZero;
    return document_->renderTimebase()->timeLowerThanOrEqualToSeconds(seconds);
}

// When scrolled 300 pixels to the right, x() is -300 and the visible part starts at 300. The
// intersection matters when the widget is smaller than the viewport.
QRect VLTimeline::visibleRect() const {
    // Inside a scroll area the widget sits at minus the scroll offsets in the viewport.
    if (const QWidget* clip = parentWidget())
        return QRect(-x(), -y(), clip->width(), clip->height()).intersected(rect());
    return rect();
}

QRect VLTimeline::wideTimeHeaderRect() const {
    const QRect v = visibleRect();
    return QRect(v.x(), v.y(), v.width(), timeHeaderHeight);
}

// In a view narrower than 100 pixels the width is not positive, and the rectangle counts as empty.
QRect VLTimeline::timeHeaderRect() const {
    const QRect v = visibleRect();
    return QRect(v.x() + 100, v.y(), v.width() - 100, timeHeaderHeight);
}

// Follows horizontal scrolling only: its top is fixed in the widget, so it moves vertically with
// the rows.
QRect VLTimeline::channelHeaderRect() const {
    return QRect(visibleRect().x(), timeHeaderHeight, 100, height());
}

QRect VLTimeline::morphTargetRect(VLMorphTarget& target) const {
    // Both ends are mapped in single precision and the width rounded from their difference, less one pixel, so
    // that adjacent targets stay one pixel apart whatever the zoom.
    const float xs = static_cast<float>(coordinateFromTime(static_cast<float>(YKTimeValueGetSeconds(target.startTime()))));
    const float xe = static_cast<float>(coordinateFromTime(static_cast<float>(YKTimeValueGetSeconds(target.endTime()))));
    // A target from x = 100 to x = 300 is 199 pixels wide, which leaves the last pixel free before
    // a neighbour starting at 300.
    return QRect(YKRoundPixel(xs), timeHeaderHeight, YKRoundPixel(xe - xs) - 1,
                 stackRowPitch * static_cast<int>(target.stackCount()));
}

// The strip above the first row, short of the 10 pixels at the right end that belong to the resize
// handle.
QRect VLTimeline::morphTargetMoveRect(VLMorphTarget& target) const {
    const QRect t = morphTargetRect(target);
    return QRect(t.x(), t.y(), t.width() - 10, stackRowOffset);
}

QRect VLTimeline::morphTargetResizeRect(VLMorphTarget& target) const {
    const QRect t = morphTargetRect(target);
    return QRect(t.x() + t.width() - 10, t.y(), 10, 10);
}

// A row normally spans its target. A negative index is allowed and gives a rectangle without
// looking up a stack.
QRect VLTimeline::stackRect(int32_t index, VLMorphTarget& target) const {
    const QRect t = morphTargetRect(target);
    QRect s(t.x(), t.y() + stackRowPitch * index + stackRowOffset, t.width(), stackRowHeight);
    VLStack* stack = index >= 0 ? target.stackAtIndex(static_cast<uint64_t>(index)) : nullptr;
    if (stack && stack->isMovie()) {
        // A movie's row is as long as its movie.
        const std::shared_ptr<YKTimebase> timebase = stack->timebase();
        const double offset = YKTimeValueGetSeconds(stack->timebaseOffset());
        const double beginning = YKTimeValueGetSeconds(timebase->beginning());
        const int x = YKRoundPixel(static_cast<float>(coordinateFromTime(beginning, offset)));
        const int length = YKRoundPixel(
            static_cast<float>(coordinateFromTimeDiff(YKTimeValueGetSeconds(timebase->end()) - beginning)));
        // setX() moves the left edge and keeps the right one, so the width has to be set after it.
        // The row is cut at the target's right end: with that end at 500, `x` at 450 and a length
        // of 200, 50 pixels remain.
        s.setX(x);
        s.setWidth(std::min(t.x() + t.width() - x, length));
    }
    return s;
}

// Only the upper half of a row can be grabbed. A press on the lower half still selects the target
// but does not shift the movie.
QRect VLTimeline::stackMoveRect(int32_t index, VLMorphTarget& target) const {
    const QRect s = stackRect(index, target);
    return QRect(s.x(), s.y(), s.width(), s.height() / 2);
}

// `index` counts the morph transitions first and the warp transitions after them, as
// pressTransitions does. An index out of range gives a null rectangle.
QRect VLTimeline::transitionRect(int32_t index, VLMorphTarget& target) const {
    const QRect t = morphTargetRect(target);
    if (index < 0 || static_cast<uint64_t>(index) >= target.transitionCount())
        return QRect();
    const VLMorphTransition& transition = *target.transitionAtIndex(static_cast<uint64_t>(index));
    const auto morphCount = static_cast<int32_t>(target.morphTransitions().size());
    // Transition times count from the target's start.
    const double start = YKTimeValueGetSeconds(target.startTime());
    const int xa = YKRoundPixel(static_cast<float>(coordinateFromTime(YKTimeValueGetSeconds(transition.startTime()), start)));
    const int xb = YKRoundPixel(static_cast<float>(coordinateFromTime(YKTimeValueGetSeconds(transition.endTime()), start)));
    const int y = t.y() + stackRowPitch * (std::min(index, morphCount) + 1) - stackRowOffset;
    return QRect(xa, y, xb - xa, stackRowPitch - stackRowHeight);
}

// The two handles and the move area share out the transition without overlapping when there is
// room: at a width of 60 they cover 4 to 12, 48 to 56 and 12 to 48. At 24 pixels or less the move
// area is empty, and below that the handles begin to overlap. pressTransitions tests the start
// handle first, so that one wins.
QRect VLTimeline::transitionStartResizeRect(int32_t index, VLMorphTarget& target) const {
    const QRect r = transitionRect(index, target);
    return QRect(r.x() + 4, r.y(), 8, r.height());
}

QRect VLTimeline::transitionEndResizeRect(int32_t index, VLMorphTarget& target) const {
    const QRect r = transitionRect(index, target);
    return QRect(r.x() + r.width() - 12, r.y(), 8, r.height());
}

QRect VLTimeline::transitionMoveRect(int32_t index, VLMorphTarget& target) const {
    const QRect r = transitionRect(index, target);
    return QRect(r.x() + 12, r.y(), r.width() - 24, r.height());
}

void VLTimeline::updateTrackingAreas() {
    // The list is rebuilt from nothing; without the clearing, areas of moved or removed items
    // would stay behind and pile up with each paint.
    cursorRects_.removeAll();
    if (document_) {
        for (const auto& target : document_->morphTargets()) {
            VLMorphTarget& each = *target;
            cursorRects_.yk_addTrackingRect(morphTargetResizeRect(each), Qt::SizeHorCursor);
            cursorRects_.yk_addTrackingRect(morphTargetMoveRect(each), Qt::OpenHandCursor);
            const auto stackCount = static_cast<int32_t>(each.stackCount());
            // The last stack gets no hand cursor. The texture list may be shorter than the stacks
            // or have empty places, so both are tested before use.
            for (int32_t i = 0; i + 1 < stackCount; ++i) {
                const auto& textures = each.textures();
                if (static_cast<size_t>(i) < textures.size() && textures[size_t(i)] &&
                    textures[size_t(i)]->isMovieTexture())
                    cursorRects_.yk_addTrackingRect(stackMoveRect(i, each), Qt::OpenHandCursor);
            }
            const auto count = static_cast<int32_t>(each.transitionCount());
            for (int32_t i = 0; i < count; ++i) {
                cursorRects_.yk_addTrackingRect(transitionStartResizeRect(i, each), Qt::SizeHorCursor);
                cursorRects_.yk_addTrackingRect(transitionEndResizeRect(i, each), Qt::SizeHorCursor);
                cursorRects_.yk_addTrackingRect(transitionMoveRect(i, each), Qt::OpenHandCursor);
            }
        }
    }
    cursorRects_.yk_addTrackingRect(timeHeaderRect(), Qt::SizeHorCursor);
}

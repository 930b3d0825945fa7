// What the timeline draws, back to front: the backdrop, targets with their rows and transitions, the channel-header
// column, the time header, the selection, the manipulation line, the cursor and the insertion bar.
#include "VLTimeline.h"
#include "VLTimelineBackgrounds.h"
#include "YKPixelRounding.h"

#include "VLCurve.h"
#include "VLCurveDrawing.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLStack.h"
#include "YKTime.h"
#include "YKTimeRange.h"
#include "YKTimebase.h"
#include "YKTimedBoolean.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor grey(double level, double alpha = 1.0) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

/// A curve colour blended `fraction` of the way to white.
QColor towardsWhite(const std::array<float, 4>& rgba, double fraction) {
    // Each channel covers `fraction` of its distance to 1: with 0.55, a channel of 0.2 becomes 0.2
    // + 0.8 * 0.55 = 0.64. The fourth component is not read, so the result is opaque.
    auto blend = [fraction](float c) { return float(c + (1.0 - c) * fraction); };
    return QColor::fromRgbF(blend(rgba[0]), blend(rgba[1]), blend(rgba[2]));
}

QFont labelFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(9);
    return font;
}

// Without a document the offset is zero, so the header and the cursor can still be placed.
double timebaseOffsetSeconds(const VLDocument* document) {
    return document ? YKTimeValueGetSeconds(document->editingTimebaseOffset()) : 0.0;
}

/// Where the marks of a movie or warp row go: the row less its last pixel, and the seconds its times count from.
struct MarkRow {
    QRect rect;
    double offset;
};

// The stack at `index` must exist, because it is dereferenced here unchecked. drawStack returns
// early on a null stack before it calls the functions that use this.
MarkRow markRow(const VLTimeline& timeline, int32_t index, VLMorphTarget& target) {
    QRect s = timeline.stackRect(index, target);
    s.setWidth(s.width() - 1);
    return {s, YKTimeValueGetSeconds(target.stackAtIndex(static_cast<uint64_t>(index))->timebaseOffset())};
}

// Guards the tick loops against a timebase that would never end inside the rectangle.
constexpr int maximumTicks = 1 << 16;

} // namespace

void VLTimeline::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    drawRect(painter, event->rect());
}

// The order of the calls is the stacking order, and `current` is handed along by reference:
// drawTimeHeader sets it to its line grey, drawTimeSelection may replace it with a translucent
// colour, and drawManipulationTime uses whatever is left. Moving one of these calls therefore
// changes colours as well as overlap.
void VLTimeline::drawRect(QPainter& painter, const QRect& dirty) {
    const QRect v = visibleRect();
    // The backdrop lies under the whole area below the time header, not under the part being repainted: it
    // scrolls with the rows, and a strip repainted alone shows the same pixels as a whole repaint.
    painter.save();
    // Intersecting keeps any clip the painter already has. The restore below lifts the clip again,
    // so that the later steps are not bound by it.
    painter.setClipRect(dirty, Qt::IntersectClip);
    VLTimelineBackgrounds::shared().background.drawInRect(
        painter, QRectF(0, timeHeaderHeight, width(), height() - timeHeaderHeight));
    painter.restore();
    if (document_)
        for (const auto& target : document_->morphTargets())
            drawMorphTarget(painter, *target, dirty);

    QColor current = grey(0.7);
    painter.fillRect(channelHeaderRect(), current);
    drawTimeHeader(painter, dirty, current);
    painter.fillRect(QRect(v.x(), timeHeaderHeight - 1, 100, 1), current);
    drawTimeSelection(painter, current);
    drawManipulationTime(painter, current);
    drawCursor(painter);
    drawMoveTargetFlash(painter);
    // The cursor areas are rebuilt with each paint, from the same rectangle functions the drawing
    // uses. A change that moves a rectangle needs an update() for the areas to follow.
    updateTrackingAreas();
}

void VLTimeline::drawMorphTarget(QPainter& painter, VLMorphTarget& target, const QRect& dirty) {
    const auto& backgrounds = VLTimelineBackgrounds::shared();
    const bool selected = document_ && document_->selectedMorphTarget() == &target;
    (selected ? backgrounds.selectedTarget : backgrounds.unselectedTarget).drawInRect(painter, morphTargetRect(target));
    const auto stacks = static_cast<int32_t>(target.stackCount());
    // Rows go first and transitions after them, so a transition is painted over any row it
    // touches.
    for (int32_t i = 0; i < stacks; ++i)
        drawStack(painter, i, target, dirty);
    const auto transitions = static_cast<int32_t>(target.transitionCount());
    for (int32_t i = 0; i < transitions; ++i)
        drawTransition(painter, i, target);
}

void VLTimeline::drawStack(QPainter& painter, int32_t index, VLMorphTarget& target, const QRect& dirty) {
    const QRect s = stackRect(index, target);
    VLTimelineBackgrounds::shared().stackMain.drawInRect(painter, s);
    VLStack* stack = target.stackAtIndex(static_cast<uint64_t>(index));
    // Other rows show only their background. The null test also protects the helpers below, which
    // fetch the same stack again and use it without a check.
    if (!stack || !(stack->isMovie() || stack->isWarp()))
        return;
    const VLCurveDrawingStyle& style = VLCurveDrawingStyle::shared();
    const QColor normal = towardsWhite(style.normalCurveColor, 0.55);
    const QColor selectedColour = towardsWhite(style.selectedCurveColor, 0.55);
    const auto selected = target.selectedCurves();
    // The selected curves are painted over the marks of all curves, at the same height. Both
    // colours are equal in these two calls, so it makes no difference here whether a time is
    // shared by every curve. The active bands start 10 pixels lower, right below the 10 pixel high
    // keyframe marks.
    drawKeyframesForCurves(painter, target.curves(), target, index, dirty, 0, normal, normal);
    drawKeyframesForCurves(painter, selected, target, index, dirty, 0, selectedColour, selectedColour);
    drawActiveStateForCurves(painter, selected, target, index, dirty, 10, grey(0.7), grey(0.9));

    if (!shouldDrawTimebase())
        return;
    const std::shared_ptr<YKTimebase> timebase = stack->timebase();
    const double o = YKTimeValueGetSeconds(stack->timebaseOffset());
    // `t0` and `t1` are timeline seconds at the edges of the repainted part. The stack's timebase
    // counts from its own offset `o`, so `o` is subtracted to query it and added back to compare.
    const double t0 = timeFromCoordinate(dirty.x());
    const double t1 = timeFromCoordinate(dirty.x() + dirty.width());
    const double e = YKTimeValueGetSeconds(target.endTime());
    const QColor tick = grey(0.55);
    // Starting at the tick on or before the left edge means that a tick exactly on the edge is not
    // lost.
    _YKTimeValue t = timebase->timeLowerThanOrEqualToSeconds(t0 - o);
    for (int n = 0; n < maximumTicks; ++n) {
        painter.fillRect(QRect(YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(t), o))), s.y() + 13, 1, 20),
                         tick);
        _YKTimeValue next = YKTimeValueZero;
        // Stops when the timebase has no later time, or when the next tick would reach the
        // target's end or the right edge of the repainted part. With `o` = 2, an end of 5 and `t1`
        // = 8, a tick at 2.96 lies at 4.96 and is drawn, while one at 3 lies at 5 and ends the
        // loop.
        if (!timebase->getTimeAfter(next, t) || !(std::min(t1, e) > YKTimeValueGetSeconds(next) + o))
            break;
        t = next;
    }
}

void VLTimeline::drawTransition(QPainter& painter, int32_t index, VLMorphTarget& target) {
    // Cut to the target, so a transition reaching past its target does not paint over the
    // neighbour.
    const QRect r = transitionRect(index, target).intersected(morphTargetRect(target));
    const auto chosen = target.selectedTransition();
    // Testing `chosen` first keeps an empty selection from matching anything.
    const bool selected = chosen && chosen == target.transitionAtIndex(static_cast<uint64_t>(index));
    const auto& backgrounds = VLTimelineBackgrounds::shared();
    // When the artwork reports that it drew nothing, a flat fill stands in: pink for the selected
    // transition, blue for the others.
    if (!(selected ? backgrounds.transition : backgrounds.unselectedTransition).drawInRect(painter, r))
        painter.fillRect(r, selected ? QColor::fromRgbF(1, 0.5, 1) : QColor::fromRgbF(0.5, 0.5, 1));
}

// Marks each keyframe time of `curves` in one row, as wide as the timebase's step at that time. A
// time that all the curves share gets `allColor`, any other `someColor`: with three curves, a
// count of 3 gives the first and a count of 2 the second.
void VLTimeline::drawKeyframesForCurves(QPainter& painter, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                        VLMorphTarget& target, int32_t index, const QRect& dirty, int yOffset,
                                        const QColor& someColor, const QColor& allColor) {
    if (curves.empty())
        return;
    const MarkRow row = markRow(*this, index, target);
    const QRect& s = row.rect;
    const double o = row.offset;
    const std::shared_ptr<YKTimebase> timebase = target.stackAtIndex(static_cast<uint64_t>(index))->timebase();
    // Equal times of several curves count together and are drawn once.
    const QRect clip = s.intersected(dirty);
    for (const auto& [time, count] : keyframeCounts_.countsFor(curves, static_cast<uint64_t>(index))) {
        _YKTimeValue duration = YKTimeValueZero;
        // A time for which the timebase gives no duration has no width to draw and is skipped.
        if (!timebase->getDuration(duration, time))
            continue;
        const double seconds = YKTimeValueGetSeconds(time);
        // Both ends are rounded as positions, not the width on its own, so the marks of
        // neighbouring frames meet without a gap or an overlap. At 100 pixels per second a step of
        // 0.04 s is about 4 pixels wide; when zoomed out until both ends round to the same pixel,
        // the mark keeps 1 pixel.
        const int x0 = YKRoundPixel(float(coordinateFromTime(seconds, o)));
        const int x1 = YKRoundPixel(float(coordinateFromTime(seconds + YKTimeValueGetSeconds(duration), o)));
        const QRect mark = QRect(x0, s.y() + 13 + yOffset, std::max(1, x1 - x0), 10).intersected(clip);
        if (!mark.isEmpty())
            painter.fillRect(mark, count == curves.size() ? allColor : someColor);
    }
}

// Paints the stretches in which the curves are active, in two passes over one row: first where at
// least one is active, then where all are.
void VLTimeline::drawActiveStateForCurves(QPainter& painter, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                          VLMorphTarget& target, int32_t index, const QRect& dirty, int yOffset,
                                          const QColor& someColor, const QColor& allColor) {
    if (curves.empty())
        return;
    const MarkRow row = markRow(*this, index, target);
    const QRect& s = row.rect;
    const double o = row.offset;
    std::vector<std::shared_ptr<YKTimedBoolean>> states;
    states.reserve(curves.size());
    // A curve without a state for this stack is left out, so "all" means all the curves that have
    // one.
    for (const auto& curve : curves)
        if (auto state = curve->activeStateForStack(static_cast<uint64_t>(index)))
            states.push_back(std::move(state));
    const auto paint = [&](const std::shared_ptr<YKTimedBoolean>& combined, const QColor& colour) {
        if (!combined)
            return;
        for (const auto& range : combined->timeRangesForValue(true)) {
            const _YKTimeValue start = range->startTimeValue();
            const _YKTimeValue end = range->endTimeValue();
            // An infinite end has no coordinate. It is put at the edge of the repainted part, and
            // the intersection with the row then trims it.
            const int x0 = start.special == YKTimeSpecialNegativeInfinity
                               ? dirty.x()
                               : YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(start), o)));
            const int x1 = end.special == YKTimeSpecialPositiveInfinity
                               ? dirty.x() + dirty.width()
                               : YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(end), o)));
            const QRect band = QRect(x0, s.y() + 13 + yOffset, x1 - x0, 8).intersected(s);
            if (!band.isEmpty())
                painter.fillRect(band, colour);
        }
    };
    // The order matters, because the second pass must cover the first. With one curve active from
    // 0 to 4 and another from 2 to 6, `someColor` fills 0 to 6 and `allColor` then covers 2 to 4.
    paint(YKTimedBoolean::orCombinationOf(states), someColor);
    paint(YKTimedBoolean::andCombinationOf(states), allColor);
}

// Paints the header strip at the top of the visible part. The background spans the full width,
// while the selection and the second marks keep to the part right of the 100 pixel channel column.
// If nothing of the widget is being repainted, `current` stays as the caller set it.
void VLTimeline::drawTimeHeader(QPainter& painter, const QRect& dirty, QColor& current) {
    if (!dirty.intersects(rect()))
        return;
    const QRect r1 = timeHeaderRect().intersected(dirty);
    const QRect r2 = wideTimeHeaderRect().intersected(dirty);
    const double o = timebaseOffsetSeconds(document_);
    const double p = coordinateFromTimeDiff(1);
    painter.fillRect(r2, grey(0.85));
    if (isTimeSelected()) {
        const int xa = YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(selectionStart_), o)));
        const int xb = YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(selectionStop_), o)));
        // The stop can lie before the start while a selection is being dragged, since release()
        // puts them in order only at the end. Hence the minimum and the absolute width.
        painter.fillRect(QRect(std::min(xa, xb), r1.y(), std::abs(xb - xa), r1.height()).intersected(r1), grey(1));
    }
    current = grey(0.6);
    painter.fillRect(QRect(r2.x(), r2.y(), r2.width(), 1), current);
    painter.fillRect(QRect(r2.x(), r2.y(), 1, timeHeaderHeight), current);
    if (shouldDrawTimebase())
        drawTimebase(painter);

    if (r1.isEmpty())
        return;
    // Labels go on every `step`-th second, chosen from the pixels per second. With a step of 5 the
    // seconds 0, 5 and 10 get a number and a 6 pixel tick, and those between get a 4 pixel tick.
    const int step = YKSecondLabelStep(float(p));
    const float s0 = std::floor(static_cast<float>(timeFromCoordinate(r1.x())));
    const auto s1 = static_cast<float>(timeFromCoordinate(r1.x() + r1.width()));
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    int drawn = 0;
    // The counter is needed besides the time test: from 16777216 on, adding 1 to a float no longer
    // changes it, and the loop would not end by itself.
    for (float s = s0; s <= s1 && drawn < maximumTicks; s += 1, ++drawn) {
        const int x = YKRoundPixel(float(coordinateFromTime(s, o)));
        if (x < r1.x())
            continue;
        const int n = static_cast<int>(s);
        int tick = 4;
        if (n % step == 0) {
            const QString text = QString::number(n);
            const double width = metrics.horizontalAdvance(text);
            // Numbers are centred on their tick, so one 12 pixels wide at x = 200 starts at 194.
            // The 0 starts at its tick instead and does not reach to the left of it.
            const double left = n == 0 ? x : x - width / 2;
            painter.setPen(grey(0.4));
            painter.drawText(QRectF(left, r1.y() + 4, width + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
            tick = 6;
        }
        painter.fillRect(QRect(x, r1.y(), 1, tick), current);
    }
}

// Draws the editing timebase's small ticks over the whole visible header, not just the repainted
// part. The caller has checked that the zoom leaves enough room for them.
void VLTimeline::drawTimebase(QPainter& painter) {
    if (!document_)
        return;
    const QRect h = timeHeaderRect();
    const double o = timebaseOffsetSeconds(document_);
    const double t0 = timeFromCoordinate(h.x());
    const double t1 = timeFromCoordinate(h.x() + h.width());
    const std::shared_ptr<YKTimebase> timebase = document_->editingTimebase();
    const QColor tick = grey(0.75);
    _YKTimeValue t = timebase->timeLowerThanOrEqualToSeconds(t0 - o);
    for (int n = 0; n < maximumTicks; ++n) {
        painter.fillRect(QRect(YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(t), o))), h.y() + 1, 1, 3),
                         tick);
        _YKTimeValue next = YKTimeValueZero;
        // `next` counts from the editing offset, so the right edge is brought into the same count
        // by subtracting `o`.
        if (!timebase->getTimeAfter(next, t) || !(YKTimeValueGetSeconds(next) < t1 - o))
            break;
        t = next;
    }
}

// Shades the selected time over the full height of the widget. It also leaves `current` changed
// for the manipulation line: translucent white if both ends fall on one pixel, translucent black
// if the selection has a width.
void VLTimeline::drawTimeSelection(QPainter& painter, QColor& current) {
    if (!isTimeSelected())
        return;
    const double o = timebaseOffsetSeconds(document_);
    const int xa = YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(selectionStart_), o)));
    const int xb = YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(selectionStop_), o)));
    current = QColor::fromRgbF(1, 1, 1, 0.3f);
    if (xa == xb)
        return;
    const int left = std::min(xa, xb);
    const int width = std::abs(xb - xa);
    painter.fillRect(QRect(left, 0, width, height()), current);
    // The edge lines lie on the first shaded pixel and on the pixel just after the last one.
    current = QColor::fromRgbF(0, 0, 0, 0.3f);
    painter.fillRect(QRect(left, 0, 1, height()), current);
    painter.fillRect(QRect(left + width, 0, 1, height()), current);
}

void VLTimeline::drawManipulationTime(QPainter& painter, const QColor& current) {
    if (!showsManipulationTime_)
        return;
    const int x = YKRoundPixel(float(
        coordinateFromTime(YKTimeValueGetSeconds(manipulationTime_), timebaseOffsetSeconds(document_))));
    if (x < 100)
        return;
    painter.fillRect(QRect(x, timeHeaderRect().y(), 1, visibleRect().height()), current);
}

void VLTimeline::drawCursor(QPainter& painter) {
    const QRect v = visibleRect();
    const QRect h = timeHeaderRect();
    const int x = YKRoundPixel(float(coordinateFromTime(YKTimeValueGetSeconds(time_), timebaseOffsetSeconds(document_))));
    // Left of this point the cursor would run over the channel column, which stays at the left
    // edge of the visible part, so it is not drawn at all.
    if (x < v.x() + 100)
        return;
    const QColor colour = grey(0.5);
    painter.fillRect(QRect(x, h.y(), 1, v.height()), colour);
    painter.fillRect(QRect(x, h.y(), 5, 5), colour);
    // The triangle continues the 5 by 5 square above it, and together they form a pennant 10
    // pixels high to the right of the line.
    const QPointF triangle[3] = {QPointF(x, h.y() + 5), QPointF(x, h.y() + 10), QPointF(x + 5, h.y() + 5)};
    // The pen and brush are changed for the polygon only, and drawMoveTargetFlash still draws with
    // this painter.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(triangle, 3);
    painter.restore();
}

// `targetFlashIndex_` names a gap between targets, from 0 to the count, and a negative value means
// no bar. With three targets, 1 is the left edge of the second target, while 3 has no target of
// its own and uses the right edge of the last one, found through min(3, 2).
void VLTimeline::drawMoveTargetFlash(QPainter& painter) {
    if (state_ != targetMove || targetFlashIndex_ < 0 || !document_ || document_->morphTargets().empty())
        return;
    const auto count = static_cast<int32_t>(document_->countOfMorphTargets());
    const QRect t = morphTargetRect(*document_->objectInMorphTargetsAtIndex(uint32_t(std::min(targetFlashIndex_, count - 1))));
    const int x = targetFlashIndex_ == count ? t.x() + t.width() : t.x();
    painter.fillRect(QRect(x, t.y(), 4, t.height()), Qt::black);
}

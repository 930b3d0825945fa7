/*
 * Draws a horizontal time ruler and turns presses and drags in its band into a new current time.
 * One factor, the zoom, maps seconds to pixels, so sizing, painting and picking share the same two
 * conversions. Three bindings feed values in by calling the ordinary setters. A picked time goes
 * out through the current-time binding, and the cursor follows when the bound object reports the
 * change.
 */
#include "YKTimeLine.h"

#include "YKPixelRounding.h"
#include "YKTime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor grey(double level, double alpha = 1.0) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// An absent time counts as 0 s, so sizing and painting need no null tests of their own.
float secondsOf(const std::shared_ptr<YKTime>& time) {
    return time ? time->seconds() : 0.0f;
}

constexpr int bandHeight = 16;

} // namespace

YKTimeLine::YKTimeLine(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    if (parent)
        parent->installEventFilter(this);
}

YKTimeLine::~YKTimeLine() = default;

// The time is stored before the signal goes out, so a slot that reads `currentTime()` sees the new
// one. Equal values are not filtered: the signal is emitted for them too.
void YKTimeLine::setCurrentTime(std::shared_ptr<YKTime> time) {
    currentTime_ = std::move(time);
    emit currentTimeChanged();
    update();
}

void YKTimeLine::setDuration(std::shared_ptr<YKTime> duration) {
    duration_ = std::move(duration);
    emit durationChanged();
    update();
}

void YKTimeLine::setRulerEnabled(bool enabled) {
    enabled_ = enabled;
    emit rulerEnabledChanged();
    update();
}

void YKTimeLine::setZoom(float zoom) {
    zoom_ = zoom;
    updateSize();
}

void YKTimeLine::updateSize() {
    const int visible = parentWidget() ? parentWidget()->width() : 0;
    const float content = coordinateFromSeconds(secondsOf(duration_));
    // The limits come before the cast because converting an infinite or far too large float to int
    // is undefined. At zoom 30, a 100 s duration gives 3000 pixels, which wins over a parent 800
    // wide; a 10 s one gives 300, and the ruler stays 800 wide.
    const float width = std::isfinite(content) ? std::clamp(content, 0.0f, 16777215.0f) : 0.0f;
    resize(std::max(visible, static_cast<int>(width)), height());
    update();
}

bool YKTimeLine::eventFilter(QObject* watched, QEvent* event) {
    // The parent's event is only watched, not consumed, so the parent still handles its own
    // resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        updateSize();
    return QWidget::eventFilter(watched, event);
}

// ---- bindings ----

void YKTimeLine::bindCurrentTime(YKValueBinding<std::shared_ptr<YKTime>> binding) {
    // The setter already runs once inside `bind`, with the binding's present value. Capturing
    // `this` relies on the observation being held by a member, which ends with the ruler.
    boundCurrentTime_.bind(std::move(binding), [this](const std::shared_ptr<YKTime>& time) { setCurrentTime(time); });
}

void YKTimeLine::bindDuration(YKValueBinding<std::shared_ptr<YKTime>> binding) {
    boundDuration_.bind(std::move(binding), [this](const std::shared_ptr<YKTime>& time) { setDuration(time); });
}

void YKTimeLine::bindEnabled(YKValueBinding<bool> binding) {
    // The final `true` is the value for a binding without a reader; the default for a bool would
    // be false and would switch the ruler off.
    boundEnabled_.bind(std::move(binding), [this](bool enabled) { setRulerEnabled(enabled); }, true);
}

// Only the connection ends: the last time, duration or enabled state received stays in place.
void YKTimeLine::unbind(const std::string& name) {
    if (name == "currentTime")
        boundCurrentTime_.unbind();
    else if (name == "duration")
        boundDuration_.unbind();
    else if (name == "enabled")
        boundEnabled_.unbind();
    update();
}

// Bound means readable here. A binding that can only be written answers false, yet `pick` still
// writes to it.
bool YKTimeLine::isBound(const std::string& name) const {
    if (name == "currentTime")
        return boundCurrentTime_.isBound();
    if (name == "duration")
        return boundDuration_.isBound();
    if (name == "enabled")
        return boundEnabled_.isBound();
    return false;
}

// ---- drawing ----

void YKTimeLine::paintEvent(QPaintEvent* event) {
    const QRect d = event->rect();
    const QRect b = rect();
    if (!d.intersects(b))
        return;
    QPainter painter(this);
    const QRect band(b.x(), b.y(), b.width(), bandHeight);
    // Only the part of the band inside the repainted area is filled.
    const QRect r = band.intersected(d);
    if (drawsBackground_) {
        painter.fillRect(d, grey(0.9));
        painter.fillRect(r, grey(0.95));
    }
    if (drawsSeparator_)
        painter.fillRect(QRect(r.x(), band.y() + bandHeight, r.width(), 1), grey(0.7));
    if (enabled_) {
        const QColor marks = grey(0.35);
        const float p = coordinateFromSeconds(1);
        // The label spacing depends on the pixels per second. It is the divisor in `n % step`
        // below, so it must not be 0.
        const int step = YKSecondLabelStep(p);
        QFont font = QApplication::font();
        font.setPointSizeF(9);
        painter.setFont(font);
        painter.setPen(marks);
        const QFontMetricsF metrics(font);
        const float last = secondsFromCoordinate(float(d.x() + d.width()));
        int drawn = 0;
        // Starts at the whole second at or before the area's left edge. At zoom 30, an area from x
        // 100 to 300 begins at floor(3.33) = 3 and ends at second 10. The count caps the work when
        // a tiny zoom packs in huge numbers of seconds, and it also ends the loop where a float is
        // too large to grow by adding 1.
        for (float s = std::floor(secondsFromCoordinate(float(d.x()))); s <= last && drawn < (1 << 16); s += 1, ++drawn) {
            const int x = YKRoundPixel(coordinateFromSeconds(s));
            const int n = static_cast<int>(s);
            int length = 4;
            if (n % step == 0) {
                const QString text = QString::number(n);
                const double width = metrics.horizontalAdvance(text);
                // Labels are centred on their mark, except 0, whose left half would fall outside
                // the ruler.
                const double left = n == 0 ? x : x - width / 2;
                painter.drawText(QRectF(left, band.y(), width + 1, bandHeight), Qt::AlignLeft | Qt::AlignBottom, text);
                length = 6;
            }
            painter.fillRect(QRect(x, b.y(), 1, length), marks);
        }
    }
    // The duration's span below the band.
    const int end = YKRoundPixel(coordinateFromSeconds(secondsOf(duration_)));
    // Skips the 16 band rows and the separator row, so the shade starts at row 17.
    const int below = b.y() + bandHeight + 1;
    painter.fillRect(QRect(b.x(), below, end, b.height() - bandHeight - 1), QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.3f));
    painter.fillRect(QRect(end, below, 1, b.height() - bandHeight - 1), grey(0.7));

    // Painted last so that the cursor lies over the marks and the shade.
    const int x = YKRoundPixel(coordinateFromSeconds(secondsOf(currentTime_)));
    const QColor cursor = grey(0.35);
    painter.fillRect(QRect(x, b.y(), 1, b.height()), cursor);
    // The half pixel puts the tip over the middle of the one-pixel cursor line.
    const QPointF triangle[3] = {QPointF(x + 0.5 - 7, b.y()), QPointF(x + 0.5 + 7, b.y()), QPointF(x + 0.5, b.y() + 7)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(cursor);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPolygon(triangle, 3);
}

// ---- picking ----

void YKTimeLine::pick(float x) {
    auto time = YKTime::timeWithSeconds(secondsFromCoordinate(x));
    // Limited to a bound duration; with none there is no upper limit (an absent duration is not 0 s).
    if (duration_ && time->compare(*duration_) > 0)
        time = duration_;
    // With a writer, `currentTime_` is not touched here; it changes once the bound object reports
    // back. A binding that can be read but not written drops the pick, and only without either is
    // the time set directly.
    const auto& binding = boundCurrentTime_.binding();
    if (binding.write)
        binding.write(time);
    else if (!binding.read)
        setCurrentTime(time);
}

void YKTimeLine::mousePressEvent(QMouseEvent* event) {
    if (!enabled_ || event->button() != Qt::LeftButton)
        return;
    const QPointF p = event->position();
    if (p.y() >= 0 && p.y() < bandHeight) {
        mouseState_ = 1;
        pick(float(p.x()));
    }
}

// Once a drag has begun, the height of the pointer no longer matters, so it may leave the band.
void YKTimeLine::mouseMoveEvent(QMouseEvent* event) {
    if (mouseState_ == 1 && (event->buttons() & Qt::LeftButton))
        pick(float(event->position().x()));
}

void YKTimeLine::mouseReleaseEvent(QMouseEvent*) {
    mouseState_ = 0;
}

void YKTimeLine::keyPressEvent(QKeyEvent* event) {
    // Accepting keeps the key from travelling on to the parent widget.
    event->accept();
}

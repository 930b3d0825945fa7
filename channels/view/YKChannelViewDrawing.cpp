// Everything the channel view paints, back to front, in its own coordinates (y upwards).
#include "YKChannelView.h"
#include "YKChannelViewGrid.h"
#include "YKNumberText.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
/// One-point lines fall on pixel centres.
float snapped(float coordinate) {
    return std::floor(coordinate) + 0.5f;
}

void strokeLine(QPainter& painter, QPointF from, QPointF to, const QColor& color, float width) {
    QPen pen(color);
    pen.setWidthF(width);
    painter.setPen(pen);
    painter.drawLine(from, to);
}

QColor withAlpha(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}
} // namespace

void YKChannelView::paintEvent(QPaintEvent*) {
    YKKeyCell::setBorderColor(QColor::fromRgbF(1, 1, 1, 1));
    YKKeyCell::setInteriorColor(Qt::black);
    YKKeyCell::setSelectedInteriorColor(QColor::fromRgbF(0.7f, 0, 0, 1));
    refreshBounds();

    QPainter painter(this);
    // The fill is the same either way up, and only unflipped takes the painter's fast path.
    painter.fillRect(QRectF(xMin_, yMin_, xMax_ - xMin_, yMax_ - yMin_), backgroundColor_);
    // y upwards from the bottom edge, as every coordinate the view computes.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));
    // Smoothed throughout: lines meant to be crisp are placed on pixel centres instead.
    painter.setRenderHint(QPainter::Antialiasing, true);

    if (showsGrid_)
        drawGrid(painter);
    drawTimeLine(painter);

    for (const auto& channel : secondaryChannels_) {
        QColor color = QColor::fromRgbF(0.3f, 0.1f, 0.5f, 0.5f);
        const std::optional<QColor> asked = delegate_ ? delegate_->colorForChannel(*channel) : std::nullopt;
        if (asked)
            color = withAlpha(*asked, 0.5f);
        else if (forcesChannelColor_)
            color = secondaryColor_;
        drawChannel(painter, *channel, color, 1.5f);
    }
    if (primaryChannel_) {
        QColor color = primaryColor_;
        if (!forcesChannelColor_) {
            const YKChannelColor own = primaryChannel_->channelColor();
            color = QColor::fromRgbF(own.red, own.green, own.blue, own.alpha);
        }
        drawChannel(painter, *primaryChannel_, color, 2.5f);
    }
    if (const YKKeyFramedChannel* keyframed = keyframedPrimary())
        drawKeys(painter, *keyframed);
    if (showPointCoords_)
        drawPointCoordinates(painter);

    if (selecting_) {
        painter.fillRect(selectionRect_.normalized(), QColor::fromRgbF(0.7f, 0.7f, 0.9f, 0.2f));
        QPen pen(QColor::fromRgbF(0.9f, 0.9f, 1.0f, 1.0f));
        pen.setWidthF(0.5);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selectionRect_.normalized());
    }
    if (drawsBorders_) {
        QPen pen(Qt::gray);
        pen.setWidthF(1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(xMin_ + 0.5, yMin_ + 0.5, xMax_ - xMin_ - 1, yMax_ - yMin_ - 1));
    }
}

void YKChannelView::drawGrid(QPainter& painter) {
    if (gridMode_ == 1)
        drawFixedGrid(painter);
    else
        drawAutomaticGrid(painter);
}

void YKChannelView::drawAutomaticGrid(QPainter& painter) {
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    // One line of either direction: `along` is its x (vertical) or y (horizontal) in the view.
    const auto drawLine = [&](const YKChannelViewGridLine& line, bool vertical, float along) {
        float width = 0.25f * gridLineWidth_;
        if (line.main) {
            if (showsLegend_) {
                painter.setPen(Qt::lightGray);
                drawText(painter, YKNumberTextSignificant(double(line.label), 4, locale()),
                         vertical ? QPointF(along, 0) : QPointF(3, along));
            }
            if (showsTwoLevelGrid_)
                width = 0.75f * gridLineWidth_;
        }
        const float c = snapped(along);
        if (vertical)
            strokeLine(painter, QPointF(c, snapped(yMin_)), QPointF(c, snapped(yMax_)), gridColor_, width);
        else
            strokeLine(painter, QPointF(snapped(xMin_), c), QPointF(snapped(xMax_), c), gridColor_, width);
    };
    for (const YKChannelViewGridLine& line :
         YKChannelViewAutomaticGridLines(stepMode_, xGridWanted_, tMin_, tMax_, false))
        drawLine(line, true, xForTime(line.position));
    for (const YKChannelViewGridLine& line : YKChannelViewAutomaticGridLines(stepMode_, yGridWanted_, vMin_, vMax_, true))
        drawLine(line, false, yForValue(line.position));
    if (vMin_ <= 0 && 0 <= vMax_) {
        const float y = yForValue(0);
        strokeLine(painter, QPointF(xMin_, y), QPointF(xMax_, y), QColor::fromRgbF(0.7f, 0.7f, 1.0f, 0.5f), 1);
    }
}

void YKChannelView::drawFixedGrid(QPainter& painter) {
    const auto stroke = [&](const YKChannelViewGridLine& line, QPointF from, QPointF to) {
        strokeLine(painter, from, to, line.main ? gridColor_ : subGridColor_,
                   line.main ? gridLineWidth_ : 0.5f * gridLineWidth_);
    };
    const float bottom = snapped(std::max(yForValue(vGridMin_), yMin_));
    const float top = snapped(std::min(yForValue(vGridMax_), yMax_));
    for (const YKChannelViewGridLine& line :
         YKChannelViewFixedGridLines(tMin_, tMax_, tStep_, tSubCount_, tGridMin_, tGridMax_, true)) {
        const float x = snapped(xForTime(line.position));
        stroke(line, QPointF(x, bottom), QPointF(x, top));
    }
    const float left = snapped(std::max(xForTime(tGridMin_), xMin_));
    const float right = snapped(std::min(xForTime(tGridMax_), xMax_));
    for (const YKChannelViewGridLine& line :
         YKChannelViewFixedGridLines(vMin_, vMax_, vStep_, vSubCount_, vGridMin_, vGridMax_, false)) {
        const float y = snapped(yForValue(line.position));
        stroke(line, QPointF(left, y), QPointF(right, y));
    }
}

void YKChannelView::drawTimeLine(QPainter& painter) {
    const QColor color = QColor::fromRgbF(0.3f, 0.5f, 0.7f, 1.0f);
    const float x = std::floor(coordFromTime(currentTime_)) + 0.5f;
    const float top = snapped(yMax_), bottom = snapped(yMin_);
    strokeLine(painter, QPointF(x, bottom), QPointF(x, top), color, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QPointF topTriangle[] = {{x, top - 8}, {x - 8, top}, {x + 8, top}};
    const QPointF bottomTriangle[] = {{x, bottom + 8}, {x - 8, bottom}, {x + 8, bottom}};
    painter.drawPolygon(topTriangle, 3);
    painter.drawPolygon(bottomTriangle, 3);
    painter.setBrush(Qt::NoBrush);
}

void YKChannelView::drawChannel(QPainter& painter, const YKChannel& channel, const QColor& color, float width) {
    // One sample every two points; a view narrower than that still samples once, at the window's start.
    const int n = int((xMax_ - xMin_) / 2);
    YKTime time;
    std::vector<QPointF> points;
    points.reserve(size_t(std::max(n, 0)) + 1);
    for (int i = 0; i <= std::max(n, 0); ++i) {
        const float t = n > 0 ? tMin_ + (tMax_ - tMin_) * float(i) / float(n) : tMin_;
        time.setTime(t);
        points.emplace_back(xForTime(t), yForValue(channel.valueInUserUnitForTime(time)));
    }
    QPen pen(color);
    pen.setWidthF(width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points.data(), int(points.size()));
}

namespace {
/// A key cell drawn once into a picture of 8 by 8 pixels (its 7 by 7 frame on half pixels, as every cell's
/// is), so that a thousand keys cost a thousand copies of it rather than a thousand smoothed fills and frames.
QImage keyCellStamp(bool selected) {
    QImage stamp(8, 8, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    QPainter painter(&stamp);
    painter.setRenderHint(QPainter::Antialiasing, true);
    YKKeyCell cell;
    cell.setSelected(selected);
    cell.drawWithFrame(QRectF(0.5, 0.5, 7, 7), painter);
    return stamp;
}
} // namespace

void YKChannelView::drawKeys(QPainter& painter, const YKKeyFramedChannel& channel) {
    keyCells_.clear();
    const QImage stamps[2] = {keyCellStamp(false), keyCellStamp(true)};
    painter.save();
    painter.resetTransform();
    const YKKeyFramedChannel::Keys keys = channel.keyframesBetweenStartAndEnd(tMin_, tMax_);
    // The keys in the window are consecutive keys of the channel: one lookup finds all their values, where a
    // lookup per key would cost the square of their number.
    const size_t first = keys.empty() ? 0 : channel.indexOfKeyframe(*keys.front());
    for (size_t k = 0; k < keys.size(); ++k) {
        const auto& key = keys[k];
        YKKeyCell cell;
        cell.setTime(*key);
        cell.setValue(channel.convertValueToUserUnit(channel.valueForKeyframeAtIndex(first + k)));
        cell.setSelected(isSelected(*key));
        const float x = xForTime(key->seconds()), y = yForValue(cell.value());
        const QRectF frame(std::floor(x - 3.5f) + 0.5f, std::floor(y - 3.5f) + 0.5f, 7, 7);
        cell.setControlPointFrame(frame);
        // The frame's top-left corner in the widget (y downwards) is on a half pixel too.
        painter.drawImage(QPointF(frame.x() - 0.5, height() - frame.bottom() - 0.5), stamps[cell.isSelected()]);
        keyCells_.push_back(std::move(cell));
    }
    painter.restore();
}

void YKChannelView::drawPointCoordinates(QPainter& painter) {
    const float userValue = primaryChannel_ ? primaryChannel_->convertValueToUserUnit(spValue_) : spValue_;
    std::optional<std::string> timeText, valueText;
    if (delegate_) {
        timeText = delegate_->timeStringForTime(spTime_);
        valueText = delegate_->valueStringForValue(userValue);
    }
    const QString text = timeText && valueText ? QString::fromStdString(*timeText + "\n" + *valueText)
                                               : QStringLiteral("Time: %1\nValue: %2")
                                                     .arg(YKNumberTextSignificant(double(spTime_), 6, locale()),
                                                          YKNumberTextSignificant(double(userValue), 6, locale()));
    const QRectF size = painter.fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, text);
    float x = xForTime(spTime_) + 16;
    float y = yForValue(userValue) - 16 - float(size.height());
    x = std::min(std::max(x, 2.0f), float(xMax_ - xMin_ - size.width()));
    y = std::min(std::max(y, 2.0f), float(yMax_ - yMin_ - size.height()));
    painter.setPen(Qt::gray);
    painter.save();
    painter.resetTransform();
    painter.drawText(QRectF(x, height() - y - size.height(), size.width(), size.height()), 0, text);
    painter.restore();
}

void YKChannelView::drawText(QPainter& painter, const QString& text, QPointF at) {
    // Text is laid out downwards: draw it without the flip, its bottom-left corner at the view point.
    const QFontMetricsF metrics(painter.font());
    painter.save();
    painter.resetTransform();
    painter.drawText(QPointF(at.x(), height() - at.y() - metrics.descent()), text);
    painter.restore();
}

/*
 * Paints a histogram's outline as a filled polygon over a dark background. setHistogram stores a
 * shared pointer and schedules a repaint, and paintEvent asks the histogram for its outline each
 * time, so nothing is cached between paints.
 */
#include "YKHistogramView.h"

#include "YKHistogram.h"

#include <QPainter>
#include <QPolygonF>

YKHistogramView::YKHistogramView(QWidget* parent) : QWidget(parent) {}

void YKHistogramView::setHistogram(std::shared_ptr<YKHistogram> histogram) {
    histogram_ = std::move(histogram);
    update();
}

void YKHistogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Dark));
    if (!histogram_)
        return;
    const QRectF inset = QRectF(rect()).adjusted(10, 10, -10, -10);
    // A view 20 points or less in either direction has no room inside the margins and shows only
    // the background.
    if (inset.isEmpty())
        return;
    // The outline is computed in y-up coordinates of the view; Qt counts y down.
    const double height = this->height();
    QPolygonF outline;
    for (const CGPoint& point :
         histogram_->outlineInRect(CGRect{{inset.x(), height - inset.bottom()}, {inset.width(), inset.height()}}, false))
        outline << QPointF(point.x, height - point.y);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::lightGray);
    painter.drawPolygon(outline);
}

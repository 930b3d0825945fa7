/*
 * Draws a key as a filled square with a thin outline. The colours live in one shared object that
 * the static setters write and drawing reads, so a new colour shows when a cell is next painted.
 */
#include "YKKeyCell.h"

#include "YKTime.h"

#include <QPainter>
#include <QPen>

namespace {
struct CellColors {
    QColor border = Qt::black;
    QColor interior = Qt::white;
    QColor selectedInterior = Qt::white;
};
// The object is built on the first call, so colours can be set or read at any point of start-up
// without depending on initialisation order.
CellColors& cellColors() {
    static CellColors colors;
    return colors;
}
} // namespace

YKKeyCell::YKKeyCell() : time_(YKTime::zeroTime()) {}

void YKKeyCell::setTime(const YKTime& time) {
    time_ = time.copy();
}

void YKKeyCell::drawWithFrame(const QRectF& frame, QPainter& painter) const {
    painter.fillRect(frame, selected_ ? selectedInteriorColor() : interiorColor());
    QPen pen(borderColor());
    pen.setWidthF(0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

void YKKeyCell::setBorderColor(const QColor& color) {
    cellColors().border = color;
}
void YKKeyCell::setInteriorColor(const QColor& color) {
    cellColors().interior = color;
}
void YKKeyCell::setSelectedInteriorColor(const QColor& color) {
    cellColors().selectedInterior = color;
}
QColor YKKeyCell::borderColor() {
    return cellColors().border;
}
QColor YKKeyCell::interiorColor() {
    return cellColors().interior;
}
QColor YKKeyCell::selectedInteriorColor() {
    return cellColors().selectedInterior;
}

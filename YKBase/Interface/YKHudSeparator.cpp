#include "YKHudSeparator.h"

#include <QPainter>

#include <cmath>

YKHudSeparator::YKHudSeparator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

// The middle row counted upwards from the bottom edge (halves away from zero) holds the light line and the row
// above it the dark one; in Qt's downward rows that is height - middle - 1 and the row before it.
int YKHudSeparator::lightLineRow() const {
    const int middle = int(std::round(height() / 2.0));
    return height() - middle - 1;
}

int YKHudSeparator::darkLineRow() const {
    return lightLineRow() - 1;
}

void YKHudSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, lightLineRow(), width(), 1), QColor::fromRgbF(1, 1, 1, 0.15f));
    painter.fillRect(QRect(0, darkLineRow(), width(), 1), QColor::fromRgbF(0, 0, 0, 0.35f));
}

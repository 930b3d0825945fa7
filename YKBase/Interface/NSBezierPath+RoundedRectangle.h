#pragma once
#include <QPainterPath>
#include <QRectF>

/// The closed outline of `rect` with circular corners of radius min(`radius`, half the smaller side): a capsule
/// when the radius reaches half the smaller side, a circle for a square. A negative radius gives square corners.
QPainterPath bezierPathWithRoundedRect(const QRectF& rect, double radius);

#include "NSBezierPath+RoundedRectangle.h"

#include <algorithm>

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, double radius) {
    const double w = rect.width();
    const double h = rect.height();
    const double r = std::max(0.0, std::min(radius, std::min(w, h) / 2));
    // Each corner is a quarter circle around (cx, cy) starting at `from` degrees and turning a quarter the same
    // way round as the outline; Qt's angles run the other way from the painter's y-down coordinates.
    auto corner = [r](QPainterPath& path, double cx, double cy, double from) {
        path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), -from, 90);
    };
    QPainterPath path(QPointF(0, r));
    path.lineTo(0, h - r);
    corner(path, r, h - r, 180);
    path.lineTo(w - r, h);
    corner(path, w - r, h - r, 90);
    path.lineTo(w, r);
    corner(path, w - r, r, 0);
    path.lineTo(r, 0);
    corner(path, r, r, 270);
    path.closeSubpath();
    path.translate(rect.topLeft());
    return path;
}

/*
 * Draws an image stretched to a rectangle in nine parts. The constructor turns the cuts into band
 * boundaries and sizes, partsForRect pairs each source cell with its destination, and drawInRect
 * flips those pairs into Qt's downward coordinates and paints them.
 */
#include "YKImageBackground.h"

#include <QPainter>

#include <cmath>

YKImageBackground::YKImageBackground(QImage image, const std::array<int32_t, 4>& cuts, bool drawsCenterRegion)
    : image_(std::move(image)), drawsCenterRegion_(drawsCenterRegion) {
    // The artwork's size in points, truncated: a high-resolution picture keeps the cuts of its 1x drawing.
    const QSizeF size = image_.deviceIndependentSize();
    const int32_t w = int32_t(size.width()), h = int32_t(size.height());
    imageHeight_ = h;
    const auto [x0, x1, y0, y1] = cuts;
    x_ = {0, x0, x1, w};
    // The y cuts count rows from the top, the boundaries from the bottom, so they swap order. A
    // height of 32 with cuts 15 and 16 gives 0, 15, 16, 32, hence bands of 15, 1 and 16 from the
    // bottom.
    y_ = {0, h - 1 - y1, h - 1 - y0, h};
    for (size_t i = 0; i < 3; ++i) {
        widths_[i] = x_[i + 1] - x_[i];
        heights_[i] = y_[i + 1] - y_[i];
    }
}

std::optional<std::vector<YKImageBackgroundPart>> YKImageBackground::partsForRect(const QRectF& rect) const {
    const int32_t W = int32_t(rect.width()), H = int32_t(rect.height());
    // The middle band needs at least one pixel: fixed bands of 15 and 16 require 32.
    if (W < widths_[0] + widths_[2] + 1 || H < heights_[0] + heights_[2] + 1)
        return std::nullopt;
    // The outer bands keep their size and the middle takes the rest: 100 wide with bands of 15 and
    // 16 gives 15, 69, 16.
    const std::array<int32_t, 3> columns = {widths_[0], W - widths_[0] - widths_[2], widths_[2]};
    const std::array<int32_t, 3> rows = {heights_[0], H - heights_[0] - heights_[2], heights_[2]};
    std::vector<YKImageBackgroundPart> parts;
    int32_t y = int32_t(rect.y());
    for (size_t i = 0; i < 3; ++i) {
        int32_t x = int32_t(rect.x());
        for (size_t j = 0; j < 3; ++j) {
            if (!(i == 1 && j == 1 && !drawsCenterRegion_))
                parts.push_back({QRect(x_[j], y_[i], widths_[j], heights_[i]), QRect(x, y, columns[j], rows[i])});
            x += columns[j];
        }
        y += rows[i];
    }
    return parts;
}

bool YKImageBackground::drawInRect(QPainter& painter, const QRectF& rect, double fraction) const {
    const auto parts = partsForRect(rect);
    if (!parts)
        return false;
    // The parts count y upwards; Qt counts downwards. Mirror each part inside the rectangle (and inside the
    // artwork) so that the artwork's bottom band lands at the rectangle's bottom.
    const int32_t top = int32_t(rect.y()), height = int32_t(rect.height());
    const double scale = image_.devicePixelRatio();
    // Saving and restoring keeps the caller's opacity and composition mode unchanged.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(fraction);
    for (const auto& part : *parts) {
        const QRect& d = part.destination;
        const QRect& s = part.source;
        // With top 5 and height 100, a bottom band at y 5, 15 high, lands at 5 + 105 - 20 = 90 and
        // ends at 105, the lower edge.
        const QRectF target(d.x(), top + (top + height) - (d.y() + d.height()), d.width(), d.height());
        // The cuts are in points but drawImage takes source pixels, so a picture with ratio 2 has
        // its source cells doubled.
        const QRectF source(s.x() * scale, (imageHeight_ - s.y() - s.height()) * scale, s.width() * scale,
                            s.height() * scale);
        painter.drawImage(target, image_, source);
    }
    painter.restore();
    return true;
}

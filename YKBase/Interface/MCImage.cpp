/*
 * Draws a picture stretched to a rectangle while its corners keep their size. The picture is cut
 * once into nine slices, ordered left to right from the top row down, and drawing places them by
 * that same order. Cutting measures y upwards, painting downwards.
 */
#include "MCImage.h"

#include <QPainter>

#include <algorithm>

MCImage::MCImage(QImage image, double leftCapWidth, double topCapHeight)
    : image_(std::move(image)), leftCapWidth_(leftCapWidth), topCapHeight_(topCapHeight) {}

// The middle column and row are one unit thick, and the far side gets the rest, at least 1. A 20
// by 20 picture with caps of 9 gives R = B = 10, so the top row starts at y = 11.
std::array<QRectF, 9> MCImage::sliceRects(const QSizeF& size, double L, double T) {
    const double w = size.width(), h = size.height();
    const double R = std::max(w - L - 1, 1.0);
    const double B = std::max(h - T - 1, 1.0);
    return {QRectF(0, B + 1, L, T), QRectF(L, B + 1, 1, T), QRectF(L + 1, B + 1, R, T),
            QRectF(0, B, L, 1),     QRectF(L, B, 1, 1),     QRectF(L + 1, B, R, 1),
            QRectF(0, 0, L, B),     QRectF(L, 0, 1, B),     QRectF(L + 1, 0, R, B)};
}

QImage MCImage::sliceFromRect(const QRectF& rect) const {
    const QSize size = rect.size().toSize();
    // An empty rectangle, as a cap of 0 makes, gives a null image, which drawInRect skips.
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    QImage slice(size, QImage::Format_ARGB32_Premultiplied);
    slice.fill(Qt::transparent);
    // The rectangle counts y upwards from the picture's bottom row; QImage rows count downwards.
    const double h = image_.deviceIndependentSize().height();
    const double scale = image_.devicePixelRatio();
    // QPainter takes the source rectangle in the image's own pixels, hence the scale. With h = 20,
    // a top slice at y = 11 and 9 high starts at row 20 - 11 - 9 = 0.
    const QRectF source(rect.x() * scale, (h - rect.y() - rect.height()) * scale, rect.width() * scale,
                        rect.height() * scale);
    QPainter painter(&slice);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), rect.size()), image_, source);
    return slice;
}

const std::vector<QImage>& MCImage::imageSlices() const {
    // QImage painting is thread-safe, so whichever thread asks first cuts the slices; the rest wait for it.
    std::call_once(slicesCut_, [this] {
        for (const QRectF& rect : sliceRects(image_.deviceIndependentSize(), leftCapWidth_, topCapHeight_))
            cachedSliceImages_.push_back(sliceFromRect(rect));
    });
    return cachedSliceImages_;
}

void MCImage::drawInRect(QPainter& painter, const QRectF& rect) const {
    const auto& s = imageSlices();
    const double left = s[0].width(), top = s[0].height();
    const double right = s[2].width(), bottom = s[6].height();
    // For slices of 9 and 10, a width of 100 leaves 81 for the middle; a width of 15 leaves 0, so
    // the middle is skipped and the right column, starting at 5, paints over part of the left.
    const double middleWidth = std::max(rect.width() - left - right, 0.0);
    const double middleHeight = std::max(rect.height() - top - bottom, 0.0);
    const double columns[3] = {rect.x(), rect.x() + left, rect.right() - right};
    const double widths[3] = {left, middleWidth, right};
    const double rows[3] = {rect.y(), rect.y() + top, rect.bottom() - bottom};
    const double heights[3] = {top, middleHeight, bottom};
    painter.save();
    // Source mode replaces what lies beneath, transparent pixels included, instead of blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QImage& slice = s[size_t(row * 3 + column)];
            const QRectF target(columns[column], rows[row], widths[column], heights[row]);
            if (!slice.isNull() && !target.isEmpty())
                painter.drawImage(target, slice);
        }
    painter.restore();
}

void YKDrawImageInRect(QPainter& painter, const QImage& image, const QRectF& rect) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    // image.size() counts pixels, so the whole image is drawn whatever its device pixel ratio.
    painter.drawImage(rect, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.restore();
}

#pragma once
#include <QImage>
#include <QRectF>

#include <array>
#include <mutex>
#include <vector>

class QPainter;

/// A picture drawn stretched around a one-pixel centre: the left cap is `leftCapWidth` wide, the top cap
/// `topCapHeight` high, the right and bottom caps whatever lies beyond the centre column and row (at least one
/// pixel each), and the edges and centre between the caps are exactly one pixel thick.
class MCImage {
public:
    MCImage(QImage image, double leftCapWidth, double topCapHeight);

    /// A stretchable copy of `image` with the given caps.
    static MCImage stretchableImageWithLeftCapWidth(const QImage& image, double leftCapWidth, double topCapHeight) {
        return MCImage(image.copy(), leftCapWidth, topCapHeight);
    }

    /// The nine slice rectangles of a picture of `size`, y counted upwards from its bottom row, in the order top
    /// left, top edge, top right, left edge, centre, right edge, bottom left, bottom edge, bottom right.
    static std::array<QRectF, 9> sliceRects(const QSizeF& size, double leftCapWidth, double topCapHeight);

    /// The slices, cut once on first use and kept (later cap changes do not cut them again). Safe to ask from any
    /// thread: the first caller cuts them while the others wait.
    const std::vector<QImage>& imageSlices() const;
    /// The part of the picture inside `rect` (y counted upwards) as a new picture of the rectangle's size, copied
    /// without blending; an empty picture when the rectangle has no area.
    QImage sliceFromRect(const QRectF& rect) const;

    /// Draws the nine slices into `rect` (Qt coordinates of the painter) with copy compositing: corners at their
    /// own size, edges and centre stretched between them.
    void drawInRect(QPainter& painter, const QRectF& rect) const;

    double leftCapWidth() const { return leftCapWidth_; }
    void setLeftCapWidth(double width) { leftCapWidth_ = width; }
    double topCapHeight() const { return topCapHeight_; }
    void setTopCapHeight(double height) { topCapHeight_ = height; }
    const QImage& image() const { return image_; }

    MCImage(const MCImage& other) : MCImage(other.image_, other.leftCapWidth_, other.topCapHeight_) {}
    MCImage& operator=(const MCImage&) = delete;

private:
    QImage image_;
    double leftCapWidth_;
    double topCapHeight_;
    mutable std::once_flag slicesCut_;
    mutable std::vector<QImage> cachedSliceImages_;
};

/// Draws the whole of `image` into `rect`, replacing what is there (copy compositing, full opacity): how the
/// program draws a picture into a rectangle, stretchable or not.
void YKDrawImageInRect(QPainter& painter, const QImage& image, const QRectF& rect);

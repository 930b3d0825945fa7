#pragma once
#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <optional>

class QPainter;

/// One part of a nine-part drawing. Both rectangles count y upwards from the bottom: the source in the artwork's
/// own pixels (row 0 is its bottom row), the destination in the coordinates of the rectangle being filled, whose
/// origin is that rectangle's truncated origin.
struct YKImageBackgroundPart {
    QRect source;
    QRect destination;
};

/// Window and panel artwork cut into a 3 x 3 grid: the corners keep their size, the edges stretch along one axis
/// and the centre along both (or is left out). The cuts are {x0, x1, y0, y1}: each x cut is the first column of
/// the next band, each y cut (rows counted from the top) the last row of the band above it, so {15, 16, 15, 16} on
/// a 32 x 32 picture gives columns 15, 1, 16 wide and rows 16, 1, 15 high from the top.
/// Immutable after construction except for the centre flag, so one background can be shared by several views.
class YKImageBackground {
public:
    YKImageBackground(QImage image, const std::array<int32_t, 4>& cuts, bool drawsCenterRegion = true);

    /// Draws the parts with source-over compositing at the given opacity, with the bottom band of the artwork at
    /// the bottom of `rect` (Qt coordinates of the painter). False, drawing nothing, when the rectangle is too
    /// small for the two fixed bands plus one pixel in either direction.
    bool drawInRect(QPainter& painter, const QRectF& rect, double fraction = 1.0) const;

    /// The parts drawInRect draws into `rect`, bottom row first and left to right in each row (the centre left
    /// out when it is not drawn); nothing when the rectangle is too small.
    std::optional<std::vector<YKImageBackgroundPart>> partsForRect(const QRectF& rect) const;

    bool drawsCenterRegion() const { return drawsCenterRegion_; }
    void setDrawsCenterRegion(bool draws) { drawsCenterRegion_ = draws; }

    const QImage& image() const { return image_; }
    /// Column boundaries left to right (0, x0, x1, w) and row boundaries bottom to top (0, h-1-y1, h-1-y0, h).
    const std::array<int32_t, 4>& columnBoundaries() const { return x_; }
    const std::array<int32_t, 4>& rowBoundaries() const { return y_; }
    const std::array<int32_t, 3>& widths() const { return widths_; }
    /// Bottom row first.
    const std::array<int32_t, 3>& heights() const { return heights_; }

private:
    QImage image_;
    bool drawsCenterRegion_;
    int32_t imageHeight_ = 0;
    std::array<int32_t, 4> x_{};
    std::array<int32_t, 4> y_{};
    std::array<int32_t, 3> widths_{};
    std::array<int32_t, 3> heights_{};
};

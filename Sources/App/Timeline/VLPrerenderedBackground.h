#pragma once
#include "YKImageBackground.h"

#include <QImage>
#include <QRectF>

#include <array>

#include <cstdint>
#include <utility>
#include <vector>

class QPainter;

/// A nine-part background that keeps what it drew, one picture per size, and copies it afterwards. The timeline
/// draws each artwork at a few sizes many times a paint (every row of every target of one length), and copying a
/// drawn picture costs a fraction of stretching nine parts again; an opaque picture made of a few large areas of
/// one colour each (the timeline's backdrop) is kept as those areas and filled, which writes the same pixels
/// without reading any.
///
/// The copy gives the very pixels the parts would: the parts tile the rectangle without overlapping, so drawing
/// them onto a clear picture and that picture onto the painter blends each pixel once, as drawing them directly
/// does. Painters that scale, rotate or filter (where a stretched copy would differ) get the parts directly.
class VLPrerenderedBackground {
public:
    /// The artwork and cuts as for YKImageBackground.
    VLPrerenderedBackground(const QImage& artwork, const std::array<int32_t, 4>& cuts, bool drawsCenterRegion = true);

    /// As the background's own drawInRect at full opacity, with the same result.
    bool drawInRect(QPainter& painter, const QRectF& rect) const;

    const YKImageBackground& background() const { return background_; }
    /// The sizes kept, the most recently drawn last.
    std::vector<QSize> keptSizes() const;

    /// Pixels a background keeps at most over all its sizes; a larger size is drawn directly every time.
    static constexpr int64_t maximumKeptPixels = int64_t(1) << 21;
    /// Sizes a background keeps at most.
    static constexpr size_t maximumKeptSizes = 16;

private:
    /// One size as drawn: a picture to copy, or for an opaque picture of a few large areas of one colour each,
    /// those areas to fill (filling writes the same pixels as copying and need not read any).
    struct Drawn {
        QSize size;
        QImage picture;
        std::vector<std::pair<QRect, QRgb>> fills;
        int64_t keptPixels() const { return picture.isNull() ? 0 : int64_t(size.width()) * size.height(); }
    };
    const Drawn* drawnAtSize(QSize size) const;

    YKImageBackground background_;
    // The same artwork in the format the raster painter draws fastest, for copies and for painters that only
    // scale (a screen of several device pixels a point); the others get the artwork as given, whose pixels they
    // sample differently once rotated or shifted by fractions of a pixel.
    YKImageBackground prepared_;
    QImage::Format format_;
    mutable std::vector<Drawn> drawn_; // the most recently used last
};

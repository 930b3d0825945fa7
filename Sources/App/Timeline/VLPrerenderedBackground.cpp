#include "VLPrerenderedBackground.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

/// The artwork in the format the raster painter blends fastest, with the same pixels: premultiplied, or without
/// an alpha channel when every pixel is opaque.
QImage preparedArtwork(const QImage& image) {
    QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return premultiplied;
    }
    return premultiplied.convertToFormat(QImage::Format_RGB32);
}

/// Whether the painter at most scales along the axes and shifts by whole device pixels.
bool scalesAndShiftsByWholePixels(const QPainter& painter, QTransform::TransformationType most) {
    const QTransform t = painter.deviceTransform();
    return t.type() <= most && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

/// Whether the painter puts each unit on one device pixel, shifted by whole pixels only, without filtering.
bool copiesPixelForPixel(const QPainter& painter) {
    if (!scalesAndShiftsByWholePixels(painter, QTransform::TxTranslate))
        return false;
    const QPaintDevice* device = painter.device();
    return device && device->devicePixelRatio() == 1 && !painter.testRenderHint(QPainter::SmoothPixmapTransform);
}

/// An opaque picture as rectangles of one colour each: runs of equal pixels in each row, joined downwards while
/// the rows below repeat them. Nothing when it takes more than `maximumCount` rectangles.
std::optional<std::vector<std::pair<QRect, QRgb>>> uniformAreas(const QImage& picture, size_t maximumCount) {
    struct Run {
        int x, width;
        QRgb colour;
        bool operator==(const Run&) const = default;
    };
    const auto runsOfRow = [&](int y) {
        std::vector<Run> runs;
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (runs.empty() || runs.back().colour != row[x])
                runs.push_back({x, 1, row[x]});
            else
                ++runs.back().width;
        return runs;
    };
    std::vector<std::pair<QRect, QRgb>> areas;
    std::vector<Run> band;
    int top = 0;
    const auto closeBand = [&](int bottom) {
        for (const Run& run : band)
            areas.emplace_back(QRect(run.x, top, run.width, bottom - top), run.colour);
        return areas.size() <= maximumCount;
    };
    for (int y = 0; y < picture.height(); ++y) {
        std::vector<Run> runs = runsOfRow(y);
        if (y > 0 && runs == band)
            continue;
        if (!closeBand(y))
            return std::nullopt;
        band = std::move(runs);
        top = y;
    }
    if (!closeBand(picture.height()))
        return std::nullopt;
    return areas;
}

} // namespace

VLPrerenderedBackground::VLPrerenderedBackground(const QImage& artwork, const std::array<int32_t, 4>& cuts,
                                                 bool drawsCenterRegion)
    : background_(artwork, cuts, drawsCenterRegion), prepared_(preparedArtwork(artwork), cuts, drawsCenterRegion),
      // A picture whose every pixel the artwork covers opaquely needs no alpha channel.
      format_(prepared_.image().hasAlphaChannel() || !drawsCenterRegion
                  ? QImage::Format_ARGB32_Premultiplied
                  : QImage::Format_RGB32) {}

bool VLPrerenderedBackground::drawInRect(QPainter& painter, const QRectF& rect) const {
    // The parts are placed from the rectangle's truncated origin and size, so the picture depends on those alone.
    const QRect whole(int32_t(rect.x()), int32_t(rect.y()), int32_t(rect.width()), int32_t(rect.height()));
    if (whole.isEmpty() || !copiesPixelForPixel(painter) ||
        int64_t(whole.width()) * whole.height() > maximumKeptPixels)
        return (scalesAndShiftsByWholePixels(painter, QTransform::TxScale) ? prepared_ : background_)
            .drawInRect(painter, rect);
    const Drawn* drawn = drawnAtSize(whole.size());
    if (!drawn)
        return false;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    if (drawn->picture.isNull())
        for (const auto& [area, colour] : drawn->fills)
            painter.fillRect(area.translated(whole.topLeft()), QColor::fromRgba(colour));
    else
        painter.drawImage(whole.topLeft(), drawn->picture);
    painter.restore();
    return true;
}

const VLPrerenderedBackground::Drawn* VLPrerenderedBackground::drawnAtSize(QSize size) const {
    for (auto it = drawn_.begin(); it != drawn_.end(); ++it) {
        if (it->size != size)
            continue;
        std::rotate(it, it + 1, drawn_.end());
        return &drawn_.back();
    }
    // Too small for the fixed bands: nothing is drawn, and nothing need be made to find that out.
    const auto& widths = prepared_.widths();
    const auto& heights = prepared_.heights();
    if (size.width() < widths[0] + widths[2] + 1 || size.height() < heights[0] + heights[2] + 1)
        return nullptr;
    Drawn made{size, QImage(size, format_), {}};
    made.picture.fill(Qt::transparent);
    {
        QPainter painter(&made.picture);
        if (!prepared_.drawInRect(painter, QRectF(QPointF(0, 0), size)))
            return nullptr;
    }
    // A fill costs about as much as copying a few thousand pixels.
    if (format_ == QImage::Format_RGB32)
        if (auto fills = uniformAreas(made.picture, size_t(made.keptPixels() / 4096))) {
            made.fills = std::move(*fills);
            made.picture = QImage();
        }
    // The oldest sizes make room.
    int64_t kept = made.keptPixels();
    for (const Drawn& each : drawn_)
        kept += each.keptPixels();
    size_t count = drawn_.size() + 1;
    auto oldest = drawn_.begin();
    for (; oldest != drawn_.end() && (kept > maximumKeptPixels || count > maximumKeptSizes); ++oldest, --count)
        kept -= oldest->keptPixels();
    drawn_.erase(drawn_.begin(), oldest);
    drawn_.push_back(std::move(made));
    return &drawn_.back();
}

std::vector<QSize> VLPrerenderedBackground::keptSizes() const {
    std::vector<QSize> sizes;
    for (const Drawn& each : drawn_)
        sizes.push_back(each.size);
    return sizes;
}

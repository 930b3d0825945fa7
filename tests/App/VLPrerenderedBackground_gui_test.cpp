#include "QtTestApplication.h"
#include "VLImages.h"
#include "VLPrerenderedBackground.h"
#include "YKImageBackground.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace {

/// A destination that shows any difference in blending: every pixel a different colour and coverage.
QImage patternedCanvas() {
    QImage image(420, 300, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256, (x * 3 + y) % 256)));
    return image;
}

/// 12 x 12 artwork with translucent and opaque pixels of many colours.
QImage translucentArtwork() {
    QImage image(12, 12, QImage::Format_ARGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            image.setPixel(x, y, qRgba(20 * x, 20 * y, 255 - 20 * x, (x + y) % 3 == 0 ? 255 : 40 + 15 * (x + y)));
    return image;
}

struct Artwork {
    const char* name;
    QImage image;
    std::array<int32_t, 4> cuts;
    bool drawsCenter;
};

std::vector<Artwork> artworks() {
    QtTestApplication();
    return {
        {"tl-background", VLImageNamed("tl-background"), {30, 32, 30, 32}, true},
        {"tl-selected-target", VLImageNamed("tl-selected-target"), {4, 5, 10, 11}, true},
        {"tl-stack-main", VLImageNamed("tl-stack-main"), {4, 5, 4, 5}, true},
        {"tl-transition", VLImageNamed("tl-transition"), {14, 15, 4, 5}, true},
        {"translucent", translucentArtwork(), {4, 7, 3, 8}, true},
        {"translucent without centre", translucentArtwork(), {4, 7, 3, 8}, false},
    };
}

QImage drawn(const std::function<void(QPainter&)>& setUp, const std::function<bool(QPainter&)>& draw, bool* result) {
    QImage image = patternedCanvas();
    QPainter painter(&image);
    setUp(painter);
    *result = draw(painter);
    return image;
}

} // namespace

TEST(VLPrerenderedBackground, CopiesGiveThePixelsOfTheParts) {
    const QRectF rects[] = {
        {0, 0, 420, 300},          // the whole canvas
        {3, 5, 88, 192},           // a target
        {10.7, 4.2, 40.9, 26.5},   // fractions are truncated
        {-20, 250, 120, 90},       // partly outside
        {30, 40, 1, 1},            // too small: nothing drawn
        {60, 70, 30, 10},          // just wide enough for the transition's fixed bands
        {60, 70, 29, 10},          // one pixel too narrow for them
        {50, 60, -30, -20},        // turned inside out: nothing drawn
    };
    struct Painter {
        const char* name;
        std::function<void(QPainter&)> setUp;
    };
    const Painter painters[] = {
        {"plain", [](QPainter&) {}},
        {"shifted and clipped",
         [](QPainter& p) {
             p.translate(7, -3);
             p.setClipRect(QRect(20, 10, 150, 120));
         }},
        {"half transparent", [](QPainter& p) { p.setOpacity(0.5); }}, // the backgrounds draw at full opacity
        {"scaled", [](QPainter& p) { p.scale(2, 1.5); }},
        {"doubled and filtering", // as on a screen of two device pixels a point
         [](QPainter& p) {
             p.scale(2, 2);
             p.setRenderHint(QPainter::SmoothPixmapTransform);
         }},
        {"rotated", [](QPainter& p) { p.rotate(10); }},
        {"shifted by a fraction", [](QPainter& p) { p.translate(0.5, 0.25); }},
        {"filtering", [](QPainter& p) { p.setRenderHint(QPainter::SmoothPixmapTransform); }},
    };
    for (const Artwork& art : artworks()) {
        const YKImageBackground parts(art.image, art.cuts, art.drawsCenter);
        const VLPrerenderedBackground copies(art.image, art.cuts, art.drawsCenter);
        for (const Painter& painter : painters)
            for (const QRectF& rect : rects) {
                SCOPED_TRACE(testing::Message() << art.name << ", " << painter.name << " painter, rect " << rect.x()
                                                << " " << rect.y() << " " << rect.width() << " " << rect.height());
                bool expected = false, first = false, again = false;
                const QImage direct =
                    drawn(painter.setUp, [&](QPainter& p) { return parts.drawInRect(p, rect); }, &expected);
                // Drawn once to keep the picture and once more from it.
                const QImage copied =
                    drawn(painter.setUp, [&](QPainter& p) { return copies.drawInRect(p, rect); }, &first);
                const QImage recopied =
                    drawn(painter.setUp, [&](QPainter& p) { return copies.drawInRect(p, rect); }, &again);
                EXPECT_EQ(first, expected);
                EXPECT_EQ(again, expected);
                EXPECT_TRUE(copied == direct);
                EXPECT_TRUE(recopied == direct);
            }
    }
}

TEST(VLPrerenderedBackground, SamePixelsOnAScreenOfTwoDevicePixelsAPoint) {
    for (const Artwork& art : artworks()) {
        SCOPED_TRACE(art.name);
        const YKImageBackground parts(art.image, art.cuts, art.drawsCenter);
        const VLPrerenderedBackground copies(art.image, art.cuts, art.drawsCenter);
        const auto drawnWith = [](const auto& background) {
            QImage image = patternedCanvas();
            image.setDevicePixelRatio(2);
            QPainter painter(&image);
            EXPECT_TRUE(background.drawInRect(painter, QRectF(3, 5, 88, 64)));
            return image;
        };
        EXPECT_TRUE(drawnWith(copies) == drawnWith(parts));
        EXPECT_TRUE(copies.keptSizes().empty()); // nothing to copy: the parts are drawn at twice the size
    }
}

TEST(VLPrerenderedBackground, KeepsTheLatestSizesWithinItsPixelBudget) {
    const Artwork art = artworks()[2];
    const VLPrerenderedBackground background(art.image, art.cuts);
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const auto draw = [&](int w, int h) { return background.drawInRect(painter, QRectF(0, 0, w, h)); };

    EXPECT_TRUE(draw(88, 38));
    EXPECT_TRUE(draw(40, 38));
    EXPECT_TRUE(draw(88, 38)); // drawn again: the latest
    EXPECT_FALSE(draw(5, 5));  // too small to draw: nothing kept
    EXPECT_EQ(background.keptSizes(), (std::vector<QSize>{{40, 38}, {88, 38}}));

    // Larger than the whole budget: drawn each time, never kept.
    EXPECT_TRUE(draw(2048, 1025));
    EXPECT_EQ(background.keptSizes().size(), 2u);

    // Each a quarter of the budget: the fourth pushes the two small ones out, the fifth the first quarter.
    for (int h : {512, 511, 510, 509, 508})
        EXPECT_TRUE(draw(1024, h));
    EXPECT_EQ(background.keptSizes(),
              (std::vector<QSize>{{1024, 511}, {1024, 510}, {1024, 509}, {1024, 508}}));
}

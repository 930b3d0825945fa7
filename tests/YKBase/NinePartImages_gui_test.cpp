#include "MCImage.h"
#include "YKBackgroundView.h"
#include "YKImageBackground.h"

#include "QtTestApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// 32 x 32 artwork whose bands (cuts {15, 16, 15, 16}) are told apart by colour: from the top, rows 0-15 blue,
// row 16 green, rows 17-31 red; the middle column (15) is white in every row.
QImage bandedArtwork() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            QColor c = y <= 15 ? Qt::blue : y == 16 ? Qt::green : Qt::red;
            image.setPixelColor(x, y, x == 15 ? QColor(Qt::white) : c);
        }
    return image;
}

QImage canvas(int w, int h, QColor fill = Qt::black) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

} // namespace

TEST(YKImageBackground, CutsGiveTheBandsAndPartsOfTheDrawing) {
    const YKImageBackground background(bandedArtwork(), {15, 16, 15, 16});
    EXPECT_EQ(background.widths(), (std::array<int32_t, 3>{15, 1, 16}));
    EXPECT_EQ(background.heights(), (std::array<int32_t, 3>{15, 1, 16})); // bottom row first
    EXPECT_EQ(background.rowBoundaries(), (std::array<int32_t, 4>{0, 15, 16, 32}));

    const auto parts = background.partsForRect(QRectF(10.7, 20.2, 100, 40));
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 9u);
    // Bottom row: drawn from (10, 20), columns 15, 69, 16 wide, 15 high, from the artwork's rows 0-14.
    EXPECT_EQ((*parts)[0].destination, QRect(10, 20, 15, 15));
    EXPECT_EQ((*parts)[1].destination, QRect(25, 20, 69, 15));
    EXPECT_EQ((*parts)[2].destination, QRect(94, 20, 16, 15));
    EXPECT_EQ((*parts)[0].source, QRect(0, 0, 15, 15));
    // Middle row 9 high from the artwork's row 15; top row 16 high from rows 16-31.
    EXPECT_EQ((*parts)[4].destination, QRect(25, 35, 69, 9));
    EXPECT_EQ((*parts)[4].source, QRect(15, 15, 1, 1));
    EXPECT_EQ((*parts)[8].destination, QRect(94, 44, 16, 16));
    EXPECT_EQ((*parts)[8].source, QRect(16, 16, 16, 16));

    // One pixel short of the two fixed columns plus one: nothing. Exactly enough: a one-pixel centre column.
    EXPECT_FALSE(background.partsForRect(QRectF(0, 0, 31, 40)));
    const auto narrow = background.partsForRect(QRectF(0, 0, 32, 40));
    ASSERT_TRUE(narrow);
    EXPECT_EQ((*narrow)[1].destination.width(), 1);
}

TEST(YKImageBackground, DrawsTheArtworkBottomBandAtTheBottom) {
    QtTestApplication();
    const YKImageBackground background(bandedArtwork(), {15, 16, 15, 16});
    QImage target = canvas(100, 40);
    {
        QPainter painter(&target);
        EXPECT_TRUE(background.drawInRect(painter, QRectF(0, 0, 100, 40)));
    }
    EXPECT_EQ(target.pixelColor(0, 39), QColor(Qt::red));  // artwork's bottom band
    EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::blue));  // its top band
    EXPECT_EQ(target.pixelColor(50, 20), QColor(Qt::white)); // stretched centre (column 15, row 16 from the top)
    EXPECT_EQ(target.pixelColor(99, 39), QColor(Qt::red));

    // Too small: nothing is drawn.
    QImage untouched = canvas(31, 40);
    {
        QPainter painter(&untouched);
        EXPECT_FALSE(background.drawInRect(painter, QRectF(0, 0, 31, 40)));
    }
    EXPECT_EQ(untouched, canvas(31, 40));
}

TEST(YKImageBackground, CentreCanBeLeftOutAndPartsBlendAtTheOpacity) {
    QtTestApplication();
    YKImageBackground background(bandedArtwork(), {15, 16, 15, 16}, false);
    QImage target = canvas(100, 40);
    {
        QPainter painter(&target);
        background.drawInRect(painter, QRectF(0, 0, 100, 40), 0.5);
    }
    EXPECT_EQ(target.pixelColor(50, 20), QColor(Qt::black)); // centre untouched
    const QColor corner = target.pixelColor(0, 39);          // half red over black
    EXPECT_NEAR(corner.red(), 128, 1);
    EXPECT_EQ(corner.green(), 0);
    ASSERT_TRUE(background.partsForRect(QRectF(0, 0, 100, 40)));
    EXPECT_EQ(background.partsForRect(QRectF(0, 0, 100, 40))->size(), 8u);
    background.setDrawsCenterRegion(true);
    EXPECT_EQ(background.partsForRect(QRectF(0, 0, 100, 40))->size(), 9u);
}

TEST(MCImage, SlicesKeepOnePixelEdgesAndCapsOfAtLeastOnePixel) {
    const auto rects = MCImage::sliceRects(QSizeF(32, 20), 10, 6);
    EXPECT_EQ(rects[0], QRectF(0, 14, 10, 6));  // top left
    EXPECT_EQ(rects[4], QRectF(10, 13, 1, 1));  // centre
    EXPECT_EQ(rects[8], QRectF(11, 0, 21, 13)); // bottom right

    // Caps larger than the picture still leave right and bottom caps one pixel wide and high.
    const auto oversized = MCImage::sliceRects(QSizeF(8, 8), 20, 20);
    EXPECT_EQ(oversized[8].width(), 1);
    EXPECT_EQ(oversized[8].height(), 1);
}

TEST(MCImage, DrawsCornersAtTheirSizeAndStretchesTheRest) {
    QtTestApplication();
    const MCImage image = MCImage::stretchableImageWithLeftCapWidth(bandedArtwork(), 15, 15);
    EXPECT_TRUE(image.sliceFromRect(QRectF(3, 3, 0, 5)).isNull());
    const auto& slices = image.imageSlices();
    ASSERT_EQ(slices.size(), 9u);
    EXPECT_EQ(&slices, &image.imageSlices()); // cut once

    QImage target = canvas(80, 60, Qt::transparent);
    {
        QPainter painter(&target);
        image.drawInRect(painter, QRectF(0, 0, 80, 60));
    }
    EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::blue));  // top-left corner
    EXPECT_EQ(target.pixelColor(79, 59), QColor(Qt::red)); // bottom-right corner
    EXPECT_EQ(target.pixelColor(15, 30), QColor(Qt::white)); // the one-pixel centre column, stretched down
    EXPECT_EQ(target.pixelColor(40, 10), QColor(Qt::white)); // the top edge (column 15) stretched across
    EXPECT_EQ(target.pixelColor(0, 30), QColor(Qt::blue));   // the left edge (row 15 from the top) stretched down
}

TEST(YKBackgroundView, MoveableViewFollowsThePointerClampedToTheWindow) {
    QtTestApplication();
    QWidget window;
    window.resize(200, 200);
    auto* view = new YKBackgroundView(&window);
    view->setGeometry(50, 50, 40, 40);
    view->setMoveable(true);
    window.show();

    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(view->mapToGlobal(local)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton); // window point (60, 60)
    EXPECT_EQ(view->frameAtMouseDown(), QRect(50, 50, 40, 40));
    EXPECT_EQ(view->pointAtMouseDown(), QPoint(60, 60));
    send(QEvent::MouseMove, {30, 20}, Qt::LeftButton); // window point (80, 70)
    EXPECT_EQ(view->geometry(), QRect(70, 60, 40, 40));
    // Far past the right and bottom edges: the pointer is held at (200, 200).
    send(QEvent::MouseMove, view->mapFrom(&window, QPoint(900, 700)), Qt::LeftButton);
    EXPECT_EQ(view->geometry(), QRect(190, 190, 40, 40));
    send(QEvent::MouseButtonRelease, view->mapFrom(&window, QPoint(900, 700)), Qt::NoButton);

    // Neither flag: a plain view that stays where it is and leaves the press to its parent.
    auto* plain = new YKBackgroundView(&window);
    plain->setGeometry(0, 0, 20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(plain->mapToGlobal(QPoint(5, 5))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plain, &press);
    EXPECT_FALSE(press.isAccepted());
    QMouseEvent move(QEvent::MouseMove, QPointF(15, 15), QPointF(plain->mapToGlobal(QPoint(15, 15))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(plain, &move);
    EXPECT_EQ(plain->geometry(), QRect(0, 0, 20, 20));
}

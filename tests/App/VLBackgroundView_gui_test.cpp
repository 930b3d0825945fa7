/*
 * Renders the background view off screen and checks from sampled pixels that its panel is drawn as
 * a frame around an untouched centre; the same test checks how artwork is looked up by name.
 */
#include "QtTestApplication.h"
#include "VLBackgroundView.h"
#include "VLImages.h"
#include "YKImageBackground.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(VLBackgroundView, DrawsTheFramedPanelWithoutItsCentre) {
    QtTestApplication();
    const QImage& artwork = VLImageNamed("bgn2");
    ASSERT_FALSE(artwork.isNull());
    EXPECT_EQ(&artwork, &VLImageNamed("bgn2")); // loaded once
    EXPECT_TRUE(VLImageNamed("no such artwork").isNull());
    ASSERT_FALSE(VLImageNamed("toolsbkg_v4").isNull());

    const YKImageBackground& background = VLBackgroundView::sharedBackground();
    EXPECT_FALSE(background.drawsCenterRegion());
    EXPECT_EQ(background.widths(), (std::array<int32_t, 3>{4, 1, 5}));

    VLBackgroundView view;
    view.resize(120, 80);
    QImage shown(120, 80, QImage::Format_ARGB32_Premultiplied);
    // Magenta marks the pixels that nothing painted, so the fill has to come before the render;
    // the three samples below are compared with it.
    shown.fill(Qt::magenta);
    view.render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(shown.pixelColor(60, 40), QColor(Qt::magenta));   // the centre is left out
    EXPECT_NE(shown.pixelColor(60, 0), QColor(Qt::magenta));    // the top edge is drawn
    EXPECT_NE(shown.pixelColor(0, 40), QColor(Qt::magenta));    // and the left one
}

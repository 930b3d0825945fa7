#include "RVSpinningProgressIndicatorLayer.h"

#include "QtTestApplication.h"
#include "WidgetRendering.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The middle of fin `index` of a spinner of side m centred at `centre`: 0.189 m + 0.15 m from the centre, turned
// index x 30 degrees clockwise from straight up.
QPoint finMiddle(QPointF centre, double m, int index) {
    const double radius = 0.189 * m + 0.15 * m;
    const double angle = index * M_PI / 6;
    return QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle)).toPoint();
}

} // namespace

TEST(RVSpinningProgressIndicatorLayer, FinGeometryFollowsTheSmallerSide) {
    QtTestApplication();
    RVSpinningProgressIndicatorLayer spinner;
    spinner.resize(40, 40);
    EXPECT_NEAR(spinner.finBoundsForCurrentBounds().width(), 3.8, 1e-5);
    EXPECT_NEAR(spinner.finBoundsForCurrentBounds().height(), 12.0, 1e-5);
    EXPECT_NEAR(spinner.finAnchorPointForCurrentBounds().y(), -0.63, 1e-6);
    // The fin's base lies 7.56 points above the centre, the fin centred on the vertical through it.
    const QRectF fin = spinner.unrotatedFinRect();
    EXPECT_NEAR(20.0 - fin.bottom(), 7.56, 1e-4);
    EXPECT_NEAR(fin.center().x(), 20.0, 1e-6);

    // A wide spinner sizes its fins by its height and keeps them on its centre.
    spinner.resize(60, 40);
    EXPECT_NEAR(spinner.finBoundsForCurrentBounds().height(), 12.0, 1e-5);
    EXPECT_NEAR(spinner.unrotatedFinRect().center().x(), 30.0, 1e-6);
    EXPECT_NEAR(20.0 - spinner.unrotatedFinRect().bottom(), 7.56, 1e-4);
    EXPECT_EQ(spinner.numFins(), 12u);
}

TEST(RVSpinningProgressIndicatorLayer, StartingTwiceLeavesOneTimerAndStopKeepsItShown) {
    QtTestApplication();
    QWidget window;
    auto* spinner = new RVSpinningProgressIndicatorLayer(&window);
    spinner->hide();
    EXPECT_FALSE(spinner->isRunning());
    EXPECT_EQ(spinner->animationTimer(), nullptr);

    spinner->startProgressAnimation();
    spinner->startProgressAnimation();
    spinner->animationTimer()->stop(); // only the immediate first step is left to run
    QApplication::processEvents();
    EXPECT_EQ(spinner->position(), 0u); // one first step, not one per start
    spinner->animationTimer()->start();
    EXPECT_TRUE(spinner->isRunning());
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->findChildren<QTimer*>().size(), 1);
    ASSERT_NE(spinner->animationTimer(), nullptr);
    EXPECT_EQ(spinner->animationTimer()->interval(), 50);
    EXPECT_TRUE(spinner->animationTimer()->isActive());

    spinner->stopProgressAnimation();
    EXPECT_FALSE(spinner->isRunning());
    EXPECT_EQ(spinner->findChildren<QTimer*>().size(), 0);
    EXPECT_FALSE(spinner->isHidden());
    spinner->toggleProgressAnimation();
    EXPECT_TRUE(spinner->isRunning());
    spinner->toggleProgressAnimation();
    EXPECT_FALSE(spinner->isRunning());
}

TEST(RVSpinningProgressIndicatorLayer, StepsLightFinZeroUpThenTheFinClockwiseAndFadeThemOver700ms) {
    QtTestApplication();
    RVSpinningProgressIndicatorLayer spinner;
    spinner.resize(40, 40);
    spinner.setColor(Qt::red);
    const QPointF centre(20, 20);
    // Stopped after creation: nothing is drawn.
    EXPECT_EQ(renderedWidget(spinner).pixelColor(finMiddle(centre, 40, 0)).alpha(), 0);

    spinner.startProgressAnimation();
    spinner.animationTimer()->stop(); // the test steps by hand
    EXPECT_EQ(spinner.position(), 11u);
    spinner.advancePosition();
    EXPECT_EQ(spinner.position(), 0u);
    EXPECT_DOUBLE_EQ(spinner.finOpacity(0), 1.0);
    QImage image = renderedWidget(spinner);
    EXPECT_EQ(image.pixelColor(finMiddle(centre, 40, 0)), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(finMiddle(centre, 40, 1)).alpha(), 0);
    EXPECT_EQ(image.pixelColor(QPoint(20, 32)).alpha(), 0); // nothing below the centre

    spinner.finFadeAnimation(0)->setCurrentTime(350);
    EXPECT_NEAR(spinner.finOpacity(0), 0.5, 1e-6);

    spinner.advancePosition();
    EXPECT_EQ(spinner.position(), 1u);
    image = renderedWidget(spinner);
    EXPECT_EQ(image.pixelColor(finMiddle(centre, 40, 1)), QColor(Qt::red));
    EXPECT_NEAR(image.pixelColor(finMiddle(centre, 40, 0)).alphaF(), 0.5, 0.02);

    spinner.finFadeAnimation(0)->setCurrentTime(700);
    EXPECT_DOUBLE_EQ(spinner.finOpacity(0), 0.0);
    EXPECT_EQ(renderedWidget(spinner).pixelColor(finMiddle(centre, 40, 0)).alpha(), 0);

    // Eleven more steps wrap round to fin 0.
    for (int i = 0; i < 11; ++i)
        spinner.advancePosition();
    EXPECT_EQ(spinner.position(), 0u);
}

TEST(RVSpinningProgressIndicatorLayer, RecolouringWhileRunningIsImmediate) {
    QtTestApplication();
    RVSpinningProgressIndicatorLayer spinner;
    spinner.resize(40, 40);
    spinner.startProgressAnimation();
    spinner.animationTimer()->stop();
    spinner.advancePosition();
    spinner.setColor(Qt::blue);
    EXPECT_EQ(spinner.color(), QColor(Qt::blue));
    EXPECT_DOUBLE_EQ(spinner.finOpacity(0), 1.0);
    EXPECT_EQ(renderedWidget(spinner).pixelColor(finMiddle(QPointF(20, 20), 40, 0)), QColor(Qt::blue));
}

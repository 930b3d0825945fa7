#include "YKBalloonWindow.h"
#include "YKTransparentWindow.h"

#include "QtTestApplication.h"
#include "WidgetRendering.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A 400 x 300 window at (100, 200) with a 100 x 40 view at (150, 180) for the balloon to attach to.
struct BalloonFixture {
    QApplication& application = QtTestApplication();
    QWidget window;
    QWidget* anchor;
    QWidget* parameters;
    std::unique_ptr<YKBalloonWindow> balloon;

    BalloonFixture() {
        window.setGeometry(100, 200, 400, 300);
        anchor = new QWidget(&window);
        anchor->setGeometry(150, 180, 100, 40);
        window.show();
        parameters = new QWidget;
        parameters->resize(200, 100);
        balloon.reset(YKBalloonWindow::balloonWindowWithView(parameters));
        balloon->attachToView(anchor);
    }
    void fadeSteps(int steps) {
        for (int i = 0; i < steps; ++i)
            balloon->fade();
    }
};

} // namespace

TEST(YKBalloonWindow, HoldsTheParameterViewAboveAPointerStrip) {
    QtTestApplication();
    EXPECT_EQ(YKBalloonWindow::balloonWindowWithView(nullptr), nullptr);

    BalloonFixture f;
    EXPECT_EQ(f.balloon->size(), QSize(200, 110));
    EXPECT_EQ(f.parameters->geometry(), QRect(0, 0, 200, 100)); // 10 points above the bottom
    EXPECT_EQ(f.balloon->alpha(), 0.0);
    EXPECT_TRUE(f.balloon->windowFlags() & Qt::FramelessWindowHint);

    // The background: a light panel, the pointer's tip at the bottom middle, clear beside the pointer.
    YKParameterBackgroundView background;
    background.resize(200, 110);
    EXPECT_EQ(background.pointerTriangle().at(0), QPointF(100, 110));
    const QImage image = renderedWidget(background);
    EXPECT_NEAR(image.pixelColor(100, 50).alphaF(), 0.9, 0.01);
    EXPECT_NEAR(image.pixelColor(100, 50).redF(), 0.9, 0.02);
    EXPECT_GT(image.pixelColor(100, 106).alpha(), 200); // inside the pointer near its tip
    EXPECT_EQ(image.pixelColor(80, 106).alpha(), 0);    // beside it
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);       // rounded corner
}

TEST(YKBalloonWindow, FadesInCentredOnTheAttachedViewAndFollowsIt) {
    BalloonFixture f;
    f.balloon->showBalloon();
    EXPECT_TRUE(f.balloon->isShowing());
    EXPECT_FALSE(f.balloon->isShown());
    ASSERT_NE(f.balloon->fadeTimer(), nullptr);
    EXPECT_EQ(f.balloon->fadeTimer()->interval(), 25);

    // 200 wide over a 100-wide view: 50 over each side; bottom edges together.
    const QPoint viewOrigin = f.anchor->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(f.balloon->attachedPoint(), QPoint(viewOrigin.x() - 50, viewOrigin.y() + 40 - 110));

    f.fadeSteps(1);
    EXPECT_DOUBLE_EQ(f.balloon->alpha(), 0.2);
    EXPECT_EQ(f.balloon->pos(), f.balloon->attachedPoint() - QPoint(0, 4)); // still 4 points above its place
    f.balloon->hideBalloon(); // still fading in: nothing happens
    EXPECT_TRUE(f.balloon->isShowing());
    f.fadeSteps(4);
    EXPECT_TRUE(f.balloon->isShown());
    EXPECT_EQ(f.balloon->alpha(), 1.0);
    EXPECT_EQ(f.balloon->fadeTimer(), nullptr);
    EXPECT_EQ(f.balloon->pos(), f.balloon->attachedPoint());

    // The parent window resized: the balloon follows the view.
    f.anchor->move(200, 100);
    f.window.resize(420, 300);
    QApplication::sendPostedEvents();
    const QPoint movedOrigin = f.anchor->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(f.balloon->pos(), QPoint(movedOrigin.x() - 50, movedOrigin.y() + 40 - 110));

    // Fading out takes five or six steps and ends hidden.
    f.balloon->hideBalloon();
    EXPECT_FALSE(f.balloon->isShowing());
    int steps = 0;
    while (f.balloon->isShown() && steps < 10) {
        f.balloon->fade();
        ++steps;
    }
    EXPECT_GE(steps, 5);
    EXPECT_LE(steps, 6);
    EXPECT_EQ(f.balloon->alpha(), 0.0);
    EXPECT_TRUE(f.balloon->isHidden());
}

TEST(YKBalloonWindow, HidesAtOnceWithoutAnimation) {
    BalloonFixture f;
    f.balloon->showBalloon();
    f.fadeSteps(2);
    f.balloon->hideWithoutAnimation();
    EXPECT_FALSE(f.balloon->isShowing());
    EXPECT_FALSE(f.balloon->isShown());
    EXPECT_EQ(f.balloon->alpha(), 0.0);
    EXPECT_TRUE(f.balloon->isHidden());
    EXPECT_EQ(f.balloon->fadeTimer(), nullptr);

    // Shown again, it fades in from the start.
    f.balloon->showBalloon();
    EXPECT_TRUE(f.balloon->isShowing());
    f.fadeSteps(5);
    EXPECT_TRUE(f.balloon->isShown());
}

TEST(YKTransparentWindow, DragsByItsBackgroundButNeverAboveTheScreenTop) {
    QtTestApplication();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    YKTransparentWindow window(QRect(300, 300, 120, 80));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.pos(), QPoint(300, 300));

    const QPointF at(10, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, QPointF(310, 320), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    EXPECT_EQ(window.initialLocation(), QPoint(10, 20));

    window.dragTo(QPoint(410, 250));
    EXPECT_EQ(window.pos(), QPoint(400, 230));
    // Up past the top of the screen: held there. Sideways past the edge: not limited.
    window.dragTo(QPoint(screen.left() - 500, screen.top() - 100));
    EXPECT_EQ(window.pos(), QPoint(screen.left() - 510, screen.top()));
}

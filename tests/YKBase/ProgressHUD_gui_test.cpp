/*
 * Checks a progress panel with a bar or a spinner, the controller that lays it over a parent view,
 * and the invisible widgets that stand for its bar and cancel button. Panel tests work on a bare
 * RVActivityHUDLayer and check sizes, frames and painted pixels; controller tests build a
 * HUDFixture and look at the panel through popupLayer(). Animations are not waited for: the tests
 * set their current time by hand, and reaching the end runs the completion that updates or removes
 * the HUD. The application object has to exist before the first widget, so a test starts with
 * QtTestApplication() or the fixture.
 */
#include "RVAXProgressView.h"
#include "RVActivityHUDController.h"
#include "RVActivityHUDLayer.h"
#include "RVSpinningProgressIndicatorLayer.h"

#include "QtTestApplication.h"
#include "WidgetRendering.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Delivers a left-button event straight to the widget; sendEvent returns after it has been
// handled, so its effects can be checked on the next line. On a release the set of held buttons is
// empty, since Qt leaves out the button that was just let go.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A 600 x 400 window whose parent view for the HUD is a 400 x 300 child at (100, 50).
struct HUDFixture {
    QApplication& application = QtTestApplication(); // before any widget
    QWidget window;
    QWidget* parentView;
    // Declared last and so destroyed first: the controller goes while the window and the parent
    // view it was given still exist.
    std::unique_ptr<RVActivityHUDController> hud;

    HUDFixture() {
        window.resize(600, 400);
        parentView = new QWidget(&window);
        parentView->setGeometry(100, 50, 400, 300);
        window.show();
        hud = std::make_unique<RVActivityHUDController>(parentView);
    }
    // Steps a running animation to `ms`; at its end it finishes and its completion runs.
    static void step(QAbstractAnimation* animation, int ms) {
        // A fatal check leaves only this function; the calling test goes on with its next line.
        ASSERT_NE(animation, nullptr);
        // Setting the time applies the animated values at once, without the event loop. At the
        // total duration the animation stops, so a caller should ask the controller for it again
        // instead of keeping the pointer.
        animation->setCurrentTime(ms);
    }
};

} // namespace

TEST(RVActivityHUDLayer, SizesToItsModeTitleAndCancelButton) {
    QtTestApplication();
    struct Case {
        bool indeterminate;
        bool cancel;
        QSizeF size;
    };
    // The heights add up from 94: the cancel button adds 10 and the spinner mode 20, so both
    // together give 124. Without a title the width stays at 200.
    for (const Case& c : {Case{false, false, {200, 94}}, Case{false, true, {200, 104}},
                          Case{true, false, {200, 114}}, Case{true, true, {200, 124}}}) {
        RVActivityHUDLayer panel;
        panel.setIndeterminate(c.indeterminate);
        panel.setShowsCancelButton(c.cancel);
        EXPECT_EQ(panel.sizeToFit(), c.size) << c.indeterminate << c.cancel;
    }
    // A title 250 points wide (18 high) widens the panel to 346 and adds its height.
    EXPECT_EQ(RVActivityHUDPanelSize(QSizeF(250, 18), 20, false), QSizeF(346, 112));
    // 80.4 plus the 96 of side space stays under 200, so the minimum width holds, and the height
    // of 17.5 counts as 18: 94 + 18 = 112.
    EXPECT_EQ(RVActivityHUDPanelSize(QSizeF(80.4, 17.5), 20, false), QSizeF(200, 112));

    RVActivityHUDLayer panel;
    panel.setTitle(std::string(60, 'W'));
    // 104 is the minimum width of 200 less the 96 of side space. Only a title wider than that
    // makes the panel grow, so this check makes sure the next one tests the growth and not the
    // minimum.
    EXPECT_GT(panel.titleSize().width(), 104);
    EXPECT_EQ(panel.sizeToFit().width(), std::round(panel.titleSize().width()) + 96);
}

TEST(RVActivityHUDLayer, FillIsADotAtZeroAndTheWholeTrackAtHundred) {
    QtTestApplication();
    RVActivityHUDLayer panel;
    panel.resize(200, 94);
    EXPECT_EQ(panel.progressBarFrame(), QRectF(24, 30, 152, 20));
    // The fill sits 5 inside the track on each side and is never narrower than its height of 10,
    // which makes it a dot when the value is 0.
    EXPECT_EQ(panel.sliderFrame(), QRectF(29, 35, 10, 10)); // a dot at 0

    // Drawn: white inside the dot, the dark panel right of it inside the track, the white border around.
    QImage image = renderedWidget(panel);
    // (34, 40) is the middle of the dot, (50, 40) lies past its right end at 39 but within the
    // track, and row 31 is just below the track's top edge at 30.
    EXPECT_EQ(image.pixelColor(34, 40).rgb(), QColor(Qt::white).rgb());
    EXPECT_LT(image.pixelColor(50, 40).red(), 60);
    EXPECT_EQ(image.pixelColor(100, 31).rgb(), QColor(Qt::white).rgb());

    struct Case {
        double value;
        double stored;
        double fillWidth;
    };
    // The full fill is the track's 152 less 5 at each end, 142, and 50 gives half of that, 71.
    // Values outside 0 to 100 are stored as the nearest limit.
    for (const Case& c : {Case{100, 100, 142}, Case{-3, 0, 10}, Case{130, 100, 142}, Case{50, 50, 71}}) {
        RVActivityHUDLayer p;
        p.resize(200, 94);
        p.setValue(c.value);
        EXPECT_EQ(p.value(), c.stored) << c.value;
        EXPECT_EQ(p.sliderFrame().width(), c.fillWidth) << c.value;
    }
}

TEST(RVActivityHUDLayer, FillGlidesToANewValueIn200ms) {
    QtTestApplication();
    RVActivityHUDLayer panel;
    panel.resize(200, 94);
    panel.setValue(100);
    ASSERT_EQ(panel.sliderAnimation()->state(), QAbstractAnimation::Running);
    // sliderFrame() gives the target as soon as the value is set, while shownSliderFrame() follows
    // the animation and so still has the dot's width here.
    EXPECT_EQ(panel.shownSliderFrame().width(), 10);
    panel.sliderAnimation()->setCurrentTime(100);
    // Half of the 200 ms gives the middle between the two widths: (10 + 142) / 2 = 76.
    EXPECT_DOUBLE_EQ(panel.shownSliderFrame().width(), 76);
    panel.sliderAnimation()->setCurrentTime(200);
    EXPECT_EQ(panel.shownSliderFrame(), panel.sliderFrame());
    // x 160 is covered only near the end of the glide: the full fill reaches 171, the halfway one
    // just 105.
    EXPECT_EQ(renderedWidget(panel).pixelColor(160, 40).rgb(), QColor(Qt::white).rgb());
}

TEST(RVActivityHUDLayer, ModeChangesBuildTheirOwnSublayers) {
    QtTestApplication();
    RVActivityHUDLayer panel;
    EXPECT_FALSE(panel.needsToInitializeLayers());
    EXPECT_EQ(panel.activityIndicatorLayer(), nullptr);
    panel.setIndeterminate(true);
    panel.resize(200, 114);
    // The panel is never shown in this test, so the layout is run by hand before the spinner's
    // geometry is read. A spinner 40 wide centred in 200 starts at 80.
    panel.layoutSublayers();
    RVSpinningProgressIndicatorLayer* spinner = panel.activityIndicatorLayer();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isRunning());
    EXPECT_EQ(spinner->geometry(), QRect(80, 30, 40, 40));
    EXPECT_EQ(panel.activityIndicatorFrame(), QRectF(80, 30, 40, 40));
    // There is no bar in the spinner mode, so the shown fill is a null rectangle.
    EXPECT_TRUE(panel.shownSliderFrame().isNull());

    // The same mode again keeps the running spinner.
    panel.setIndeterminate(true);
    EXPECT_EQ(panel.activityIndicatorLayer(), spinner);
    EXPECT_TRUE(spinner->isRunning());

    panel.setIndeterminate(false);
    EXPECT_EQ(panel.activityIndicatorLayer(), nullptr);
    // Setting the mode the panel already has must not reset the value.
    panel.setValue(40);
    panel.setIndeterminate(false);
    EXPECT_EQ(panel.value(), 40);
    // In the bar mode the indicator's frame is the bar's frame, so code that asks for it gets the
    // right place in both modes.
    EXPECT_EQ(panel.activityIndicatorFrame(), panel.progressBarFrame());
}

TEST(RVActivityHUDController, ClampsProgressAndReportsItToAccessibility) {
    HUDFixture f;
    f.hud->setProgressValue(-5);
    EXPECT_EQ(f.hud->progressValue(), 0);
    f.hud->setProgressValue(150);
    EXPECT_EQ(f.hud->progressValue(), 100);

    RVAXProgressView* view = f.hud->axProgressView();
    std::vector<double> valueEvents;
    // Records each reported value, to show both what is reported and that an unchanged value is
    // not.
    QObject::connect(view, &RVAXProgressView::accessibilityValueChanged,
                     [&](double value) { valueEvents.push_back(value); });
    // This view rounds to whole numbers, 49.6 to 50, and raises 0 to 1. The controller above does
    // keep 0, so the two can differ at the low end.
    view->setProgressValue(49.6);
    EXPECT_EQ(view->progressValue(), 50);
    view->setProgressValue(0);
    EXPECT_EQ(view->progressValue(), 1); // never below 1
    view->setProgressValue(1);           // unchanged: no event
    EXPECT_EQ(valueEvents, (std::vector<double>{50, 1}));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toDouble(), 1.0);
    // The reported range still starts at 0 although the view's own value does not go below 1.
    EXPECT_EQ(accessible->valueInterface()->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(accessible->valueInterface()->maximumValue().toDouble(), 100.0);

    QAccessibleInterface* cancel = QAccessible::queryAccessibleInterface(f.hud->axCancelButton());
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->role(), QAccessible::Button);
    EXPECT_EQ(cancel->text(QAccessible::Name), "Cancel");
}

TEST(RVActivityHUDController, PresentsOverTheParentViewAndFollowsItsSize) {
    HUDFixture f;
    f.hud->setShowsCancelButton(true);
    f.hud->presentAnimated(false);
    RVActivityHUDLayer* panel = f.hud->popupLayer();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(f.hud->window()->isVisible());
    // The HUD's window covers the parent view exactly, at the same place in the outer window.
    EXPECT_EQ(f.hud->window()->geometry(), QRect(100, 50, 400, 300));
    // Centred: (400 - 200) / 2 = 100 across and (300 - 104) / 2 = 98 down, with 104 the height of
    // a bar panel with a cancel button.
    EXPECT_EQ(panel->geometry(), QRect(100, 98, 200, 104));
    EXPECT_EQ(panel->presentationScale(), 1.0);
    EXPECT_EQ(panel->presentationOpacity(), 1.0);
    // The invisible counterparts lie over the cancel image and the bar.
    EXPECT_EQ(f.hud->axCancelButton()->geometry(), QRect(190, 172, 20, 20));
    // The bar's frame within the panel starts at (24, 30); moved by the panel's origin (100, 98)
    // it gives (124, 128). These widgets have to move with the panel, or clicks and assistive
    // tools would miss what is drawn.
    EXPECT_EQ(f.hud->axProgressView()->geometry(), QRect(124, 128, 152, 20));

    // A second presentation keeps the panel and its offset.
    f.hud->presentAnimated(false, QPointF(50, 0));
    EXPECT_EQ(f.hud->popupLayer(), panel);
    EXPECT_EQ(f.hud->popupOffset(), QPointF(0, 0));

    // The HUD follows at once, without events being processed in between: the panel is centred
    // anew at (500 - 200) / 2 = 150 and (400 - 104) / 2 = 148.
    f.parentView->setGeometry(0, 0, 500, 400);
    EXPECT_EQ(f.hud->window()->geometry(), QRect(0, 0, 500, 400));
    EXPECT_EQ(panel->geometry(), QRect(150, 148, 200, 104));

    // Shown again after a dismissal, it builds a new panel with the new offset.
    f.hud->dismissAnimated(false);
    EXPECT_EQ(f.hud->popupLayer(), nullptr);
    EXPECT_FALSE(f.hud->window()->isVisible());
    f.hud->presentAnimated(false, QPointF(-20, 10));
    ASSERT_NE(f.hud->popupLayer(), nullptr);
    // The offset is added to the centred position: 150 - 20 = 130 and 148 + 10 = 158, so a
    // positive y moves the panel down.
    EXPECT_EQ(f.hud->popupLayer()->geometry(), QRect(130, 158, 200, 104));
}

TEST(RVActivityHUDController, CentresOnAViewInsideTheParent) {
    HUDFixture f;
    auto* inner = new QWidget(f.parentView);
    inner->setGeometry(0, 0, 100, 60);
    f.hud->presentAnimatedCenteredInView(false, inner);
    // The offset is the distance between the centres: the inner view's (50, 30) less the parent's
    // (200, 150).
    EXPECT_EQ(f.hud->popupOffset(), QPointF(-150, -120));
}

TEST(RVActivityHUDController, AppearsWithAZoomAndFade) {
    HUDFixture f;
    f.hud->presentAnimated(true);
    RVActivityHUDLayer* panel = f.hud->popupLayer();
    ASSERT_NE(panel, nullptr);
    // The counter holds the number of appearing animations that have not ended; a dismissal looks
    // to it before the HUD may go.
    EXPECT_EQ(f.hud->appearingAnimationCounter(), 1);
    QAbstractAnimation* appearing = f.hud->appearingAnimation();
    ASSERT_NE(appearing, nullptr);
    EXPECT_EQ(appearing->totalDuration(), 300);
    // The test sets the animation's time itself: left running, the events processed below could carry it to its
    // end on a busy machine, which deletes it.
    appearing->pause();
    HUDFixture::step(appearing, 0);
    EXPECT_DOUBLE_EQ(panel->presentationScale(), 1.5);
    EXPECT_DOUBLE_EQ(panel->presentationOpacity(), 0.0);
    HUDFixture::step(appearing, 150); // halfway on the symmetric curve: the middle key value
    EXPECT_NEAR(panel->presentationScale(), 0.94, 1e-6);
    EXPECT_NEAR(panel->presentationOpacity(), 0.5, 1e-6);
    QApplication::processEvents(); // paints the zoomed, half-faded panel
    // Reaching the end runs the completion, which lowers the counter, clears the animation and
    // leaves the panel at its full size and opacity.
    HUDFixture::step(appearing, 300);
    EXPECT_EQ(f.hud->appearingAnimationCounter(), 0);
    EXPECT_EQ(f.hud->appearingAnimation(), nullptr);
    EXPECT_DOUBLE_EQ(panel->presentationScale(), 1.0);
    EXPECT_DOUBLE_EQ(panel->presentationOpacity(), 1.0);

    // Animated out: from the shown values to 1.5 and 0, then the HUD goes.
    f.hud->dismissAnimated(true);
    EXPECT_TRUE(f.hud->isDisappearing());
    HUDFixture::step(f.hud->disappearingAnimation(), 300);
    EXPECT_FALSE(f.hud->isDisappearing());
    EXPECT_EQ(f.hud->popupLayer(), nullptr);
    EXPECT_FALSE(f.hud->window()->isVisible());
}

TEST(RVActivityHUDController, DismissalCases) {
    {
        // Dismissed while still appearing: the HUD goes when the last animation ends, never left invisible.
        HUDFixture f;
        f.hud->presentAnimated(true);
        // A third of the way in, the scale is neither its start nor its end value, so a fade-out
        // that began from a fixed scale would show up below.
        HUDFixture::step(f.hud->appearingAnimation(), 100);
        RVActivityHUDLayer* panel = f.hud->popupLayer();
        const double scaleAtDismissal = panel->presentationScale();
        f.hud->dismissAnimated(true);
        QAbstractAnimation* disappearing = f.hud->disappearingAnimation();
        HUDFixture::step(disappearing, 0);
        EXPECT_DOUBLE_EQ(panel->presentationScale(), scaleAtDismissal);
        HUDFixture::step(f.hud->appearingAnimation(), 200); // the zoom no longer drives the panel
        EXPECT_DOUBLE_EQ(panel->presentationScale(), scaleAtDismissal);
        HUDFixture::step(disappearing, 300);
        // The fade-out has ended, but the appearing animation is still counted, so the panel
        // stays, fully transparent, until that one ends too.
        EXPECT_EQ(f.hud->popupLayer(), panel);
        EXPECT_DOUBLE_EQ(panel->presentationScale(), 1.5);
        EXPECT_DOUBLE_EQ(panel->presentationOpacity(), 0.0);
        // The last running animation ends here, and its completion removes the HUD.
        HUDFixture::step(f.hud->appearingAnimation(), 300);
        EXPECT_EQ(f.hud->popupLayer(), nullptr);
        EXPECT_FALSE(f.hud->window()->isVisible());
        EXPECT_EQ(f.hud->appearingAnimationCounter(), 0);
    }
    {
        // Not shown: nothing happens.
        HUDFixture f;
        f.hud->dismissAnimated(true);
        EXPECT_FALSE(f.hud->isDisappearing());
        EXPECT_EQ(f.hud->disappearingAnimation(), nullptr);
    }
    {
        // A second animated dismissal during a running one removes the HUD at once.
        HUDFixture f;
        f.hud->presentAnimated(false);
        f.hud->dismissAnimated(true);
        // The fade-out has only started, so the panel is still there for the second dismissal to
        // remove.
        EXPECT_NE(f.hud->popupLayer(), nullptr);
        f.hud->dismissAnimated(true);
        EXPECT_EQ(f.hud->popupLayer(), nullptr);
        EXPECT_FALSE(f.hud->isDisappearing());
        EXPECT_FALSE(f.hud->window()->isVisible());
    }
    {
        // Presented again while fading out: the fade-out stops and the HUD stays.
        HUDFixture f;
        f.hud->presentAnimated(false);
        f.hud->dismissAnimated(true);
        f.hud->presentAnimated(true);
        EXPECT_FALSE(f.hud->isDisappearing());
        // Running the new appearing animation to its end shows that no leftover of the fade-out
        // takes the panel away or holds its opacity down.
        HUDFixture::step(f.hud->appearingAnimation(), 300);
        ASSERT_NE(f.hud->popupLayer(), nullptr);
        EXPECT_DOUBLE_EQ(f.hud->popupLayer()->presentationOpacity(), 1.0);
    }
}

TEST(RVActivityHUDController, CancelButtonRunsTheBlockAndDimsTheImageWhilePressed) {
    HUDFixture f;
    int cancelled = 0;
    // The block dismisses the HUD from within the button's own release handling, so the controller
    // must cope with losing its panel during that call.
    f.hud->setCancellationBlock([&] {
        ++cancelled;
        f.hud->dismissAnimated(false);
    });
    f.hud->setShowsCancelButton(true);
    f.hud->setTitle("Rendering");
    f.hud->presentAnimated(false);
    RVActivityHUDLayer* panel = f.hud->popupLayer();
    EXPECT_EQ(panel->title(), "Rendering");
    // The title goes to the window as well as to the panel.
    EXPECT_EQ(f.hud->window()->windowTitle(), "Rendering");

    sendMouse(f.hud->axCancelButton(), QEvent::MouseButtonPress, QPointF(10, 10));
    EXPECT_DOUBLE_EQ(panel->cancelImageOpacity(), 0.4);
    // The release completes the click and runs the block once. The panel has been dismissed when
    // this returns, so `panel` is not used after it.
    sendMouse(f.hud->axCancelButton(), QEvent::MouseButtonRelease, QPointF(10, 10));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(f.hud->popupLayer(), nullptr);
}

/*
 * Checks how a slider turns wheel deltas into values, where it places its knob and track, and how
 * opaque it paints them. The tests start from SliderFixture, whose range of 0 to 100, value of 50
 * and size per orientation fix the expected numbers. Painting is checked by rendering the widget
 * to an image and reading single pixels.
 */
#include "RVTexturedSlider.h"

#include "QtTestApplication.h"
#include "WidgetRendering.h"

#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The application is declared before the slider because members are initialised in order of
// declaration, and a widget can't be built without a QApplication.
struct SliderFixture {
    QApplication& application = QtTestApplication();
    RVTexturedSlider slider;

    explicit SliderFixture(Qt::Orientation orientation = Qt::Horizontal) : slider(orientation) {
        slider.setRange(0, 100);
        slider.setValue(50);
        if (orientation == Qt::Horizontal)
            slider.resize(200, 22);
        else
            slider.resize(22, 100);
    }
};

} // namespace

TEST(RVTexturedSlider, WheelMovesTheValueAlongTheSlidersLength) {
    struct Case {
        Qt::Orientation orientation;
        double deltaX, deltaY;
        int value;
    };
    // A delta counts as a share of the slider's length: 10 of 200 points is 5 of the range's 100,
    // so 50 becomes 55, while 10 of the vertical 100 gives 60. A horizontal delta counts the other
    // way round, so equal deltas cancel out, and large ones stop at the ends of the range.
    for (const Case& c : {Case{Qt::Horizontal, 0, 10, 55}, Case{Qt::Horizontal, 10, 0, 45},
                          Case{Qt::Horizontal, 4, 4, 50}, Case{Qt::Vertical, 0, 10, 60},
                          Case{Qt::Horizontal, 0, -400, 0}, Case{Qt::Horizontal, -400, 0, 100}}) {
        SliderFixture f(c.orientation);
        int actions = 0;
        QObject::connect(&f.slider, &QAbstractSlider::actionTriggered, [&](int) { ++actions; });
        f.slider.scrollWheel(c.deltaX, c.deltaY);
        EXPECT_EQ(f.slider.value(), c.value) << c.deltaX << " " << c.deltaY;
        // One action is reported per scroll, even where the deltas cancel and the value stays at
        // 50.
        EXPECT_EQ(actions, 1);
    }

    // Through a real wheel event with pixel deltas.
    SliderFixture f;
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(0, 10), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.slider, &wheel);
    EXPECT_EQ(f.slider.value(), 55);

    // An empty range moves nothing (and never divides by zero).
    f.slider.setRange(7, 7);
    f.slider.scrollWheel(0, 10);
    EXPECT_EQ(f.slider.value(), 7);
}

TEST(RVTexturedSlider, KnobPositionUsesTheFullWidth) {
    SliderFixture f;
    ASSERT_FALSE(RVTexturedSlider::knobOffImage().isNull());
    const double knobWidth = RVTexturedSlider::knobOffImage().width();
    EXPECT_EQ(f.slider.knobRect().x(), std::round(0.5 * (200 - knobWidth)));
    f.slider.setValue(100);
    EXPECT_EQ(f.slider.knobRect().x(), 200 - knobWidth);
    f.slider.setValue(0);
    EXPECT_EQ(f.slider.knobRect().x(), 0);
    EXPECT_EQ(f.slider.knobRect().size(), RVTexturedSlider::knobOffImage().size());

    const double trackHeight = RVTexturedSlider::trackMiddleImage().height();
    // The track is inset by one point at each end, hence 198 of 200, and centred vertically on a
    // whole pixel.
    EXPECT_EQ(f.slider.trackRect(QRectF(0, 0, 200, 22)),
              QRectF(1, std::round((22 - trackHeight) / 2), 198, trackHeight));
}

TEST(RVTexturedSlider, DisabledDrawsTheTrackAtHalfAndTheKnobAtNineTenths) {
    SliderFixture f;
    f.slider.setValue(0);
    const QRectF knob = f.slider.knobRect();
    const QRectF track = f.slider.trackRect(f.slider.rect());
    // Value 0 puts the knob at the left end, so x = 150 meets the bare track.
    const QPoint inTrack(150, int(track.center().y()));
    const QPoint inKnob = (knob.center() - QPointF(0, 5)).toPoint(); // above the track

    QImage enabled = renderedWidget(f.slider);
    EXPECT_EQ(enabled.pixelColor(inTrack).alpha(), 255);
    EXPECT_EQ(enabled.pixelColor(inKnob).alpha(), 255);

    f.slider.setEnabled(false);
    QImage disabled = renderedWidget(f.slider);
    // Half of 255 is 127.5 and nine tenths is 229.5; the tolerance of 1 admits rounding either
    // way.
    EXPECT_NEAR(disabled.pixelColor(inTrack).alpha(), 128, 1);
    EXPECT_NEAR(disabled.pixelColor(inKnob).alpha(), 230, 1);

    // While dragged the knob shows its other image.
    f.slider.setEnabled(true);
    f.slider.setSliderDown(true);
    EXPECT_NE(renderedWidget(f.slider).pixelColor(inKnob), enabled.pixelColor(inKnob));
}

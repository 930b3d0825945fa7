#include "QtTestApplication.h"
#include "YKTime.h"
#include "YKTimeLine.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using TimeValue = YKObservableValue<std::shared_ptr<YKTime>>;

void send(YKTimeLine& ruler, QEvent::Type type, QPointF at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, ruler.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&ruler, &event);
}

float picked(const TimeValue& value) {
    return value.value() ? value.value()->seconds() : -1000.0f;
}

/// A 600 x 60 ruler at the default zoom with its time bound to `time`.
struct Ruler {
    QApplication& application = QtTestApplication();
    QWidget parent;
    YKTimeLine* ruler = new YKTimeLine(&parent);
    TimeValue time;
    explicit Ruler() {
        parent.resize(600, 60);
        ruler->resize(600, 60);
        ruler->bindCurrentTime(time.binding());
    }
    QImage grab() const { return ruler->grab().toImage(); }
};

} // namespace

TEST(YKTimeLine, PressesInTheBandPickTimesThroughTheBinding) {
    Ruler r;
    send(*r.ruler, QEvent::MouseButtonPress, {45, 8});
    EXPECT_FLOAT_EQ(picked(r.time), 1.5f);
    // The value came back through the observation: the ruler's cursor follows.
    ASSERT_TRUE(r.ruler->currentTime());
    EXPECT_FLOAT_EQ(r.ruler->currentTime()->seconds(), 1.5f);
    // No lower limit: a drag left of the origin gives a negative time.
    send(*r.ruler, QEvent::MouseMove, {-30, 8});
    EXPECT_FLOAT_EQ(picked(r.time), -1.0f);
    send(*r.ruler, QEvent::MouseButtonRelease, {-30, 8});
    EXPECT_EQ(r.ruler->mouseState(), 0);

    // Without a bound duration a pick has no upper limit; with one of 10 s, x = 400 (13.3 s) picks 10 s.
    send(*r.ruler, QEvent::MouseButtonPress, {400, 8});
    send(*r.ruler, QEvent::MouseButtonRelease, {400, 8});
    EXPECT_NEAR(picked(r.time), 13.333f, 0.001f);
    TimeValue duration(YKTime::timeWithSeconds(10));
    r.ruler->bindDuration(duration.binding());
    send(*r.ruler, QEvent::MouseButtonPress, {400, 8});
    send(*r.ruler, QEvent::MouseButtonRelease, {400, 8});
    EXPECT_FLOAT_EQ(picked(r.time), 10.0f);

    // A press below the band changes nothing, nor do its drags.
    send(*r.ruler, QEvent::MouseButtonPress, {90, 30});
    send(*r.ruler, QEvent::MouseMove, {120, 8});
    send(*r.ruler, QEvent::MouseButtonRelease, {120, 8});
    EXPECT_FLOAT_EQ(picked(r.time), 10.0f);

    // Disabled through its binding: presses are ignored.
    YKObservableValue<bool> enabled(false);
    r.ruler->bindEnabled(enabled.binding());
    send(*r.ruler, QEvent::MouseButtonPress, {30, 8});
    EXPECT_FLOAT_EQ(picked(r.time), 10.0f);
    enabled.setValue(true);
    send(*r.ruler, QEvent::MouseButtonPress, {30, 8});
    EXPECT_FLOAT_EQ(picked(r.time), 1.0f);
    send(*r.ruler, QEvent::MouseButtonRelease, {30, 8});

    // Unbound, the ruler no longer follows nor writes the value.
    r.ruler->unbind("currentTime");
    r.time.setValue(YKTime::timeWithSeconds(3));
    EXPECT_FLOAT_EQ(r.ruler->currentTime()->seconds(), 1.0f);
}

TEST(YKTimeLine, DrawsTicksLabelsShadeAndCursor) {
    Ruler r;
    const int marks = 89; // grey 0.35
    // Default zoom 30: a 6-pixel tick every 5 s, 4-pixel ticks between.
    QImage image = r.grab();
    EXPECT_EQ(qRed(image.pixel(150, 5)), marks);
    EXPECT_EQ(qRed(image.pixel(30, 3)), marks);
    EXPECT_NE(qRed(image.pixel(30, 5)), marks);
    // Nothing bound: the cursor and the end of the (empty) shade stand at x = 0.
    EXPECT_EQ(qRed(image.pixel(0, 40)), marks);
    const QRgb unshaded = image.pixel(100, 40);

    r.ruler->setZoom(100);
    image = r.grab();
    EXPECT_EQ(qRed(image.pixel(100, 5)), marks);
    EXPECT_EQ(qRed(image.pixel(200, 5)), marks);

    // A duration of 2 s shades the span below the band; disabled, the ticks go and the shade stays.
    TimeValue duration(YKTime::timeWithSeconds(2));
    r.ruler->bindDuration(duration.binding());
    r.ruler->setRulerEnabled(false);
    image = r.grab();
    EXPECT_NE(image.pixel(100, 40), unshaded);
    EXPECT_EQ(image.pixel(300, 40), unshaded);
    EXPECT_NE(qRed(image.pixel(100, 3)), marks);
}

TEST(YKTimeLine, BindingAgainAndAgainKeepsOneObservationOfTheValue) {
    Ruler r;
    // Each bind ends the ruler's earlier observation; the value must not keep the ended ones.
    for (int i = 0; i < 50; ++i)
        r.ruler->bindCurrentTime(r.time.binding());
    EXPECT_LE(r.time.observationEntryCount(), 2u);
    // The one observation left still carries changes to the ruler.
    r.time.setValue(YKTime::timeWithSeconds(4));
    ASSERT_TRUE(r.ruler->currentTime());
    EXPECT_FLOAT_EQ(r.ruler->currentTime()->seconds(), 4.0f);
    r.ruler->unbind("currentTime");
    r.ruler->bindCurrentTime(r.time.binding());
    EXPECT_LE(r.time.observationEntryCount(), 2u);
}

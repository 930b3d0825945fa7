/*
 * Drives a real channel view with synthetic mouse, keyboard and context menu events and checks it
 * through its pixels, its key selection, its displayed window and the undo stack of the channel's
 * owner. The fixture fixes the view's size so that times and values map to round point positions.
 * Painting builds the key cells that mouse hits are tested against, so a test paints after setting
 * a channel and before it clicks on a key. Edits go from the view to the channel and from there to
 * the owner's undo stack, while selection changes go to a delegate that counts them.
 */
#include "CapturedLog.h"
#include "ChannelTestSupport.h"
#include "NSNumber.h"
#include "YKChannelView.h"
#include "YKConstantChannel.h"

#include "QtTestApplication.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>

namespace {

// The default window: time 0..10 s across 400 points (40 points a second), values -2..2 over 200 points (50
// points a unit).
constexpr int kWidth = 400, kHeight = 200;
// View points have y upwards, as the view itself counts them. The key at 5 s with value 0 is at (5
// x 40, (0 + 2) x 50) = (200, 100). The numbers hold only for the default size and window; tests
// that change either give their points directly.
QPointF pointOf(float time, float value) {
    return QPointF(time * 40, (value + 2) * 50);
}

// Counts the selection messages and keeps the last sender. The sender is a bare address that is
// only compared, not followed.
struct RecordingDelegate : YKChannelViewDelegate {
    void selectionDidChange(const NSNotification& notification) override {
        ++selectionChanges;
        EXPECT_EQ(notification.name, YKChannelKeySelectionChangedNotification);
        sender = notification.object;
    }
    int selectionChanges = 0;
    const void* sender = nullptr;
};

/// A keyframed channel with linear keys at (2, 1), (5, 0) and (8, -1), its edits recorded by `owner`.
std::shared_ptr<YKKeyFramedChannel> threeKeys(TestChannelOwner& owner) {
    auto channel = std::make_shared<YKKeyFramedChannel>("curve");
    channel->setKeyFrameChannelMode(YKKeyFrameModeLinear);
    channel->setValueForKeyframe(1, *at(2));
    channel->setValueForKeyframe(0, *at(5));
    channel->setValueForKeyframe(-1, *at(8));
    // The owner comes last, so placing the three keys leaves no undo actions behind. Tests that
    // expect an empty undo stack after mere clicks depend on this order.
    channel->setOwner(&owner);
    return channel;
}

// Each test gets a fresh view, owner and delegate. The helpers take view points with y upwards and
// turn them into what Qt expects, so the flip between the two systems is made here and not in the
// tests.
class ChannelViewTest : public ::testing::Test {
protected:
    ChannelViewTest() {
        view.resize(kWidth, kHeight);
        view.setDelegate(&delegate);
    }

    /// Paints the view and answers the picture (which also builds the key cells hits are tested against).
    QImage paint() { return view.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    /// The pixel holding a view point (y upwards).
    static QColor pixel(const QImage& image, double x, double y) {
        // Image rows count from the top, so row 0 of the view is the last row of the image. In an
        // image 200 high, y = 150.5 falls in row 200 - 1 - 150 = 49.
        return image.pixelColor(int(std::floor(x)), image.height() - 1 - int(std::floor(y)));
    }
    // Delivers the event at once, so its effects can be checked on the next line. As in Qt's own
    // events, a move names no button of its own but reports the left one as held, and a release
    // reports none held.
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF widgetPoint(at.x(), view.height() - at.y());
        QMouseEvent event(type, widgetPoint, view.mapToGlobal(widgetPoint),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    // Without points to pass through this is a plain click: press and release at the same place
    // with no move between. Otherwise the release comes at the last point, so it adds no movement
    // of its own.
    void drag(QPointF from, const std::vector<QPointF>& through, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, from, modifiers);
        for (const QPointF& point : through)
            mouse(QEvent::MouseMove, point, modifiers);
        mouse(QEvent::MouseButtonRelease, through.empty() ? from : through.back(), modifiers);
    }
    void key(int code, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(&view, &event);
    }
    // Times come in the channel's own key order, so comparing the whole list also shows that no
    // key was lost, doubled or put out of order.
    std::vector<float> keyTimes(const YKKeyFramedChannel& channel) const {
        std::vector<float> times;
        for (const auto& key : channel.allKeyframes())
            times.push_back(key->seconds());
        return times;
    }
    // Times come in the order the view keeps its selection, which need not be the order of time:
    // keys added by a later rubber band stand at the end.
    std::vector<float> selectedTimes() const {
        std::vector<float> times;
        for (const auto& key : view.selectedKeys())
            times.push_back(key->seconds());
        return times;
    }

    // Members are built in the order they are declared, and Qt needs its application object before
    // the first widget exists. Moving this below the view would break every test of the fixture.
    QApplication& application = QtTestApplication(); // before any widget
    TestChannelOwner owner; // outlives the view, whose drag may hold a channel of its
    YKChannelView view;
    RecordingDelegate delegate;
};

// Compares red, green and blue separately and ignores alpha. The small default tolerance takes up
// the rounding to 8 bits; lines with softened edges need a wider one.
bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

const QColor kBackground = QColor::fromRgbF(0.1f, 0.0f, 0.3f);
const QColor kTimeLine = QColor::fromRgbF(0.3f, 0.5f, 0.7f);

// ---- state and drawing ----

TEST_F(ChannelViewTest, AnEmptyViewDrawsBackgroundAndTimeLine) {
    view.setCurrentTime(5);
    QImage image = paint();
    EXPECT_TRUE(near(pixel(image, 20, 100), kBackground));
    EXPECT_TRUE(near(pixel(image, 200, 100), kTimeLine)); // x = floor(5 x 40) + 0.5: column 200
    EXPECT_TRUE(near(pixel(image, 201, 100), kBackground));
    EXPECT_TRUE(near(pixel(image, 200, kHeight - 3), kTimeLine)); // inside the triangle at the top
    EXPECT_TRUE(view.keyCells().empty());

    // The border is looked for in the bottom row of the view, y = 0, at a column well away from
    // the time line.
    view.setDrawsBorders(true);
    image = paint();
    EXPECT_TRUE(near(pixel(image, 20, 0), QColor(Qt::gray)));
}

TEST_F(ChannelViewTest, ZeroLineOnlyWithTheAutomaticGridAroundZero) {
    view.setGridColor(Qt::transparent); // only the zero line shows
    struct Case {
        const char* what;
        bool showsGrid;
        int32_t gridMode;
        _YKRect window;
        bool zeroLine;
    } cases[] = {
        {"automatic grid, 0 inside", true, 0, {0, -2, 10, 4}, true},
        {"grid hidden", false, 0, {0, -2, 10, 4}, false},
        {"fixed grid", true, 1, {0, -2, 10, 4}, false},
        {"0 below the window", true, 0, {0, 0.5, 10, 4}, false},
    };
    // One view runs through all the cases, so each sets all three properties again instead of
    // relying on what the case before left behind.
    for (const Case& c : cases) {
        view.setShowsGrid(c.showsGrid);
        view.setGridMode(c.gridMode);
        view.setDisplayedBounds(c.window);
        const QImage image = paint();
        // Value 0 at y = 100, not snapped: the line covers the pixel rows on both sides of that edge.
        const bool drawn = !near(pixel(image, 100, 100), kBackground) && !near(pixel(image, 100, 99), kBackground);
        EXPECT_EQ(drawn, c.zeroLine) << c.what;
    }
}

TEST_F(ChannelViewTest, FixedGridOfTheBlendEditorDrawsItsTopLine) {
    // The blend editor's configuration: time 0..1 across, values -0.25..1.25 up, tenths between 0 and 1.
    view.resize(220, 300);
    view.setGridMode(1);
    view.setTStep(1);
    view.setTSubCount(10);
    view.setVStep(1);
    view.setVSubCount(10);
    view.setTGridMin(0);
    view.setTGridMax(1);
    view.setVGridMin(0);
    view.setVGridMax(1);
    view.setShowsGrid(true);
    view.setDisplayedBounds({-0.05, -0.25, 1.1, 1.5}); // a margin of 10 points left and right of the grid
    const QColor grid = QColor::fromRgbF(0.5f, 0.5f, 0.5f), sub = QColor::fromRgbF(0.3f, 0.3f, 0.3f);
    view.setGridColor(grid);
    view.setSubGridColor(sub);
    // Time -1 lies at (-1 + 0.05) x 200 = -190, far left of the view.
    view.setCurrentTime(-1); // the time line out of the way
    const QImage image = paint();
    // Value v at y = (v + 0.25) x 200, snapped: 1.0 at 250.5, 0.5 at 150.5; 1.1 lies above the grid.
    EXPECT_TRUE(near(pixel(image, 50.5, 250.5), grid)) << "the line at 1 (10 x 0.1 in single precision)";
    // A line at 1.1 would stand at (1.1 + 0.25) x 200 = 270, so this pixel would show it.
    EXPECT_TRUE(near(pixel(image, 50.5, 270.5), kBackground)) << "no line above the grid";
    const QColor half = pixel(image, 60.5, 150.5); // a sub-line: half as wide, so half covering its pixel
    EXPECT_FALSE(near(half, kBackground)) << "0.5 is a sub-line";
    // Green is the component to compare because the background has none: a pixel only half covered
    // by the sub-line must show less of it than the full colour.
    EXPECT_LT(half.green(), sub.green());
    EXPECT_TRUE(near(pixel(image, 60.5, 50.5), grid)) << "the line at 0";
    // x = 215 is time 1.025, just past the grid's maximum of 1 and still inside the window.
    EXPECT_TRUE(near(pixel(image, 215, 250.5), kBackground)) << "horizontal lines stop at the grid's end";
    // Vertical lines at (t + 0.05) x 200: the last index stands at the grid's maximum, 1.
    EXPECT_TRUE(near(pixel(image, 210.5, 100), grid));
    EXPECT_TRUE(near(pixel(image, 10.5, 100), grid));
    EXPECT_FALSE(near(pixel(image, 110.5, 100), kBackground));
    EXPECT_LT(pixel(image, 110.5, 100).green(), sub.green());
    // y = 280 is value 1.15, above the grid's maximum of 1 but below the window's top of 1.25.
    EXPECT_TRUE(near(pixel(image, 110.5, 280), kBackground)) << "vertical lines stop at the grid's top";
}

TEST_F(ChannelViewTest, DrawsTheCurveAndItsKeys) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    auto secondary = std::make_shared<YKConstantChannel>("flat");
    // The value 1.5 puts the flat curve at y = (1.5 + 2) x 50 = 175, well clear of the primary
    // curve where both are sampled.
    secondary->setValue(1.5f, *at(0));
    view.addSecondaryChannel(secondary);
    view.addSecondaryChannel(secondary); // no duplicate
    EXPECT_EQ(view.secondaryChannels().size(), 1u);
    QImage image = paint();

    ASSERT_EQ(view.keyCells().size(), 3u);
    const QRectF frame = view.keyCells()[0].controlPointFrame();
    // The cell is a square of 7 points centred on the key's point (80, 150), then moved to half
    // points.
    EXPECT_EQ(frame, QRectF(76.5, 146.5, 7, 7)); // (floor(80 - 3.5) + 0.5, floor(150 - 3.5) + 0.5)
    EXPECT_FLOAT_EQ(view.keyCells()[0].value(), 1);
    EXPECT_TRUE(near(pixel(image, 80, 150), Qt::black)) << "key interior";
    // The primary curve in its channel colour (magenta): at 3.5 s the linear value is 0.5, y = 125.
    const QColor curve = pixel(image, 140, 125);
    EXPECT_GT(curve.red(), 200);
    EXPECT_GT(curve.blue(), 200);
    EXPECT_LT(curve.green(), 100);
    // The secondary curve, dim purple over the background at y = 175.
    EXPECT_FALSE(near(pixel(image, 300, 175), kBackground));

    // A forced colour replaces the channel's own; a selected key is drawn dark red.
    view.setForcesChannelColor(true);
    view.setPrimaryColor(Qt::green);
    // A click without movement, so the key is selected but stays at (80, 150), where the pixel is
    // read next.
    drag(QPointF(80, 150), {});
    image = paint();
    // The wide tolerance allows for the soft edge of a sloping line, which need not cover the
    // whole pixel.
    EXPECT_TRUE(near(pixel(image, 140, 125), Qt::green, 40));
    EXPECT_TRUE(near(pixel(image, 80, 150), QColor::fromRgbF(0.7f, 0, 0)));
}

TEST_F(ChannelViewTest, NarrowViewsDrawWithoutDividingByZero) {
    view.setPrimaryChannel(threeKeys(owner));
    // No pixel is compared here. The test passes when painting returns for a view that is empty or
    // only one or two points wide.
    for (int width : {0, 1, 2}) {
        view.resize(width, 50);
        paint();
    }
    SUCCEED();
}

TEST_F(ChannelViewTest, SettingsAndRedraws) {
    const _YKRect bounds = view.displayedBounds();
    EXPECT_EQ(bounds.x, 0);
    EXPECT_EQ(bounds.y, -2);
    EXPECT_EQ(bounds.width, 10);
    EXPECT_EQ(bounds.height, 4);
    view.setXGridResolution(0.5f);
    EXPECT_EQ(view.xGridWanted(), 21u);
    view.setGridResolution(1);
    EXPECT_EQ(view.yGridWanted(), 41u);

    view.setCurrentTime(2);
    // The counter counts requests, not paintings, so the checks need no event loop and no call to
    // paint.
    const uint64_t redraws = view.redrawRequestCount();
    view.setCurrentTime(2);
    EXPECT_EQ(view.redrawRequestCount(), redraws) << "an equal time does not redraw";
    view.setCurrentTime(3);
    EXPECT_GT(view.redrawRequestCount(), redraws);
    // Ten seconds over 400 points make 40 points a second, so 3 s stands at 120; the second check
    // goes the same way back.
    EXPECT_FLOAT_EQ(view.coordFromTime(3), 120);
    EXPECT_FLOAT_EQ(view.timeFromCoord(120), 3);

    // The channel's changes redraw the view.
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    // Read after the channel is set, so that only the new key can account for the increase.
    const uint64_t before = view.redrawRequestCount();
    channel->setValueForKeyframe(2, *at(3));
    EXPECT_GT(view.redrawRequestCount(), before);
}

TEST_F(ChannelViewTest, SettingThePrimaryChannelAgainClearsTheSelection) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    paint();
    drag(pointOf(2, 1), {});
    ASSERT_EQ(selectedTimes(), (std::vector<float>{2}));
    // Taken after the click, whose own message would otherwise be counted. The channel set next is
    // the one already there, and that still empties the selection and sends one message.
    const int told = delegate.selectionChanges;
    view.setPrimaryChannel(channel);
    EXPECT_TRUE(view.selectedKeys().empty());
    EXPECT_EQ(delegate.selectionChanges, told + 1);
    EXPECT_EQ(delegate.sender, &view);
}

// ---- bindings ----

TEST_F(ChannelViewTest, ChannelAndTimeBindingsAreOneWayObservations) {
    EXPECT_EQ(YKChannelView::exposedBindings(), (std::vector<std::string>{"channel", "currentTime"}));
    auto log = CapturedLog::fresh();
    NSNotificationCenter centre;
    // A std::any gives its content back only under the exact type stored, so the channel goes in
    // as a pointer to the base class, the type the any_cast below asks for.
    std::any boundChannel = std::shared_ptr<YKChannel>(threeKeys(owner));
    float boundTime = 1.5f;
    int modelToken = 0;
    // The closure reads the variable afresh at each call. That is how the view sees a changed
    // model: the notification says only that something changed, and the value is fetched again.
    // The address of the token pairs the binding with the posts made below.
    view.bind("channel", {[&] { return boundChannel; }, "changed", &modelToken, &centre});
    view.bind("currentTime", {[&] { return std::any(boundTime); }, "changed", &modelToken, &centre});
    view.bind("other", {[&] { return std::any(); }, "changed", &modelToken, &centre}); // ignored
    EXPECT_EQ(view.primaryChannel(), std::any_cast<std::shared_ptr<YKChannel>>(boundChannel));
    EXPECT_FLOAT_EQ(view.currentTime(), 1.5f);

    // Changes are read again; a value that is no channel gives no primary channel.
    auto other = std::make_shared<YKConstantChannel>("other");
    // The same channel is now held as a plain object pointer, so the view has to find out for
    // itself that the object is a channel.
    boundChannel = NSObjectPtr(other);
    boundTime = 4;
    centre.postNotificationName("changed", &modelToken);
    EXPECT_EQ(view.primaryChannel().get(), other.get());
    EXPECT_FLOAT_EQ(view.currentTime(), 4);
    boundChannel = std::shared_ptr<NSNumber>(NSNumber::numberWithInt(3));
    centre.postNotificationName("changed", &modelToken);
    EXPECT_EQ(view.primaryChannel(), nullptr);

    // Dragging the time line moves the view's time only.
    drag(QPointF(160, 100), {QPointF(240, 100)});
    // The line stands at 4 s, x = 160, and is dragged to x = 240, which is 240 / 40 = 6 s. The
    // model keeps its 4, since the binding carries values only towards the view.
    EXPECT_FLOAT_EQ(view.currentTime(), 6);
    EXPECT_FLOAT_EQ(boundTime, 4);

    // Binding again without unbinding logs and replaces; unbinding the channel clears it.
    view.bind("channel", {[&] { return std::any(std::shared_ptr<YKChannel>(other)); }, "changed", &modelToken, &centre});
    const auto lines = log->takeLines();
    // Counts only the lines with this message, so other output in the log does not disturb the
    // result.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("You should invoke unbind: before binding again") != line.npos;
                            }),
              1);
    EXPECT_EQ(view.primaryChannel().get(), other.get());
    view.unbind("channel");
    view.unbind("currentTime");
    EXPECT_EQ(view.primaryChannel(), nullptr);
    // Both bindings would show if they were still alive: the channel's last closure returns
    // `other`, and the time's would set the view from 6 back to 4.
    centre.postNotificationName("changed", &modelToken); // nobody listens any more
    EXPECT_EQ(view.primaryChannel(), nullptr);
    EXPECT_FLOAT_EQ(view.currentTime(), 6);
}

TEST(ChannelViewBindings, NoObservationOutlivesTheView) {
    QtTestApplication();
    NSNotificationCenter centre;
    auto channel = std::make_shared<YKKeyFramedChannel>("c");
    int model = 0;
    {
        // The inner scope destroys the view while both its bindings are still in force and it
        // still holds the channel, so its destructor has to give up every observation itself.
        YKChannelView view;
        view.bind("channel", {[&] { return std::any(std::shared_ptr<YKChannel>(channel)); }, "changed", &model, &centre});
        // Here the time arrives as a double, where the test above gives a float; the view takes
        // both.
        view.bind("currentTime", {[] { return std::any(2.0); }, "changed", &model, &centre});
        EXPECT_FLOAT_EQ(view.currentTime(), 2);
    }
    // Under the address sanitizer a leftover observer would touch the destroyed view here.
    centre.postNotificationName("changed", &model);
    // The view also listens to the channel itself, so an edit after its end checks that
    // observation separately from the bindings.
    channel->setValueForKeyframe(1, *at(1));
}

// ---- mouse ----

TEST_F(ChannelViewTest, ClicksSelectAndEmptySpaceClears) {
    view.setPrimaryChannel(threeKeys(owner));
    paint();
    // Setting the channel sends a selection message of its own, so the count starts again from
    // here.
    delegate.selectionChanges = 0;
    drag(pointOf(2, 1), {});
    EXPECT_EQ(selectedTimes(), (std::vector<float>{2}));
    drag(pointOf(8, -1), {}, Qt::ShiftModifier);
    // Without Shift the second click would have replaced the selection; with it the key at 8 joins
    // the key at 2.
    EXPECT_EQ(selectedTimes(), (std::vector<float>{2, 8}));
    EXPECT_EQ(delegate.selectionChanges, 2);

    // A click on a key already selected never changes the selection, with or without Shift.
    drag(pointOf(2, 1), {}, Qt::ShiftModifier);
    drag(pointOf(8, -1), {});
    EXPECT_EQ(selectedTimes(), (std::vector<float>{2, 8}));
    EXPECT_EQ(delegate.selectionChanges, 2);
    EXPECT_FALSE(owner.undo.canUndo()) << "clicks without movement change no key";

    // Empty space, away from the time line: the selection empties and the delegate hears of it.
    drag(pointOf(3.5f, -1.5f), {});
    EXPECT_TRUE(view.selectedKeys().empty());
    EXPECT_EQ(delegate.selectionChanges, 3);
}

TEST_F(ChannelViewTest, AKeyDragIsOneUndoStep) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    view.setShowsTransientPointCoordinates(true);
    paint();
    // Counting starts only now, so neither the building of the channel nor its handover to the
    // view is included.
    ChannelChangeCounter changes(*channel);
    mouse(QEvent::MouseButtonPress, pointOf(5, 0));
    EXPECT_TRUE(view.showsPointCoordinates());
    // The key stays between its neighbours at 2 and 8 throughout, so no limit comes into play and
    // it goes exactly where the mouse does.
    mouse(QEvent::MouseMove, pointOf(5.5f, 0.2f));
    mouse(QEvent::MouseMove, pointOf(6, 0.5f));
    EXPECT_EQ(changes.count, 2) << "one change per step";
    paint(); // the label is drawn while dragging
    mouse(QEvent::MouseButtonRelease, pointOf(6, 0.5f));
    EXPECT_FALSE(view.showsPointCoordinates());
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 6, 8}));
    EXPECT_NEAR(channel->valueForKeyframe(*at(6)), 0.5f, 1e-5);
    // The selection follows the key to its new time. If it still named 5 s, a second drag or a
    // deletion would look for a key that is no longer there.
    EXPECT_EQ(selectedTimes(), (std::vector<float>{6}));

    owner.undo.undo();
    EXPECT_FALSE(owner.undo.canUndo()) << "the whole drag is one step";
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 5, 8}));
    EXPECT_FLOAT_EQ(channel->valueForKeyframe(*at(5)), 0);
    owner.undo.redo();
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 6, 8}));
}

TEST_F(ChannelViewTest, ShiftClickOnASelectedKeyDragsTheWholeSelection) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    paint();
    drag(pointOf(2, 1), {});
    drag(pointOf(5, 0), {}, Qt::ShiftModifier);
    // Another paint, so that the drag is tested against key cells of the current state.
    paint();
    drag(pointOf(5, 0), {pointOf(5.5f, -0.5f)}, Qt::ShiftModifier);
    // The mouse moves by +0.5 s and -0.5, and each selected key moves by the same amounts: (2, 1)
    // goes to (2.5, 0.5) and (5, 0) to (5.5, -0.5). The key at 8 is not selected and stays.
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2.5f, 5.5f, 8}));
    EXPECT_NEAR(channel->valueForKeyframe(*at(2.5f)), 0.5f, 1e-5);
    EXPECT_NEAR(channel->valueForKeyframe(*at(5.5f)), -0.5f, 1e-5);
    EXPECT_EQ(selectedTimes(), (std::vector<float>{2.5f, 5.5f}));
}

TEST_F(ChannelViewTest, SnappingMovesKeysOnTheFirstDraggedEvent) {
    auto channel = std::make_shared<YKKeyFramedChannel>("c");
    channel->setValueForKeyframe(0.33f, *at(2.03f));
    channel->setOwner(&owner);
    view.setPrimaryChannel(channel);
    view.setSnaps(true); // steps 0.2 s and 0.2 halved: multiples of 0.1 either way
    paint();
    mouse(QEvent::MouseButtonPress, pointOf(2.03f, 0.33f));
    mouse(QEvent::MouseMove, pointOf(2.03f, 0.33f)); // no movement yet
    // A move event is enough to snap the key, even at the press point: 2.03 is 20.3 tenths and
    // goes to 20, which is 2.0, and 0.33 is 3.3 tenths and goes to 3, which is 0.3.
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2}));
    EXPECT_NEAR(channel->valueForKeyframe(*at(2)), 0.3f, 1e-5);
    mouse(QEvent::MouseMove, pointOf(2.5f, 0.75f));
    mouse(QEvent::MouseButtonRelease, pointOf(2.5f, 0.75f));
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2.5f}));
    EXPECT_NEAR(channel->valueForKeyframe(*at(2.5f)), 0.8f, 1e-5); // 0.75 ties to the even tenth
}

TEST_F(ChannelViewTest, AKeyDraggedPastItsLimitStaysAtTheLimit) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    paint();
    // The key at 5 may come within one point (0.025 s) of its neighbour at 8.
    drag(pointOf(5, 0), {pointOf(7, 0), pointOf(9.5f, 1)});
    const std::vector<float> times = keyTimes(*channel);
    ASSERT_EQ(times.size(), 3u);
    // The key may move by less than 8 - 5 = 3 s. One point is 10 / 400 = 0.025 s, so the largest
    // shift is 2.975 and the key ends at 7.975, although the mouse went on to 9.5.
    EXPECT_NEAR(times[1], 7.975f, 0.0015f); // whole milliseconds
    EXPECT_NEAR(channel->valueForKeyframeAtIndex(1), 1, 1e-5) << "the value still follows the mouse";

    // The blend editor: time clamped to the grid 0..1, 200 points wide; past 1 the key stops a point short.
    auto blend = std::make_shared<YKKeyFramedChannel>("blend");
    blend->setValueForKeyframe(0, *at(0));
    blend->setValueForKeyframe(0.5f, *at(0.5f));
    // The window of 1 s over 200 points and 1.5 units over 300 points gives 200 points a unit both
    // ways, so the key at (0.5, 0.5) stands at (100, 150), where the drag begins.
    view.resize(200, 300);
    view.setDisplayedBounds({0, -0.25, 1, 1.5});
    view.setTGridMin(0);
    view.setTGridMax(1);
    view.setClampsValues(true);
    view.setPrimaryChannel(blend);
    paint();
    drag(QPointF(100, 150), {QPointF(260, 150)});
    ASSERT_EQ(blend->keyframeCount(), 2u);
    // The mouse asks for 260 / 200 = 1.3 s. The limit is the grid's end less one point, 1 - 1 /
    // 200 = 0.995.
    EXPECT_NEAR(blend->lastKeyframe()->seconds(), 0.995f, 0.0015f);
}

TEST_F(ChannelViewTest, RubberBandSelectsTheKeysInsideAndRegistersNothing) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    paint();
    delegate.selectionChanges = 0;
    // From the lower right to the upper left over the keys at 5 and 8.
    mouse(QEvent::MouseButtonPress, pointOf(9, -1.8f));
    mouse(QEvent::MouseMove, pointOf(4, 0.5f));
    EXPECT_TRUE(view.isSelecting());
    const QRectF band = view.selectionRect();
    // The band keeps the press point as its origin, so its size is signed: from (360, 10) to (160,
    // 125) it is -200 wide and 115 high. Code that tests points against it has to allow for a
    // negative width or height.
    EXPECT_EQ(band.topLeft(), pointOf(9, -1.8f));
    EXPECT_NEAR(band.width(), -200, 1e-3);
    EXPECT_NEAR(band.height(), 115, 1e-3);
    const QImage during = paint();
    EXPECT_FALSE(near(pixel(during, 300, 30), kBackground)) << "the band is drawn";
    mouse(QEvent::MouseButtonRelease, pointOf(4, 0.5f));
    EXPECT_FALSE(view.isSelecting());
    EXPECT_EQ(selectedTimes(), (std::vector<float>{5, 8}));
    // Two keys are selected by one band, but the delegate hears only once.
    EXPECT_EQ(delegate.selectionChanges, 1);

    // With Shift the band adds to what was selected.
    drag(pointOf(1, 0.5f), {pointOf(3, 1.5f)}, Qt::ShiftModifier);
    // The new band covers (40, 125) to (120, 175) and so takes in the key at (80, 150). It is
    // added behind the keys already selected, hence 2 after 8.
    EXPECT_EQ(selectedTimes(), (std::vector<float>{5, 8, 2}));
    EXPECT_FALSE(owner.undo.canUndo());
}

TEST_F(ChannelViewTest, TimeLineDragFollowsTheMouseWithinReach) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    view.setCurrentTime(3); // x = 120
    paint();
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        YKChannelCurrentTimeChangedNotification, &view, [&](const NSNotification&) { ++posted; });
    drag(QPointF(124.9, 20), {QPointF(200, 20), QPointF(-40, 20)}); // 4.9 points away: grabbed
    // The line goes to the mouse itself: x = -40 gives -40 / 40 = -1 s. The 4.9 points between the
    // press and the line are not carried along, and the window's left edge at 0 does not stop it.
    EXPECT_FLOAT_EQ(view.currentTime(), -1) << "neither clamped nor snapped";
    EXPECT_EQ(posted, 2);
    // The line now stands at x = -40, so a press at -35 is exactly 5 points off, and the reach
    // ends just short of that.
    drag(QPointF(-35, 20), {QPointF(100, 20)}); // 5 points away: a rubber band instead
    EXPECT_FLOAT_EQ(view.currentTime(), -1);
    EXPECT_FALSE(owner.undo.canUndo());
}

TEST_F(ChannelViewTest, AddModeReplacesAKeyAndDragsIt) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    view.setEditingMode(1);
    paint();
    // The press lands at the time of the existing key but away from it, at 1.5 instead of 0. The
    // key there is replaced, so the count stays at three, and the same drag then takes the new key
    // down to 1.
    drag(pointOf(5, 1.5f), {pointOf(5, 1)});
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 5, 8}));
    EXPECT_NEAR(channel->valueForKeyframe(*at(5)), 1, 1e-5);
    EXPECT_EQ(selectedTimes(), (std::vector<float>{5}));

    // No key stands at 6.5 s, so this single click adds a fourth one there.
    drag(pointOf(6.5f, -1.5f), {});
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 5, 6.5f, 8}));
    EXPECT_NEAR(channel->valueForKeyframe(*at(6.5f)), -1.5f, 1e-5);
}

TEST_F(ChannelViewTest, HandToolScrollsAndZooms) {
    view.setEditingMode(2);
    // Scrolling: the content follows the mouse, 40 points a second and 50 a unit.
    drag(QPointF(200, 100), {QPointF(240, 150)});
    _YKRect b = view.displayedBounds();
    // The mouse went 40 points right and 50 up. The content goes with it, so the window's origin
    // moves the other way, by -1 s and -1 unit.
    EXPECT_FLOAT_EQ(b.x, -1);
    EXPECT_FLOAT_EQ(b.y, -3);
    EXPECT_FLOAT_EQ(b.width, 10);
    // Time only.
    view.setScrollMode(1);
    drag(QPointF(200, 100), {QPointF(160, 150)});
    b = view.displayedBounds();
    EXPECT_FLOAT_EQ(b.x, 0);
    // The 50 points upwards are ignored in this mode, so y keeps the -3 left by the drag before.
    EXPECT_FLOAT_EQ(b.y, -3);

    // Zooming about the press point: 100 points up halves the value span, and the point stays put.
    view.setScrollMode(0);
    view.setDisplayedBounds({0, -2, 10, 4});
    drag(QPointF(200, 100), {QPointF(200, 200)}, Qt::ShiftModifier);
    b = view.displayedBounds();
    // The factor is 1 + 100 / 100 = 2, so the span of 4 becomes 2. The press point is value 0 in
    // the middle of the view, and keeping it there puts the lower edge at -1. The mouse did not
    // move sideways, so the width stays.
    EXPECT_FLOAT_EQ(b.height, 2);
    EXPECT_FLOAT_EQ(b.y, -1);
    EXPECT_FLOAT_EQ(b.width, 10);
    // Dragging 99 points or more down holds the factor at 0.01: the span grows a hundredfold at most.
    view.setDisplayedBounds({0, -2, 10, 4});
    drag(QPointF(200, 100), {QPointF(200, -400)}, Qt::ShiftModifier);
    // 500 points down would make the factor 1 - 500 / 100 = -4 and turn the window over. Held at
    // 0.01 it gives 4 / 0.01 = 400.
    EXPECT_NEAR(view.displayedBounds().height, 400, 1e-3);
}

// ---- keyboard and actions ----

TEST_F(ChannelViewTest, DeleteRemovesTheSelectedKeys) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    paint();
    key(Qt::Key_Delete, QString(QChar(127))); // nothing selected: nothing removed
    key(Qt::Key_A, "a");
    key(Qt::Key_Shift, QString());
    EXPECT_EQ(channel->keyframeCount(), 3u);

    drag(pointOf(2, 1), {});
    // Both keys are selected before the deletion, so the single undo at the end has to bring back
    // two keys.
    drag(pointOf(8, -1), {}, Qt::ShiftModifier);
    const int told = delegate.selectionChanges;
    // Backspace sends a different character from Delete, and both remove the selected keys.
    key(Qt::Key_Backspace, "\b");
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{5}));
    EXPECT_TRUE(view.selectedKeys().empty());
    // Deleting by keyboard empties the selection without telling the delegate, unlike a click on
    // empty space.
    EXPECT_EQ(delegate.selectionChanges, told);
    owner.undo.undo();
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 5, 8}));
}

TEST_F(ChannelViewTest, ActionsOnKeys) {
    auto channel = std::make_shared<YKKeyFramedChannel>("c");
    channel->setValueForKeyframe(-1, *at(0));
    channel->setValueForKeyframe(1, *at(10));
    view.setPrimaryChannel(channel);
    view.fitChannel(); // keys span {0, -1, 10, 2}
    const _YKRect b = view.displayedBounds();
    // A tenth of each span is added on both sides: 1 s around 0..10, and 0.2 around -1..1.
    EXPECT_FLOAT_EQ(b.x, -1);
    EXPECT_FLOAT_EQ(b.x + b.width, 11);
    EXPECT_FLOAT_EQ(b.y, -1.2f);
    EXPECT_FLOAT_EQ(b.y + b.height, 1.2f);

    view.setCurrentTime(5);
    view.addKeyAtCurrentTime();
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{0, 5, 10}));
    view.deleteKeyForTime(*at(0));
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{5, 10}));

    // Actions that need a keyframed channel ignore other kinds.
    auto constant = std::make_shared<YKConstantChannel>("k");
    view.setPrimaryChannel(constant);
    view.fitChannel();
    // The window is still the one fitted to the keyframed channel: for a constant channel the
    // command does nothing, although it counts as available below.
    EXPECT_FLOAT_EQ(view.displayedBounds().x, -1);
    EXPECT_FALSE(view.validateUserInterfaceItem("copy:"));
    EXPECT_TRUE(view.validateUserInterfaceItem("fitChannel:"));
}

TEST_F(ChannelViewTest, CopyAndPasteAWholeChannel) {
    auto source = threeKeys(owner);
    view.setPrimaryChannel(source);
    EXPECT_TRUE(view.validateUserInterfaceItem("copy:"));
    view.copy();
    EXPECT_TRUE(view.pasteboardHasKeyframedChannel());

    TestChannelOwner targetOwner;
    auto target = std::make_shared<YKKeyFramedChannel>("target");
    target->setValueForKeyframe(4, *at(1));
    target->setOwner(&targetOwner);
    // Emptied so that the paste is the only thing left to undo.
    targetOwner.undo.removeAllActions();
    view.setPrimaryChannel(target);
    EXPECT_TRUE(view.validateUserInterfaceItem("paste:"));
    view.paste();
    EXPECT_EQ(keyTimes(*target), (std::vector<float>{2, 5, 8}));
    EXPECT_FLOAT_EQ(target->valueForKeyframe(*at(8)), -1);
    targetOwner.undo.undo();
    EXPECT_FALSE(targetOwner.undo.canUndo()) << "a paste is one step";
    EXPECT_EQ(keyTimes(*target), (std::vector<float>{1}));

    // Bytes of the type that hold no keyframed channel paste nothing.
    auto* junk = new QMimeData;
    junk->setData(YKKeyframedChannelPBoardType, QByteArray("bplist00 not really"));
    // The clipboard takes ownership of the data object, so the test does not delete it.
    QApplication::clipboard()->setMimeData(junk);
    // The check looks only at the type on offer, not at the bytes, so the paste itself has to cope
    // with data it cannot read.
    EXPECT_TRUE(view.pasteboardHasKeyframedChannel());
    view.paste();
    EXPECT_EQ(keyTimes(*target), (std::vector<float>{1}));
    // The clipboard is shared by the whole process, so leaving the data there could change what
    // later tests see.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(view.validateUserInterfaceItem("paste:"));
}

TEST_F(ChannelViewTest, TheEditMenusCommandsOnKeysAreNamedStepsAndFollowTheSelection) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    paint();
    owner.undo.removeAllActions();
    // Nothing selected: nothing to delete; every key to select.
    EXPECT_FALSE(view.validateUserInterfaceItem("delete:"));
    EXPECT_TRUE(view.validateUserInterfaceItem("selectAll:"));
    const int told = delegate.selectionChanges;
    view.selectAllKeys();
    EXPECT_EQ(selectedTimes(), (std::vector<float>{2, 5, 8}));
    EXPECT_EQ(delegate.selectionChanges, told + 1);
    // Keys the channel does not have are left out of a selection.
    view.selectKeys({at(8), at(3), at(2)});
    // The keys were given as 8, 3, 2. The one at 3 does not exist, and the other two come out in
    // the order of time.
    EXPECT_EQ(selectedTimes(), (std::vector<float>{2, 8}));

    ASSERT_TRUE(view.validateUserInterfaceItem("delete:"));
    view.deleteSelectedKeys();
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{5}));
    EXPECT_TRUE(view.selectedKeys().empty());
    EXPECT_EQ(owner.undo.undoActionName(), "Delete Keys");
    owner.undo.undo();
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 5, 8}));
    EXPECT_FALSE(owner.undo.canUndo()) << "one step";

    // A paste is one step too, named.
    view.copy();
    // With one key gone the paste has a visible effect, and clearing the undo stack next makes the
    // paste the only step on it.
    channel->removeValueForKeyframe(*at(5));
    owner.undo.removeAllActions();
    view.paste();
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 5, 8}));
    EXPECT_EQ(owner.undo.undoActionName(), "Paste Channel");

    // Without a keyframed channel there is nothing to select or delete.
    view.setPrimaryChannel(std::make_shared<YKConstantChannel>("k"));
    EXPECT_FALSE(view.validateUserInterfaceItem("delete:"));
    EXPECT_FALSE(view.validateUserInterfaceItem("selectAll:"));
    QApplication::clipboard()->clear();
}

TEST_F(ChannelViewTest, ADoubleClickOrTheMenuOfAKeyAsksToTypeItsValue) {
    auto channel = threeKeys(owner);
    view.setPrimaryChannel(channel);
    paint();
    {
        // Nobody to answer it: no Edit Key… in the key's menu.
        std::unique_ptr<QMenu> menu(view.contextMenuAt(pointOf(5, 0)));
        for (QAction* action : menu->actions())
            EXPECT_NE(action->text(), "Edit Key…");
    }
    int asked = 0;
    // With something connected to this signal, the menus made from here on offer Edit Key….
    QObject::connect(&view, &YKChannelView::editKeysRequested, &view, [&] { ++asked; });
    // Qt reports a double click as press, release, double click and a second release, so the first
    // pair already acts as a plain click and selects the key before the view is asked to edit it.
    const auto doubleClick = [&](QPointF at) {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at);
    };
    doubleClick(pointOf(5, 0));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(selectedTimes(), (std::vector<float>{5}));
    doubleClick(pointOf(3.5f, 1.5f)); // empty space: a click as any other, which clears the selection
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view.selectedKeys().empty());
    EXPECT_EQ(keyTimes(*channel), (std::vector<float>{2, 5, 8})) << "a double click edits nothing";
    EXPECT_FALSE(owner.undo.canUndo());

    struct Case {
        const char* where;
        QPointF at;
        std::vector<QString> items; ///< the enabled ones
        std::vector<float> selected;
    };
    // The order matters: the first case selects the key at 8, and the second shows that a menu
    // over empty space leaves that selection alone.
    const Case cases[] = {
        {"a key", pointOf(8, -1), {"Edit Key…", "Copy Curve", "Delete Keys"}, {8}},
        {"empty space", pointOf(3.5f, 1.5f), {"Copy Curve", "Delete Keys"}, {8}},
    };
    // With an empty clipboard a paste command cannot be enabled, whatever an earlier test left
    // there, so the lists above need not name one.
    QApplication::clipboard()->clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::unique_ptr<QMenu> menu(view.contextMenuAt(c.at));
        std::vector<QString> enabled;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled())
                enabled.push_back(action->text());
        EXPECT_EQ(enabled, c.items);
        EXPECT_EQ(selectedTimes(), c.selected);
        if (!menu->actions().isEmpty() && menu->actions().front()->text() == "Edit Key…") {
            // Triggering the entry sends the same request as a double click, which makes it the
            // second one counted.
            menu->actions().front()->trigger();
            EXPECT_EQ(asked, 2);
        }
    }
    // A right click shows the menu where the pointer is.
    const QPointF key = pointOf(2, 1), widget(key.x(), view.height() - key.y());
    QContextMenuEvent right(QContextMenuEvent::Mouse, widget.toPoint(), view.mapToGlobal(widget.toPoint()));
    QApplication::sendEvent(&view, &right);
    // The event returns with the menu still open, so it can be looked up as the active popup and
    // has to be closed again at the end.
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    // A right click on a key outside the selection selects that key alone, in place of the one at
    // 8.
    EXPECT_EQ(selectedTimes(), (std::vector<float>{2}));
    shown->close();
}

TEST_F(ChannelViewTest, CursorsFollowTheEditingMode) {
    view.setEditingMode(1);
    // The cursor is chosen here and not when the mode is set, so a change of mode shows only after
    // this call.
    view.resetCursorRects();
    EXPECT_EQ(view.cursor().hotSpot(), QPoint(1, 1));
    EXPECT_FALSE(view.cursor().pixmap().isNull());
    view.setEditingMode(2);
    EXPECT_EQ(view.cursor().hotSpot(), QPoint(1, 1)) << "setting the mode alone changes nothing";
    view.resetCursorRects();
    EXPECT_EQ(view.cursor().hotSpot(), QPoint(8, 8));
    view.setEditingMode(0);
    view.resetCursorRects();
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

} // namespace

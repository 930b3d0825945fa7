#include "NSUndoManager.h"
#include "PMMovieTexture.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLCurve.h"
#include "VLMorphTransition.h"
#include "VLPoint.h"
#include "VLStack.h"
#include "VLTimeline.h"
#include "VLUndoGroup.h"
#include "YKTimebase.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

_YKTimeValue secs(double s) {
    return YKTimeValueMake(600, static_cast<int64_t>(s * 600));
}

double secondsOf(_YKTimeValue t) {
    return YKTimeValueGetSeconds(t);
}

/// A document of targets with the given durations and stack counts, shown in a timeline inside a 900 x 400 scroll
/// area without frame, the three bindings made.
struct TimelineFixture {
    std::shared_ptr<VLDocument> document = std::make_shared<VLDocument>();
    std::unique_ptr<QScrollArea> area;
    VLTimeline* timeline = nullptr;

    explicit TimelineFixture(const std::vector<std::pair<double, int>>& targets, QSize size = {900, 400}) {
        QtTestApplication();
        for (size_t i = 1; i < targets.size(); ++i)
            document->addMorphTarget();
        for (size_t i = 0; i < targets.size(); ++i) {
            VLMorphTarget& target = *document->morphTargets()[i];
            while (target.stackCount() < uint64_t(targets[i].second))
                target.addTexture(std::make_shared<PMTexture>());
            target.setDuration(secs(targets[i].first));
            // The transitions spread over the new duration.
            target.createTransitionsFromTextures();
        }
        document->selectMorphTargetAtIndex(0);
        document->undoManager()->removeAllActions();
        area.reset(VLTimeline::makeScrollArea(nullptr, &timeline));
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->resize(size);
        area->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
        timeline->setDocument(document.get());
        timeline->bindToDocument();
        timeline->updateSize();
    }
    ~TimelineFixture() { timeline->documentWillClose(); }

    VLMorphTarget& target(size_t i) const { return *document->morphTargets()[i]; }

    QImage grab() const { return timeline->grab().toImage(); }

    void send(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, timeline->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(timeline, &event);
    }
    /// Press at `from`, drag through `to`, release there.
    void gesture(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        send(QEvent::MouseButtonPress, from, modifiers);
        send(QEvent::MouseMove, to, modifiers);
        send(QEvent::MouseButtonRelease, to, modifiers);
    }
    void wheel(int notches, Qt::KeyboardModifiers modifiers) const {
        const QPointF at(300, 100);
        QWheelEvent event(at, timeline->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(timeline, &event);
    }
};

int greyAt(const QImage& image, int x, int y) {
    return qRed(image.pixel(x, y));
}

} // namespace

TEST(VLTimeline, RegionsAtZoom100) {
    TimelineFixture f({{2, 3}, {3, 3}});
    f.target(1).morphTransitions()[0]->setStartTime(secs(0.5));
    f.target(1).morphTransitions()[0]->setEndTime(secs(1));
    VLTimeline& t = *f.timeline;
    EXPECT_EQ(t.coordinateFromTime(1.5), 250);
    EXPECT_EQ(t.morphTargetRect(f.target(0)), QRect(100, 16, 199, 192));
    EXPECT_EQ(t.stackRect(1, f.target(0)), QRect(100, 93, 199, 38));
    EXPECT_EQ(t.morphTargetMoveRect(f.target(0)), QRect(100, 16, 189, 13));
    EXPECT_EQ(t.morphTargetResizeRect(f.target(0)), QRect(289, 16, 10, 10));
    EXPECT_EQ(t.transitionRect(0, f.target(1)), QRect(350, 67, 50, 26));
    EXPECT_EQ(t.transitionStartResizeRect(0, f.target(1)), QRect(354, 67, 8, 26));
    EXPECT_EQ(t.transitionEndResizeRect(0, f.target(1)), QRect(388, 67, 8, 26));
    EXPECT_EQ(t.transitionMoveRect(0, f.target(1)), QRect(362, 67, 26, 26));
    // The warp transition lies in the band below the last image row.
    EXPECT_EQ(t.transitionRect(1, f.target(1)).y(), 16 + 2 * 64 - 13);
    // At least the visible size; wider with 5 s + 1 s of room at a higher zoom.
    EXPECT_EQ(t.size(), QSize(900, 400));
    EXPECT_EQ(t.headerContainer()->geometry(), QRect(0, 16, 100, t.height()));
    // Cursor areas: the handles and the header.
    const YKCursorRects& cursors = t.cursorRects();
    EXPECT_EQ(cursors.cursorAtPoint({292, 20}), Qt::SizeHorCursor);
    EXPECT_EQ(cursors.cursorAtPoint({150, 20}), Qt::OpenHandCursor);
    EXPECT_EQ(cursors.cursorAtPoint({370, 80}), Qt::OpenHandCursor);
    EXPECT_EQ(cursors.cursorAtPoint({356, 80}), Qt::SizeHorCursor);
    EXPECT_EQ(cursors.cursorAtPoint({500, 8}), Qt::SizeHorCursor);
    EXPECT_EQ(cursors.cursorAtPoint({150, 110}), Qt::ArrowCursor);
    f.timeline->setZoom(200);
    EXPECT_EQ(t.width(), 1300);
}

TEST(VLTimeline, HeaderTicksAndLabelsOnTheGrab) {
    TimelineFixture f({{12, 2}});
    const int header = 217; // grey 0.85
    // Editing-timebase ticks (24 per second) from 96 pixels per second on.
    f.timeline->setZoom(96);
    EXPECT_EQ(greyAt(f.grab(), 108, 2), 191);
    f.timeline->setZoom(95.9);
    EXPECT_EQ(greyAt(f.grab(), 108, 2), header);

    struct Case {
        double zoom;
        int x;      // a second's tick
        int height; // 6 with a label, 4 without
    };
    const Case cases[] = {{81, 181, 6}, {80, 180, 4}, {80, 500, 6}, {5.9, 159, 6}};
    for (const Case& c : cases) {
        f.timeline->setZoom(c.zoom);
        const QImage image = f.grab();
        EXPECT_EQ(greyAt(image, c.x, c.height - 1), 153) << c.zoom << " " << c.x;
        EXPECT_NE(greyAt(image, c.x, c.height), 153) << c.zoom << " " << c.x;
    }
    // The label of second 0 starts on its tick: nothing of it left of x = 100.
    f.timeline->setZoom(100);
    const QImage image = f.grab();
    int inked = 0;
    for (int y = 4; y < 15; ++y) {
        for (int x = 92; x < 100; ++x)
            EXPECT_EQ(greyAt(image, x, y), header) << x << "," << y;
        for (int x = 101; x < 110; ++x)
            inked += greyAt(image, x, y) < 190;
    }
    EXPECT_GT(inked, 0);
}

TEST(VLTimeline, CursorAndSelectionOnTheGrab) {
    TimelineFixture f({{5, 2}}, {500, 300});
    f.document->setEditingTime(YKTimeValueMake(24, 36)); // 1.5 s
    EXPECT_EQ(secondsOf(f.timeline->time()), 1.5);
    QImage image = f.grab();
    EXPECT_EQ(greyAt(image, 250, 200), 128);
    const QRgb plain = image.pixel(320, 200);

    // A selection lightens the span and marks its edges; an empty or a reversed one draws nothing.
    f.document->setTimeSelectionStart(secs(2));
    f.document->setTimeSelectionStop(secs(3));
    image = f.grab();
    EXPECT_GT(qRed(image.pixel(320, 200)), qRed(plain));
    EXPECT_LT(qRed(image.pixel(300, 200)), qRed(image.pixel(320, 200)));
    EXPECT_EQ(greyAt(image, 320, 8), 255);
    for (auto [start, stop] : {std::pair{2.0, 2.0}, std::pair{3.0, 2.0}}) {
        f.document->setTimeSelectionStart(secs(start));
        f.document->setTimeSelectionStop(secs(stop));
        EXPECT_EQ(f.grab().pixel(320, 200), plain) << start << " " << stop;
    }

    // Scrolled 200 pixels: the cursor at x = 250 lies under the channel-header column and is not drawn.
    f.area->horizontalScrollBar()->setValue(200);
    EXPECT_EQ(f.timeline->visibleRect().x(), 200);
    image = f.grab();
    EXPECT_EQ(greyAt(image, 250, 200), 179);
    EXPECT_EQ(f.timeline->headerContainer()->geometry().x(), 200);
}

TEST(VLTimeline, HeaderPressesScrubAndSelect) {
    TimelineFixture f({{5, 2}});
    f.send(QEvent::MouseButtonPress, {251, 8});
    EXPECT_TRUE(YKT_EQ(f.document->editingTime(), YKTimeValueMake(24, 36)));
    f.send(QEvent::MouseMove, {351, 8});
    f.send(QEvent::MouseButtonRelease, {351, 8});
    // A plain drag leaves an empty selection under the pointer.
    EXPECT_EQ(secondsOf(f.document->editingTime()), 2.5);
    EXPECT_EQ(secondsOf(f.document->timeSelectionStart()), 2.5);
    EXPECT_EQ(secondsOf(f.document->timeSelectionStop()), 2.5);

    struct Case {
        double x;
        double start, stop;
    };
    for (const Case c : {Case{400, 1, 3}, Case{150, 0.5, 2}, Case{250, 1, 2}}) {
        f.document->setTimeSelectionStart(secs(1));
        f.document->setTimeSelectionStop(secs(2));
        f.send(QEvent::MouseButtonPress, {c.x, 8}, Qt::ShiftModifier);
        f.send(QEvent::MouseButtonRelease, {c.x, 8}, Qt::ShiftModifier);
        EXPECT_EQ(secondsOf(f.document->timeSelectionStart()), c.start) << c.x;
        EXPECT_EQ(secondsOf(f.document->timeSelectionStop()), c.stop) << c.x;
    }
    // A Shift drag to the left of the press spans the two and ends in order.
    f.document->setTimeSelectionStart(secs(1));
    f.document->setTimeSelectionStop(secs(1));
    f.gesture({200, 8}, {150, 8}, Qt::ShiftModifier);
    EXPECT_EQ(secondsOf(f.document->timeSelectionStart()), 0.5);
    EXPECT_EQ(secondsOf(f.document->timeSelectionStop()), 1);
    EXPECT_FALSE(f.document->undoManager()->canUndo());
}

TEST(VLTimeline, TargetResizeIsOneUndoStepAndStopsAtItsLimits) {
    TimelineFixture f({{2, 2}, {2, 2}});
    NSUndoManager& undo = *f.document->undoManager();
    // From the resize box (289, 20) through two steps to 3.5 s.
    f.send(QEvent::MouseButtonPress, {292, 20});
    f.send(QEvent::MouseMove, {400, 20});
    f.send(QEvent::MouseMove, {450, 20});
    f.send(QEvent::MouseButtonRelease, {450, 20});
    EXPECT_EQ(secondsOf(f.target(0).duration()), 3.5);
    EXPECT_EQ(f.timeline->width(), 900);
    undo.undo();
    EXPECT_EQ(secondsOf(f.target(0).duration()), 2);
    EXPECT_FALSE(undo.canUndo());

    // With transitions it stops at the last transition's end.
    f.target(0).warpTransitions()[0]->setEndTime(secs(1.5));
    undo.removeAllActions();
    f.gesture({292, 20}, {120, 20});
    EXPECT_EQ(secondsOf(f.target(0).duration()), 1.5);
    undo.undo();

    // Without any, left of its start: one render period.
    f.target(0).removeWarpTransition(f.target(0).warpTransitions()[0].get());
    ASSERT_FALSE(f.target(0).lastTransition());
    undo.removeAllActions();
    f.gesture({292, 20}, {20, 20});
    EXPECT_TRUE(YKT_EQ(f.target(0).duration(), YKTimeValueMake(24000, 1000)));
    EXPECT_EQ(f.timeline->morphTargetRect(f.target(0)).width(), 3);
    // A press inside the second target, on no handle, selects it.
    const QRect second = f.timeline->morphTargetRect(f.target(1));
    f.gesture(second.center() + QPointF(0, 20), second.center() + QPointF(0, 20));
    EXPECT_EQ(f.document->selectedMorphTarget(), &f.target(1));
}

TEST(VLTimeline, TransitionHandlesAndBandKeepTheirLimits) {
    TimelineFixture f({{2, 4}});
    VLMorphTarget& target = f.target(0);
    auto first = target.morphTransitions()[0];
    auto second = target.morphTransitions()[1];
    first->setStartTime(secs(0.25));
    first->setEndTime(secs(0.75));
    second->setStartTime(secs(1));
    second->setEndTime(secs(1.5));
    NSUndoManager& undo = *f.document->undoManager();
    undo.removeAllActions();
    int doubleClicks = 0;
    f.timeline->showBlendMotionEditor = [&](VLMorphTransition* transition) {
        EXPECT_EQ(transition, first.get());
        ++doubleClicks;
    };
    const QRect r = f.timeline->transitionRect(0, target);
    const int y = r.y() + 10;

    // The start handle dragged past the end stops one render period before it.
    f.gesture({double(r.x() + 6), double(y)}, {800, double(y)});
    EXPECT_TRUE(YKT_EQ(first->startTime(), YKTimeValueMake(24, 17)));
    EXPECT_EQ(target.selectedTransition(), first);
    undo.undo();
    EXPECT_EQ(secondsOf(first->startTime()), 0.25);
    EXPECT_FALSE(undo.canUndo());

    // The end handle dragged past the next transition's start stops there.
    f.gesture({double(r.x() + r.width() - 8), double(y)}, {800, double(y)});
    EXPECT_EQ(secondsOf(first->endTime()), 1);
    undo.undo();

    // The band moves both ends, keeping them before the next transition.
    f.gesture({double(r.x() + 25), double(y)}, {double(r.x() + 25 + 100), double(y)});
    EXPECT_EQ(secondsOf(first->startTime()), 0.5);
    EXPECT_EQ(secondsOf(first->endTime()), 1);
    undo.undo();
    EXPECT_EQ(secondsOf(first->startTime()), 0.25);
    EXPECT_EQ(secondsOf(first->endTime()), 0.75);
    EXPECT_FALSE(undo.canUndo());

    // A double click on the band opens the blend and motion editor after its (empty) drag.
    f.send(QEvent::MouseButtonPress, {double(r.x() + 25), double(y)});
    f.send(QEvent::MouseButtonRelease, {double(r.x() + 25), double(y)});
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(r.x() + 25, y), f.timeline->mapToGlobal(QPointF(r.x() + 25, y)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.timeline, &twice);
    f.send(QEvent::MouseButtonRelease, {double(r.x() + 25), double(y)});
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_FALSE(undo.canUndo());
}

TEST(VLTimeline, TargetMovesOnlyWhereItChangesTheOrder) {
    TimelineFixture f({{1, 2}, {1, 2}, {1, 2}});
    NSUndoManager& undo = *f.document->undoManager();
    VLMorphTarget* a = &f.target(0);
    VLMorphTarget* b = &f.target(1);
    VLMorphTarget* c = &f.target(2);

    // The last target over the second half of the second: its own place, no bar, no move, no step.
    f.send(QEvent::MouseButtonPress, {310, 20});
    f.send(QEvent::MouseMove, {280, 20});
    EXPECT_EQ(f.timeline->state(), VLTimeline::targetMove);
    EXPECT_EQ(f.timeline->targetFlashIndex(), -1);
    f.send(QEvent::MouseButtonRelease, {280, 20});
    EXPECT_EQ(&f.target(2), c);
    EXPECT_FALSE(undo.canUndo());

    // The first target right of every target: index 3, a bar at the third's right edge, then the move.
    f.send(QEvent::MouseButtonPress, {110, 20});
    f.send(QEvent::MouseMove, {450, 20});
    EXPECT_EQ(f.timeline->targetFlashIndex(), 3);
    const QImage image = f.grab();
    const QRect third = f.timeline->morphTargetRect(*c);
    EXPECT_EQ(image.pixel(third.x() + third.width() + 1, 100), qRgb(0, 0, 0));
    f.send(QEvent::MouseButtonRelease, {450, 20});
    EXPECT_EQ(&f.target(0), b);
    EXPECT_EQ(&f.target(2), a);
    EXPECT_EQ(undo.undoActionName(), "Move Target");
    EXPECT_EQ(f.timeline->targetFlashIndex(), -1);
    undo.undo();
    EXPECT_EQ(&f.target(0), a);
    EXPECT_FALSE(undo.canUndo());
}

TEST(VLTimeline, ShiftWheelZoomsAndPlainWheelScrolls) {
    TimelineFixture f({{20, 2}});
    f.wheel(10, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f.timeline->zoom(), 110);
    f.wheel(-10, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f.timeline->zoom(), 110 * 0.9);
    f.timeline->setZoom(100);
    QWheelEvent plain(QPointF(300, 100), QPointF(300, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.timeline, &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_DOUBLE_EQ(f.timeline->zoom(), 100);
}

TEST(VLTimeline, FollowsItsDocumentAndNoRegistrationOutlivesIt) {
    auto f = std::make_unique<TimelineFixture>(std::vector<std::pair<double, int>>{{5, 2}});
    // The document's editing time comes back through the binding, snapped by the document.
    f->timeline->setTime(secs(1.01));
    EXPECT_TRUE(YKT_EQ(f->timeline->time(), f->document->editingTime()));
    f->document->goToEnd();
    EXPECT_EQ(secondsOf(f->timeline->time()), 5);
    // A longer target widens the view.
    f->target(0).setDuration(secs(10));
    EXPECT_EQ(f->timeline->width(), 1200);

    std::shared_ptr<VLDocument> document = f->document;
    f->timeline->documentWillClose();
    document->goToBeginning();
    EXPECT_EQ(secondsOf(f->timeline->time()), 5);
    f.reset();
    // Changes after the timeline is gone reach nothing.
    document->setEditingTime(secs(2));
    document->morphTargets()[0]->setDuration(secs(3));
}

namespace {

/// A curve of one point on `target`, keyed on the warp row at 0 s and at `seconds`.
VLCurve& keyedCurve(VLDocument& document, VLMorphTarget& target, double seconds) {
    target.warpStack()->setAnimated(true);
    VLCurve& curve = *target.curves()[target.addCurve()];
    const float at[2] = {0.5f, 0.5f};
    curve.addPointWithCoords(at);
    document.setEditingTime(secs(seconds));
    const float moved[2] = {0.25f, 0.5f};
    curve.pointAtIndex(0)->setCoords(moved, int64_t(target.stackCount() - 1));
    return curve;
}

bool near(QRgb pixel, QColor expected) {
    return std::abs(qRed(pixel) - expected.red()) <= 1 && std::abs(qGreen(pixel) - expected.green()) <= 1 &&
           std::abs(qBlue(pixel) - expected.blue()) <= 1;
}

/// The regions of the paint events a widget receives.
struct PaintRecorder : QObject {
    std::vector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

} // namespace

TEST(VLTimeline, KeyframeMarksAndActiveStatesOnTheWarpRow) {
    TimelineFixture f({{2, 2}});
    VLMorphTarget& target = f.target(0);
    keyedCurve(*f.document, target, 1);
    keyedCurve(*f.document, target, 1); // the same time on a second curve: one mark
    target.deselectAllCurves();
    const QRect row = f.timeline->stackRect(1, target);
    ASSERT_EQ(row, QRect(100, 93, 199, 38));
    const QColor normal(140, 175, 255);   // the normal curve colour 0.55 of the way to white
    const QColor selected(255, 140, 192); // the selected one
    QImage image = f.grab();
    // The key at 1 s lasts one frame: x 200 to 204, 10 pixels high from 13 pixels into the row.
    for (int x : {201, 203})
        EXPECT_TRUE(near(image.pixel(x, row.y() + 15), normal)) << x;
    EXPECT_FALSE(near(image.pixel(205, row.y() + 15), normal));
    EXPECT_FALSE(near(image.pixel(201, row.y() + 24), normal));
    // The image row shows no marks.
    EXPECT_FALSE(near(image.pixel(201, f.timeline->stackRect(0, target).y() + 15), normal));

    // Selected curves: marks in the selected colour, and their active state (everywhere) as a band across the
    // row, clipped to it.
    target.selectAllCurves();
    image = f.grab();
    EXPECT_TRUE(near(image.pixel(202, row.y() + 15), selected));
    EXPECT_EQ(greyAt(image, 152, row.y() + 26), 230);
    EXPECT_EQ(greyAt(image, 290, row.y() + 26), 230);
    EXPECT_NE(greyAt(image, 298, row.y() + 26), 230);
    // Half of them inactive on the warp row: the band of some (grey 0.7) replaces the band of all.
    target.curves()[0]->setActiveState(false, int64_t(target.stackCount() - 1), YKTimeValueNegativeInfinity,
                                       YKTimeValuePositiveInfinity);
    image = f.grab();
    EXPECT_EQ(greyAt(image, 152, row.y() + 26), 179);
}

TEST(VLTimeline, KeyframesOfAnotherDocumentDoNotRedrawIt) {
    TimelineFixture f({{2, 2}});
    PaintRecorder recorder;
    f.timeline->installEventFilter(&recorder);
    // The region the next paint covers after `change`: the timeline first draws what it owes, and a one-pixel
    // update of its own follows the change, so that paint comes in any case and covers whatever else the change
    // asked to redraw.
    const QRect marker(0, 0, 1, 1);
    auto regionPaintedAfter = [&](const std::function<void()>& change) {
        f.timeline->repaint();
        recorder.regions.clear();
        change();
        f.timeline->update(marker);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.regions.empty(); }, 10000));
        return recorder.regions.empty() ? QRegion() : recorder.regions.front();
    };
    VLDocument other;
    EXPECT_EQ(regionPaintedAfter([&] { keyedCurve(other, *other.selectedMorphTarget(), 1); }), QRegion(marker));
    const QRect row = f.timeline->stackRect(1, f.target(0));
    EXPECT_TRUE(regionPaintedAfter([&] { keyedCurve(*f.document, f.target(0), 1); }).contains(row));
}

TEST(VLTimeline, KeyframeMarksFollowKeysAddedAndRemovedBetweenPaints) {
    TimelineFixture f({{2, 2}});
    VLMorphTarget& target = f.target(0);
    VLCurve& curve = keyedCurve(*f.document, target, 1);
    target.deselectAllCurves();
    const int64_t warp = int64_t(target.stackCount() - 1);
    const int y = f.timeline->stackRect(1, target).y() + 15;
    const QColor normal(140, 175, 255);
    QImage image = f.grab();
    EXPECT_TRUE(near(image.pixel(201, y), normal));
    EXPECT_FALSE(near(image.pixel(251, y), normal));

    // Painted once, the marks must still show a key added and a key removed afterwards.
    f.document->setEditingTime(secs(1.5));
    const float moved[2] = {0.75f, 0.5f};
    curve.pointAtIndex(0)->setCoords(moved, warp);
    image = f.grab();
    EXPECT_TRUE(near(image.pixel(201, y), normal));
    EXPECT_TRUE(near(image.pixel(251, y), normal));

    curve.unsetKeyframeAtTime(secs(1), warp);
    image = f.grab();
    EXPECT_FALSE(near(image.pixel(201, y), normal));
    EXPECT_TRUE(near(image.pixel(251, y), normal));
}

namespace {

/// A movie texture of two seconds at 24 frames a second, without a movie file: the timeline needs only its times.
struct TwoSecondMovie : PMMovieTexture {
    TwoSecondMovie() {
        setTimebase(YKTimebase::timebaseWithPeriod(YKTimeValueMake(24, 1), YKTimeValueZero, YKTimeValueMake(24, 48)));
    }
};
std::shared_ptr<PMMovieTexture> twoSecondMovie() {
    return std::make_shared<TwoSecondMovie>();
}

/// Two targets of 0-2 s and 2-4 s with three rows each; the first shows two movies and holds one curve keyed on
/// the warp row at 0 s and 1 s and on the first movie's row at 1.5 s. The undo history starts empty.
struct KeyedTimelineFixture : TimelineFixture {
    VLCurve* curve = nullptr;
    int64_t warp = 2;

    KeyedTimelineFixture() : TimelineFixture({{2, 3}, {2, 3}}) {
        VLMorphTarget& first = target(0);
        first.replaceTextureAtIndex(0, twoSecondMovie());
        first.replaceTextureAtIndex(1, twoSecondMovie());
        curve = &keyedCurve(*document, first, 1);
        warp = int64_t(first.stackCount() - 1);
        document->setEditingTime(secs(1.5));
        const float moved[2] = {0.75f, 0.5f};
        curve->pointAtIndex(0)->setCoords(moved, 0);
        first.deselectAllCurves();
        document->undoManager()->removeAllActions();
    }

    /// Whether a keyframe mark of a curve, selected (as after undoing its removal) or not, covers the time
    /// `seconds` (project time) on row `row` of the target at `index`.
    bool markAt(const QImage& image, double seconds, int32_t row, size_t index = 0) const {
        const int y = timeline->stackRect(row, target(index)).y() + 15;
        const QRgb pixel = image.pixel(timeline->coordinateFromTime(seconds) + 1, y);
        return near(pixel, QColor(140, 175, 255)) || near(pixel, QColor(255, 140, 192));
    }
};

} // namespace

TEST(VLTimeline, KeyframeMarksFollowEveryEditOfTheirRowsAndItsUndo) {
    struct Mark {
        double seconds;
        int32_t row;
        bool shown;
    };
    struct Case {
        const char* edit;
        std::function<void(KeyedTimelineFixture&)> apply;
        std::vector<Mark> after; // each mark is in the other state before the edit and after its undo
    };
    const Case cases[] = {
        {"a key set on the warp row",
         [](KeyedTimelineFixture& f) {
             f.document->setEditingTime(secs(0.5));
             const float at[2] = {0.4f, 0.4f};
             f.curve->pointAtIndex(0)->setCoords(at, f.warp);
         },
         {{0.5, 2, true}}},
        {"a key removed from the warp row",
         [](KeyedTimelineFixture& f) { f.curve->unsetKeyframeAtTime(secs(1), f.warp); },
         {{1, 2, false}}},
        {"the curve removed", [](KeyedTimelineFixture& f) { f.target(0).removeCurve(f.curve); },
         {{1, 2, false}, {1.5, 0, false}}},
        {"the two movie rows swapped",
         [](KeyedTimelineFixture& f) { f.target(0).moveTextureAndStackFrom(0, 2); },
         {{1.5, 0, false}, {1.5, 1, true}}},
        {"the movie shifted by a quarter second",
         [](KeyedTimelineFixture& f) { f.target(0).stackAtIndex(0)->setTimeOffset(secs(0.25)); },
         {{1.5, 0, false}, {1.75, 0, true}}},
        {"the target moved after the other", [](KeyedTimelineFixture& f) { f.document->moveTargetFrom(0, 2); },
         {{1, 2, false}, {3, 2, true}}},
        {"the target shortened before its key", [](KeyedTimelineFixture& f) { f.target(0).setDuration(secs(0.5)); },
         {{1, 2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        KeyedTimelineFixture f;
        NSUndoManager& undo = *f.document->undoManager();
        const auto expect = [&](bool edited, const char* when) {
            const QImage image = f.grab();
            for (const Mark& m : c.after)
                EXPECT_EQ(f.markAt(image, m.seconds, m.row), edited ? m.shown : !m.shown)
                    << when << ": " << m.seconds << " s on row " << m.row;
        };
        expect(false, "before");
        {
            VLUndoGroup step(&undo);
            c.apply(f);
        }
        expect(true, "after the edit");
        undo.undo();
        expect(false, "after undo");
        undo.redo();
        expect(true, "after redo");
    }
}

TEST(VLTimeline, KeyframeMarksFollowTheDocumentShown) {
    KeyedTimelineFixture f;
    KeyedTimelineFixture other;
    // The other document's key moves from 1 s to 0.5 s.
    other.curve->unsetKeyframeAtTime(secs(1), other.warp);
    other.document->setEditingTime(secs(0.5));
    const float at[2] = {0.4f, 0.4f};
    other.curve->pointAtIndex(0)->setCoords(at, other.warp);

    EXPECT_TRUE(f.markAt(f.grab(), 1, 2));
    f.timeline->setDocument(other.document.get());
    QImage image = f.grab();
    EXPECT_FALSE(f.markAt(image, 1, 2));
    EXPECT_TRUE(f.markAt(image, 0.5, 2));
    f.timeline->setDocument(f.document.get());
    image = f.grab();
    EXPECT_TRUE(f.markAt(image, 1, 2));
    EXPECT_FALSE(f.markAt(image, 0.5, 2));
}

TEST(VLTimeline, MovieDragShiftsItsRowInOneUndoStep) {
    KeyedTimelineFixture f;
    NSUndoManager& undo = *f.document->undoManager();
    VLStack& movie = *f.target(0).stackAtIndex(0);
    const QRect upper = f.timeline->stackMoveRect(0, f.target(0));
    ASSERT_EQ(upper, QRect(100, 29, 199, 19));

    // The lower half of a movie row starts nothing.
    f.send(QEvent::MouseButtonPress, {150, 60});
    EXPECT_EQ(f.timeline->state(), VLTimeline::idle);
    f.send(QEvent::MouseButtonRelease, {150, 60});

    // Pressed at 0.5 s and dragged through 1 s back to 0.75 s: the movie starts a quarter second later.
    f.send(QEvent::MouseButtonPress, {150, 35});
    EXPECT_EQ(f.timeline->state(), VLTimeline::movieStackMove);
    f.send(QEvent::MouseMove, {200, 35});
    EXPECT_DOUBLE_EQ(secondsOf(movie.timeOffset()), 0.5);
    f.send(QEvent::MouseMove, {175, 35});
    f.send(QEvent::MouseButtonRelease, {175, 35});
    EXPECT_EQ(f.timeline->state(), VLTimeline::idle);
    EXPECT_DOUBLE_EQ(secondsOf(movie.timeOffset()), 0.25);
    EXPECT_DOUBLE_EQ(secondsOf(f.target(0).stackAtIndex(1)->timeOffset()), 0);
    QImage image = f.grab();
    EXPECT_EQ(f.timeline->stackRect(0, f.target(0)).x(), 125);
    EXPECT_TRUE(f.markAt(image, 1.75, 0));
    EXPECT_FALSE(f.markAt(image, 1.5, 0));

    // One step undoes the whole drag.
    undo.undo();
    EXPECT_DOUBLE_EQ(secondsOf(movie.timeOffset()), 0);
    EXPECT_FALSE(undo.canUndo());
    image = f.grab();
    EXPECT_TRUE(f.markAt(image, 1.5, 0));
    EXPECT_FALSE(f.markAt(image, 1.75, 0));
    undo.redo();
    EXPECT_DOUBLE_EQ(secondsOf(movie.timeOffset()), 0.25);
}

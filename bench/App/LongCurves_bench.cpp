// Long curves in the assembled document window (1600 x 1000, a target of two 640 x 480 pictures, the program's
// panes, menus and timeline), worked with the mouse and the Edit menu as a user works. Each action counts until
// the three editor panes have painted it ("_s" the wall clock, "_cpu_s" the CPU of the whole process, its software
// renderer's threads too, steadier on a loaded machine):
//
//   BM_ClickCurvePoint/N   the N-th click of a curve drawn with the Bézier tool and automatic handles, the
//                          drawing in the undo history as a user's is: the window's first such click
//                          ("first_click_s") and the median of the later ones ("click_s"), within 0.1 s at 300
//   BM_TargetOfPoints/N    a target of N points in curves of 100 (one curve below 100): a curve of 100 points
//                          pasted ("paste_s"), a point dragged: the press with its first step ("drag_first_step_s",
//                          which makes the curves' copies for the undo) and the later steps ("drag_step_s"),
//                          Edit > Undo of that drag ("undo_drag_s"), each within 0.1 s at 1,000 points; the frames
//                          painted a second while playing, by the preview pane ("playback_fps") and by the whole
//                          window, every pane counted ("window_fps"), at 1,000 points at least 0.8 of those at 10
//
// The editor panes need OpenGL, which Qt's offscreen platform does not give widgets: run on a display (make bench
// starts an X server of its own, xvfb-run, when there is none); without one the benchmarks say so and stop.
#include "../Model/TracedCurves.h"
#include "BenchApplication.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLApplicationController.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMainMenu.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLUndoGroup.h"
#include "VLUserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// The defaults, recent documents and runtime files of a home of the benchmark's own, removed at its end.
void useOwnHome() {
    static const fs::path home = [] {
        const fs::path made = fs::temp_directory_path() / ("velora-bench-curves-" + std::to_string(getpid()));
        fs::create_directories(made / "runtime");
        fs::permissions(made / "runtime", fs::perms::owner_all);
        setenv("HOME", made.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (made / "runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (made / "config").c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(home, ignored);
        });
        return made;
    }();
}

/// Where the k-th click of a long outline falls: back and forth across the picture in rows 8 pixels of the left
/// pane apart along a row, so that each click lands beside the points before it, not on one of them.
std::array<float, 2> tracedPoint(int k) {
    const int row = k / 40, column = row % 2 == 0 ? k % 40 : 39 - k % 40;
    return {0.08f + 0.021f * float(column), 0.12f + 0.06f * float(row)};
}

/// Counts the frames the editor panes have finished painting: an action is taken in when each has shown a frame
/// after it. A waiting loop is ended by the frame that completes what it waits for, not by a timer's next tick.
class PaintCounter {
public:
    void watch(VLOpenGLEditorView* pane) {
        QObject::connect(pane, &QOpenGLWidget::frameSwapped, pane, [this, pane] {
            ++painted[pane];
            if (waiting_ && done_())
                waiting_->quit();
        });
    }
    /// Handles events until `done` holds after a finished frame, or `limitMs` have passed.
    void waitUntil(const std::function<bool()>& done, int limitMs) {
        if (done())
            return;
        QEventLoop loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        waiting_ = &loop;
        done_ = done;
        loop.exec();
        waiting_ = nullptr;
        done_ = nullptr;
    }
    std::map<QObject*, int> painted;

private:
    QEventLoop* waiting_ = nullptr;
    std::function<bool()> done_;
};

/// The wall-clock and CPU seconds of each action of one kind, reported as their medians: one slow paint on a
/// shared machine says little about the window.
struct ActionTimes {
    std::vector<double> wall, cpu;
    static double median(std::vector<double> values) {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    void report(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_s"] = median(wall);
        state.counters[name + "_cpu_s"] = median(cpu);
    }
};

/// Handles the events that come within `milliseconds`, sleeping while none do (a loop of processEvents calls
/// would keep a core busy beside the window's own work).
void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// A new document's window with two pictures in its target and the Bézier tool chosen (a new window's tool).
struct CurvesWindow {
    CurvesWindow() {
        useOwnHome(); // before the application reads its home
        benchApplication();
        VLModelRegisterArchivedClasses();
        VLConnectApplicationShell(shell, documents);
        documents.setWritesPreviews(false);
        controller = documents.newDocument();
        window = controller->window();
        window->resize(1600, 1000);
        window->show();
        target = document().selectedMorphTarget();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(tracedCurvesPicture(1)));
        target->addTexture(std::make_shared<PMTexture>(tracedCurvesPicture(2)));
        document().setRenderSize(NSSize{640, 480});
        panes = controller->editorViews();
        for (VLOpenGLEditorView* pane : panes)
            paints.watch(pane);
        document().undoManager()->removeAllActions();
        waitForPaints();
    }
    ~CurvesWindow() {
        document().setPlaying(false);
        for (auto* open : documents.documents())
            open->shouldClose = nullptr;
        documents.closeAllDocuments();
        shell.setDocumentController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    VLDocument& document() const { return *controller->document(); }
    VLOpenGLEditorView& leftPane() const { return *panes.front(); }

    /// Runs the event loop until every pane has shown a frame painted since the call (or 5 s have passed), then
    /// once more for what the paints left queued.
    void waitForPaints() {
        std::map<QObject*, int> before = paints.painted;
        paints.waitUntil(
            [&] {
                for (VLOpenGLEditorView* pane : panes)
                    if (paints.painted[pane] <= before[pane])
                        return false;
                return true;
            },
            5000);
        QCoreApplication::processEvents();
    }

    /// The widget point of the left pane over image point (u, v), as its latest paint placed the picture.
    QPointF at(std::array<float, 2> image) const {
        const NSPoint view = leftPane().image2view(NSPoint{image[0], image[1]});
        return QPointF(view.x, leftPane().height() - view.y);
    }
    void mouse(QEvent::Type type, QPointF where, Qt::MouseButtons held) {
        QMouseEvent event(type, where, leftPane().mapToGlobal(where), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&leftPane(), &event);
    }
    void click(QPointF where) {
        mouse(QEvent::MouseButtonPress, where, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, where, Qt::NoButton);
    }
    /// The Edit menu's item, as the menu bar holds it.
    void triggerEditItem(const char* key) {
        for (QAction* title : window->menuBar()->actions())
            if (title->menu() && title->text() == VLLocalizedText("menu_edit"))
                for (QAction* item : title->menu()->actions())
                    if (item->text().startsWith(VLLocalizedText(key)) && item->isEnabled())
                        item->trigger();
    }

    /// A Bézier curve through `points` points drawn as the tool draws it (a vertex, then its handles), its last
    /// point selected so that the next click continues it.
    template <class Place> std::shared_ptr<VLCurve> drawCurve(int points, Place&& place) {
        VLUndoGroup group(document().undoManager());
        const auto curve = target->curveAtIndex(static_cast<int64_t>(target->addBezierCurve()));
        for (int k = 0; k < points; ++k) {
            curve->addPointWithCoords(place(k).data());
            curve->setAutoBezierHandles();
        }
        target->selectPointAtIndex(static_cast<int64_t>(curve->pointCount()) - 1);
        return curve;
    }

    VLQtUserPrompts prompts;
    VLApplicationController& shell = VLApplicationController::sharedController();
    VLDocumentController documents{prompts};
    VLDocumentWindowController* controller = nullptr;
    QMainWindow* window = nullptr;
    VLMorphTarget* target = nullptr;
    std::vector<VLOpenGLEditorView*> panes;
    PaintCounter paints;
};

/// Times `action` until the panes have painted it.
template <class F> void timed(CurvesWindow& w, ActionTimes& times, F&& action) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuSeconds();
    action();
    w.waitForPaints();
    times.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    times.cpu.push_back(processCpuSeconds() - cpu);
}

std::unique_ptr<CurvesWindow> curvesWindow(benchmark::State& state) {
    if (!benchHasDisplay()) {
        state.SkipWithError("the document window needs a display: run under xvfb-run");
        return nullptr;
    }
    return std::make_unique<CurvesWindow>();
}

void BM_ClickCurvePoint(benchmark::State& state) {
    const auto w = curvesWindow(state);
    if (!w)
        return;
    const int points = int(state.range(0));
    const auto curve = w->drawCurve(points - 1, tracedPoint);
    w->waitForPaints();
    const QPointF next = w->at(tracedPoint(points - 1));
    ActionTimes firstClick, click;
    // The window's first click, with the first pick pass and what it prepares, is what a user waits for too.
    timed(*w, firstClick, [&] { w->click(next); });
    w->triggerEditItem("menu_undo");
    w->waitForPaints();
    w->target->selectPointAtIndex(static_cast<int64_t>(curve->pointCount()) - 1);
    for (auto _ : state) {
        timed(*w, click, [&] { w->click(next); });
        if (curve->pointCount() != uint64_t(3 * points)) {
            state.SkipWithError("the click did not add the point");
            break;
        }
        w->triggerEditItem("menu_undo");
        w->waitForPaints();
        w->target->selectPointAtIndex(static_cast<int64_t>(curve->pointCount()) - 1);
    }
    firstClick.report(state, "first_click");
    click.report(state, "click");
}
BENCHMARK(BM_ClickCurvePoint)->Arg(10)->Arg(100)->Arg(300)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TargetOfPoints(benchmark::State& state) {
    const auto w = curvesWindow(state);
    if (!w)
        return;
    const int points = int(state.range(0));
    for (int c = 0; c * 100 < points; ++c) {
        const auto curve = w->drawCurve(std::min(100, points - 100 * c), [c](int k) { return outlinePoint(3 * k, c); });
        VLUndoGroup group(w->document().undoManager());
        curve->setIsClosed(true);
        curve->setAutoBezierHandles();
    }
    // The clipboard holds a curve of 100 points.
    w->drawCurve(100, [](int k) { return outlinePoint(3 * k, 9); });
    w->target->selectCurveAtIndex(static_cast<int64_t>(w->target->curveCount()) - 1);
    w->leftPane().copy();
    w->target->removeCurveAtIndex(w->target->curveCount() - 1);
    w->controller->editorTools().setSelectedToolIndex(0); // the selection tool
    w->waitForPaints();

    const auto first = w->target->curveAtIndex(0);
    ActionTimes paste, firstStep, step, undo;
    double frames = 0, windowFrames = 0, playing = 0;
    for (auto _ : state) {
        timed(*w, paste, [&] { w->leftPane().paste(); });
        w->triggerEditItem("menu_undo");
        w->waitForPaints();

        // A press on the curve's first anchor selects the curve, the next one its point, which then follows the
        // pointer in steps of two pixels.
        std::array<float, 2> anchor{};
        first->pointAtIndex(1)->getCoords(anchor.data(), 0);
        const QPointF from = w->at(anchor);
        w->click(from);
        w->waitForPaints();
        timed(*w, firstStep, [&] {
            w->mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
            w->mouse(QEvent::MouseMove, from + QPointF(2, 1), Qt::LeftButton);
        });
        for (int i = 2; i <= 5; ++i)
            timed(*w, step, [&] { w->mouse(QEvent::MouseMove, from + QPointF(2 * i, i), Qt::LeftButton); });
        w->mouse(QEvent::MouseButtonRelease, from + QPointF(10, 5), Qt::NoButton);
        w->waitForPaints();
        timed(*w, undo, [&] { w->triggerEditItem("menu_undo"); });

        // Two seconds of playback: the frames the preview pane painted, and the window's: a frame of the window
        // is one every pane has painted, so it is the count of the pane that painted fewest.
        auto paneFrames = w->paints.painted;
        const int before = w->paints.painted[w->panes[2]];
        QElapsedTimer clock;
        clock.start();
        w->document().setPlaying(true);
        while (clock.elapsed() < 2000)
            runEventsFor(20);
        w->document().setPlaying(false);
        playing += double(clock.elapsed()) / 1000.0;
        frames += w->paints.painted[w->panes[2]] - before;
        int fewest = std::numeric_limits<int>::max();
        for (VLOpenGLEditorView* pane : w->panes)
            fewest = std::min(fewest, w->paints.painted[pane] - paneFrames[pane]);
        windowFrames += fewest;
        w->document().setEditingTime(YKTimeValueZero);
        w->waitForPaints();
    }
    paste.report(state, "paste");
    firstStep.report(state, "drag_first_step");
    step.report(state, "drag_step");
    undo.report(state, "undo_drag");
    state.counters["playback_fps"] = playing > 0 ? frames / playing : 0;
    state.counters["window_fps"] = playing > 0 ? windowFrames / playing : 0;
}
BENCHMARK(BM_TargetOfPoints)->Arg(10)->Arg(100)->Arg(1000)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

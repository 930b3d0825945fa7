// Many pictures in one target, worked with as a user works in the assembled document window (1600 x 1000, the
// program's menus, its import, its timeline): one more 640 x 480 picture added through File > Add Image… and
// that add undone through Edit > Undo, and a click in the timeline that switches to the target, at 10, 30 and 60
// pictures; and 10, 30 and 60 pictures chosen together in File > Add Image…. Each action counts until the window
// has taken it in and put what it changed on screen: the queued refreshes have run, every window has painted what
// they marked (as the window system's next frame would make it) and the display has taken the frame. "_s" is the
// wall clock, "_cpu_s" the CPU of the whole process (its software renderer's threads too), steadier on a loaded
// machine; each is the median of the runs. The cost grows with the pictures, not with their square, and each
// action answers within 0.1 s at 60 pictures; pictures added together cost the same each, and a progress comes on
// screen once they have taken half a second:
//
//   add_s, undo_s (BM_AddPictureAndUndo) and switch_s (BM_SwitchToTarget): at 60 / at 10 <= 6, at 60 <= 0.1 s
//   files_s (BM_AddFilesAtOnce): at 60 / at 30 <= 2.2 and at 30 / at 10 <= 3.3; progress_at_s in 0.5 ... 0.6 s
//   whenever files_s is above 0.6 s (0 when no progress showed)
//
#include "BenchApplication.h"
#include "NSUndoManager.h"
#include "VLApplicationController.h"
#include "VLDocument.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMainMenu.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLTimeline.h"
#include "VLUserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPictureWidth = 640, kPictureHeight = 480;

/// A home and runtime folder of the benchmark's own, so its defaults and recent documents touch nobody's; it goes,
/// with its pictures, when the benchmark ends.
const fs::path& benchFolder() {
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("velora-bench-pictures-" + std::to_string(getpid()));
        fs::create_directories(made / "runtime");
        fs::permissions(made / "runtime", fs::perms::owner_all);
        setenv("HOME", made.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (made / "runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (made / "config").c_str(), 1);
        return made;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

/// A 640 x 480 binary PPM with a grey of its own, written once.
fs::path picture(int number) {
    const fs::path path = benchFolder() / ("picture" + std::to_string(number) + ".ppm");
    if (!fs::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << "P6 " << kPictureWidth << " " << kPictureHeight << " 255\n"
            << std::string(size_t(kPictureWidth) * kPictureHeight * 3, char(number * 37 % 256));
    }
    return path;
}

/// Answers the media dialogs with the files it is given and closes without saving; the benchmark asks nothing else.
struct AnsweringPrompts : VLQtUserPrompts {
    std::vector<fs::path> mediaFiles;
    std::optional<fs::path> chooseMediaFile(QWidget*, const QString&, const QString&) override {
        if (mediaFiles.empty())
            return std::nullopt;
        return mediaFiles.front();
    }
    std::vector<fs::path> chooseMediaFiles(QWidget*, const QString&, const QString&) override { return mediaFiles; }
    VLSaveChangesAnswer askSaveChanges(QWidget*, const QString&) override { return VLSaveChangesAnswer::dontSave; }
};

/// Lets the window take in what happened and put it on screen, as before the user's next event: the queued
/// refreshes run, then every window shown paints what they marked, at once rather than when the window system's
/// frame timer would ask, and the display server has taken what was drawn.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) {
                QEvent paint(QEvent::UpdateRequest);
                QApplication::sendEvent(window, &paint);
            }
    }
    QGuiApplication::sync();
}

/// The document window as the program opens it, with a target of `pictures` pictures (the selected one, added one
/// at a time through File > Add Image…) and a second target of one picture before it.
struct ManyPicturesWindow {
    explicit ManyPicturesWindow(int pictures) {
        benchFolder(); // before the application reads its home
        benchApplication();
        VLModelRegisterArchivedClasses();
        VLConnectApplicationShell(shell, documents);
        shell.setPrompts(&prompts);
        documents.setWritesPreviews(false);
        controller = documents.newDocument();
        window = controller->window();
        window->resize(1600, 1000);
        window->show();
        settle();
        other = document().selectedMorphTarget();
        addPicture(1);
        document().addMorphTarget();
        target = document().selectedMorphTarget();
        for (int i = 0; i < pictures; ++i)
            addPicture(i + 2);
        document().undoManager()->removeAllActions();
    }
    ~ManyPicturesWindow() {
        for (auto* open : documents.documents())
            open->shouldClose = nullptr;
        documents.closeAllDocuments();
        shell.setDocumentController(nullptr);
        shell.setPrompts(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    VLDocument& document() const { return *controller->document(); }

    /// The item `itemKey` of the menu `menuKey`, opened and closed as the user opens it, then chosen.
    void choose(const char* menuKey, const char* itemKey) {
        for (QAction* title : window->menuBar()->actions()) {
            if (!title->menu() || title->text() != VLLocalizedText(menuKey))
                continue;
            QMenu* menu = title->menu();
            emit menu->aboutToShow();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == VLLocalizedText(itemKey) ||
                    action->text().startsWith(VLLocalizedText(itemKey) + " "))
                    chosen = action;
            emit menu->aboutToHide();
            if (chosen && chosen->isEnabled())
                chosen->trigger();
            return;
        }
    }

    void addPicture(int number) {
        prompts.mediaFiles = {picture(number)};
        choose("menu_file", "menu_add_image");
        settle();
    }

    /// A click in the timeline on `clicked`'s first row, away from its handles and transitions.
    void clickTarget(VLMorphTarget& clicked) {
        VLTimeline* timeline = controller->timelineView()->findChild<VLTimeline*>();
        const QRect row = timeline->stackRect(0, clicked);
        const QPointF at(row.x() + row.width() / 2.0, row.y() + row.height() / 2.0);
        const QPointF global = timeline->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(timeline, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(timeline, &release);
        settle();
    }

    AnsweringPrompts prompts;
    VLApplicationController& shell = VLApplicationController::sharedController();
    VLDocumentController documents{prompts};
    VLDocumentWindowController* controller = nullptr;
    QMainWindow* window = nullptr;
    VLMorphTarget* other = nullptr;
    VLMorphTarget* target = nullptr;
};

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// The wall-clock and CPU seconds of each run of one action.
struct ActionTime {
    std::vector<double> wall, cpu;

    /// Reported as the counters `<name>_s` and `<name>_cpu_s`, the medians of the runs.
    void report(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_s"] = median(wall);
        state.counters[name + "_cpu_s"] = median(cpu);
    }
};

/// Wall-clock and CPU seconds (of every thread of the process: the software renderer's too) since the last call.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();

    static double cpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    /// Adds the time since the last call to `action`.
    void lap(ActionTime& action) {
        const auto now = std::chrono::steady_clock::now();
        const double cpuNow = cpuSeconds();
        action.wall.push_back(std::chrono::duration<double>(now - wall).count());
        action.cpu.push_back(cpuNow - cpu);
        wall = now;
        cpu = cpuNow;
    }
};

/// The window with `state.range(0)` pictures; none, and the benchmark skipped, without a display.
std::unique_ptr<ManyPicturesWindow> windowOfPictures(benchmark::State& state) {
    if (!benchHasDisplay()) {
        state.SkipWithError("the document window needs a display: run under xvfb-run");
        return nullptr;
    }
    return std::make_unique<ManyPicturesWindow>(int(state.range(0)));
}

void BM_AddPictureAndUndo(benchmark::State& state) {
    const auto w = windowOfPictures(state);
    if (!w)
        return;
    const int pictures = int(state.range(0));
    ActionTime add, undo;
    for (auto _ : state) {
        Stopwatch watch;
        w->addPicture(pictures + 2);
        watch.lap(add);
        w->choose("menu_edit", "menu_undo");
        settle();
        watch.lap(undo);
        if (w->target->textureCount() != uint64_t(pictures)) {
            state.SkipWithError("the add or its undo did not happen");
            break;
        }
    }
    add.report(state, "add");
    undo.report(state, "undo");
}
BENCHMARK(BM_AddPictureAndUndo)->Arg(10)->Arg(30)->Arg(60)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SwitchToTarget(benchmark::State& state) {
    const auto w = windowOfPictures(state);
    if (!w)
        return;
    ActionTime to;
    for (auto _ : state) {
        w->clickTarget(*w->other);
        Stopwatch watch;
        w->clickTarget(*w->target);
        watch.lap(to);
        if (w->document().selectedMorphTarget() != w->target) {
            state.SkipWithError("the click did not select the target");
            break;
        }
    }
    to.report(state, "switch");
}
BENCHMARK(BM_SwitchToTarget)->Arg(10)->Arg(30)->Arg(60)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

/// Notes when a progress dialog first comes on screen.
struct ProgressWatch : QObject {
    std::chrono::steady_clock::time_point shownAt{};
    bool shown = false;

    ProgressWatch() { QApplication::instance()->installEventFilter(this); }
    ~ProgressWatch() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!shown && event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched)) {
            shown = true;
            shownAt = std::chrono::steady_clock::now();
        }
        return false;
    }
};

/// `state.range(0)` pictures of 640 x 480 chosen together in File > Add Image… of a window whose target shows one
/// picture: the time until they are all in and on screen ("files"), and when a progress came on screen ("progress
/// _at_s", 0 when none did). Each run is undone before the next.
void BM_AddFilesAtOnce(benchmark::State& state) {
    if (!benchHasDisplay()) {
        state.SkipWithError("the document window needs a display: run under xvfb-run");
        return;
    }
    const int count = int(state.range(0));
    ManyPicturesWindow w(1);
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i)
        files.push_back(picture(i + 3));
    ActionTime add;
    std::vector<double> progressAt;
    for (auto _ : state) {
        w.prompts.mediaFiles = files;
        const ProgressWatch progress;
        Stopwatch watch;
        const auto start = watch.wall;
        w.choose("menu_file", "menu_add_image");
        settle();
        watch.lap(add);
        progressAt.push_back(progress.shown ? std::chrono::duration<double>(progress.shownAt - start).count() : 0);
        if (w.target->textureCount() != uint64_t(count + 1)) {
            state.SkipWithError("the pictures were not all added");
            break;
        }
        w.choose("menu_edit", "menu_undo");
        settle();
        if (w.target->textureCount() != 1) {
            state.SkipWithError("the add was not one step");
            break;
        }
    }
    add.report(state, "files");
    state.counters["per_file_ms"] = median(add.wall) / count * 1e3;
    state.counters["progress_at_s"] = median(progressAt);
}
BENCHMARK(BM_AddFilesAtOnce)->Arg(10)->Arg(30)->Arg(60)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

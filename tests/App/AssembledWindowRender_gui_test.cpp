// The document window as the program assembles it, rendering through File > Render…: the editor panes go on
// showing the document while the export runs, and drawing them meanwhile leaves the export's frames as they were;
// an export started while the document plays stops playback first.
// Beside the timeline, a movie stack's menu keeps its track entries, which do nothing, and shows them disabled.
#include "FileBytes.h"
#include "MenuTestSupport.h"
#include "MovieProbe.h"
#include "RenderSheetDriving.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPoint.h"
#include "VLRenderOutputNames.h"
#include "VLRenderSheet.h"
#include "VLStack.h"
#include "VLStackCollectionView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr char LeftGrey = 60, RightGrey = char(200);
/// The export of these tests: frames 0 to 17, a PNG each, while the panes show the document at 1 s.
constexpr double RenderTo = 0.75;
constexpr int RenderedFrames = 18;
constexpr double EditingSeconds = 1.0;

/// A new document's window whose target plays a two-second movie of a moving pattern, then a picture grey on its
/// left half and light on its right, both 40 x 30 and added through the window's commands, with a square curve
/// that moves between them. Pane 0 shows the movie, pane 1 the picture, pane 2 the morph.
struct MovieAndPictureWindow : NewDocumentWindow {
    VLCurve* square = nullptr;

    MovieAndPictureWindow() : NewDocumentWindow("render-window") {
        const fs::path movie = folder.path() / "pattern.mov";
        EXPECT_EQ(MakeLosslessPatternMovie(movie, "40x30", 24, "2"), "");
        shell.prompts.mediaAnswer = movie;
        controller->windowActions.at("addMovie:").perform();
        shell.prompts.mediaAnswer = writeTwoGreyPicture(folder.path() / "halves.ppm", 40, 30, LeftGrey, RightGrey);
        controller->windowActions.at("addImage:").perform();
        square = target->curveAtIndex(int64_t(target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4)))).get();
        const float moved[2] = {0.6f, 0.75f};
        square->pointAtIndex(1)->setCoords(moved, 1);
        document.setEditingTimeInSeconds(EditingSeconds);
        document.undoManager()->removeAllActions();
        QCoreApplication::processEvents();
    }

    VLOpenGLEditorView* pane(int editor) const { return controller->editorViews().at(size_t(editor)); }
    /// What the pane draws now.
    QImage drawn(int editor) const { return pane(editor)->grabFramebuffer(); }
    /// What the window shows where the pane lies.
    QImage shown(int editor) const {
        QWidget* window = controller->window();
        return window->grab(QRect(pane(editor)->mapTo(window, QPoint(0, 0)), pane(editor)->size())).toImage();
    }
    /// The grey the pane shows at a point of its picture (image coordinates, y up), as the window shows it.
    int greyShownAt(int editor, NSPoint imagePoint) const {
        const QImage image = shown(editor);
        const NSPoint view = pane(editor)->image2view(imagePoint);
        return qGray(image.pixel(int(view.x), image.height() - 1 - int(view.y)));
    }

    /// The render sheet as File > Render… opens it, set for PNG images of frames 0 to 17 into `into`.
    VLRenderSheet* openSheetForImagesInto(const fs::path& into) {
        return openRenderSheetForImages(*controller, shell.prompts, into, 0, RenderTo);
    }
    /// Starts the export with the sheet's Render button; `eachFrame` runs on this thread after each frame, while
    /// the export goes on. Answers whether it started and ended.
    bool renderAndWait(VLRenderSheet& sheet, std::function<void(int position)> eachFrame = {}) {
        return ::renderAndWait(sheet, std::move(eachFrame));
    }
    /// The export of frames 0 to 17 into `into` through File > Render…, run to its end as renderAndWait runs it.
    ::testing::AssertionResult renderImagesInto(const fs::path& into, std::function<void(int position)> eachFrame = {}) {
        VLRenderSheet* sheet = openSheetForImagesInto(into);
        if (!sheet)
            return ::testing::AssertionFailure() << "File > Render… opened no sheet";
        if (!renderAndWait(*sheet, std::move(eachFrame)))
            return ::testing::AssertionFailure() << "the export did not start and end";
        if (sheet->lastResult().status != VLRenderJobResult::finished)
            return ::testing::AssertionFailure() << "the export failed: " << sheet->lastResult().message;
        return ::testing::AssertionSuccess();
    }
};

std::vector<fs::path> imagesWritten(const fs::path& folder) {
    std::vector<fs::path> files;
    for (int i = 0; i < RenderedFrames; ++i)
        files.push_back(folder / VLImageSequenceFilePath("Morph.mov", i, 1));
    return files;
}

/// Every image the export wrote into `folder` is there in `other` too, byte for byte.
void expectTheSameImages(const fs::path& folder, const fs::path& other) {
    const std::vector<fs::path> expected = imagesWritten(folder);
    const std::vector<fs::path> written = imagesWritten(other);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].filename().string());
        ASSERT_TRUE(fs::exists(written[i]));
        EXPECT_EQ(FileBytes(written[i]), FileBytes(expected[i])) << "byte for byte";
    }
}

} // namespace

TEST(AssembledWindowRender, ThePanesKeepShowingTheDocumentWhileItRenders) {
    MovieAndPictureWindow w;
    ASSERT_GT(w.document.totalDurationInSeconds(), EditingSeconds);
    VLRenderSheet* sheet = w.openSheetForImagesInto(w.folder.path() / "images");
    ASSERT_NE(sheet, nullptr);
    std::vector<QImage> before, beforeInWindow;
    for (int editor = 0; editor < 3; ++editor) {
        before.push_back(w.drawn(editor));
        beforeInWindow.push_back(w.shown(editor));
    }
    // The picture's halves where they lie in pane 1: a pane left blank would show one colour all over.
    ASSERT_NEAR(w.greyShownAt(1, {0.1, 0.5}), LeftGrey, 3);
    ASSERT_NEAR(w.greyShownAt(1, {0.9, 0.5}), uint8_t(RightGrey), 3);

    struct During {
        bool looked = false, rendering = false, sameEditingTime = false;
        bool visible[3] = {}, sameDrawing[3] = {}, sameInWindow[3] = {};
        int left = -1, right = -1;
    } during;
    const _YKTimeValue editingTime = w.document.editingTime();
    ASSERT_TRUE(w.renderAndWait(*sheet, [&](int position) {
        if (position != 1)
            return;
        during.looked = true;
        during.rendering = sheet->isRendering() && w.document.isRendering();
        during.sameEditingTime = YKT_EQ(w.document.editingTime(), editingTime);
        for (int editor = 0; editor < 3; ++editor) {
            during.visible[editor] = w.pane(editor)->isVisible();
            during.sameDrawing[editor] = w.drawn(editor) == before[size_t(editor)];
            during.sameInWindow[editor] = w.shown(editor) == beforeInWindow[size_t(editor)];
        }
        during.left = w.greyShownAt(1, {0.1, 0.5});
        during.right = w.greyShownAt(1, {0.9, 0.5});
    }));
    EXPECT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;

    ASSERT_TRUE(during.looked);
    EXPECT_TRUE(during.rendering) << "looked at while the export ran";
    EXPECT_TRUE(during.sameEditingTime) << "the export leaves the time the user sees alone";
    for (int editor = 0; editor < 3; ++editor) {
        SCOPED_TRACE(editor);
        EXPECT_TRUE(during.visible[editor]);
        EXPECT_TRUE(during.sameDrawing[editor]) << "the pane draws what it drew before";
        EXPECT_TRUE(during.sameInWindow[editor]) << "and the window shows it";
    }
    EXPECT_NEAR(during.left, LeftGrey, 3);
    EXPECT_NEAR(during.right, uint8_t(RightGrey), 3);

    // Every frame was written, and the panes still show the document.
    for (const fs::path& image : imagesWritten(w.folder.path() / "images")) {
        SCOPED_TRACE(image.string());
        ASSERT_TRUE(fs::exists(image));
        EXPECT_GT(fs::file_size(image), 0u);
    }
    EXPECT_FALSE(fs::exists(w.folder.path() / "images" / VLImageSequenceFilePath("Morph.mov", RenderedFrames, 1)));
    for (int editor = 0; editor < 3; ++editor) {
        SCOPED_TRACE(editor);
        EXPECT_TRUE(w.pane(editor)->isVisible());
        EXPECT_EQ(w.drawn(editor), before[size_t(editor)]);
        EXPECT_EQ(w.shown(editor), beforeInWindow[size_t(editor)]);
    }
}

TEST(AssembledWindowRender, PanesDrawnWhileItRendersLeaveTheFramesAsTheExportAloneDrawsThem) {
    MovieAndPictureWindow w;
    // Once with the panes left alone, once with every pane drawing the document at its own time (the movie's
    // frame there, the morph's meshes) between every two frames of the export.
    ASSERT_TRUE(w.renderImagesInto(w.folder.path() / "alone"));
    int drawings = 0;
    ASSERT_TRUE(w.renderImagesInto(w.folder.path() / "drawn", [&](int) {
        for (int editor = 0; editor < 3; ++editor)
            w.drawn(editor);
        ++drawings;
    }));
    EXPECT_GE(drawings, RenderedFrames - 1);

    expectTheSameImages(w.folder.path() / "alone", w.folder.path() / "drawn");
    const std::vector<fs::path> alone = imagesWritten(w.folder.path() / "alone");
    EXPECT_NE(FileBytes(alone.front()), FileBytes(alone.back())) << "the frames show the movie playing";
}

TEST(AssembledWindowRender, ARenderStartedWhilePlayingStopsPlaybackAndWritesTheFramesOfARenderWithout) {
    MovieAndPictureWindow w;
    ASSERT_TRUE(w.renderImagesInto(w.folder.path() / "stopped"));

    // Morph > Play, then File > Render… while the document plays.
    QAction* play = itemNamed(menuNamed(*w.controller, "menu_morph"), VLLocalizedText("menu_play"));
    ASSERT_NE(play, nullptr);
    play->trigger();
    closeMenu(menuNamed(*w.controller, "menu_morph"));
    ASSERT_TRUE(w.document.playing());
    std::vector<bool> playingAtFrames;
    ASSERT_TRUE(
        w.renderImagesInto(w.folder.path() / "playing", [&](int) { playingAtFrames.push_back(w.document.playing()); }));
    ASSERT_FALSE(playingAtFrames.empty());
    EXPECT_EQ(std::count(playingAtFrames.begin(), playingAtFrames.end(), true), 0) << "stopped from the first frame on";
    EXPECT_FALSE(w.document.playing()) << "and after the export";
    expectTheSameImages(w.folder.path() / "stopped", w.folder.path() / "playing");
}

TEST(AssembledWindowRender, AMovieStacksTrackEntriesAreShownDisabledTheOtherEntriesAsBefore) {
    MovieAndPictureWindow w;
    const auto& items = w.controller->stackCollectionView()->items();
    ASSERT_EQ(items.size(), 3u);
    ASSERT_TRUE(items[0]->stack()->isMovie());
    ASSERT_FALSE(items[1]->stack()->isMovie());
    ASSERT_TRUE(items[2]->stack()->isWarp());
    w.target->deselectAllCurves();
    w.target->selectCurveWithIndex(0);
    const auto text = [](const std::string& key) { return QString::fromStdString(VLLocalizedString(key)); };
    using Entries = std::vector<std::pair<QString, bool>>;

    // The menu's entries after its title as the user sees them, opened with Shift held or not: the title shown
    // and whether it is enabled ("-" and false for a separator).
    const auto opened = [](VLStackCollectionViewItem* item, bool shift) {
        VLStackMenu* menu = item->menu();
        emit menu->aboutToShow();
        QKeyEvent key(shift ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                      shift ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(menu, &key);
        Entries entries;
        const QList<QAction*> actions = menu->actions();
        for (qsizetype i = 1; i < actions.size(); ++i)
            entries.push_back(actions[i]->isSeparator() ? std::pair(QString("-"), false)
                                                        : std::pair(actions[i]->text(), actions[i]->isEnabled()));
        return entries;
    };
    // What an image stack's menu holds: the keyframe, activation and floating entries (their "_all" titles with
    // Shift), then the copy and set submenus, each enabled with a curve to act on.
    const auto keyEntries = [&](bool shift) {
        Entries entries;
        for (const std::string key : {"stack_menu_createkeys", "stack_menu_deletekeys", "stack_menu_activate",
                                      "stack_menu_deactivate", "-", "stack_menu_setfloat", "stack_menu_setfixed", "-"})
            entries.push_back(key == "-" ? std::pair(QString("-"), false)
                                         : std::pair(text(key + (shift ? "_all" : "")), true));
        entries.emplace_back(text("stack_menu_copyfrom"), true);
        entries.emplace_back(text("stack_menu_setfrom"), true);
        return entries;
    };
    // Before it was ever opened, too: tracking never applies.
    const QList<QAction*> unopened = items[0]->menu()->actions();
    ASSERT_GE(unopened.size(), 3);
    EXPECT_FALSE(unopened[1]->isEnabled());
    EXPECT_FALSE(unopened[2]->isEnabled());
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "all curves, with Shift" : "the selected curve");
        const std::string all = shift ? "_all" : "";
        Entries movie = {{text("stack_menu_track_next" + all), false},
                         {text("stack_menu_track_previous" + all), false},
                         {"-", false}};
        const Entries image = keyEntries(shift);
        movie.insert(movie.end(), image.begin(), image.end());
        EXPECT_EQ(opened(items[0], shift), movie);
        EXPECT_EQ(opened(items[1], shift), image);
        const Entries warp = opened(items[2], shift);
        ASSERT_GT(warp.size(), image.size());
        EXPECT_EQ(Entries(warp.begin(), warp.begin() + std::ptrdiff_t(image.size())), image);
        EXPECT_EQ(warp.back(), std::pair(text("stack_menu_remove_warp_transition"), false))
            << "no warp transition selected";
    }
}

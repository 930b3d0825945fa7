// The document window as the program assembles it (menu bar, inspector, timeline, tools, prompts): gestures that
// lose work ask first, the inspector scrolls without editing, the render sheet never replaces an output behind
// the user's back, and the window's parts are within reach and named.
#include "MenuTestSupport.h"
#include "NSUndoManager.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentWindowController.h"
#include "VLEditorPaneContainer.h"
#include "VLEditorToolsController.h"
#include "VLImageTableView.h"
#include "VLInterfaceText.h"
#include "VLLayer.h"
#include "VLMediaBrowser.h"
#include "VLMediaImportController.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLRenderSheet.h"
#include "VLTimeline.h"
#include "YKStackedView.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

/// A document window of the shell with two pictures of the user's in its target, both added through the
/// window's Add Image command.
struct TwoPictureWindow {
    // Each Add Image command takes its path from shell.prompts.mediaAnswer, so the answer is set
    // before every perform. The closing processEvents lets queued interface updates run before a
    // test looks at the window.
    TwoPictureWindow() : folder("assembled-window") {
        controller = shell.documents.newDocument();
        for (const char* name : {"apple.ppm", "orange.ppm"}) {
            shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / name, 32, 24);
            controller->windowActions.at("addImage:").perform();
        }
        QCoreApplication::processEvents();
    }
    // These accessors look everything up again on every call, so target() is whichever morph
    // target is selected at that moment. They dereference without a check and need the controller
    // set and a target selected.
    VLDocument& document() const { return *controller->document(); }
    VLMorphTarget& target() const { return *document().selectedMorphTarget(); }
    // This is the document's own undo manager, so clearing it in a test also drops the steps the
    // constructor's commands left there.
    NSUndoManager& undo() const { return *document().undoManager(); }
    /// An undoable edit of the user's, so that there is a history to lose.
    void editSomething() {
        // Toggling changes the value whatever it was, so the step is never empty. A test can read
        // the flag afterwards and later tell from a differing value that this step was undone.
        document().setUsesBackgroundColor(!document().usesBackgroundColor());
        // A fatal assertion leaves only this function, which is why it returns void; the calling
        // test carries on after the failure is recorded.
        ASSERT_TRUE(undo().canUndo());
    }

    ShellFixture shell;
    TestFolder folder;
    // Set in the constructor body from the shell's documents; this struct never deletes it.
    VLDocumentWindowController* controller = nullptr;
};

// Builds a wheel turn at the middle of the widget. Qt counts 120 units of angle for one notch of
// an ordinary wheel, and a negative number turns towards the user: -1 gives -120, which scrolls
// down. The pixel delta stays empty, as with a plain mouse wheel.
QWheelEvent wheelOver(QWidget* widget, int notches) {
    const QPointF centre = QPointF(widget->rect().center());
    return QWheelEvent(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
}

} // namespace

// Removes an image with the button, walks the history back past the removal, then removes the
// other image through the window command. The history is built as background edit, then removal,
// so two undos in a row must reach the edit.
TEST(AssembledWindow, RemovingAnImageIsOneUndoStepThatKeepsTheStepsBefore) {
    TwoPictureWindow w;
    ASSERT_EQ(w.target().textureCount(), 2u);
    // A copy of the list taken before the removal, so it still holds both entries to compare with
    // later.
    const auto textures = w.target().textures();
    const auto transitions = w.target().transitions();
    // The removal works on the selected row, so a row is chosen before the button is expected to
    // be enabled.
    w.controller->panesController().imageTV()->selectRow(0);
    w.editSomething();
    // Read after the edit, so it holds the edited value; once the edit itself is undone the
    // document must differ from it.
    const bool background = w.document().usesBackgroundColor();
    auto* remove = w.controller->window()->findChild<QPushButton*>("removeImage");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());

    // Nothing to agree to: Undo takes it back.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(w.shell.prompts.confirmations.empty());
    ASSERT_EQ(w.target().textureCount(), 1u);
    // Row 0 went, so the picture that was at index 1 has moved up to index 0.
    EXPECT_EQ(w.target().textures()[0], textures[1]);
    EXPECT_EQ(shownTitle(*w.controller, "menu_edit", "menu_undo"),
              VLLocalizedText("menu_undo") + " " + VLLocalizedText("undo_remove_image"));

    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo"));
    // Comparing whole lists checks the order too: the picture has to return to index 0, not to the
    // end.
    EXPECT_EQ(w.target().textures(), textures);
    EXPECT_EQ(w.target().transitions(), transitions);
    EXPECT_EQ(w.controller->panesController().imageTV()->model()->rowCount(), 2) << "the table shows it again";
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_redo"));
    EXPECT_EQ(w.target().textureCount(), 1u);
    // Takes back the redone removal, so that the next undo in line is the background edit.
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo"));
    // The user's step before the removal is still there.
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo"));
    EXPECT_NE(w.document().usesBackgroundColor(), background);

    // The window's Remove Image command removes the selected image the same way.
    w.controller->panesController().imageTV()->selectRow(1);
    // With both pictures back and row 1 selected, the survivor is now the first picture, the
    // reverse of the button case above.
    w.controller->windowActions.at("removeTexture:").perform();
    ASSERT_EQ(w.target().textureCount(), 1u);
    EXPECT_EQ(w.target().textures()[0], textures[0]);
    EXPECT_TRUE(w.shell.prompts.confirmations.empty());
}

// Tries the same choice twice, first with the prompt answering no and then yes. A refusal has to
// leave the document and the pop-up at 24; consent makes one named step that undo and redo move
// across.
TEST(AssembledWindow, ChangingTheFrameRateAsksFirstAndIsOneUndoStepThatKeepsTheStepsBefore) {
    TwoPictureWindow w;
    w.editSomething();
    const bool background = w.document().usesBackgroundColor();
    QComboBox* rate = w.controller->ratePU();
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->currentText(), "24");
    const auto duration = w.target().duration();

    w.shell.prompts.confirmAnswer = false;
    rate->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // by hand to reach the handler.
    emit rate->activated(1);
    ASSERT_EQ(w.shell.prompts.confirmations.size(), 1u);
    EXPECT_EQ(w.shell.prompts.confirmations[0].second, VLLocalizedText("alert_rate_change_msg"));
    // The index was already moved to the new entry, so the refusal has to set the pop-up back, not
    // merely leave the document alone.
    EXPECT_EQ(rate->currentText(), "24");
    EXPECT_DOUBLE_EQ(w.document().frameRate(), 24);
    EXPECT_TRUE(w.undo().canUndo());

    w.shell.prompts.confirmAnswer = true;
    rate->setCurrentIndex(1);
    emit rate->activated(1);
    EXPECT_DOUBLE_EQ(w.document().frameRate(), 10);
    EXPECT_EQ(rate->currentText(), "10");
    EXPECT_EQ(shownTitle(*w.controller, "menu_edit", "menu_undo"),
              VLLocalizedText("menu_undo") + " " + VLLocalizedText("undo_frame_rate"));

    // Undo puts the rate back, and the pop-up follows it.
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo"));
    EXPECT_DOUBLE_EQ(w.document().frameRate(), 24);
    // The duration was saved before the change; undoing must bring it back along with the rate.
    EXPECT_TRUE(YKT_EQ(w.target().duration(), duration));
    // The document is checked at once, but the pop-up may catch up through the event loop, so this
    // check polls while events run.
    QTRY_COMPARE(rate->currentText(), QStringLiteral("24"));
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_redo"));
    EXPECT_DOUBLE_EQ(w.document().frameRate(), 10);
    QTRY_COMPARE(rate->currentText(), QStringLiteral("10"));
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo"));
    // The undo above took back the redone rate change; this second one reaches the background edit
    // made before it.
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo"));
    EXPECT_NE(w.document().usesBackgroundColor(), background) << "the step before the change";
}

// Turns the wheel over a spin box and a combo box without focus and expects the inspector to move
// while curve and history stay as they were. Then it gives the spin box the focus and expects the
// same gesture to edit.
TEST(AssembledWindow, TheWheelOverAnInspectorFieldScrollsTheInspectorAndEditsNothing) {
    TwoPictureWindow w;
    // The new curve comes selected, which gives the inspector's curve fields something to edit.
    w.target().addCurve();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.target().selectedCurves().size(), 1u);
    const std::shared_ptr<VLCurve> curve = w.target().selectedCurves().front();
    QMainWindow* window = w.controller->window();
    // Low enough that the inspector scrolls.
    window->resize(1280, 420);
    QCoreApplication::processEvents();
    auto* subdivisions = window->findChild<QSpinBox*>("curveSubdivisions");
    auto* layer = window->findChild<QComboBox*>("curveLayer");
    ASSERT_TRUE(subdivisions && layer);
    ASSERT_TRUE(subdivisions->isEnabled());
    // A scroll area's content sits in its viewport, and the viewport sits in the scroll area,
    // hence two steps up. The cast yields null if that nesting changes, which the next check
    // catches.
    auto* inspector = qobject_cast<QScrollArea*>(w.controller->inspectorStackView()->parentWidget()->parentWidget());
    ASSERT_NE(inspector, nullptr);
    QScrollBar* scroller = inspector->verticalScrollBar();
    // Without room to scroll, the later check that the scroll bar moved could not pass.
    ASSERT_GT(scroller->maximum(), 0);
    // A second layer gives the pop-up another entry to move to; with a single one the wheel could
    // not change it and the test would prove nothing.
    w.target().insertObjectInLayersAtIndex(VLLayer::layer(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(layer->count(), 2);
    // Clears the steps left by the set-up, so that any undoable step found in the loop must come
    // from the wheel.
    w.undo().removeAllActions();

    for (QWidget* control : std::initializer_list<QWidget*>{subdivisions, layer}) {
        SCOPED_TRACE(control->objectName().toStdString());
        const int before = scroller->value();
        // Several notches down, each a fresh event. A spin box that took them would drop below its
        // starting value of 5.
        for (int notch = 0; notch < 4; ++notch) {
            QWheelEvent down = wheelOver(control, -1);
            QApplication::sendEvent(control, &down);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(curve->subdivisions(), 5);
        EXPECT_EQ(curve->layer(), w.target().defaultLayer());
        EXPECT_FALSE(w.undo().canUndo()) << w.undo().undoActionName();
        EXPECT_GT(scroller->value(), before) << "the inspector scrolled instead";
        // The wheel does not hand such a control the focus either.
        EXPECT_NE(control->focusPolicy(), Qt::WheelFocus);
        // Back to the top, so the second control also has room to scroll down and its before value
        // starts from 0.
        scroller->setValue(0);
    }

    // A field the user is working in takes the wheel: one notch, one step.
    window->activateWindow();
    // A widget has keyboard focus only while its window is active, so setFocus has to wait for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    subdivisions->setFocus();
    ASSERT_TRUE(subdivisions->hasFocus());
    // One notch up is +120 and has to take the subdivisions from 5 to 6.
    QWheelEvent up = wheelOver(subdivisions, 1);
    QApplication::sendEvent(subdivisions, &up);
    QCoreApplication::processEvents();
    EXPECT_EQ(curve->subdivisions(), 6);
    ASSERT_TRUE(w.undo().canUndo());
    EXPECT_EQ(w.undo().undoActionName(), VLLocalizedString("set_subdivisions"));
}

// Edits the selected curve through two inspector fields and reads the Undo item after each, so the
// title must follow the latest step. Undoing the layer choice must leave the earlier subdivisions
// edit in place.
TEST(AssembledWindow, UndoTitlesInTheEditMenuAreTextsAndTheLayerPopUpIsOneStep) {
    TwoPictureWindow w;
    w.target().addCurve();
    w.target().insertObjectInLayersAtIndex(VLLayer::layer(), 1);
    QCoreApplication::processEvents();
    const std::shared_ptr<VLCurve> curve = w.target().selectedCurves().front();
    auto* subdivisions = w.controller->window()->findChild<QSpinBox*>("curveSubdivisions");
    auto* layer = w.controller->window()->findChild<QComboBox*>("curveLayer");
    ASSERT_TRUE(subdivisions && layer);
    QMenu* edit = menuNamed(*w.controller, "menu_edit");
    ASSERT_NE(edit, nullptr);

    // Unlike the layer pop-up's activated, the spin box's valueChanged is also emitted for a value
    // set in code, so no signal has to be sent by hand.
    subdivisions->setValue(8);
    EXPECT_NE(itemNamed(edit, VLLocalizedText("menu_undo") + " " + VLLocalizedString("set_subdivisions").c_str()),
              nullptr);
    // The raw key must not show up in the title; only its localized text may.
    EXPECT_EQ(itemNamed(edit, "Undo set_subdivisions"), nullptr);

    // Choosing the curve's layer is one step of its own, and undoing it gives the old layer back.
    const auto defaultLayer = w.target().defaultLayer();
    layer->setCurrentIndex(1);
    emit layer->activated(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(curve->layer(), w.target().layers()[1]);
    // Looked up by the bare word although the item's text also carries the step's name, as the
    // check on its full text shows.
    QAction* undo = itemNamed(edit, VLLocalizedText("menu_undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), VLLocalizedText("menu_undo") + " " + VLLocalizedText("undo_curve_layer"));
    undo->trigger();
    EXPECT_EQ(curve->layer(), defaultLayer);
    // Still 8: the undo took back the layer choice and not the step before it.
    EXPECT_EQ(curve->subdivisions(), 8);
}

// Clicks Render twice on a path that already holds a file. The refusal must start no job and leave
// the sheet open; the consent runs a real export to its end and checks the result, the file and
// the message.
TEST(AssembledWindow, TheRenderSheetRefusesToReplaceAnExistingMovieWithoutAnAnswer) {
    TwoPictureWindow w;
    const fs::path movie = w.folder.path() / "Morph.mov";
    // The temporary stream closes at the end of this statement, so the 17 bytes are on disk before
    // the size is read.
    std::ofstream(movie) << "an earlier export";
    const auto size = fs::file_size(movie);
    w.document().setOutputPath(movie.string());
    w.document().setRenderOutputFormat(2);
    w.document().setHasPartialRendering(true);
    w.document().setRenderFrom(0);
    // Two frame lengths at 24 frames a second, about 0.083, which keeps the real export short.
    w.document().setRenderTo(2.0f / 24);

    QAction* render = itemNamed(menuNamed(*w.controller, "menu_file"), VLLocalizedText("menu_render"));
    ASSERT_NE(render, nullptr);
    render->trigger();
    auto* sheet = w.controller->window()->findChild<VLRenderSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());

    w.shell.prompts.confirmAnswer = false;
    QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isRendering());
    ASSERT_EQ(w.shell.prompts.confirmations.size(), 1u);
    EXPECT_EQ(w.shell.prompts.confirmations[0].second,
              VLLocalizedText("render_replace_message", QString::fromStdString(movie.string())));
    EXPECT_EQ(w.shell.prompts.confirmActions[0], VLLocalizedText("render_replace_button")) << "not OK: Replace";
    // The size stands in for the content: a file emptied or rewritten before the question was
    // answered would most likely differ from it.
    EXPECT_EQ(fs::file_size(movie), size) << "the earlier export is untouched";
    EXPECT_TRUE(sheet->isVisible());

    // Yes: the export replaces it, and the user is told where the movie is.
    w.shell.prompts.confirmAnswer = true;
    // The spy has to be connected before the click, or a signal sent early would be missed.
    QSignalSpy finished(sheet, &VLRenderSheet::renderFinished);
    // Replaces the step that opens the finished output, so the test run launches no player.
    sheet->openOutput = [](const QUrl&) { return true; };
    QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->isRendering());
    // The job goes on after the click returns; waiting runs the event loop for up to a minute
    // until the signal arrives.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;
    EXPECT_NE(fs::file_size(movie), size);
    ASSERT_EQ(w.shell.prompts.informations.size(), 1u);
    EXPECT_EQ(w.shell.prompts.informations[0].second,
              VLLocalizedText("render_done_movie", QString::fromStdString(movie.string())));
}

// Asks Qt's accessibility interfaces, as a screen reader would, for the names of the panes, the
// timeline, the inspector sections and the tools, and for the role and state of each visible tool.
TEST(AssembledWindow, EditorPanesTimelineAndInspectorSectionsAreNamedAndTheToolsAreCheckableButtons) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    const std::vector<VLOpenGLEditorView*> panes = controller->editorViews();
    ASSERT_EQ(panes.size(), 3u);
    const char* paneKeys[] = {"accessible_left_editor", "accessible_middle_editor", "accessible_right_editor"};
    for (size_t i = 0; i < 3; ++i) {
        // Qt keeps and owns the returned interface, so the test does not delete it.
        QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(panes[i]);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->text(QAccessible::Name), VLLocalizedText(paneKeys[i]));
    }
    auto* timeline = controller->window()->findChild<VLTimeline*>();
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(timeline)->text(QAccessible::Name),
              VLLocalizedText("accessible_timeline"));
    YKStackedView* inspector = controller->inspectorStackView();
    ASSERT_EQ(inspector->viewCount(), 4u);
    // The labels are matched to the sections by index, so both must keep the same order.
    const auto labels = VLPanesController::inspectorLabels();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(inspector->itemAtIndex(i).contentView())->text(QAccessible::Name),
                  QString::fromStdString(labels[i]));

    auto* tools = controller->window()->findChild<QToolBar*>("tools");
    ASSERT_NE(tools, nullptr);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(tools);
    EXPECT_EQ(group->role(), QAccessible::ToolBar);
    EXPECT_EQ(group->text(QAccessible::Name), VLLocalizedText("toolbar_tools"));
    QStringList names;
    int checked = 0;
    for (int i = 0; i < group->childCount(); ++i) {
        QAccessibleInterface* child = group->child(i);
        ASSERT_NE(child, nullptr);
        // Checked before hidden children are skipped, so these need a name as well.
        EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << "child " << i << " would be read as unknown";
        if (child->state().invisible)
            continue;
        // A checkable button: read as a toggle (Qt calls the role of a checkable button a check box).
        const QAccessible::Role role = child->role();
        EXPECT_TRUE(role == QAccessible::CheckBox || role == QAccessible::Button) << "child " << i << ": " << role;
        EXPECT_TRUE(child->state().checkable) << "child " << i;
        names << child->text(QAccessible::Name);
        // Counts the pressed tools over the whole bar; the total must come to exactly one.
        checked += child->state().checked ? 1 : 0;
    }
    const QStringList toolNames = {VLLocalizedText("tool_select"), VLLocalizedText("tool_insert_point"),
                                   VLLocalizedText("tool_bezier"), VLLocalizedText("tool_circle"),
                                   VLLocalizedText("tool_square"), VLLocalizedText("tool_face")};
    // Comparing the lists checks number and order as well as wording, so a new or moved tool has
    // to be entered above too.
    EXPECT_EQ(names, toolNames);
    EXPECT_EQ(checked, 1) << "one tool at a time";
}

// Places a hidden window badly, shows it and expects its whole frame within the usable screen
// area. The same is then asked of the media browser.
TEST(AssembledWindow, WindowsAndPanelsOpenInsideTheScreen) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    QMainWindow* window = controller->window();
    // The available area leaves out space the desktop reserves, such as a task bar, so it can be
    // smaller than the screen.
    const QRect area = window->screen()->availableGeometry();
    struct Case {
        const char* name;
        // On an area 1920 x 1080 at the origin, right() is 1919, so the first case starts at x
        // 1819 and its 800 pixels reach far past the edge. The last case is too large to fit by
        // moving alone and has to shrink.
        QRect geometry;
    } cases[] = {
        {"off the right and bottom edges", QRect(area.right() - 100, area.bottom() - 80, 800, 600)},
        {"above and left of the screen", QRect(area.left() - 300, area.top() - 200, 800, 600)},
        {"larger than the screen", QRect(area.left() + 10, area.top() + 10, area.width() + 900, area.height() + 700)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hidden first because show() does nothing for a window already visible, and showing is
        // the moment at which the placement is tested.
        window->hide();
        window->setGeometry(c.geometry);
        window->show();
        QCoreApplication::processEvents();
        // The frame geometry includes title bar and borders, so these must be on the screen too,
        // not just the content.
        EXPECT_TRUE(area.contains(window->frameGeometry())) << window->frameGeometry().x() << ","
                                                            << window->frameGeometry().y() << " "
                                                            << window->frameGeometry().width() << "x"
                                                            << window->frameGeometry().height();
    }

    // A panel of the application too.
    shell.application.showMediaBrowser();
    VLMediaBrowser* browser = shell.application.mediaBrowser();
    ASSERT_NE(browser, nullptr);
    browser->hide();
    // Puts the panel's top left corner just inside the bottom right corner of the area, leaving
    // nearly all of it outside.
    browser->move(area.right() - 20, area.bottom() - 20);
    browser->show();
    EXPECT_TRUE(area.contains(browser->frameGeometry()));
    browser->hide();
}

// Starts with neither folder present, checks the note shown in place of the list, then creates the
// first folder and reopens the panel to see it listed.
TEST(AssembledWindow, TheMediaBrowserListsThePicturesAndVideosFoldersNeverTheRoot) {
    ShellFixture shell;
    const fs::path home = std::getenv("HOME");
    const fs::path pictures = home / "Pictures", videos = home / "Videos";
    fs::remove_all(pictures);
    fs::remove_all(videos);
    // Asked for after both folders were removed, so the sources cannot depend on the folders
    // existing.
    const auto sources = VLMediaBrowser::defaultSources();
    ASSERT_EQ(sources, (std::vector<fs::path>{pictures, videos})) << "both, before the folders exist";

    VLMediaBrowser browser(sources);
    browser.show();
    // A file system view without a valid root index shows the top of the file system, so the list
    // has to stay hidden while the folder is missing.
    EXPECT_FALSE(browser.listView()->isVisible()) << "no list of the file system's root";
    EXPECT_TRUE(browser.missingFolderNote()->isVisible());
    EXPECT_TRUE(browser.missingFolderNote()->text().contains(QString::fromStdString(pictures.string())));

    // Made while the panel was away, the folder is listed when it comes back.
    fs::create_directories(pictures);
    writeGreyPicture(pictures / "apple.ppm", 32, 24);
    // The content is no real image, so an entry for this file shows that listing does not depend
    // on decoding it.
    std::ofstream(pictures / "apple.png") << "x";
    // Hiding and showing again gives the panel the occasion to look for the folder anew.
    browser.hide();
    browser.show();
    ASSERT_TRUE(browser.listView()->isVisible());
    EXPECT_FALSE(browser.missingFolderNote()->isVisible());
    QFileSystemModel* model = browser.model();
    const QModelIndex root = browser.listView()->rootIndex();
    EXPECT_EQ(model->filePath(root).toStdString(), pictures.string());
    QTest::qWaitFor([&] { return model->rowCount(root) > 0; }, 5000); // listed in the background
    // Two files were written but one row is expected: the .ppm file is filtered out and only the
    // .png file remains.
    ASSERT_EQ(model->rowCount(root), 1);
    EXPECT_EQ(model->fileName(model->index(0, 0, root)), "apple.png");
}

// Writes a sound package, truncates its archive and opens it through the shell. The failure has to
// end in one error prompt and a null result, with no exception reaching the test.
TEST(AssembledWindow, ADamagedDocumentIsReportedInASentenceNamingItNotByAnExceptionName) {
    ShellFixture shell;
    TestFolder folder("assembled-damaged");
    const fs::path package = folder.path() / "Apple.velora";
    VLDocument document;
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    ASSERT_TRUE(VLWriteDocumentPackage(document, package, options));
    // Cut in half, the archive is a property list no more.
    const fs::path archive = package / "data.archive";
    const auto size = fs::file_size(archive);
    // Keeps the first half of the bytes, so the file still exists and begins as before but breaks
    // off partway.
    fs::resize_file(archive, size / 2);

    EXPECT_EQ(shell.documents.openDocumentAtPath(package), nullptr);
    ASSERT_EQ(shell.prompts.errors.size(), 1u);
    const QString message = shell.prompts.errors[0].second;
    // The message names the package by its file name alone, not by its full path.
    EXPECT_EQ(message, VLLocalizedText("open_document_damaged", "Apple.velora"));
    EXPECT_FALSE(message.contains("Exception")) << message.toStdString();
    // A failed opening must not leave a half-built document in the list.
    EXPECT_TRUE(shell.documents.documents().empty());
}

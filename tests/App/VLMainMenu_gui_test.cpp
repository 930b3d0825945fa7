/*
 * Drives the menus of real document windows through their QActions and checks the effect on the
 * document, its undo manager and the list of open windows. Each test builds its own ShellFixture,
 * whose prompts object holds the answers to questions and records what was asked or reported. The
 * tests look an item up again after the model changes, before they read its title, enabled state
 * or check mark. Most edits are checked in both directions, by the change itself and by what undo
 * and redo make of it.
 */
#include "MenuTestSupport.h"
#include "NSUndoManager.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMediaImportController.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLPanesController.h"
#include "VLResizeSheet.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

TEST(VLMainMenu, EveryDocumentWindowGetsTheMenusWithStandardKeys) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    for (const char* key : {"menu_file", "menu_edit", "menu_view", "menu_morph", "menu_help"})
        EXPECT_NE(menuNamed(*controller, key), nullptr) << key;
    QMenu* file = menuNamed(*controller, "menu_file");
    // Save As has Ctrl+Shift+S where the desktop gives it no keys of its own.
    const QKeySequence saveAs = QKeySequence(QKeySequence::SaveAs).isEmpty()
                                    ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)
                                    : QKeySequence(QKeySequence::SaveAs);
    // The expected keys are Qt's standard ones for the running platform, so the table holds on
    // each desktop.
    struct Case {
        const char* key;
        QKeySequence keys;
    } cases[] = {{"menu_new", QKeySequence::New},   {"menu_open", QKeySequence::Open},
                 {"menu_save", QKeySequence::Save}, {"menu_save_as", saveAs},
                 {"menu_close", QKeySequence::Close}};
    for (const auto& c : cases) {
        QAction* item = itemNamed(file, VLLocalizedText(c.key));
        ASSERT_NE(item, nullptr) << c.key;
        // Where a platform has no keys for a command, both sides of the next comparison would be
        // empty and equal. This check keeps that from passing.
        EXPECT_FALSE(item->shortcut().isEmpty()) << c.key;
        EXPECT_EQ(item->shortcut(), c.keys) << c.key;
    }
    EXPECT_NE(itemNamed(menuNamed(*controller, "menu_edit"), VLLocalizedText("menu_preferences")), nullptr);
    EXPECT_NE(itemNamed(menuNamed(*controller, "menu_help"), VLLocalizedText("menu_user_guide")), nullptr);

    // The New command of any window makes a second window with menus of its own.
    itemNamed(file, VLLocalizedText("menu_new"))->trigger();
    // Must stop the test on failure, since the next line indexes the second window.
    ASSERT_EQ(shell.documents.documents().size(), 2u);
    EXPECT_NE(menuNamed(*shell.documents.documents()[1], "menu_file"), nullptr);
}

TEST(VLMainMenu, UndoAndRedoAreTitledFromTheDocumentsUndoManager) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    VLDocument& document = *controller->document();
    QMenu* edit = menuNamed(*controller, "menu_edit");
    const QString undo = VLLocalizedText("menu_undo"), redo = VLLocalizedText("menu_redo");

    EXPECT_EQ(itemNamed(edit, undo)->text(), undo);
    EXPECT_FALSE(itemNamed(edit, undo)->isEnabled());
    closeMenu(edit);

    // The explicit group makes the new target and its action name one step, so a single undo goes
    // from 2 targets back to the 1 a new document has.
    document.undoManager()->beginUndoGrouping();
    document.addMorphTarget();
    document.undoManager()->setActionName("Add Target");
    document.undoManager()->endUndoGrouping();
    // The lookup uses the plain title and still finds the item when the action name has been added
    // to its text.
    QAction* undoItem = itemNamed(edit, undo);
    EXPECT_EQ(undoItem->text(), undo + " Add Target");
    EXPECT_TRUE(undoItem->isEnabled());
    closeMenu(edit);
    undoItem->trigger();
    EXPECT_EQ(document.countOfMorphTargets(), 1u);

    QAction* redoItem = itemNamed(edit, redo);
    EXPECT_EQ(redoItem->text(), redo + " Add Target");
    // The only step has been undone, so the undo title falls back to the bare word while redo
    // carries the name.
    EXPECT_EQ(itemNamed(edit, undo)->text(), undo);
    closeMenu(edit);
    redoItem->trigger();
    EXPECT_EQ(document.countOfMorphTargets(), 2u);
}

TEST(VLMainMenu, UndoingBackToTheSavedStateLeavesNothingToSave) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    VLDocument& document = *controller->document();
    VLMorphTarget& target = *document.selectedMorphTarget();
    QMenu* edit = menuNamed(*controller, "menu_edit");

    target.addCurve();
    // A selection change after the edit must not stand between the edit and its undo: one undo
    // below has to bring back the saved state.
    target.selectCurveAtIndex(-1);
    EXPECT_TRUE(document.isDocumentEdited());
    QAction* undoItem = itemNamed(edit, VLLocalizedText("menu_undo"));
    closeMenu(edit);
    undoItem->trigger();
    target.selectAllCurves(); // a selection after the undo is no edit either
    EXPECT_FALSE(document.isDocumentEdited());
    // Called directly, so the window mark can be read at once. The redo below leaves the same work
    // to the timer.
    shell.documents.updateEditedMarks(); // as the marks' timer does
    EXPECT_FALSE(controller->window()->isWindowModified());

    QAction* redoItem = itemNamed(edit, VLLocalizedText("menu_redo"));
    closeMenu(edit);
    redoItem->trigger();
    // qWaitFor runs the event loop, without which the timer could not fire. It returns as soon as
    // the mark appears, so 10000 ms is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->window()->isWindowModified(); }, 10000))
        << "the marks follow the model on their timer";
    undoItem = itemNamed(edit, VLLocalizedText("menu_undo"));
    closeMenu(edit);
    undoItem->trigger();

    // The last undo has brought the model back to its saved state once more. An edit still counted
    // here would show up as a question in saveChangesAsked.
    EXPECT_TRUE(shell.documents.closeDocument(controller));
    EXPECT_TRUE(shell.prompts.saveChangesAsked.empty()) << "closing asks about nothing";
}

TEST(VLMainMenu, RemovingTargetsFollowsTheDocumentsRule) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    VLDocument& document = *controller->document();
    QMenu* morph = menuNamed(*controller, "menu_morph");
    const QString remove = VLLocalizedText("menu_remove_target");

    // One target: the item is disabled, and its shortcut-less trigger is refused too.
    QAction* item = itemNamed(morph, remove);
    EXPECT_FALSE(item->isEnabled());
    closeMenu(morph);
    item->trigger();
    EXPECT_EQ(document.countOfMorphTargets(), 1u);

    itemNamed(morph, VLLocalizedText("menu_add_target"))->trigger();
    ASSERT_EQ(document.countOfMorphTargets(), 2u);
    // Kept as a pointer so that the check after the removal can tell which of the two targets
    // survived, not just how many.
    VLMorphTarget* first = document.objectInMorphTargetsAtIndex(0);
    EXPECT_TRUE(itemNamed(morph, remove)->isEnabled());
    closeMenu(morph);
    // The last of two targets is selected: removing it selects the remaining one.
    ASSERT_EQ(document.selectedMorphTargetIndex(), 1u);
    // This is the action fetched while there was one target. The menu must keep the same QAction
    // alive and update it, or this pointer would dangle.
    item->trigger();
    EXPECT_EQ(document.countOfMorphTargets(), 1u);
    EXPECT_EQ(document.selectedMorphTarget(), first);
    // Each command is one undo step named after it.
    EXPECT_EQ(itemNamed(menuNamed(*controller, "menu_edit"), VLLocalizedText("menu_undo"))->text(),
              VLLocalizedText("menu_undo") + " " + VLLocalizedText("undo_remove_target"));
    // The count goes 1, 2 after the add, 1 after the removal, and 2 again here, so one undo takes
    // back the removal and leaves the add in place.
    document.undoManager()->undo();
    EXPECT_EQ(document.countOfMorphTargets(), 2u);
}

TEST(VLMainMenu, WindowCommandsReachTheWindowControllerOnceRegistered) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    // The window registers its own commands; taken out, the command has nobody to answer it.
    controller->windowActions.erase("maximizeImagePane:");
    QMenu* view = menuNamed(*controller, "menu_view");
    const QString maximize = VLLocalizedText("menu_maximize_image_pane");
    const QString timeline = VLLocalizedText("menu_toggle_timeline");
    EXPECT_FALSE(itemNamed(view, maximize)->isEnabled());
    closeMenu(view);
    itemNamed(view, maximize)->trigger(); // nobody answers it yet: nothing happens
    closeMenu(view);

    int maximized = 0;
    bool timelineShown = true;
    // The first callable runs the command. The other two may be empty: the item is then enabled
    // and has no check mark.
    controller->windowActions["maximizeImagePane:"] = {[&] { ++maximized; }, {}, {}};
    // The third callable reports the check state, and giving one is what makes the item checkable.
    // Both commands capture locals by reference, so they may run only while this test does.
    controller->windowActions["toggleTimeline:"] = {[&] { timelineShown = !timelineShown; }, {},
                                                    [&] { return timelineShown; }};
    QAction* maximizeItem = itemNamed(view, maximize);
    EXPECT_TRUE(maximizeItem->isEnabled());
    EXPECT_FALSE(maximizeItem->isCheckable());
    QAction* timelineItem = itemNamed(view, timeline);
    EXPECT_TRUE(timelineItem->isCheckable());
    EXPECT_TRUE(timelineItem->isChecked());
    closeMenu(view);
    maximizeItem->trigger();
    timelineItem->trigger();
    // Exactly 1: the trigger made before registration was dropped, not kept for later.
    EXPECT_EQ(maximized, 1);
    EXPECT_FALSE(timelineShown);
    // The new lookup asks the callable again, so the mark follows a state that changed outside the
    // menu.
    EXPECT_FALSE(itemNamed(view, timeline)->isChecked());
    closeMenu(view);
}

TEST(VLMainMenu, AddImageAsksAboutAnotherSizeReportsWhatItCannotReadAndUndoesAsTheModelAllows) {
    ShellFixture shell;
    TestFolder folder("menu-add-image");
    VLDocumentWindowController* controller = shell.documents.newDocument();
    VLDocument& document = *controller->document();
    NSUndoManager& undo = *document.undoManager();
    VLMorphTarget* target = document.selectedMorphTarget();
    // The same controller the menu command ends up in, which is why its size sheet can be
    // inspected here.
    VLMediaImportController& import = *controller->panesController().mediaImportController();
    QMenu* file = menuNamed(*controller, "menu_file");
    const QString addImage = VLLocalizedText("menu_add_image");
    const auto chooseAndAdd = [&](const std::filesystem::path& chosen) {
        // The answer has to be in place before the trigger, because the command asks for its file
        // while it runs.
        shell.prompts.mediaAnswer = chosen;
        QAction* item = itemNamed(file, addImage);
        closeMenu(file);
        // A failed ASSERT leaves only this lambda, not the test, and it compiles only because the
        // lambda returns nothing.
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    };

    // The first picture takes the placeholder's place and fixes the render size, as one step.
    chooseAndAdd(writeGreyPicture(folder.path() / "first.ppm", 40, 30));
    ASSERT_TRUE(target->hasRealTexture());
    EXPECT_EQ(document.renderWidth(), 40);
    EXPECT_EQ(undo.undoActionName(), VLLocalizedString("undo_add_image"));
    undo.undo();
    EXPECT_FALSE(target->hasRealTexture());
    EXPECT_FALSE(document.srcImageSet());
    // Nothing is left to undo, so the picture and the render size it fixed went back in a single
    // step.
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    ASSERT_TRUE(target->hasRealTexture());
    EXPECT_EQ(document.renderWidth(), 40);

    // Another size: the size question, and nothing added until it is answered.
    chooseAndAdd(writeGreyPicture(folder.path() / "wide.ppm", 80, 30));
    ASSERT_NE(import.resizeSheet(), nullptr);
    EXPECT_TRUE(import.resizeSheet()->isVisible());
    EXPECT_EQ(target->textureCount(), 1u);
    // The button with tag 1 accepts the picture. The render width then stays at 40 from the first
    // picture and does not become 80.
    QTest::mouseClick(import.resizeSheet()->buttonWithTag(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(target->textureCount(), 2u);
    EXPECT_EQ(document.renderWidth(), 40);
    // A further image is a step of its own, which keeps the steps before it: undo takes the image out, redo
    // brings it back.
    EXPECT_EQ(undo.undoActionName(), VLLocalizedString("undo_add_image"));
    undo.undo();
    EXPECT_EQ(target->textureCount(), 1u);
    EXPECT_TRUE(undo.canUndo()) << "the first picture's step is still there";
    undo.redo();
    ASSERT_EQ(target->textureCount(), 2u);

    // A file that is no picture is reported on the window and changes nothing.
    std::ofstream(folder.path() / "notes.ppm") << "not a picture";
    chooseAndAdd(folder.path() / "notes.ppm");
    ASSERT_EQ(shell.prompts.errorSheets.size(), 1u);
    EXPECT_TRUE(shell.prompts.errorSheets[0].second.contains("notes.ppm"));
    EXPECT_EQ(target->textureCount(), 2u);
    EXPECT_EQ(undo.undoActionName(), VLLocalizedString("undo_add_image")) << "and adds no step";
    // The import before this was a redo, which used up the redo side, and the failed file must not
    // put anything there.
    EXPECT_FALSE(undo.canRedo());
    // Three files were chosen: first, wide and notes. The size question, undo and redo do not ask
    // for media again.
    EXPECT_EQ(shell.prompts.mediaAsked, 3);
    // The failure went to a sheet on the window, which is recorded apart from the errors in this
    // list.
    EXPECT_TRUE(shell.prompts.errors.empty());

    // With no target selected there is nowhere for a picture to go.
    document.setSelectedMorphTarget(nullptr);
    EXPECT_FALSE(itemNamed(file, addImage)->isEnabled());
    closeMenu(file);
}

TEST(VLMainMenu, RevertIsOfferedOnlyForASavedDocumentWithChanges) {
    ShellFixture shell;
    TestFolder folder("menu-revert");
    VLDocumentWindowController* controller = shell.documents.newDocument();
    QMenu* file = menuNamed(*controller, "menu_file");
    const QString revert = VLLocalizedText("menu_revert");
    // The document now has a change but no file, which shows that a change alone is not enough to
    // enable the item.
    controller->document()->addMorphTarget();
    EXPECT_FALSE(itemNamed(file, revert)->isEnabled()); // never saved
    closeMenu(file);
    shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "Saved.velora", false};
    ASSERT_TRUE(shell.documents.saveDocument(controller));
    EXPECT_FALSE(itemNamed(file, revert)->isEnabled()); // nothing to revert
    closeMenu(file);
    // The same edit as before the save. With a file to go back to, it now enables the item.
    controller->document()->addMorphTarget();
    EXPECT_TRUE(itemNamed(file, revert)->isEnabled());
    closeMenu(file);
}

TEST(VLMainMenu, ExamplesOpenInTheProgramAndAskForAPlaceWhenSaved) {
    ShellFixture shell;
    TestFolder folder("menu-examples");
    ASSERT_TRUE(writeEmptyDocuments(folder.path(), {"Portrait", "Animals"}));
    std::ofstream(folder.path() / "notes.txt") << "not an example";
    shell.application.setExamplesFolder(folder.path());
    // Titles come sorted and without their extension, although Portrait was named first, and
    // notes.txt is left out.
    EXPECT_EQ(shell.application.exampleTitles(), (std::vector<QString>{"Animals", "Portrait"}));

    VLDocumentWindowController* controller = shell.documents.newDocument();
    QMenu* help = menuNamed(*controller, "menu_help");
    QAction* examplesItem = itemNamed(help, VLLocalizedText("example_menu_title"));
    ASSERT_NE(examplesItem, nullptr);
    ASSERT_NE(examplesItem->menu(), nullptr);
    closeMenu(help);
    QAction* portrait = itemNamed(examplesItem->menu(), "Portrait");
    ASSERT_NE(portrait, nullptr);
    portrait->trigger();
    ASSERT_EQ(shell.documents.documents().size(), 2u);
    VLDocumentWindowController* example = shell.documents.documents()[1];
    EXPECT_EQ(shell.documents.displayName(example).toStdString(), "Portrait");

    // An empty answer stands for a cancelled question: the save reports false. That it asked at
    // all shows the example's own file is not taken as the place to save.
    shell.prompts.saveAnswer = std::nullopt;
    EXPECT_FALSE(shell.documents.saveDocument(example));
    EXPECT_EQ(shell.prompts.saveAsked, 1);

    shell.application.openExample("../Portrait"); // never outside the folder
    shell.application.openExample("Missing");
    // Neither name opens a window, so the count is still the new document and the one example.
    EXPECT_EQ(shell.documents.documents().size(), 2u);
}

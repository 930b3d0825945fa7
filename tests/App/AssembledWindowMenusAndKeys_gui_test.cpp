// The document window's menus and keys as a user reaches them from the keyboard and the mouse: every menu entry
// has an access letter of its own in its menu (Alt+M then D runs Detect Face), Tab and Shift+Tab go through the
// window's controls and out of an editor pane again, and the Edit menu acts on the panes' selected curves while
// no view has the focus, as just after Detect Face.
#include "CapturedLog.h"
#include "MenuTestSupport.h"
#include "NSUndoManager.h"
#include "ShellTestSupport.h"
#include "VLCurveClipboard.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLEditorPaneContainer.h"
#include "VLInterfaceText.h"
#include "VLMenuAccessLetters.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "YKDebug.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A new document's window whose first picture is a portrait (the astronaut of tests/data/faces, enlarged so the
/// face detector finds the face), added through the window's import. The undo history starts empty.
struct PortraitWindow : NewDocumentWindow {
    PortraitWindow() : NewDocumentWindow("menus-and-keys") {
        const fs::path portrait = folder.path() / "portrait.png";
        EXPECT_TRUE(testFace().scaled(600, 600).save(qtext(portrait)));
        shell.prompts.mediaAnswer = portrait;
        controller->windowActions.at("addImage:").perform();
        document.undoManager()->removeAllActions();
        QCoreApplication::processEvents();
    }

    /// The widget that takes the keys the user types now.
    QWidget* keyboard() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : controller->window();
    }
    /// A key typed as the user types it, to whatever has the keyboard: an open menu, else the focused widget.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : keyboard(), key, modifiers);
    }
    void activate() const {
        controller->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    }
    QString undoTitle() const { return shownTitle(*controller, "menu_edit", "menu_undo"); }
};

/// Every entry of `menu` and of its submenus, opened as the user opens them, has an access letter that no other
/// entry of its menu has; `where` names the menu in the failures.
void expectAccessLetters(QMenu& menu, const QString& where) {
    emit menu.aboutToShow(); // lists filled when they open are filled
    QSet<QChar> letters;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const QChar letter = VLAccessLetter(action->text());
        EXPECT_FALSE(letter.isNull()) << (where + " > " + action->text()).toStdString() << " has no access letter";
        EXPECT_FALSE(!letter.isNull() && letters.contains(letter))
            << (where + " > " + action->text()).toStdString() << ": another entry has its letter";
        letters.insert(letter);
        if (action->menu())
            expectAccessLetters(*action->menu(), where + " > " + withoutAccessLetter(action->text()));
    }
    emit menu.aboutToHide();
}

} // namespace

TEST(AssembledWindowMenusAndKeys, EveryMenuEntryHasAnAccessLetterOfItsOwn) {
    ShellFixture shell;
    TestFolder folder("menus-letters");
    // Examples and recent documents, one of them with an ampersand in its name, which the menu shows as it is.
    ASSERT_TRUE(writeEmptyDocuments(folder.path(), {"Tom & Jerry", "Two Faces"}));
    shell.application.setExamplesFolder(folder.path());
    VLDocumentWindowController* controller = shell.documents.newDocument();
    shell.prompts.saveAnswer = VLSaveDestination{folder.path() / "Saved & Sound.velora", false};
    ASSERT_TRUE(shell.documents.saveDocument(controller));

    QSet<QChar> titles;
    for (QAction* title : controller->window()->menuBar()->actions()) {
        ASSERT_NE(title->menu(), nullptr);
        const QChar letter = VLAccessLetter(title->text());
        EXPECT_FALSE(letter.isNull()) << title->text().toStdString();
        EXPECT_FALSE(titles.contains(letter)) << title->text().toStdString();
        titles.insert(letter);
        expectAccessLetters(*title->menu(), withoutAccessLetter(title->text()));
    }
    EXPECT_EQ(titles.size(), 5);

    QMenu* recent = itemNamed(menuNamed(*controller, "menu_file"), VLLocalizedText("menu_open_recent"))->menu();
    ASSERT_NE(recent, nullptr);
    EXPECT_NE(itemNamed(recent, "Saved && Sound"), nullptr) << "the ampersand shown, not taken for a letter";
    QMenu* help = menuNamed(*controller, "menu_help");
    QMenu* examples = itemNamed(help, VLLocalizedText("example_menu_title"))->menu();
    ASSERT_NE(examples, nullptr);
    QAction* tom = itemNamed(examples, "Tom && Jerry");
    ASSERT_NE(tom, nullptr);
    tom->trigger();
    ASSERT_EQ(shell.documents.documents().size(), 2u);
    EXPECT_EQ(shell.documents.displayName(shell.documents.documents()[1]), "Tom & Jerry");
}

TEST(AssembledWindowMenusAndKeys, AltAndTheLettersRunAMenuEntryFromTheKeyboard) {
    PortraitWindow w;
    w.activate();
    ASSERT_EQ(w.target->curveCount(), 0u);
    w.type(Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; })) << "Alt+M opened no menu";
    EXPECT_EQ(QApplication::activePopupWidget(), menuNamed(*w.controller, "menu_morph"));
    w.type(Qt::Key_D);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_GT(w.target->curveCount(), 0u) << "D ran Detect Face, which put the face curves on the portrait";
    EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " " + VLLocalizedText("undo_detect_face"));
}

TEST(AssembledWindowMenusAndKeys, TabAndShiftTabGoThroughTheWindowAndOutOfAnEditorPane) {
    PortraitWindow w;
    w.activate();
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_morph", "menu_detect_face"));
    const uint64_t faceCurves = w.target->curveCount();
    ASSERT_GT(faceCurves, 1u);
    ASSERT_EQ(w.target->selectedCurveIndices().size(), faceCurves);
    w.document.undoManager()->removeAllActions();
    auto log = CapturedLog::fresh();

    // Tab reaches the left pane among the window's controls, goes on from it, and Shift+Tab comes back.
    VLOpenGLEditorView* pane = w.controller->editorViews().at(0);
    const int controls = 100; // more than the window has: a loop that never comes round is a trap
    for (int press = 0; press < controls && !pane->hasFocus(); ++press)
        w.type(Qt::Key_Tab);
    ASSERT_TRUE(pane->hasFocus()) << "Tab never reached the pane";
    w.type(Qt::Key_Tab);
    EXPECT_FALSE(pane->hasFocus()) << "Tab stayed in the pane";
    w.type(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(pane->hasFocus()) << "Shift+Tab did not come back";
    // Ctrl+Tab fits the pane's selected curves instead (with no reference curve to fit them to, it changes nothing).
    w.type(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(pane->hasFocus());
    int presses = 0;
    do {
        w.type(Qt::Key_Tab);
    } while (++presses < controls && !pane->hasFocus());
    EXPECT_TRUE(pane->hasFocus()) << "Tab went round the window without coming back to the pane";
    EXPECT_GT(presses, 2);
    EXPECT_FALSE(w.document.undoManager()->canUndo()) << "the keys edited nothing";

    // Nothing said in the log: a marker sent after the keys comes in its turn, and no line before it.
    YKLogWarning("keys done");
    std::vector<std::string> lines;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (std::string& line : log->takeLines())
            lines.push_back(std::move(line));
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("keys done") != l.npos; });
    }));
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Smart Fit"), std::string::npos) << line;

    // Delete in the pane takes the face curves in one step, named for several curves.
    w.type(Qt::Key_Delete);
    EXPECT_EQ(w.target->curveCount(), 0u);
    EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " " + VLLocalizedText("remove_curves"));
}

TEST(AssembledWindowMenusAndKeys, WithNoViewFocusedTheEditMenuActsOnThePanesCurves) {
    PortraitWindow w;
    w.activate();
    QApplication::clipboard()->clear();
    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_morph", "menu_detect_face"));
    const uint64_t faceCurves = w.target->curveCount();
    ASSERT_GT(faceCurves, 1u);
    ASSERT_EQ(w.target->selectedCurveIndices().size(), faceCurves);
    EXPECT_EQ(qobject_cast<VLOpenGLEditorView*>(QApplication::focusWidget()), nullptr)
        << "a pane has the keyboard: not the state this test is about";

    for (const char* item : {"menu_cut", "menu_copy", "menu_delete", "menu_select_all"})
        EXPECT_TRUE(menuItemEnabled(*w.controller, "menu_edit", item)) << item;
    EXPECT_FALSE(menuItemEnabled(*w.controller, "menu_edit", "menu_paste")) << "nothing copied yet";

    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_edit", "menu_copy"));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(copied && copied->hasFormat(VLCurvesPboardType));
    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_edit", "menu_delete"));
    EXPECT_EQ(w.target->curveCount(), 0u);
    EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " " + VLLocalizedText("undo_delete_curve"));
    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_edit", "menu_paste"));
    EXPECT_EQ(w.target->curveCount(), faceCurves);
    w.target->deselectAllCurves();
    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_edit", "menu_select_all"));
    EXPECT_EQ(w.target->selectedCurveIndices().size(), faceCurves);

    // A field of the window with the focus keeps the Edit menu to itself.
    auto* field = w.controller->window()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(menuItemEnabled(*w.controller, "menu_edit", "menu_delete"));
}

TEST(AssembledWindowMenusAndKeys, ShiftTabVisitsTheControlsTabVisitedInTheReverseOrder) {
    PortraitWindow w;
    w.activate();
    const auto named = [](const QWidget* widget) {
        return !widget ? std::string("nothing")
                       : std::string(widget->metaObject()->className()) + " " + widget->objectName().toStdString() +
                             " \"" + widget->accessibleName().toStdString() + "\"";
    };
    // Once round the window with Tab, from the left pane back to it.
    VLOpenGLEditorView* pane = w.controller->editorViews().at(0);
    pane->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->hasFocus(); }));
    std::vector<std::string> forward{named(pane)};
    for (int press = 0; press < 300; ++press) {
        w.type(Qt::Key_Tab);
        if (QApplication::focusWidget() == pane)
            break;
        forward.push_back(named(QApplication::focusWidget()));
    }
    ASSERT_EQ(QApplication::focusWidget(), pane) << "Tab did not come round";
    ASSERT_GT(forward.size(), 4u);
    EXPECT_NE(std::find(forward.begin(), forward.end(),
                        named(w.controller->editorContainers().at(1)->channelPopUp())),
              forward.end())
        << "the pane's picture pop-up is among them";

    // And back with Shift+Tab, every one of them on the way.
    std::vector<std::string> backward{named(pane)};
    for (std::size_t press = 1; press < forward.size(); ++press) {
        w.type(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(named(QApplication::focusWidget()));
    }
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);
    w.type(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), pane);
}

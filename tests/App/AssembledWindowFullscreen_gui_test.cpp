// Full-screen editing in the assembled program, left in every way a user can leave it: the window closed with Ctrl+W
// while its editor panes are full screen, Quit given in another window, or the full-screen window itself closed
// (Alt+F4, the window manager's close). The program goes on with every other window and its work, and a full-screen
// window closed by itself gives the three panes back to their document window, whole and drawing.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "NSUserDefaults.h"
#include "ShellTestSupport.h"
#include "VLDocument.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLFullscreenController.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

/// Two document windows of the program: A, whose first target shows a picture and which has nothing unsaved, and B,
/// a new document with unsaved work. Neither asks about its changes in a dialog of its own (the fake prompts answer B's question with Cancel).
struct TwoWindows {
    TwoWindows() {
        // The warning comes up, as it does for a user who never switched it off.
        NSUserDefaults::standardUserDefaults().removeObjectForKey(VLDisableFullcreenWarningKey);
        a = shell.documents.newDocument();
        shell.prompts.mediaAnswer = writeTwoGreyPicture(folder.path() / "picture.ppm", 80, 60, 40, char(200));
        a->windowActions.at("addImage:").perform();
        a->document()->updateChangeCountCleared(); // as saved: A closes without a question
        b = shell.documents.newDocument();
        b->document()->addMorphTarget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(a->window()));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(b->window()));
    }

    ShellFixture shell;
    TestFolder folder{"assembled-fullscreen"};
    QPointer<VLDocumentWindowController> a, b;

    static void activate(VLDocumentWindowController& window) {
        window.window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.window()));
    }
    /// View > Enter Full Screen in A, the warning answered OK with Return; A's full-screen window once it is up.
    QWidget* enterFullscreenInA() {
        activate(*a);
        {
            const ModalAnswer warning = answerModalWithKey<QMessageBox>(Qt::Key_Return);
            if (!chooseMenuItem(*a, "menu_view", "menu_enter_fullscreen"))
                return nullptr;
        }
        VLFullscreenController* fullscreen = a->fullscreenController();
        QWidget* window = fullscreen ? fullscreen->fullscreenWindow() : nullptr;
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }
    std::vector<VLDocumentWindowController*> open() const { return shell.documents.documents(); }
    /// Top-level windows still on the screen other than B's and its dialogs: a full-screen window or an editor area
    /// left behind by A.
    std::vector<QWidget*> strayWindows() const {
        std::vector<QWidget*> stray;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && (!b || (window != b->window() && window->parentWidget() != b->window())))
                stray.push_back(window);
        return stray;
    }
};

} // namespace

// A's window closes with its panes full screen, by Ctrl+W in it or by Quit given in B: the process goes on (a fault
// while the window is taken down would end it, and every window's work with it), nothing of A stays on the screen,
// and B keeps its unsaved work, its close question answered Cancel.
TEST(AssembledWindowFullscreen, AWindowClosedWhileFullScreenLeavesTheOtherWindowsAndTheirWork) {
    enum class Close { controlW, quitInTheOtherWindow };
    const struct {
        const char* what;
        Close close;
    } cases[] = {{"Ctrl+W in A", Close::controlW}, {"Quit in B", Close::quitInTheOtherWindow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TwoWindows w;
        QPointer<QWidget> fullscreen = w.enterFullscreenInA();
        ASSERT_TRUE(fullscreen);
        ASSERT_TRUE(w.a->document()->isFullscreen());
        const VLDocumentWindowController* a = w.a;

        if (c.close == Close::controlW) {
            TwoWindows::activate(*w.a);
            QTest::keyClick(w.a->window(), Qt::Key_W, Qt::ControlModifier);
        } else {
            TwoWindows::activate(*w.b);
            QTest::keyClick(w.b->window(), Qt::Key_Q, Qt::ControlModifier);
        }
        // The closed window's controller is deleted from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !w.a && !fullscreen;
        })) << "A and its full-screen window are gone";
        const auto open = w.open();
        EXPECT_EQ(std::count(open.begin(), open.end(), a), 0);
        ASSERT_TRUE(w.b);
        EXPECT_EQ(open, std::vector<VLDocumentWindowController*>{w.b.data()});
        EXPECT_TRUE(w.b->document()->isDocumentEdited()) << "B keeps its unsaved work";
        EXPECT_TRUE(w.b->window()->isVisible());
        EXPECT_EQ(w.shell.prompts.saveChangesAsked.size(), c.close == Close::quitInTheOtherWindow ? 1u : 0u);
        EXPECT_TRUE(w.strayWindows().empty()) << w.strayWindows().front()->metaObject()->className();
    }
}

// The full-screen window closed by itself (Alt+F4, or the window manager's close button): the three editor panes come
// back into A's window where they were, the same size and drawing what they drew, and full screen is off. A closes
// with Ctrl+W afterwards as any window does, and B keeps its work.
TEST(AssembledWindowFullscreen, TheFullScreenWindowClosedByItselfGivesThePanesBackToTheirWindow) {
    TwoWindows w;
    const std::vector<VLOpenGLEditorView*> panes = w.a->editorViews();
    ASSERT_EQ(panes.size(), 3u);
    std::vector<QRect> frames;
    std::vector<QImage> drawn;
    for (VLOpenGLEditorView* pane : panes) {
        frames.push_back(QRect(pane->mapTo(w.a->window(), QPoint(0, 0)), pane->size()));
        drawn.push_back(pane->grabFramebuffer());
    }
    ASSERT_FALSE(frames[0].isEmpty());

    QPointer<QWidget> fullscreen = w.enterFullscreenInA();
    ASSERT_TRUE(fullscreen);
    ASSERT_EQ(panes[0]->window(), fullscreen.data());
    // As the window manager closes a window for Alt+F4: a close request to the window on the screen.
    ASSERT_NE(fullscreen->windowHandle(), nullptr);
    fullscreen->windowHandle()->close();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !fullscreen || !fullscreen->isVisible(); }));
    EXPECT_FALSE(w.a->document()->isFullscreen());
    EXPECT_FALSE(w.a->fullscreenController()->isFullscreen());
    for (size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(i);
        VLOpenGLEditorView* pane = panes[i];
        EXPECT_EQ(pane->window(), w.a->window()) << "the pane is back in its document window";
        EXPECT_TRUE(pane->isVisible());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QRect(pane->mapTo(w.a->window(), QPoint(0, 0)), pane->size()) == frames[i]; }))
            << "where it was, whole";
        EXPECT_TRUE(pane->grabFramebuffer() == drawn[i]) << "it draws what it drew";
    }
    // Entering again works as the first time.
    EXPECT_TRUE(w.enterFullscreenInA());
    w.a->fullscreenController()->exitFullscreen();

    TwoWindows::activate(*w.a);
    QTest::keyClick(w.a->window(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !w.a;
    }));
    ASSERT_TRUE(w.b);
    EXPECT_TRUE(w.b->document()->isDocumentEdited());
    EXPECT_TRUE(w.strayWindows().empty());
}

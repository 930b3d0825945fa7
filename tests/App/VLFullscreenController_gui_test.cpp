// Full-screen editing: the editor area in a frameless window and back, the warning and its default.
#include "NSException.h"
#include "NSUserDefaults.h"
#include "QtTestApplication.h"
#include "VLDocument.h"
#include "VLFullscreenController.h"

#include <QAction>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using Answer = VLFullscreenController::WarningAnswer;

/// A shown window whose editor area sits in a splitter between two other panes.
struct EditorWindow {
    // Members are built in this order: the application has to exist before any widget, and the
    // controller takes the document and the editor area. Destruction runs backwards, so the
    // controller goes before the window and its child widgets.
    QApplication& application = QtTestApplication();
    VLDocument document;
    QWidget window;
    // The splitter and the three panes start without a parent; the constructor's layout and
    // splitter calls give them one, so the window deletes them.
    QSplitter* splitter = new QSplitter(Qt::Horizontal);
    QWidget* left = new QWidget;
    QWidget* editorArea = new QWidget;
    QWidget* right = new QWidget;
    VLFullscreenController controller{document, editorArea};
    int warnings = 0;
    Answer answer = Answer::ok;

    EditorWindow() {
        // A stored choice would silence the warning in later tests, so each fixture starts without
        // one.
        NSUserDefaults::standardUserDefaults().removeObjectForKey(VLDisableFullcreenWarningKey);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(splitter);
        splitter->addWidget(left);
        splitter->addWidget(editorArea);
        splitter->addWidget(right);
        window.resize(600, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        splitter->setSizes({100, 300, 180});
        // Stands in for the question to the user, so no test waits for a click, and counts how
        // often it is asked.
        controller.askWarning = [this](QWidget*) {
            ++warnings;
            return answer;
        };
    }
};

TEST(FullscreenController, TogglingTwiceRestoresTheParentPlaceAndFrameExactly) {
    EditorWindow w;
    const QRect frame = w.editorArea->geometry();
    const QList<int> sizes = w.splitter->sizes();

    w.controller.toggleFullscreen();
    ASSERT_TRUE(w.controller.isFullscreen());
    EXPECT_TRUE(w.document.isFullscreen());
    QWidget* full = w.controller.fullscreenWindow();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(w.editorArea->window(), full);
    EXPECT_TRUE(full->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w.controller.toggleAction()->isChecked());
    // Entering while already in full screen throws, whereas leaving when it is off, at the end of
    // this test, does nothing.
    EXPECT_THROW(w.controller.enterFullscreen(), NSException);

    w.controller.toggleFullscreen();
    EXPECT_FALSE(w.controller.isFullscreen());
    EXPECT_FALSE(w.document.isFullscreen());
    EXPECT_EQ(w.editorArea->parentWidget(), w.splitter);
    // Index 1 is the place between left and right; simply adding the area again would put it last,
    // at index 2.
    EXPECT_EQ(w.splitter->indexOf(w.editorArea), 1);
    EXPECT_EQ(w.splitter->sizes(), sizes);
    // The splitter lays its children out again when events are handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.editorArea->geometry() == frame; }, 2000)) << "the frame moved";
    EXPECT_TRUE(w.editorArea->isVisible());
    EXPECT_FALSE(w.controller.toggleAction()->isChecked());
    w.controller.exitFullscreen(); // off already: nothing
    EXPECT_EQ(w.editorArea->parentWidget(), w.splitter);
}

TEST(FullscreenController, EscapeInTheFullscreenWindowLeavesIt) {
    EditorWindow w;
    w.controller.enterFullscreen();
    QWidget* full = w.controller.fullscreenWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(full));
    full->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(full)); // the shortcut goes to the active window
    // The shortcut has to act before keyClick returns, as the checks below do not wait.
    QTest::keyClick(full, Qt::Key_Escape);
    EXPECT_FALSE(w.controller.isFullscreen());
    EXPECT_EQ(w.editorArea->parentWidget(), w.splitter);
}

// Even cancel enters full screen; the answer only decides whether the choice is stored. A second
// entry therefore asks again after ok and cancel, making two warnings, but stays at one after
// dontShowAgain.
TEST(FullscreenController, DontShowAgainIsStoredUnderItsKeyAndEveryAnswerEntersFullscreen) {
    const struct {
        Answer answer;
        bool stored;
    } cases[] = {{Answer::ok, false}, {Answer::cancel, false}, {Answer::dontShowAgain, true}};
    for (const auto& c : cases) {
        EditorWindow w;
        w.answer = c.answer;
        w.controller.enterFullscreen();
        EXPECT_TRUE(w.controller.isFullscreen());
        EXPECT_EQ(w.warnings, 1);
        // The key is written out instead of using the constant, so the test pins the stored name
        // itself, spelling included.
        EXPECT_EQ(NSUserDefaults::standardUserDefaults().boolForKey("VLDisableFullcreenWarning"), c.stored);
        w.controller.exitFullscreen();
        w.controller.enterFullscreen();
        EXPECT_EQ(w.warnings, c.stored ? 1 : 2);
        w.controller.exitFullscreen();
    }
}

} // namespace

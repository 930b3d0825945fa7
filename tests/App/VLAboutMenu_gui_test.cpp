#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "VLApplication.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "YKAboutPanelController.h"
#include "YKInterfaceExtensions.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

QWidget* visibleAboutPanel() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "YKAboutPanel" && window->isVisible())
            return window;
    return nullptr;
}

/// The Help menu's item titled `title`, as the user finds it.
QAction* helpItem(VLDocumentWindowController& controller, const QString& title) {
    for (QAction* menu : controller.window()->menuBar()->actions())
        if (menu->menu() && menu->text() == VLLocalizedText("menu_help"))
            for (QAction* item : menu->menu()->actions())
                if (item->text() == title)
                    return item;
    return nullptr;
}

} // namespace

TEST(VLAboutMenu, HelpAboutRunsTheAboutPanelUntilItsIconIsClicked) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    QAction* about = helpItem(*controller, VLApplication::aboutMenuTitle());
    ASSERT_NE(about, nullptr);

    bool shownModally = false;
    {
        const ModalAnswer answering = answerModalWindow(
            "about panel", [](QWidget& window) { return &window == visibleAboutPanel(); },
            [&](QWidget& panel) {
                shownModally = panel.windowModality() == Qt::ApplicationModal;
                QTest::mouseClick(panel.findChild<YKAboutIV*>(), Qt::LeftButton);
            });
        about->trigger(); // returns once the panel's modal run has ended
    }
    EXPECT_TRUE(shownModally);
    EXPECT_NE(visibleAboutPanel(), nullptr); // fading out, on its own timer
}

// The panel has no button: the keys and the click by which a user dismisses a panel end its run, wherever the
// click lands on it.
TEST(VLAboutMenu, EscapeReturnOrAClickAnywhereOnThePanelEndsItsRun) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    QAction* about = helpItem(*controller, VLApplication::aboutMenuTitle());
    ASSERT_NE(about, nullptr);
    const auto key = [](Qt::Key key) {
        return [key](QWidget& panel) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
            QTest::keyClick(QGuiApplication::focusWindow(), key);
        };
    };
    const auto clickOn = [](const char* what, std::function<QWidget*(QWidget&)> find) {
        return [what, find](QWidget& panel) {
            QWidget* target = find(panel);
            ASSERT_NE(target, nullptr) << what;
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(target->width() / 2, 6));
        };
    };
    struct Case {
        const char* name;
        std::function<void(QWidget&)> dismiss;
    } cases[] = {
        {"Escape", key(Qt::Key_Escape)},
        {"Return", key(Qt::Key_Return)},
        {"Enter", key(Qt::Key_Enter)},
        {"a click on the credits", clickOn("credits", [](QWidget& panel) {
             auto* text = panel.findChild<QTextBrowser*>();
             return text ? text->viewport() : nullptr;
         })},
        {"a click on the version", clickOn("version", [](QWidget& panel) {
             for (QLabel* label : panel.findChildren<QLabel*>())
                 if (label->text().startsWith(YKAboutPanelController::versionString()))
                     return static_cast<QWidget*>(label);
             return static_cast<QWidget*>(nullptr);
         })},
        {"a click on the panel's edge", clickOn("panel", [](QWidget& panel) { return &panel; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown again while the last showing fades out, the panel is the same one, opaque again.
        const ModalAnswer answering = answerModalWindow(
            "about panel", [](QWidget& window) { return &window == visibleAboutPanel(); }, c.dismiss);
        about->trigger(); // returns once the panel's modal run has ended
        EXPECT_TRUE(answering.answered());
    }
}

// The credits send the reader to Help > Acknowledgments: the entry is there and shows the acknowledgments, which
// Escape puts away.
TEST(VLAboutMenu, HelpAcknowledgmentsShowsTheAcknowledgmentsWindowUntilEscape) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    QAction* acknowledgments = helpItem(*controller, VLLocalizedText("menu_acknowledgments"));
    ASSERT_NE(acknowledgments, nullptr);
    EXPECT_TRUE(acknowledgments->isEnabled());
    acknowledgments->trigger();
    QTextBrowser* text = yk_acknowledgmentsTextView();
    ASSERT_NE(text, nullptr);
    QWidget* window = text->window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(text->toPlainText().startsWith("Acknowledgments")) << text->toPlainText().toStdString();
    // The about panel of the tests before blocks every window until it has faded out.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 10000));
    window->activateWindow(); // as the window manager hands it the keyboard
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); })) << "Escape closes it";
    window->hide();
}

#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "VLApplication.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "YKAboutPanelController.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QWidget* visibleAboutPanel() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "YKAboutPanel" && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

TEST(VLAboutMenu, HelpAboutRunsTheAboutPanelUntilItsIconIsClicked) {
    ShellFixture shell;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    QAction* about = nullptr;
    for (QAction* menu : controller->window()->menuBar()->actions())
        if (menu->menu() && menu->text() == VLLocalizedText("menu_help"))
            for (QAction* item : menu->menu()->actions())
                if (item->text() == VLApplication::aboutMenuTitle())
                    about = item;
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

#include "NSBundle.h"
#include "ShellTestSupport.h"
#include "VLInterfaceText.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

/// The Help menu's item titled `key`, found as the user finds it.
QAction* helpItem(VLDocumentWindowController& controller, const char* key) {
    for (QAction* menu : controller.window()->menuBar()->actions())
        if (menu->menu() && menu->text() == VLLocalizedText("menu_help"))
            for (QAction* item : menu->menu()->actions())
                if (item->text() == VLLocalizedText(key))
                    return item;
    return nullptr;
}

} // namespace

TEST(VLApplicationHelp, TheHelpKeyOpensTheGuideThatComesWithTheProgramInTheBrowser) {
    ShellFixture shell;
    std::vector<QUrl> opened;
    bool opens = true;
    shell.application.setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    });
    VLDocumentWindowController* controller = shell.documents.newDocument();
    QAction* help = helpItem(*controller, "menu_help_contents");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(QKeySequence::HelpContents));
    // The user guide stays in the menu, without the key.
    QAction* online = helpItem(*controller, "menu_user_guide");
    ASSERT_NE(online, nullptr);
    EXPECT_TRUE(online->shortcut().isEmpty());

    help->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    QFile guide(opened[0].toLocalFile());
    EXPECT_EQ(QFileInfo(guide).fileName(), "velora.html");
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    EXPECT_TRUE(guide.readAll().contains("<title>Velora Help</title>"));
    EXPECT_TRUE(shell.prompts.confirmations.empty()) << "the guide on this computer needs no confirmation";
    EXPECT_TRUE(shell.prompts.informations.empty());

    // Nothing could show it: the user is told where the file is, instead of nothing happening.
    opens = false;
    shell.application.showHelp();
    ASSERT_EQ(shell.prompts.informations.size(), 1u);
    EXPECT_EQ(shell.prompts.informations[0].first, VLLocalizedText("help_not_opened_title"));
    EXPECT_TRUE(shell.prompts.informations[0].second.contains(opened[0].toLocalFile()));
}

// The guides say what the program does: a picture's removal and a change of frame rate are undone like every other
// change (Edit > Undo takes them back), so no guide tells the user they cannot be.
TEST(VLApplicationHelp, TheGuidesTellThatEveryChangeIsUndoneWithoutExceptions) {
    for (const char* name : {"velora", "userguide"}) {
        SCOPED_TRACE(name);
        const auto installed = NSBundle::mainBundle()->pathForResource(name, "html");
        ASSERT_TRUE(installed);
        QFile guide(QString::fromStdString(installed->string()));
        ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
        QTextDocument page;
        page.setHtml(QString::fromUtf8(guide.readAll()));
        const QString text = page.toPlainText().simplified();
        EXPECT_TRUE(text.contains("can be undone")) << "the guide tells how changes are undone";
        for (const char* denial : {"cannot be undone", "can't be undone", "can not be undone", "not undoable"})
            EXPECT_FALSE(text.contains(denial, Qt::CaseInsensitive)) << denial;
    }
}

/*
 * Checks the media browser panel against real folders and through the application's menu command.
 * The first test reads the list through the browser's QFileSystemModel and the view's root index,
 * so it sees what the chosen source shows. The second uses the shared application controller,
 * whose panel outlives the test.
 */
#include "QtTestApplication.h"
#include "TestFolder.h"
#include "VLApplicationController.h"
#include "VLMediaBrowser.h"

#include <QFileSystemModel>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

TEST(VLMediaBrowser, ListsPicturesAndMoviesOfEachSourceAndDragsThemAsFiles) {
    QtTestApplication();
    TestFolder folder("media-browser");
    const fs::path pictures = folder.path() / "Pictures", videos = folder.path() / "Videos";
    fs::create_directories(pictures);
    fs::create_directories(videos);
    // Each file holds just an x, so the list is filtered by name and not by content.
    for (const fs::path& file : {pictures / "face.png", pictures / "notes.txt", videos / "walk.mov"})
        std::ofstream(file) << "x";

    VLMediaBrowser browser({pictures, videos});
    browser.show();
    auto names = [&] {
        QStringList names;
        QFileSystemModel* model = browser.model();
        const QModelIndex root = browser.listView()->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            names << model->fileName(model->index(row, 0, root));
        names.sort();
        return names;
    };
    // The model lists a folder in the background, all its entries at once: the list is waited for, not a time.
    auto listed = [&](const QStringList& expected) {
        // The result of the wait is ignored on purpose: after a timeout the names actually found
        // are returned, and the failed comparison prints them.
        QTest::qWaitFor([&] { return names() == expected; }, 5000);
        return names();
    };
    EXPECT_EQ(listed({"face.png"}), QStringList{"face.png"}); // only what a document can take
    const QModelIndex face = browser.model()->index(QString::fromStdString((pictures / "face.png").string()));
    // mimeData hands its object over to the caller, so the pointer has to own it.
    std::unique_ptr<QMimeData> dragged(browser.model()->mimeData({face}));
    ASSERT_TRUE(dragged);
    ASSERT_EQ(dragged->urls().size(), 1);
    EXPECT_EQ(dragged->urls()[0].toLocalFile().toStdString(), (pictures / "face.png").string());

    browser.showSource(1);
    EXPECT_EQ(listed({"walk.mov"}), QStringList{"walk.mov"});
    // Two sources give the indexes 0 and 1, so 5 is refused and Videos stays.
    browser.showSource(5); // outside the sources: stays
    EXPECT_EQ(listed({"walk.mov"}), QStringList{"walk.mov"});
}

TEST(VLMediaBrowser, TheMenuCommandShowsAndHidesOnePanel) {
    QtTestApplication();
    VLApplicationController& application = VLApplicationController::sharedController();
    application.showMediaBrowser();
    VLMediaBrowser* browser = application.mediaBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    // The command toggles: called while the panel is visible, it hides that same panel and makes
    // no second one.
    application.showMediaBrowser();
    EXPECT_EQ(application.mediaBrowser(), browser);
    EXPECT_FALSE(browser->isVisible());
    application.showMediaBrowser();
    EXPECT_TRUE(browser->isVisible());
    // Leaves the shared panel hidden, since a later first call would otherwise hide it instead of
    // showing it.
    browser->hide();
}

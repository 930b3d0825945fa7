/*
 * Checks which dropped files a movie view accepts and how a drop travels through its bindings. A
 * binding is a getter and a setter: the drop calls the setter, and observeValue makes the view
 * read the getter again and update its picture. A view bound to movies receives the opened movie
 * instead of a path. Small movies generated in a temporary folder serve as input, so the results
 * rest on real files.
 */
#include "FileListDrop.h"
#include "MovieProbe.h"
#include "QTMovie.h"
#include "QtTestApplication.h"
#include "TestFolder.h"
#include "YKMovieView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// The folder is declared first because the paths are built from it during initialisation. The
// generator returns an error text, so an empty string means that the movie was written.
struct Movies {
    TestFolder folder{"movieview"};
    std::filesystem::path first = folder.path() / "first.mov";
    std::filesystem::path second = folder.path() / "second.mov";
    std::filesystem::path text = folder.path() / "notes.txt";
    Movies() {
        EXPECT_EQ(MakeLosslessPatternMovie(first, "40x30", 10, "0.3"), "");
        EXPECT_EQ(MakeLosslessPatternMovie(second, "20x10", 10, "0.3"), "");
        std::ofstream(text) << "not a movie";
    }
};

// The caller owns the data. Where get() is called on the temporary, the data lives until the end
// of that full expression, long enough for the call that uses it.
std::unique_ptr<QMimeData> filesData(const std::vector<std::filesystem::path>& files) {
    return fileListDropData(files);
}

} // namespace

TEST(YKMovieView, OnlyOneMovieFileIsTakenAndOnlyThroughABinding) {
    QtTestApplication();
    Movies movies;
    YKMovieView view;
    EXPECT_TRUE(YKMovieView::canInitSpecialMovieWithPboard(filesData({movies.first}).get()));
    // The refused lists are an empty one, two movies, a text file and a movie path that doesn't
    // exist.
    for (const auto& files : std::vector<std::vector<std::filesystem::path>>{
             {}, {movies.first, movies.second}, {movies.text}, {movies.folder.path() / "missing.mov"}}) {
        EXPECT_FALSE(YKMovieView::canInitSpecialMovieWithPboard(filesData(files).get())) << files.size();
        EXPECT_FALSE(view.performDrop(filesData(files).get()));
    }
    // Plain text naming a movie isn't a file list, so it is refused.
    QMimeData text;
    text.setText("first.mov");
    EXPECT_FALSE(YKMovieView::canInitSpecialMovieWithPboard(&text));

    // Nothing bound: a valid drop is refused.
    EXPECT_FALSE(view.performDrop(filesData({movies.first}).get()));

    // What a drag over the view shows.
    for (const auto& [files, accepted] : std::vector<std::pair<std::vector<std::filesystem::path>, bool>>{
             {{movies.first}, true}, {{movies.first, movies.second}, false}, {{movies.text}, false}}) {
        // The event keeps just a raw pointer to the data, so the data needs a name that outlives
        // it.
        auto data = filesData(files);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        EXPECT_EQ(enter.isAccepted(), accepted) << files.size();
        if (accepted) {
            // The drag offers both copy and move, and the view settles on copy.
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        }
    }

    // Unbound again: refused.
    view.bindMoviePath([] { return std::optional<QString>(); }, [](const QString&) {});
    EXPECT_TRUE(view.performDrop(filesData({movies.first}).get()));
    view.unbindMoviePath();
    EXPECT_FALSE(view.performDrop(filesData({movies.first}).get()));
}

TEST(YKMovieView, ADropWritesThePathIntoTheModelAndTheViewFollowsIt) {
    QtTestApplication();
    Movies movies;
    YKMovieView view;
    // An empty string inside the optional means a model without a path, which differs from the
    // nullopt used further down for a selection with no single value.
    std::optional<QString> model = QString();
    view.bindMoviePath([&] { return model; },
                       [&](const QString& path) {
                           // The model must be updated before the view is notified, because the
                           // view reads the new value back through the getter.
                           model = path;
                           view.observeValue();
                       });
    EXPECT_TRUE(view.pixmap().isNull());
    ASSERT_TRUE(view.performDrop(filesData({movies.first}).get()));
    EXPECT_EQ(model, QString::fromStdString(movies.first.string()));
    EXPECT_EQ(view.moviePath(), *model);
    EXPECT_EQ(view.pixmap().size(), QSize(40, 30)); // the poster
    const int opens = view.pathOpenCount();

    view.observeValue(); // the same path again: not reopened
    // The counter tells a reopened file from a reused one, which the picture alone couldn't show.
    EXPECT_EQ(view.pathOpenCount(), opens);

    model = std::nullopt; // an empty or mixed selection: the view keeps what it shows
    view.observeValue();
    EXPECT_EQ(view.moviePath(), QString::fromStdString(movies.first.string()));
    EXPECT_EQ(view.pixmap().size(), QSize(40, 30));
}

TEST(YKMovieView, TheMovieBindingGetsTheMovieItself) {
    QtTestApplication();
    Movies movies;
    YKMovieView view;
    std::shared_ptr<QTMovie> model;
    std::vector<QString> paths;
    view.bindMoviePath([] { return std::optional<QString>(); }, [&](const QString& path) { paths.push_back(path); });
    // The optional is engaged even while the pointer in it is null, so this reports a model
    // without a movie rather than no single value.
    view.bindMovie([&] { return std::optional(model); },
                   [&](std::shared_ptr<QTMovie> movie) {
                       model = std::move(movie);
                       view.observeValue();
                   });
    ASSERT_TRUE(view.performDrop(filesData({movies.second}).get()));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->fileName(), movies.second);
    EXPECT_EQ(view.movie(), model);
    EXPECT_EQ(view.pixmap().size(), QSize(20, 10));
    EXPECT_TRUE(paths.empty()); // the movie binding comes first
}

TEST(YKMovieView, ADropHandsOnTheMovieOpenedWhenTheDragEntered) {
    QtTestApplication();
    Movies movies;
    YKMovieView view;
    std::shared_ptr<QTMovie> model;
    // This setter doesn't notify the view, so the test looks only at what the drop handed to the
    // model.
    view.bindMovie([&] { return std::optional(model); }, [&](std::shared_ptr<QTMovie> movie) { model = movie; });
    auto data = filesData({movies.first});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Opened once, on entering: a file gone by the drop is still the movie the drag showed.
    std::filesystem::remove(movies.first);
    // The drop carries the same data as the drag that entered. Its file no longer exists, so
    // accepting it depends on the movie kept since then.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->fileName(), movies.first);
}

#include "YKMovieView.h"

#include "QTMovie.h"
#include "YKBitmapQImage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// Opening a movie reads the whole file for its frame times: a drop opens it once and hands that movie on.
std::shared_ptr<QTMovie> singleMovie(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return nullptr;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return nullptr;
    return QTMovie::movieWithFile(urls.front().toLocalFile().toStdString());
}

} // namespace

YKMovieView::YKMovieView(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
}

bool YKMovieView::canInitSpecialMovieWithPboard(const QMimeData* data) {
    return singleMovie(data) != nullptr;
}

void YKMovieView::setMovie(std::shared_ptr<QTMovie> movie) {
    if (movie == movie_)
        return;
    movie_ = std::move(movie);
    showPoster(movie_.get());
}

void YKMovieView::setMoviePath(const QString& path) {
    if (path == moviePath_)
        return;
    moviePath_ = path;
    ++pathOpenCount_;
    std::shared_ptr<QTMovie> opened = QTMovie::movieWithFile(path.toStdString());
    showPoster(opened.get());
}

void YKMovieView::showPoster(QTMovie* movie) {
    std::shared_ptr<NSBitmapImageRep> poster = movie ? movie->posterImage() : nullptr;
    setPixmap(poster ? QPixmap::fromImage(YKQImageFromBitmap(*poster)) : QPixmap());
}

void YKMovieView::bindMovie(MovieRead read, MovieWrite write) {
    movieRead_ = std::move(read);
    movieWrite_ = std::move(write);
    observeValue();
}

void YKMovieView::bindMoviePath(PathRead read, PathWrite write) {
    pathRead_ = std::move(read);
    pathWrite_ = std::move(write);
    observeValue();
}

void YKMovieView::unbindMovie() {
    movieRead_ = {};
    movieWrite_ = {};
    update();
}

void YKMovieView::unbindMoviePath() {
    pathRead_ = {};
    pathWrite_ = {};
    update();
}

void YKMovieView::observeValue() {
    if (movieRead_)
        if (auto movie = movieRead_())
            setMovie(*movie);
    if (pathRead_)
        if (auto path = pathRead_())
            setMoviePath(*path);
    update();
}

bool YKMovieView::performDrop(const QMimeData* data) {
    const bool movieBound = movieRead_ && movieWrite_;
    if (!movieBound && !(pathRead_ && pathWrite_))
        return false;
    std::shared_ptr<QTMovie> movie = singleMovie(data);
    if (!movie)
        return false;
    if (movieBound)
        movieWrite_(std::move(movie));
    else
        pathWrite_(QString::fromStdString(movie->fileName().string()));
    return true;
}

void YKMovieView::dragEnterEvent(QDragEnterEvent* event) {
    if (canInitSpecialMovieWithPboard(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void YKMovieView::dropEvent(QDropEvent* event) {
    if (performDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

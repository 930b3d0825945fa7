/*
 * Ties a label that shows a movie's poster to a model reached through pairs of read and write
 * callbacks. Values come in through `observeValue`, which asks the reads and passes what they
 * answer to the setters, and these redraw the poster on a change. Drops go the other way, through
 * `writeDroppedMovie` into a write callback, so the owner has to call `observeValue` afterwards
 * for the label to follow.
 */
#include "YKMovieView.h"

#include "QTMovie.h"
#include "YKBitmapQImage.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <utility>

namespace {

// Opening a movie reads the whole file for its frame times: a drop opens it once and hands that movie on.
std::shared_ptr<QTMovie> singleMovie(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return nullptr;
    const QList<QUrl> urls = data->urls();
    // Two or more files are refused as a whole rather than the first one taken.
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
    // Compares pointers, not files: a second QTMovie opened from the same file counts as new.
    if (movie == movie_)
        return;
    movie_ = std::move(movie);
    showPoster(movie_.get());
}

void YKMovieView::setMoviePath(const QString& path) {
    if (path == moviePath_)
        return;
    // Stored before opening, so a path that fails to open clears the poster and is not tried again
    // until a different path has been set.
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
    // Two kinds of nothing: nullopt skips the setter, while a null movie inside the optional
    // reaches it and clears the poster.
    if (movieRead_)
        if (auto movie = movieRead_())
            setMovie(*movie);
    if (pathRead_)
        if (auto path = pathRead_())
            setMoviePath(*path);
    update();
}

bool YKMovieView::performDrop(const QMimeData* data) {
    // Asking `bound` first avoids opening the file when there is nowhere to write it.
    return bound() && writeDroppedMovie(singleMovie(data));
}

bool YKMovieView::bound() const {
    return (movieRead_ && movieWrite_) || (pathRead_ && pathWrite_);
}

bool YKMovieView::writeDroppedMovie(std::shared_ptr<QTMovie> movie) {
    if (!movie || !bound())
        return false;
    // With both bindings complete the movie one wins. The else branch relies on the `bound` check
    // above for a callable `pathWrite_`.
    if (movieRead_ && movieWrite_)
        movieWrite_(std::move(movie));
    else
        pathWrite_(QString::fromStdString(movie->fileName().string()));
    return true;
}

void YKMovieView::dragEnterEvent(QDragEnterEvent* event) {
    // The movie opened to judge the drag is the one a drop hands on: opening reads the whole file.
    draggedMovie_ = singleMovie(event->mimeData());
    if (draggedMovie_) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void YKMovieView::dragLeaveEvent(QDragLeaveEvent* event) {
    draggedMovie_.reset();
    QLabel::dragLeaveEvent(event);
}

void YKMovieView::dropEvent(QDropEvent* event) {
    // Empties the member as it takes the movie, so the view does not keep a dropped movie alive.
    std::shared_ptr<QTMovie> movie = std::exchange(draggedMovie_, nullptr);
    if (!movie)
        movie = singleMovie(event->mimeData());
    if (writeDroppedMovie(std::move(movie))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

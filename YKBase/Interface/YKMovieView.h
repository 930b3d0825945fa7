#pragma once
#include <QLabel>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QTMovie;

/// Shows the poster frame of a movie and takes one dropped movie file. A drop does not change the view: it
/// writes the dropped movie, or its file name, into the bound model, and the view follows the model when told
/// it changed (`observeValue`). A bound read answering nullopt stands for an empty or mixed selection: the view
/// keeps what it shows.
class YKMovieView : public QLabel {
    Q_OBJECT
public:
    using MovieRead = std::function<std::optional<std::shared_ptr<QTMovie>>()>;
    using MovieWrite = std::function<void(std::shared_ptr<QTMovie>)>;
    using PathRead = std::function<std::optional<QString>()>;
    using PathWrite = std::function<void(const QString&)>;

    explicit YKMovieView(QWidget* parent = nullptr);

    /// Whether the data is a list of exactly one file that opens as a movie.
    static bool canInitSpecialMovieWithPboard(const QMimeData* data);

    const std::shared_ptr<QTMovie>& movie() const { return movie_; }
    /// Shows the movie's poster when it differs from the current one.
    void setMovie(std::shared_ptr<QTMovie> movie);
    const QString& moviePath() const { return moviePath_; }
    /// When it differs from the current path: opens the movie there and shows its poster (the movie is not kept).
    void setMoviePath(const QString& path);

    void bindMovie(MovieRead read, MovieWrite write);
    void bindMoviePath(PathRead read, PathWrite write);
    void unbindMovie();
    void unbindMoviePath();
    /// The bound model changed: shows its value.
    void observeValue();

    /// Takes a drop as the view does: false when the data is refused or nothing is bound.
    bool performDrop(const QMimeData* data);
    /// How many times a movie was opened from a path (for checks that an unchanged path is not reopened).
    int pathOpenCount() const { return pathOpenCount_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showPoster(QTMovie* movie);
    bool bound() const;
    /// Writes a dropped movie into the bound model: false without a movie or a binding.
    bool writeDroppedMovie(std::shared_ptr<QTMovie> movie);

    std::shared_ptr<QTMovie> movie_;
    QString moviePath_;
    MovieRead movieRead_;
    MovieWrite movieWrite_;
    PathRead pathRead_;
    PathWrite pathWrite_;
    int pathOpenCount_ = 0;
    /// The movie of the drag over the view, opened when it entered.
    std::shared_ptr<QTMovie> draggedMovie_;
};

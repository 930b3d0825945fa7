#pragma once
#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QListWidget;
class QPushButton;
class VLDocument;

/// The window that lists the movies a document could not open when it was read. Choose… asks where the selected
/// one is now and attaches it (the window closes once none is missing); a file that does not open as a movie is
/// reported and the entry stays. Cancel closes and changes nothing: the movies left stay in the document as they
/// were read. Shown window-modal on the document window; it never blocks its caller.
class VLMissingMoviesWindow : public QDialog {
    Q_OBJECT
public:
    VLMissingMoviesWindow(VLDocument& document, QWidget* window);

    /// Opens the window on `window` when the document has missing movies; answers it (nullptr when none is
    /// missing). The window deletes itself when closed.
    static VLMissingMoviesWindow* showIfNeeded(VLDocument& document, QWidget* window);

    /// Picks the movie for one entry: (window, the missing file's name) -> path; nothing when cancelled. The
    /// default is the program's media file dialog for the movie file types.
    using MovieChooser = std::function<std::optional<std::filesystem::path>(QWidget*, const QString&)>;
    void setMovieChooser(MovieChooser chooser) { chooseMovie_ = std::move(chooser); }

    QListWidget* list() const { return list_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* cancelButton() const { return cancel_; }

    void missingChoose();
    void missingCancel();

private:
    void reload();

    VLDocument& document_;
    QListWidget* list_;
    QPushButton* choose_;
    QPushButton* cancel_;
    MovieChooser chooseMovie_;
};

#pragma once
#include "VLDelayedProgress.h"
#include "VLDocument.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;
class QMimeData;
class QWidget;
class VLUserPrompts;
#include "VLMediaImportStep.h"
#include "VLResizeSheet.h"

/// The window side of giving pictures and movies to a document: files and drops go to the document's import, a
/// picture or movie of another size waits while a sheet asks the user, and what could not be opened is reported
/// in an alert on the window (the document only logs it). Several files are taken one after the other, each
/// waiting for the answer about the one before, as one undo step; the picture-size answer given "for all" stands
/// for every later picture of that import. Sheets and alerts are window-modal and never block the caller.
class VLMediaImportController : public QObject {
    Q_OBJECT
public:
    /// `window` carries the sheets and alerts.
    VLMediaImportController(VLDocument* document, QWidget* window, QObject* parent = nullptr);
    ~VLMediaImportController() override;

    void setDocument(VLDocument* document);
    VLDocument* document() const { return document_; }
    void setWindow(QWidget* window) { window_ = window; }

    /// A drop from outside: picture bytes or picture and movie files, added to the selected target (the document's
    /// replace mode is reset first). False when the drop holds nothing that can be taken; a picture or file that
    /// fails to open is reported and answers false too, and so do picture bytes while a size question waits
    /// (dropped files queue behind it).
    bool acceptDrop(const QMimeData& data);
    /// Tells the user, in `message` (the program's own sentences), that what was given could not be taken: the
    /// import's failures, and drops handled before they get here.
    void reportFailure(const QString& message);
    /// Takes the files in order, as one undo step (files given while a size question waits join that step).
    void importFiles(const std::vector<std::filesystem::path>& files);
    /// Adds a file chosen elsewhere (a picture or movie the camera saved) to the selected target, never replacing.
    void addFile(const std::filesystem::path& file);
    /// The File menu's Add Image, Add Movie and Replace Image: a file dialog, then the chosen files. Add Image
    /// and Add Movie take every file chosen, in the order the dialog lists them; Replace takes exactly one, and
    /// replaces the image at `selectedTextureIndex` (an index outside the images adds).
    void addImage();
    void addMovie();
    void replaceImage(uint64_t selectedTextureIndex);

    /// Where the file dialogs ask and the problems are told: the window's prompts; the process's Qt prompts until
    /// set. Not owned.
    void setPrompts(VLUserPrompts* prompts) { prompts_ = prompts; }
    /// Picks the files to open instead of the prompts: (window, dialog title, name filter) -> chosen files. For
    /// tests; nullptr asks the prompts again.
    using FileChooser = std::function<std::vector<std::filesystem::path>(QWidget*, const QString&, const QString&)>;
    void setFileChooser(FileChooser chooser) { chooseFiles_ = std::move(chooser); }

    /// The clock of the progress shown while several files are taken; tests set their own.
    void setProgressClock(VLDelayedProgress::Clock clock) { progressClock_ = std::move(clock); }

    /// The sheet or alert showing now; nullptr when none (and for alerts told through prompts that show none).
    VLResizeSheet* resizeSheet() const { return resizeSheet_; }
    QMessageBox* movieSizeAlert() const { return movieSizeAlert_; }
    QMessageBox* failureAlert() const { return failureAlert_; }
    /// The files still waiting behind a sheet.
    size_t pendingFileCount() const { return pendingFiles_.size(); }

signals:
    /// A file or drop could not be opened; `message` is what the alert says.
    void importFailed(const QString& message);

private:
    void takeNextFile();
    /// Tells the user at once of the failures, damaged pictures and reduced pictures collected since the last
    /// time, in one alert.
    void reportCollected();
    /// Shows what the document's answer asks for; true while a sheet waits for the user.
    bool handle(VLMediaImport result);
    void showResizeSheet();
    void showMovieSizeAlert();
    /// The alert on the window for failures and for damaged pictures that were taken all the same.
    void showAlert(const QString& title, const QString& message);
    VLUserPrompts& prompts() const;
    /// Asks for files and takes them: all of them, or (`onlyOne`) exactly one.
    void chooseAndImport(const QString& title, const QString& filter, bool onlyOne);
    /// Notes in the undo step what `result` added to the selected target.
    void noteTaken(VLMediaImport result);
    /// Gives the waiting picture the placement of the sheet's button `tag` (0 takes nothing).
    void finishPictureSize(int tag);
    /// The import has taken its last file: its answers go with it.
    void endImport();

    VLDocument* document_;
    QPointer<QWidget> window_;
    VLUserPrompts* prompts_ = nullptr;
    FileChooser chooseFiles_;
    VLDelayedProgress::Clock progressClock_;
    std::deque<std::filesystem::path> pendingFiles_;
    QPointer<VLResizeSheet> resizeSheet_;
    QPointer<QMessageBox> movieSizeAlert_;
    QPointer<QMessageBox> failureAlert_;
    std::vector<QString> failures_;
    std::vector<QString> warnings_; // damaged pictures taken all the same
    std::vector<QString> notices_;  // pictures taken reduced to the size limit
    uint64_t takenCount_ = 0; // files added or waiting for a sheet, ever
    /// The picture-size answer given for all the pictures of the running import; none when each is asked.
    std::optional<int> pictureSizeForAll_;
    VLMediaImportStep step_;
};

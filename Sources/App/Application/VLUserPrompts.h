#pragma once
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class QMessageBox;
class QWidget;

/// The user's answer to the unsaved-changes question.
enum class VLSaveChangesAnswer { save, dontSave, cancel };

/// What to do with a document that another program changed on the disk since this window read or saved it.
enum class VLChangedDocumentAnswer {
    /// Replace it with this window's document: the other changes are lost.
    overwrite,
    /// Save this window's document somewhere else (Save As), leaving the other one as it is.
    saveElsewhere,
    /// Save nothing.
    cancel,
};

/// What to do with a document whose package is no longer where this window read or saved it.
enum class VLMovedDocumentAnswer {
    /// Save it where the package is now; when that is not known, where it was, as a new package.
    saveThere,
    /// Save it somewhere else (Save As).
    saveElsewhere,
    /// Save nothing.
    cancel,
};

/// Where a Save As goes, with the choice of its accessory.
struct VLSaveDestination {
    std::filesystem::path path;
    /// Copy the movies the document shows into the package instead of referring to them where they are.
    bool copyMoviesIntoDocument = false;
};

/// Every question the application shell asks the user, behind one interface: the program asks through Qt's
/// dialogs (VLQtUserPrompts), tests through a fake that answers at once, so no test ever waits on a dialog.
/// `parent` is the window the question is about (window-modal), or nullptr for an application-wide one.
class VLUserPrompts {
public:
    virtual ~VLUserPrompts() = default;

    /// A document package to open: the package folder or any file inside one; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> chooseDocumentToOpen(QWidget* parent) = 0;
    /// Where to save a document first named `suggestedName`, starting in `folder` (the one the document is in;
    /// empty for a document never saved, which starts where documents were last chosen); nullopt when cancelled.
    virtual std::optional<VLSaveDestination> chooseSaveDestination(QWidget* parent, const QString& suggestedName,
                                                                   bool copyMoviesIntoDocument,
                                                                   const std::filesystem::path& folder) = 0;
    /// One picture or movie file to give to a document, in a dialog titled `title` showing the files that
    /// `nameFilter` ("*.png *.jpg ...") matches; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> chooseMediaFile(QWidget* parent, const QString& title,
                                                                 const QString& nameFilter) = 0;
    /// Picture or movie files chosen together in such a dialog, in the order it lists them; empty when
    /// cancelled.
    virtual std::vector<std::filesystem::path> chooseMediaFiles(QWidget* parent, const QString& title,
                                                                const QString& nameFilter) = 0;
    /// A file to write, in a save dialog titled `title` that starts at `suggested` (its folder and name) and shows
    /// the files `nameFilter` matches (every file when empty). It does not ask about replacing a file that is
    /// there: the caller asks, with its own words. nullopt when cancelled.
    virtual std::optional<std::filesystem::path> chooseFileToWrite(QWidget* parent, const QString& title,
                                                                   const QString& nameFilter,
                                                                   const std::filesystem::path& suggested) = 0;
    /// One existing folder, starting in `start`; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> chooseFolder(QWidget* parent, const QString& title,
                                                              const std::filesystem::path& start) = 0;
    /// Save / Don't Save / Cancel for the document named `documentName`.
    virtual VLSaveChangesAnswer askSaveChanges(QWidget* parent, const QString& documentName) = 0;
    /// Overwrite / Save As / Cancel for the document named `documentName`, which another program changed on the
    /// disk since this window read or saved it.
    virtual VLChangedDocumentAnswer askReplaceChangedDocument(QWidget* parent, const QString& documentName) = 0;
    /// Save There / Save As / Cancel for the document named `documentName`, whose package was moved from
    /// `formerPlace` to `place` since this window read or saved it. Without a `place` (moved to another disk,
    /// deleted or put in the trash) the first answer saves at `formerPlace` again, and Return chooses Save As.
    virtual VLMovedDocumentAnswer askSaveMovedDocument(QWidget* parent, const QString& documentName,
                                                       const std::optional<std::filesystem::path>& place,
                                                       const std::filesystem::path& formerPlace) = 0;
    /// A question with Cancel and a button that does what is asked, named `action` ("Replace", "Revert"), or OK
    /// when none is given; true for that button.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& message,
                         const QString& action = {}) = 0;
    /// A problem the user must hear of (a document that cannot be read or saved, a file that cannot be opened).
    virtual void reportError(QWidget* parent, const QString& title, const QString& message) = 0;
    /// A piece of information with an OK button.
    virtual void inform(QWidget* parent, const QString& title, const QString& message) = 0;
    /// A problem told without waiting for the user: a window-modal alert over `window` that stays until the user
    /// closes it while the caller goes on at once (a drop handler must return, queued files and an export's end go
    /// on). Answers the alert shown, which the caller may close or replace; nullptr when none is on screen.
    virtual QMessageBox* reportErrorInSheet(QWidget* window, const QString& title, const QString& message) = 0;
};

/// The prompts of the running program: Qt's file dialogs (in which a document package is one item, see
/// VLPackageFileDialog) and QMessageBox, window-modal over `parent`.
class VLQtUserPrompts : public VLUserPrompts {
public:
    std::optional<std::filesystem::path> chooseDocumentToOpen(QWidget* parent) override;
    std::optional<VLSaveDestination> chooseSaveDestination(QWidget* parent, const QString& suggestedName,
                                                           bool copyMoviesIntoDocument,
                                                           const std::filesystem::path& folder) override;
    std::optional<std::filesystem::path> chooseMediaFile(QWidget* parent, const QString& title,
                                                         const QString& nameFilter) override;
    std::vector<std::filesystem::path> chooseMediaFiles(QWidget* parent, const QString& title,
                                                        const QString& nameFilter) override;
    std::optional<std::filesystem::path> chooseFileToWrite(QWidget* parent, const QString& title,
                                                           const QString& nameFilter,
                                                           const std::filesystem::path& suggested) override;
    std::optional<std::filesystem::path> chooseFolder(QWidget* parent, const QString& title,
                                                      const std::filesystem::path& start) override;
    VLSaveChangesAnswer askSaveChanges(QWidget* parent, const QString& documentName) override;
    VLChangedDocumentAnswer askReplaceChangedDocument(QWidget* parent, const QString& documentName) override;
    VLMovedDocumentAnswer askSaveMovedDocument(QWidget* parent, const QString& documentName,
                                               const std::optional<std::filesystem::path>& place,
                                               const std::filesystem::path& formerPlace) override;
    bool confirm(QWidget* parent, const QString& title, const QString& message, const QString& action = {}) override;
    void reportError(QWidget* parent, const QString& title, const QString& message) override;
    void inform(QWidget* parent, const QString& title, const QString& message) override;
    QMessageBox* reportErrorInSheet(QWidget* window, const QString& title, const QString& message) override;
};

/// The prompts of the running program for parts of a window that were given none: one VLQtUserPrompts for the
/// whole process.
VLUserPrompts& VLDefaultUserPrompts();

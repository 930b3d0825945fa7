#pragma once
#include "VLDelayedProgress.h"
#include "VLDocumentPackageStamp.h"
#include "VLPackagePlace.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLDocument;
class VLDocumentWindowController;
class VLOpeningProgress;
class VLUserPrompts;
class QWidget;
struct VLDocumentPackageReadReport;

/// The open documents of the program and the commands on them: new, open, save, save as, revert, close, and the
/// recent documents. A document is a package folder ending in ".velora"; each open one has a window controller,
/// which this object makes, owns and deletes once its window closed. Every question goes through the prompts
/// it is given, so the same code runs in the program and in tests. Main thread only.
///
/// Questions, file dialogs and the progress of a read or a write run event loops, in which anything may happen:
/// another document opens, a window closes. So no command keeps a pointer into the list of documents across one;
/// each looks its window up again afterwards and stops when it has gone.
class VLDocumentController : public QObject {
    Q_OBJECT
public:
    /// `prompts` must outlive the controller.
    explicit VLDocumentController(VLUserPrompts& prompts, QObject* parent = nullptr);
    ~VLDocumentController() override;

    VLUserPrompts& prompts() const { return prompts_; }

    /// The window controllers of the open documents, in the order they were opened.
    std::vector<VLDocumentWindowController*> documents() const;
    /// The controller whose window last became the active one (nullptr when it closed or none did).
    VLDocumentWindowController* currentController() const { return current_; }
    /// Where the document is saved; nullopt for a document never saved.
    std::optional<std::filesystem::path> fileURL(const VLDocumentWindowController* controller) const;
    /// The package's name without ".velora", or "Untitled" / "Untitled <n>" for a new document.
    QString displayName(const VLDocumentWindowController* controller) const;

    /// A new untitled document in a new window, shown.
    VLDocumentWindowController* newDocument();
    /// Asks for a package and opens it; nullptr when cancelled or it cannot be read (the user was told why).
    VLDocumentWindowController* openDocument();
    /// Opens the package at `path` (or the package holding the file `path`), shown in a new window; a document
    /// already open only has its window brought forward. A package that cannot be read is reported to the user
    /// with the reader's reason, and nullptr returned.
    VLDocumentWindowController* openDocumentAtPath(const std::filesystem::path& path);
    /// Opens an example document installed with the program: like `openDocumentAtPath`, but a save always asks
    /// for a place of the user's own, so the installed example stays as it is.
    VLDocumentWindowController* openExampleAtPath(const std::filesystem::path& path);
    /// Saves where the document was opened from or last saved. A new document, or one whose package cannot be
    /// written in place (an example installed read-only), asks for a place first. A package that is no longer
    /// where this window read or wrote it is not written anew at the old place without asking: renamed or moved
    /// on its disk, the user chooses to save where it is now, elsewhere (Save As) or not at all; moved to another
    /// disk, deleted or put in the trash, to save at the old place again, elsewhere or not at all. A package that
    /// someone else changed on the disk meanwhile is not replaced without asking: overwrite, save elsewhere (Save
    /// As) or cancel. False when cancelled or failed (a failure is reported with the writer's reason, and the
    /// document stays unsaved).
    bool saveDocument(VLDocumentWindowController* controller);
    /// Asks for a place (with the choice to copy movies into the package) and saves there.
    bool saveDocumentAs(VLDocumentWindowController* controller);
    /// After the user agreed, replaces the document by its saved state, in a window at the same place. Returns the
    /// new controller, or nullptr when cancelled, never saved or unreadable (the old one then stays).
    VLDocumentWindowController* revertDocument(VLDocumentWindowController* controller);
    /// Closes the window; with unsaved changes the user is asked Save / Don't Save / Cancel first. True when the
    /// document was closed. A window is never closed under its own question, alert, dialog or progress on screen
    /// (VLDialogOver), whose callers hold it: that comes forward instead, and false is answered.
    bool closeDocument(VLDocumentWindowController* controller);
    /// Closes every document, asking for each one with unsaved changes; stops at the first Cancel, or at a window
    /// busy with a dialog of its own, and answers false then.
    bool closeAllDocuments();
    /// The Quit command: closes every document as `closeAllDocuments` does; the last one closed ends the program
    /// (`lastDocumentClosed`). While a window shows a question, alert, dialog or progress of its own (its close
    /// question too), or a command of its own still runs (VLWindowIsBusy), that comes forward, and quitting waits
    /// for it to end and then goes on; Quit given again meanwhile brings it forward again. A Cancel at any close
    /// question calls quitting off.
    void quit();
    /// Whether a Quit is going on or waiting for a window.
    bool isQuitting() const { return quitting_; }

    /// Packages opened or saved lately, most recent first (at most `maximumRecentDocuments`), kept in the user
    /// defaults; packages that disappeared are left out.
    std::vector<std::filesystem::path> recentDocuments() const;
    void clearRecentDocuments();
    /// The titles of the recent documents in the menu, in the same order: each package's name without ".velora",
    /// followed by its folder ("doc — ~/a") where another package of the list has the same name.
    static std::vector<QString> recentDocumentTitles(const std::vector<std::filesystem::path>& packages);
    static constexpr size_t maximumRecentDocuments = 10;

    /// Shows `window` in front of the others and active, restored when it was minimised.
    static void bringForward(QWidget* window);

    /// The package a chosen path stands for: `path` itself when it is a ".velora" folder, else the closest
    /// folder above it that is one; nullopt when there is none.
    static std::optional<std::filesystem::path> packageForChosenPath(const std::filesystem::path& path);

    /// Runs `action` now or, while a package is being read or written or other work runs that lets the event loop
    /// run for its progress (`VLUninterruptedWork`), once that work is done: what comes from outside meanwhile, a
    /// document handed over by another start of the program, never runs in the middle of it.
    void whenIdle(std::function<void()> action);

    /// Called as each save's new package arrives in place, before the save checks that the disk kept it: tests act
    /// there as a disk that loses what is renamed on it.
    void setAfterPackageSwap(std::function<void(const std::filesystem::path& package)> hook) {
        afterPackageSwap_ = std::move(hook);
    }
    /// Whether saves render the package's preview pictures (they need OpenGL; tests switch them off).
    void setWritesPreviews(bool writes) { writesPreviews_ = writes; }
    /// The clock of the progress shown while a package is read or written (tests pass one that makes every read
    /// and write late enough to show it).
    void setProgressClock(VLDelayedProgress::Clock clock) { progressClock_ = std::move(clock); }
    /// Brings every window's unsaved-changes mark up to date with its document. The model counts its changes
    /// without telling anyone, so a timer calls this a few times a second; tests call it to see the marks now.
    void updateEditedMarks();

signals:
    void documentOpened(VLDocumentWindowController* controller);
    /// A window became active; its document is the current document now.
    void currentControllerChanged(VLDocumentWindowController* controller);
    /// The last open document closed: the program quits (a window-less program has nothing to show).
    void lastDocumentClosed();
    void recentDocumentsChanged();

private:
    /// The package as a window last read or wrote it.
    struct OnDisk {
        /// A save that finds another stamp asks first.
        std::optional<VLDocumentPackageStamp> stamp;
        /// A save that finds the package elsewhere asks first.
        VLPackagePlace place;
    };
    struct Entry {
        std::unique_ptr<VLDocumentWindowController> controller;
        std::optional<std::filesystem::path> path;
        int untitledNumber = 0;
        bool isExample = false;
        OnDisk onDisk;
    };
    /// A package read: its document (nullptr when it could not be read, and the reader's reason) and the package
    /// as it was before the read began, so that a change made while it read counts as a change.
    struct Read {
        std::shared_ptr<VLDocument> document;
        std::string error;
        OnDisk onDisk;
    };
    using Guard = QPointer<VLDocumentWindowController>;

    /// Makes the document's window and shows it; `beforeShown` runs once the window is made, before it shows.
    VLDocumentWindowController* addDocument(std::shared_ptr<VLDocument> document,
                                            std::optional<std::filesystem::path> path, OnDisk onDisk = {},
                                            const std::function<void(VLDocumentWindowController&)>& beforeShown = {});
    /// Reads the package, telling `progress` (shown once the read takes long, at once for a large package).
    Read readPackage(const std::filesystem::path& package, VLOpeningProgress& progress,
                     VLDocumentPackageReadReport* report);
    /// The window of a document read, made and shown with its first pictures ready to draw, counted by `progress`.
    VLDocumentWindowController* addReadDocument(Read& read, const std::filesystem::path& package,
                                                VLOpeningProgress& progress);
    /// The window of the document whose package is at `package`; nullptr when none is open.
    VLDocumentWindowController* documentOpenAt(const std::filesystem::path& package) const;
    /// Brings the window of the document open at `package` forward and answers it; nullptr when none is open there.
    VLDocumentWindowController* bringForwardDocumentAt(const std::filesystem::path& package);
    /// Tells the user why the package could not be read, on `parent`.
    void reportUnreadable(QWidget* parent, const Read& read);
    /// Tells the user what the read could not find or read, as long as the window stays open.
    void tellWhatTheReadMissed(const Guard& controller, const VLDocumentPackageReadReport& report);
    /// Whether the package at `package` is still what this window last read or wrote.
    bool isUnchangedOnDisk(const Entry& entry, const std::filesystem::path& package) const;
    /// A package no longer where its window read or wrote it: where it went, or nothing when that is not known
    /// (moved to another disk, which copies it and deletes it here; deleted; put in the trash).
    struct Departure {
        std::optional<std::filesystem::path> place;
    };
    /// Whether the package of `entry` left the entry's path, and where to; nullopt when it is still there.
    std::optional<Departure> departure(const Entry& entry) const;
    Entry* entryFor(const VLDocumentWindowController* controller);
    const Entry* entryFor(const VLDocumentWindowController* controller) const;
    /// The entry of a window that may have closed during an event loop; nullptr when it did.
    Entry* stillOpen(const Guard& controller);
    bool writeDocument(VLDocumentWindowController* controller, const std::filesystem::path& package);
    bool answerShouldClose(VLDocumentWindowController* controller);
    /// The quit's next steps: closes the documents one after the other, or waits for the first window that is busy
    /// and goes on from the event loop once it is free.
    void goOnQuitting();
    /// The first open document's window that is busy with a dialog or work of its own; nullptr when none is.
    QWidget* busyDocumentWindow() const;
    void windowWillClose(VLDocumentWindowController* controller);
    void noteRecentDocument(const std::filesystem::path& package);
    void updateWindowTitle(VLDocumentWindowController* controller);

    VLUserPrompts& prompts_;
    /// Each entry stays where it is while others come and go.
    std::vector<std::unique_ptr<Entry>> entries_;
    VLDocumentWindowController* current_ = nullptr;
    bool writesPreviews_ = true;
    int nextUntitledNumber_ = 1;
    VLDelayedProgress::Clock progressClock_;
    std::function<void(const std::filesystem::path&)> afterPackageSwap_;
    /// A Quit goes on; `closingForQuit_` while its steps run (a question of theirs may be up).
    bool quitting_ = false;
    bool closingForQuit_ = false;
};

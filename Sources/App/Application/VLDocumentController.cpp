#include "VLDocumentController.h"

#include "NSUserDefaults.h"
#include "VLApplication.h"
#include "VLDelayedProgress.h"
#include "VLOpeningProgress.h"
#include "VLDocument.h"
#include "VLDocumentPackageMove.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentWindowController.h"
#include "VLEditorCommands.h"
#include "VLImageFilter.h"
#include "VLRenderCommands.h"
#include "VLInterfaceText.h"
#include "VLUninterruptedWork.h"
#include "VLUserPrompts.h"
#include "VLWindowBusy.h"
#include "YKDebug.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace fs = std::filesystem;

namespace {

constexpr const char* recentDocumentsKey = "VLRecentDocuments";
constexpr const char* packageExtension = ".velora";

bool isPackageFolder(const fs::path& path) {
    std::error_code error;
    return path.extension() == packageExtension && fs::is_directory(path, error);
}

/// A package whose pictures and movies take this much room takes seconds to read and set up.
constexpr std::uintmax_t largePackageBytes = std::uintmax_t(32) << 20;

bool isLargePackage(const fs::path& package) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    // Its pictures and copied movies lie at its top; nothing is followed out of it.
    for (fs::directory_iterator entry(package, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_regular_file(error))
            bytes += entry->file_size(error);
    return bytes >= largePackageBytes;
}

/// The title of the progress of opening the package at `package`.
QString openingTitle(const fs::path& package) {
    return VLLocalizedText("opening_document", QString::fromStdString(package.stem().string()));
}

bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return error ? a.lexically_normal() == b.lexically_normal() : same;
}

/// Brings `window` forward with the dialog that keeps it busy on top of it: what the user must answer first.
void bringForwardWithItsDialog(QWidget* window) {
    VLDocumentController::bringForward(window);
    if (QWidget* dialog = VLDialogOver(window)) {
        dialog->raise();
        dialog->activateWindow();
    }
}

} // namespace

VLDocumentController::VLDocumentController(VLUserPrompts& prompts, QObject* parent)
    : QObject(parent), prompts_(prompts) {
    // The model counts its own changes without telling anyone; the windows' edited marks follow it.
    auto* editedMarks = new QTimer(this);
    connect(editedMarks, &QTimer::timeout, this, [this] { updateEditedMarks(); });
    editedMarks->start(300);
}

VLDocumentController::~VLDocumentController() {
    if (current_)
        VLApplication::setCurrentDocument(nullptr);
}

std::vector<VLDocumentWindowController*> VLDocumentController::documents() const {
    std::vector<VLDocumentWindowController*> controllers;
    for (const auto& entry : entries_)
        controllers.push_back(entry->controller.get());
    return controllers;
}

VLDocumentController::Entry* VLDocumentController::entryFor(const VLDocumentWindowController* controller) {
    if (!controller)
        return nullptr;
    for (auto& entry : entries_)
        if (entry->controller.get() == controller)
            return entry.get();
    return nullptr;
}

VLDocumentController::Entry* VLDocumentController::stillOpen(const Guard& controller) {
    // A window that closed is out of the list at once and deleted later; a deleted one has cleared the guard, so
    // a new window made at the same address is never taken for it.
    return entryFor(controller.data());
}

void VLDocumentController::whenIdle(std::function<void()> action) {
    // Kept until the work is done, which this controller may not outlive.
    VLUninterruptedWork::whenIdle([controller = QPointer<VLDocumentController>(this), action = std::move(action)] {
        if (controller)
            action();
    });
}

const VLDocumentController::Entry* VLDocumentController::entryFor(const VLDocumentWindowController* controller) const {
    return const_cast<VLDocumentController*>(this)->entryFor(controller);
}

std::optional<fs::path> VLDocumentController::fileURL(const VLDocumentWindowController* controller) const {
    const Entry* entry = entryFor(controller);
    return entry ? entry->path : std::nullopt;
}

QString VLDocumentController::displayName(const VLDocumentWindowController* controller) const {
    const Entry* entry = entryFor(controller);
    if (!entry)
        return {};
    if (entry->path)
        return QString::fromStdString(entry->path->stem().string());
    QString name = VLLocalizedText("untitled_document");
    if (entry->untitledNumber > 1)
        name += QStringLiteral(" %1").arg(entry->untitledNumber);
    return name;
}

VLDocumentWindowController*
VLDocumentController::addDocument(std::shared_ptr<VLDocument> document, std::optional<fs::path> path, OnDisk onDisk,
                                  const std::function<void(VLDocumentWindowController&)>& beforeShown) {
    auto entry = std::make_unique<Entry>();
    entry->controller = std::make_unique<VLDocumentWindowController>(std::move(document));
    entry->path = std::move(path);
    entry->onDisk = std::move(onDisk);
    if (!entry->path)
        entry->untitledNumber = nextUntitledNumber_++;
    VLDocumentWindowController* controller = entry->controller.get();
    entries_.push_back(std::move(entry));
    // Removing an image, changing the frame rate, the render sheet and the import (its files and its problems) ask
    // and tell as every other question is asked.
    controller->setPrompts(&prompts_);
    VLInstallRenderCommands(*controller);
    VLInstallEditorCommands(*controller);

    controller->shouldClose = [this, controller] { return answerShouldClose(controller); };
    connect(controller, &VLDocumentWindowController::becameMain, this, [this](VLDocumentWindowController* c) {
        current_ = c;
        VLApplication::setCurrentDocument(c->document());
        // A redisplay only: `didChange` would also count as an edit, and activating a window edits nothing.
        c->document()->setNeedsDisplay(true);
        emit currentControllerChanged(c);
    });
    connect(controller, &VLDocumentWindowController::willClose, this,
            [this](VLDocumentWindowController* c) { windowWillClose(c); });
    updateWindowTitle(controller);
    // Until the window is activated by the window manager, the newest document is the current one.
    current_ = controller;
    VLApplication::setCurrentDocument(controller->document());
    emit documentOpened(controller);
    if (beforeShown)
        beforeShown(*controller);
    controller->window()->show();
    controller->window()->activateWindow();
    controller->window()->raise();
    return controller;
}

void VLDocumentController::bringForward(QWidget* window) {
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // A sheet open on the window (the missing movies, a question) stays in front of it: it is what the window
    // waits for.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible()) {
            child->raise();
            child->activateWindow();
        }
}

VLDocumentWindowController* VLDocumentController::newDocument() {
    return addDocument(std::make_shared<VLDocument>(), std::nullopt);
}

VLDocumentWindowController* VLDocumentController::openDocument() {
    QWidget* parent = current_ ? current_->window() : nullptr;
    const auto chosen = prompts_.chooseDocumentToOpen(parent);
    if (!chosen)
        return nullptr;
    return openDocumentAtPath(*chosen);
}

std::optional<fs::path> VLDocumentController::packageForChosenPath(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        absolute = path;
    for (fs::path candidate = absolute.lexically_normal(); !candidate.empty(); candidate = candidate.parent_path()) {
        if (candidate.filename().empty() && candidate.has_relative_path()) // "folder/" ends in an empty name
            continue;
        if (isPackageFolder(candidate))
            return candidate;
        if (candidate == candidate.parent_path())
            break;
    }
    return std::nullopt;
}

VLDocumentWindowController* VLDocumentController::documentOpenAt(const fs::path& package) const {
    // A window holds its package's folder, which follows the package when it is renamed or moved on its disk: the
    // package at `package` is that window's, whatever its path now, and a package made since at the window's old
    // path is another document. Only a window whose folder is gone (deleted, or never held) goes by its path.
    for (const auto& entry : entries_)
        if (entry->path && entry->onDisk.place.holds(package))
            return entry->controller.get();
    for (const auto& entry : entries_)
        if (entry->path && !entry->onDisk.place.holdsAFolder() && samePlace(*entry->path, package))
            return entry->controller.get();
    return nullptr;
}

VLDocumentWindowController* VLDocumentController::bringForwardDocumentAt(const fs::path& package) {
    VLDocumentWindowController* open = documentOpenAt(package);
    if (open)
        bringForward(open->window());
    return open;
}

VLDocumentController::Read VLDocumentController::readPackage(const fs::path& package, VLOpeningProgress& progress,
                                                             VLDocumentPackageReadReport* report) {
    Read read;
    read.onDisk.stamp = VLDocumentPackageStampOf(package);
    read.onDisk.place = VLPackagePlace(package);
    auto document = std::make_shared<VLDocument>();
    const VLUninterruptedWork work;
    // The reader tells its progress before each picture or movie, which may be seconds apart in a large package:
    // the bar shows how many of them are read.
    if (isLargePackage(package))
        progress.showAtFirstStep();
    const auto step = [&](const std::string& file, uint64_t loaded, uint64_t count) {
        progress.pictureRead(file, loaded, count);
    };
    if (VLReadDocumentPackage(*document, package, report, &read.error, step))
        read.document = std::move(document);
    return read;
}

VLDocumentWindowController* VLDocumentController::addReadDocument(Read& read, const fs::path& package,
                                                                  VLOpeningProgress& progress) {
    const VLUninterruptedWork work;
    VLDocumentWindowController* controller = addDocument(std::move(read.document), package, std::move(read.onDisk),
                                                         [&progress](VLDocumentWindowController& made) {
                                                             progress.prepareDrawing(*made.document());
                                                             progress.finish();
                                                         });
    return controller;
}

void VLDocumentController::reportUnreadable(QWidget* parent, const Read& read) {
    // The reader's sentence names the document; the title stays short enough for any window manager.
    prompts_.reportError(parent, VLLocalizedText("open_failed_title"), QString::fromStdString(read.error));
}

VLDocumentWindowController* VLDocumentController::openDocumentAtPath(const fs::path& path) {
    const fs::path package = packageForChosenPath(path).value_or(path);
    if (VLDocumentWindowController* open = bringForwardDocumentAt(package))
        return open;

    VLDocumentPackageReadReport report;
    Read read;
    Guard controller;
    {
        // Busy until the window is up: building the window of a large document takes a while too.
        const VLBusyPointer busy;
        VLOpeningProgress progress(nullptr, openingTitle(package), progressClock_);
        read = readPackage(package, progress, &report);
        // Opened meanwhile (the read let the event loop run): once is enough.
        if (VLDocumentWindowController* open = bringForwardDocumentAt(package))
            return open;
        if (read.document)
            controller = addReadDocument(read, package, progress);
    }
    if (!controller) {
        reportUnreadable(nullptr, read);
        return nullptr;
    }
    noteRecentDocument(package);
    tellWhatTheReadMissed(controller, report);
    return controller.data();
}

void VLDocumentController::tellWhatTheReadMissed(const Guard& controller, const VLDocumentPackageReadReport& report) {
    const auto quoted = [](const std::vector<std::string>& files) {
        QStringList names;
        for (const auto& file : files)
            names << VLLocalizedText("quoted_name", QString::fromStdString(file));
        return names.join(QStringLiteral(", "));
    };
    std::vector<std::pair<QString, QString>> alerts;
    // Missing movies are not told here: the window offers them to be found again (the missing movies window).
    if (!report.missingPictures.empty())
        alerts.emplace_back(VLLocalizedText("open_missing_pictures_title"),
                            VLLocalizedText(report.missingPictures.size() == 1 ? "open_missing_picture_message"
                                                                               : "open_missing_pictures_message",
                                            quoted(report.missingPictures)));
    if (!report.skipped.empty()) {
        QStringList lines;
        for (const auto& sentence : report.skipped)
            lines << QString::fromStdString(sentence);
        alerts.emplace_back(VLLocalizedText("open_skipped_title"), lines.join(QStringLiteral("\n")));
    }
    if (!report.unreadablePictures.empty()) {
        // Named, not explained: why each decoder refused its picture is in the log.
        std::vector<std::string> files;
        for (const auto& picture : report.unreadablePictures)
            files.push_back(picture.fileName);
        alerts.emplace_back(
            VLLocalizedText("open_unreadable_pictures_title"),
            VLLocalizedText(files.size() == 1 ? "open_unreadable_picture_message" : "open_unreadable_pictures_message",
                            quoted(files)));
    }
    // An effect that changes nothing is told, or the user would take the pictures shown for its result.
    const std::string effectSentence = controller->document()->filter().effectProblemSentence();
    if (!effectSentence.empty())
        alerts.emplace_back(VLLocalizedText("effect_unusable_title"), QString::fromStdString(effectSentence));
    // Each alert runs an event loop, in which the window may be closed: the rest then concern nobody.
    for (const auto& [title, message] : alerts) {
        if (!stillOpen(controller))
            return;
        prompts_.inform(controller->window(), title, message);
    }
}

VLDocumentWindowController* VLDocumentController::openExampleAtPath(const fs::path& path) {
    const Guard controller = openDocumentAtPath(path);
    if (Entry* entry = stillOpen(controller))
        entry->isExample = true;
    return controller.data();
}

bool VLDocumentController::writeDocument(VLDocumentWindowController* window, const fs::path& package) {
    const Guard controller(window);
    if (!entryFor(controller))
        return false;
    const std::shared_ptr<VLDocument> document = controller->document();
    std::string error;
    bool written = false;
    VLDocumentPackageStamp stamp;
    QStringList leftOut;
    {
        const VLUninterruptedWork work;
        VLDelayedProgress progress(controller->window(),
                                   VLLocalizedText("saving_document", QString::fromStdString(package.stem().string())),
                                   0, progressClock_);
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = writesPreviews_;
        options.allowStep = [&](const std::string& step) {
            progress.step(QString::fromStdString(step));
            return true;
        };
        options.tellLeftOut = [&](const std::string& sentence) { leftOut.push_back(QString::fromStdString(sentence)); };
        options.afterSwap = afterPackageSwap_;
        written = VLWriteDocumentPackage(*document, package, options, &error, &stamp);
    }
    if (!written) {
        prompts_.reportError(controller ? controller->window() : nullptr, VLLocalizedText("save_failed_title"),
                             QString::fromStdString(error));
        return false;
    }
    // The progress let the event loop run: the window may have closed while its document was written.
    Entry* entry = stillOpen(controller);
    if (!entry)
        return true;
    entry->path = package;
    entry->onDisk.stamp = stamp;
    entry->onDisk.place = VLPackagePlace(package);
    entry->isExample = false;
    document->updateChangeCountCleared();
    updateWindowTitle(controller);
    noteRecentDocument(package);
    // Saved, but without something the document names: said now, not only when the document is next opened.
    if (!leftOut.isEmpty())
        prompts_.inform(controller->window(), VLLocalizedText("saved_without_effect_title"),
                        leftOut.join(QStringLiteral("\n")));
    return true;
}

bool VLDocumentController::saveDocument(VLDocumentWindowController* window) {
    const Guard controller(window);
    const Entry* entry = entryFor(controller);
    if (!entry)
        return false;
    if (!entry->path || entry->isExample)
        return saveDocumentAs(controller);
    if (const auto departed = departure(*entry)) {
        const fs::path readAt = *entry->path;
        const VLMovedDocumentAnswer answer =
            prompts_.askSaveMovedDocument(controller->window(), displayName(controller), departed->place, readAt);
        Entry* asked = stillOpen(controller);
        if (!asked)
            return false;
        // Chosen to save the package where it went, or elsewhere: what the document uses of the package (its
        // composition, kept pictures, copied movies) is found where it went too, and goes with the save.
        if (departed->place && answer != VLMovedDocumentAnswer::cancel)
            VLDocumentPackageMoved(*controller->document(), readAt, *departed->place);
        switch (answer) {
        case VLMovedDocumentAnswer::saveThere:
            // The window now stands for the package where it is, or again for a new one where it was; the save
            // below asks what it asks of any package.
            if (departed->place) {
                asked->path = *departed->place;
                updateWindowTitle(controller);
            }
            break;
        case VLMovedDocumentAnswer::saveElsewhere:
            return saveDocumentAs(controller);
        case VLMovedDocumentAnswer::cancel:
            return false;
        }
    }
    // Said before the save starts, while the work is safe in the window: the user then chooses another place.
    const fs::path package = *entryFor(controller)->path;
    fs::path unwritable;
    if (!VLDocumentPackageCanBeSavedInPlace(package, &unwritable)) {
        prompts_.inform(
            controller->window(), VLLocalizedText("save_in_place_impossible_title"),
            VLLocalizedText("save_in_place_impossible_message", QString::fromStdString(unwritable.string())));
        return stillOpen(controller) && saveDocumentAs(controller);
    }
    if (!isUnchangedOnDisk(*entryFor(controller), package)) {
        const VLChangedDocumentAnswer answer =
            prompts_.askReplaceChangedDocument(controller->window(), displayName(controller));
        if (!stillOpen(controller))
            return false;
        switch (answer) {
        case VLChangedDocumentAnswer::overwrite:
            break;
        case VLChangedDocumentAnswer::saveElsewhere:
            return saveDocumentAs(controller);
        case VLChangedDocumentAnswer::cancel:
            return false;
        }
    }
    return writeDocument(controller, package);
}

bool VLDocumentController::isUnchangedOnDisk(const Entry& entry, const fs::path& package) const {
    // No package there any more is asked about before (see departure), and the user chose to save anew there.
    return VLDocumentPackageStateAt(package, entry.onDisk.stamp) != VLDocumentPackageState::changed;
}

std::optional<VLDocumentController::Departure> VLDocumentController::departure(const Entry& entry) const {
    if (!entry.path)
        return std::nullopt;
    const bool missing = VLDocumentPackageStateAt(*entry.path, entry.onDisk.stamp) == VLDocumentPackageState::missing;
    // The folder held follows a rename or a move on its disk. One in the trash was deleted by the user: saving it
    // there is no choice to offer.
    if (const auto now = entry.onDisk.place.now(); now && !samePlace(*now, *entry.path)) {
        if (!VLIsInTrash(*now))
            return Departure{now};
        if (missing)
            return Departure{};
    }
    // Moved to another disk (copied there, then deleted here) or deleted: the folder held went with it, and the
    // window does not know where the package is now, only that it is not where it was.
    if (missing)
        return Departure{};
    return std::nullopt;
}

bool VLDocumentController::saveDocumentAs(VLDocumentWindowController* window) {
    const Guard controller(window);
    if (!entryFor(controller))
        return false;
    const std::shared_ptr<VLDocument> document = controller->document();
    const Entry* entry = entryFor(controller);
    const fs::path folder = entry->path ? entry->path->parent_path() : fs::path();
    const auto destination = prompts_.chooseSaveDestination(controller->window(), displayName(controller),
                                                            document->copyMoviesIntoDocument(), folder);
    if (!destination || !stillOpen(controller))
        return false;
    fs::path package = destination->path;
    if (package.extension() != packageExtension)
        package += packageExtension;
    // The package this window read, gone from its place and chosen again where it went (a copy on another disk,
    // say): what the document uses of its package (composition, kept pictures, copied movies) is found there, and
    // is not lost when the save replaces it.
    if (const Entry* entry = stillOpen(controller);
        entry && entry->path && entry->onDisk.stamp &&
        VLDocumentPackageStateAt(*entry->path, entry->onDisk.stamp) == VLDocumentPackageState::missing) {
        const auto chosen = VLDocumentPackageStampOf(package);
        if (chosen && chosen->holdsSameDocument(*entry->onDisk.stamp))
            VLDocumentPackageMoved(*document, *entry->path, package);
    }
    document->setCopyMoviesIntoDocument(destination->copyMoviesIntoDocument);
    return writeDocument(controller, package);
}

VLDocumentWindowController* VLDocumentController::revertDocument(VLDocumentWindowController* window) {
    const Guard controller(window);
    const Entry* entry = entryFor(controller);
    if (!entry || !entry->path)
        return nullptr;
    const fs::path package = *entry->path;
    if (!prompts_.confirm(controller->window(), VLLocalizedText("revert_title", displayName(controller)),
                          VLLocalizedText("revert_message"), VLLocalizedText("revert_button")) ||
        !stillOpen(controller))
        return nullptr;
    Read read;
    VLDocumentWindowController* reverted = nullptr;
    {
        const VLBusyPointer busy;
        VLOpeningProgress progress(controller->window(), openingTitle(package), progressClock_);
        read = readPackage(package, progress, nullptr);
        // The window may have closed while the package was read: then there is nothing left to revert.
        Entry* reading = stillOpen(controller);
        if (!reading)
            return nullptr;
        if (read.document) {
            // The saved state comes first (so the old window is never the last one, which would quit), then the
            // old window goes without a question: its changes are exactly what the user chose to drop.
            reading->path.reset();
            reverted = addReadDocument(read, package, progress);
            reverted->window()->setGeometry(controller->window()->geometry());
        }
    }
    if (!reverted) {
        reportUnreadable(controller->window(), read);
        return nullptr;
    }
    controller->shouldClose = nullptr;
    controller->window()->close();
    return reverted;
}

bool VLDocumentController::answerShouldClose(VLDocumentWindowController* window) {
    const Guard controller(window);
    if (!controller->document()->isDocumentEdited())
        return true;
    const VLSaveChangesAnswer answer = prompts_.askSaveChanges(controller->window(), displayName(controller));
    if (!stillOpen(controller))
        return false;
    bool closes = false;
    switch (answer) {
    case VLSaveChangesAnswer::save:
        closes = saveDocument(controller);
        break;
    case VLSaveChangesAnswer::dontSave:
        closes = true;
        break;
    case VLSaveChangesAnswer::cancel:
        break;
    }
    // The user keeps this window: a Quit given meanwhile, waiting for this question, is called off with it.
    if (!closes)
        quitting_ = false;
    return closes;
}

void VLDocumentController::windowWillClose(VLDocumentWindowController* controller) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& entry) { return entry->controller.get() == controller; });
    if (found == entries_.end())
        return;
    // The window has ended its document's window side already (playback, movies, bindings), just before it
    // told us.
    if (current_ == controller)
        current_ = nullptr;
    // Whichever window closes, no document is current until another window is activated.
    VLApplication::setCurrentDocument(nullptr);
    // The controller's window is still inside its close handler: delete it once that returned.
    (*found)->controller.release()->deleteLater();
    entries_.erase(found);
    if (entries_.empty())
        emit lastDocumentClosed();
}

bool VLDocumentController::closeDocument(VLDocumentWindowController* window) {
    const Guard controller(window);
    if (!entryFor(controller))
        return false;
    // Its question, alert or progress runs an event loop with the window as parent, and their callers hold the
    // window and what it owns: it closes after them.
    if (VLDialogOver(controller->window())) {
        bringForwardWithItsDialog(controller->window());
        return false;
    }
    controller->window()->close();
    return !stillOpen(controller);
}

bool VLDocumentController::closeAllDocuments() {
    // A question about one window runs an event loop, in which another may close by itself.
    std::vector<Guard> open;
    for (VLDocumentWindowController* controller : documents())
        open.emplace_back(controller);
    for (const Guard& controller : open)
        if (stillOpen(controller) && !closeDocument(controller))
            return false;
    return true;
}

QWidget* VLDocumentController::busyDocumentWindow() const {
    for (const auto& entry : entries_)
        if (VLWindowIsBusy(entry->controller->window()))
            return entry->controller->window();
    return nullptr;
}

void VLDocumentController::quit() {
    if (!quitting_) {
        quitting_ = true;
        goOnQuitting();
    }
    // What quitting waits for comes forward: the question to answer, or the alert to dismiss, first.
    if (quitting_)
        if (QWidget* busy = busyDocumentWindow())
            bringForwardWithItsDialog(busy);
}

void VLDocumentController::goOnQuitting() {
    // Steps already running (inside a question of theirs) go on by themselves once it is answered.
    if (closingForQuit_)
        return;
    const QScopedValueRollback<bool> closing(closingForQuit_, true);
    while (quitting_) {
        // A package being read or written, pictures imported: as documents handed over meanwhile, quitting waits.
        if (VLUninterruptedWork::isUnderWay()) {
            whenIdle([this] { goOnQuitting(); });
            return;
        }
        if (QWidget* busy = busyDocumentWindow()) {
            VLWhenWindowIsFree(busy, this, [this] { goOnQuitting(); });
            return;
        }
        if (entries_.empty()) {
            quitting_ = false;
            return;
        }
        const Guard first = entries_.front()->controller.get();
        if (!closeDocument(first) && stillOpen(first) && !VLWindowIsBusy(first->window()))
            quitting_ = false; // kept open: cancelled (a dialog of its own that came up meanwhile is waited for)
    }
}

std::vector<fs::path> VLDocumentController::recentDocuments() const {
    std::vector<fs::path> recent;
    const auto stored = NSUserDefaults::standardUserDefaults().objectForKey(recentDocumentsKey);
    const auto* list = stored ? stored->get<NSPropertyListArray>() : nullptr;
    if (!list)
        return recent;
    // The list comes from the settings file, which anyone may have edited: only the first entries that name
    // packages count, and no more of them are looked at on disk than the menu shows.
    for (const auto& value : *list) {
        if (recent.size() == maximumRecentDocuments)
            break;
        const auto* text = value.get<std::string>();
        if (text && isPackageFolder(*text))
            recent.emplace_back(*text);
    }
    return recent;
}

void VLDocumentController::noteRecentDocument(const fs::path& package) {
    std::error_code error;
    fs::path absolute = fs::weakly_canonical(package, error);
    if (error)
        absolute = package;
    NSPropertyListArray list{NSPropertyListValue(absolute.string())};
    for (const auto& path : recentDocuments())
        if (!samePlace(path, absolute) && list.size() < maximumRecentDocuments)
            list.emplace_back(path.string());
    NSUserDefaults::standardUserDefaults().setObject(NSPropertyListValue(std::move(list)), recentDocumentsKey);
    emit recentDocumentsChanged();
}

std::vector<QString> VLDocumentController::recentDocumentTitles(const std::vector<fs::path>& packages) {
    const auto nameOf = [](const fs::path& package) { return QFile::decodeName(package.stem().c_str()); };
    // The home folder as "~", as a shell shows it.
    const QString home = QDir::homePath();
    const auto folderOf = [&home](const fs::path& package) {
        const QString folder = QFile::decodeName(package.parent_path().c_str());
        if (folder == home)
            return QStringLiteral("~");
        if (home != QLatin1String("/") && folder.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + folder.mid(home.size());
        return folder;
    };
    std::vector<QString> titles;
    for (const fs::path& package : packages) {
        const QString name = nameOf(package);
        const bool repeated = std::count_if(packages.begin(), packages.end(),
                                            [&](const fs::path& other) { return nameOf(other) == name; }) > 1;
        titles.push_back(repeated
                             ? QString::fromStdString(VLLocalizedStringWithArguments(
                                   "recent_document_in_folder", {name.toStdString(), folderOf(package).toStdString()}))
                             : name);
    }
    return titles;
}

void VLDocumentController::clearRecentDocuments() {
    NSUserDefaults::standardUserDefaults().removeObjectForKey(recentDocumentsKey);
    emit recentDocumentsChanged();
}

void VLDocumentController::updateWindowTitle(VLDocumentWindowController* controller) {
    controller->window()->setWindowTitle(displayName(controller) + QStringLiteral("[*]"));
    const Entry* entry = entryFor(controller);
    controller->window()->setWindowFilePath(entry && entry->path ? QString::fromStdString(entry->path->string())
                                                                 : QString());
}

void VLDocumentController::updateEditedMarks() {
    for (const auto& entry : entries_)
        entry->controller->window()->setWindowModified(entry->controller->document()->isDocumentEdited());
}

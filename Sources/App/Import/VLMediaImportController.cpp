#include "VLMediaImportController.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "QTMovie+YKMovieExtensions.h"
#include "VLMediaDrop.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "PMTexture.h"
#include "VLResizeSheet.h"
#include "VLUninterruptedWork.h"
#include "VLUserPrompts.h"
#include "YKDebug.h"
#include "YKInterfaceExtensions.h"

#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

#include <vector>

namespace {

QString text(const char* key) {
    return QString::fromStdString(VLLocalizedString(key));
}

QString movieNameFilter() {
    QStringList patterns;
    for (const auto& type : yk_movieFileTypes())
        patterns << "*." + QString::fromStdString(type);
    return patterns.join(' ');
}

// The same extensions a drop of picture files is judged by.
QString pictureNameFilter() {
    QStringList patterns;
    for (const auto& extension : VLPictureFileExtensions())
        patterns << "*." + QString::fromStdString(extension);
    return patterns.join(' ');
}

// The name of a picture dropped as bytes where the drop also says where it comes from (a picture dragged out of
// another program often carries its address too); empty otherwise.
QString droppedPictureName(const QMimeData& data) {
    // Only an address that names a file: a picture dragged out of a web page may carry its bytes as a "data:"
    // address, whose last part is the end of the encoded picture, no name.
    for (const QUrl& url : data.urls())
        if ((url.isLocalFile() || url.scheme() == "http" || url.scheme() == "https") && !url.fileName().isEmpty())
            return url.fileName();
    return {};
}

/// Keeps what a window shows from being drawn again while it lives, and has it drawn once, whole, when it goes. Its
/// own windows (a progress, a sheet) go on being drawn. The window itself is not paused, only what it holds: the
/// window system still has it show again what it showed, where a dialog just closed over it (an Add Image dialog
/// would otherwise stay on screen until the import ends).
class WindowDrawingPause {
public:
    explicit WindowDrawingPause(QWidget* window) {
        if (!window || !window->updatesEnabled())
            return;
        for (QWidget* part : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!part->isWindow() && part->updatesEnabled()) {
                part->setUpdatesEnabled(false);
                paused_.emplace_back(part);
            }
    }
    ~WindowDrawingPause() {
        for (const QPointer<QWidget>& part : paused_)
            if (part)
                part->setUpdatesEnabled(true);
    }
    WindowDrawingPause(const WindowDrawingPause&) = delete;
    WindowDrawingPause& operator=(const WindowDrawingPause&) = delete;

private:
    std::vector<QPointer<QWidget>> paused_;
};

} // namespace

VLMediaImportController::VLMediaImportController(VLDocument* document, QWidget* window, QObject* parent)
    : QObject(parent), document_(document), window_(window) {}

VLUserPrompts& VLMediaImportController::prompts() const {
    return prompts_ ? *prompts_ : VLDefaultUserPrompts();
}

VLMediaImportController::~VLMediaImportController() {
    step_.end();
    delete resizeSheet_;
    delete movieSizeAlert_;
    delete failureAlert_;
}

void VLMediaImportController::setDocument(VLDocument* document) {
    endImport();
    document_ = document;
    pendingFiles_.clear();
}

void VLMediaImportController::endImport() {
    step_.end();
    pictureSizeForAll_.reset();
}

bool VLMediaImportController::acceptDrop(const QMimeData& data) {
    if (!document_)
        return false;
    document_->setImageOpenMode(0);
    std::string typeHint;
    const auto bytes = VLDroppedPictureData(data, &typeHint);
    if (!bytes.empty()) {
        // The document keeps one picture waiting for a size answer: a second one would take its place and open
        // a second sheet. Picture bytes cannot wait in the file queue, so the drop is refused and goes back.
        if (resizeSheet_ || movieSizeAlert_)
            return false;
        const std::string name = droppedPictureName(data).toStdString();
        std::string reason, warning, notice;
        VLMediaImport result = VLMediaImport::failed;
        // A model exception must not leave through the window system's drop handler.
        try {
            result = document_->importPictureData(bytes, typeHint, name, &reason, &warning, &notice);
        } catch (const NSException& failure) {
            YKLogError("The dropped picture could not be taken: {}", failure.what());
            reason = VLLocalizedString("import_drop_failed_message");
        }
        if (result == VLMediaImport::failed) {
            reportFailure(QString::fromStdString(reason));
            return false;
        }
        // Told as a file's damage is: after the size question, when the picture needs one.
        if (!warning.empty())
            warnings_.push_back(QString::fromStdString(warning));
        if (!notice.empty())
            notices_.push_back(QString::fromStdString(notice));
        if (!handle(result))
            reportCollected();
        return true;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& file : VLDroppedFiles(data))
        if (VLIsPictureFileName(file) || VLIsMovieFileName(file))
            files.push_back(file);
    if (files.empty())
        return false;
    // Answered like the document's drop: false when nothing of it could be taken.
    const uint64_t takenBefore = takenCount_;
    importFiles(files);
    return takenCount_ > takenBefore || !pendingFiles_.empty();
}

void VLMediaImportController::importFiles(const std::vector<std::filesystem::path>& files) {
    if (document_)
        step_.begin(document_->undoManager());
    pendingFiles_.insert(pendingFiles_.end(), files.begin(), files.end());
    // While a sheet waits, the new files queue behind it.
    if (!resizeSheet_ && !movieSizeAlert_)
        takeNextFile();
}

void VLMediaImportController::takeNextFile() {
    // Its progress lets the event loop run: a document handed over meanwhile opens once the files are taken.
    const VLUninterruptedWork work;
    // The window behind the progress is drawn once all files are in, not again at every file's step (which would
    // make every file cost in proportion to the pictures the window shows).
    const WindowDrawingPause drawnOnceAtTheEnd(window_);
    // Reading many pictures, or a long movie, takes a while: a progress dialog shows once it has taken half a second.
    VLDelayedProgress progress(window_, text("importing_media"), int(pendingFiles_.size()),
                               progressClock_);
    QString lastFile;
    while (!pendingFiles_.empty() && document_) {
        const std::filesystem::path file = pendingFiles_.front();
        pendingFiles_.pop_front();
        lastFile = QString::fromStdString(file.filename().string());
        progress.step(lastFile);
        std::string reason, warning, notice;
        VLMediaImport result = VLMediaImport::failed;
        try {
            const VLMediaImportStep::Taking taking(step_);
            result = document_->importMediaFile(file, &reason, &warning, &notice);
        } catch (const NSException& failure) {
            YKLogError("{} could not be taken: {}", file.string(), failure.what());
            reason = VLLocalizedString("import_failed_message", file.filename().string());
        }
        // The document's sentences name the file and are the program's own; the readers' words are in the log.
        if (!warning.empty())
            warnings_.push_back(QString::fromStdString(warning));
        if (!notice.empty())
            notices_.push_back(QString::fromStdString(notice));
        if (result == VLMediaImport::failed) {
            failures_.push_back(QString::fromStdString(reason));
            continue;
        }
        ++takenCount_;
        noteTaken(result);
        if (result == VLMediaImport::needsPictureSizeDecision && pictureSizeForAll_) {
            finishPictureSize(*pictureSizeForAll_);
            continue;
        }
        if (handle(result))
            return; // the sheet's answer takes the next file
    }
    // The bar runs to its end: the last file is in.
    if (progress.dialog())
        progress.step(lastFile, progress.dialog()->maximum(), progress.dialog()->maximum());
    endImport();
    reportCollected();
}

void VLMediaImportController::finishPictureSize(int tag) {
    if (!document_)
        return;
    {
        const VLMediaImportStep::Taking taking(step_);
        document_->finishResizeSheet(tag);
    }
    if (tag != 0)
        noteTaken(VLMediaImport::added);
}

void VLMediaImportController::noteTaken(VLMediaImport result) {
    if (result != VLMediaImport::added || !document_)
        return;
    // An add puts the new picture or movie last (the first takes the placeholder's place, the only one).
    if (VLMorphTarget* target = document_->selectedMorphTarget(); target && target->textureCount() > 0)
        step_.noteAdded(target->textures().back()->isMovieTexture());
}

void VLMediaImportController::reportCollected() {
    if (failures_.empty() && warnings_.empty() && notices_.empty())
        return;
    QStringList lines;
    for (const auto* collected : {&failures_, &warnings_, &notices_})
        for (const QString& line : *collected)
            lines << line;
    const bool failed = !failures_.empty();
    const bool damaged = !warnings_.empty();
    failures_.clear();
    warnings_.clear();
    notices_.clear();
    // Damaged and reduced pictures that were taken are worth a word, but they are not failures.
    if (failed)
        reportFailure(lines.join("\n\n"));
    else
        showAlert(text(damaged ? "import_damaged_title" : "import_reduced_title"), lines.join("\n\n"));
}

bool VLMediaImportController::handle(VLMediaImport result) {
    switch (result) {
    case VLMediaImport::needsPictureSizeDecision:
        showResizeSheet();
        return true;
    case VLMediaImport::needsMovieSizeDecision:
        showMovieSizeAlert();
        return true;
    case VLMediaImport::added:
    case VLMediaImport::failed:
        return false;
    }
    return false;
}

void VLMediaImportController::showResizeSheet() {
    auto* sheet = new VLResizeSheet(window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Files still to come may hold more pictures of another size: one answer may do for them all.
    if (!pendingFiles_.empty())
        sheet->offerApplyToAll();
    resizeSheet_ = sheet;
    yk_beginSheet(sheet, window_, [this, sheet](int tag) {
        if (sheet->appliesToAll())
            pictureSizeForAll_ = tag;
        finishPictureSize(tag);
        takeNextFile();
    });
}

void VLMediaImportController::showMovieSizeAlert() {
    QMessageBox* alert = VLMovieSizeAlert(window_);
    QAbstractButton* proceed = alert->defaultButton();
    alert->setAttribute(Qt::WA_DeleteOnClose);
    movieSizeAlert_ = alert;
    yk_beginSheet(alert, window_, [this, alert, proceed](int) {
        // The default button adds the waiting movie; the other leaves it waiting. A movie that cannot show its
        // first frame is told of with the other files that could not be taken.
        std::string reason;
        if (document_) {
            const VLMediaImport result = [&] {
                const VLMediaImportStep::Taking taking(step_);
                return document_->resizeSheetDidEnd(alert->clickedButton() == proceed ? 1 : 0, &reason);
            }();
            if (result == VLMediaImport::failed && !reason.empty())
                failures_.push_back(QString::fromStdString(reason));
            noteTaken(result);
        }
        takeNextFile();
    });
}

void VLMediaImportController::reportFailure(const QString& message) {
    emit importFailed(message);
    showAlert(text("import_failed_title"), message);
}

void VLMediaImportController::showAlert(const QString& title, const QString& message) {
    // One alert at a time on the window: the newest tells of everything collected since the one before.
    delete failureAlert_;
    failureAlert_ = prompts().reportErrorInSheet(window_, title, message);
}

void VLMediaImportController::addImage() {
    if (!document_)
        return;
    document_->addImage();
    chooseAndImport(text("add_image_dialog_title"), pictureNameFilter(), false);
}

void VLMediaImportController::addFile(const std::filesystem::path& file) {
    if (!document_)
        return;
    document_->addImage();
    importFiles({file});
}

void VLMediaImportController::addMovie() {
    if (!document_)
        return;
    document_->addImage();
    chooseAndImport(text("add_movie_dialog_title"), movieNameFilter(), false);
}

void VLMediaImportController::replaceImage(uint64_t selectedTextureIndex) {
    if (!document_)
        return;
    document_->replaceImage(selectedTextureIndex);
    chooseAndImport(text("replace_image_dialog_title"), pictureNameFilter() + " " + movieNameFilter(), true);
}

void VLMediaImportController::chooseAndImport(const QString& title, const QString& filter, bool onlyOne) {
    std::vector<std::filesystem::path> files;
    if (chooseFiles_)
        files = chooseFiles_(window_, title, filter);
    else if (!onlyOne)
        files = prompts().chooseMediaFiles(window_, title, filter);
    else if (const auto file = prompts().chooseMediaFile(window_, title, filter))
        files.push_back(*file);
    // One image is replaced by one file.
    if (onlyOne ? files.size() == 1 : !files.empty())
        importFiles(files);
}

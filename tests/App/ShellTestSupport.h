#pragma once
// The application shell's tests: a prompts fake that answers at once and records what it was asked, and a
// document controller wired as the program wires it.
#include "NSUserDefaults.h"
#include "QtTestApplication.h"
#include "TestFolder.h"
#include "VLApplicationController.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentController.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentWindowController.h"
#include "VLMainMenu.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPreferencesWindow.h"
#include "VLStartupWindow.h"
#include "VLUserPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMainWindow>
#include <QTest>

#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// A path as the program's texts show it.
inline QString qtext(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class FakePrompts : public VLUserPrompts {
public:
    std::optional<std::filesystem::path> openAnswer;
    std::optional<VLSaveDestination> saveAnswer;
    std::optional<std::filesystem::path> mediaAnswer;
    std::optional<std::filesystem::path> folderAnswer;
    std::optional<std::filesystem::path> fileToWriteAnswer;
    VLSaveChangesAnswer saveChangesAnswer = VLSaveChangesAnswer::cancel;
    VLChangedDocumentAnswer changedDocumentAnswer = VLChangedDocumentAnswer::cancel;
    VLMovedDocumentAnswer movedDocumentAnswer = VLMovedDocumentAnswer::cancel;
    bool confirmAnswer = true;
    /// Documents are chosen in the program's own file dialogs, which the test answers (ModalAnswer.h), instead of
    /// by `openAnswer` and `saveAnswer`.
    bool showsDocumentDialogs = false;
    /// The questions about a document changed or moved on the disk are asked in the program's own alerts, which the
    /// test answers (ModalAnswer.h), instead of by `changedDocumentAnswer` and `movedDocumentAnswer`.
    bool asksInAlerts = false;
    /// Pictures and movies added together are chosen in the program's own file dialog, which the test answers,
    /// instead of by `mediaAnswer`.
    bool showsMediaDialogs = false;
    /// Runs while a confirmation is asked, as the user may change the document behind a question's event loop.
    std::function<void()> whileConfirming;
    /// Runs while the user chooses where to save a document, or is asked about a document changed or moved on the
    /// disk, as the user may close its window behind the question's event loop.
    std::function<void()> whileAskedAboutADocument;

    int openAsked = 0, saveAsked = 0, mediaAsked = 0, folderAsked = 0, fileToWriteAsked = 0;
    QString mediaFilter;                   ///< the name filter of the last media question
    std::filesystem::path fileToWriteSuggested, folderStart; ///< where the last such question started
    std::filesystem::path saveFolder; ///< the document's folder the last save question was given
    std::vector<QString> saveChangesAsked; ///< the document names
    std::vector<QString> changedDocumentAsked; ///< the document names
    /// The names and new places (none when not known) of the documents moved away.
    std::vector<std::pair<QString, std::optional<std::filesystem::path>>> movedDocumentAsked;
    /// What was asked or told, as (title, message); `errorSheets` are the problems told without waiting.
    std::vector<std::pair<QString, QString>> confirmations, errors, informations, errorSheets;
    /// The names of the confirming buttons of `confirmations` (empty for OK).
    std::vector<QString> confirmActions;

    std::optional<std::filesystem::path> chooseDocumentToOpen(QWidget* parent) override {
        ++openAsked;
        return showsDocumentDialogs ? VLQtUserPrompts().chooseDocumentToOpen(parent) : openAnswer;
    }
    std::optional<VLSaveDestination> chooseSaveDestination(QWidget* parent, const QString& name, bool copyMovies,
                                                           const std::filesystem::path& folder) override {
        ++saveAsked;
        saveFolder = folder;
        if (whileAskedAboutADocument)
            whileAskedAboutADocument();
        return showsDocumentDialogs ? VLQtUserPrompts().chooseSaveDestination(parent, name, copyMovies, folder)
                                    : saveAnswer;
    }
    std::optional<std::filesystem::path> chooseMediaFile(QWidget*, const QString&, const QString& nameFilter) override {
        ++mediaAsked;
        mediaFilter = nameFilter;
        return mediaAnswer;
    }
    std::vector<std::filesystem::path> chooseMediaFiles(QWidget* parent, const QString& title,
                                                        const QString& nameFilter) override {
        ++mediaAsked;
        mediaFilter = nameFilter;
        if (showsMediaDialogs)
            return VLQtUserPrompts().chooseMediaFiles(parent, title, nameFilter);
        return mediaAnswer ? std::vector<std::filesystem::path>{*mediaAnswer} : std::vector<std::filesystem::path>{};
    }
    std::optional<std::filesystem::path> chooseFileToWrite(QWidget*, const QString&, const QString&,
                                                           const std::filesystem::path& suggested) override {
        ++fileToWriteAsked;
        fileToWriteSuggested = suggested;
        return fileToWriteAnswer;
    }
    std::optional<std::filesystem::path> chooseFolder(QWidget*, const QString&,
                                                      const std::filesystem::path& start) override {
        ++folderAsked;
        folderStart = start;
        return folderAnswer;
    }
    VLSaveChangesAnswer askSaveChanges(QWidget*, const QString& name) override {
        saveChangesAsked.push_back(name);
        return saveChangesAnswer;
    }
    VLChangedDocumentAnswer askReplaceChangedDocument(QWidget* parent, const QString& name) override {
        changedDocumentAsked.push_back(name);
        if (whileAskedAboutADocument)
            whileAskedAboutADocument();
        return asksInAlerts ? VLQtUserPrompts().askReplaceChangedDocument(parent, name) : changedDocumentAnswer;
    }
    VLMovedDocumentAnswer askSaveMovedDocument(QWidget* parent, const QString& name,
                                               const std::optional<std::filesystem::path>& place,
                                               const std::filesystem::path& formerPlace) override {
        movedDocumentAsked.emplace_back(name, place);
        if (whileAskedAboutADocument)
            whileAskedAboutADocument();
        return asksInAlerts ? VLQtUserPrompts().askSaveMovedDocument(parent, name, place, formerPlace)
                            : movedDocumentAnswer;
    }
    bool confirm(QWidget*, const QString& title, const QString& message, const QString& action = {}) override {
        confirmations.emplace_back(title, message);
        confirmActions.push_back(action);
        if (whileConfirming)
            whileConfirming();
        return confirmAnswer;
    }
    void reportError(QWidget*, const QString& title, const QString& message) override {
        errors.emplace_back(title, message);
    }
    void inform(QWidget*, const QString& title, const QString& message) override {
        informations.emplace_back(title, message);
    }
    QMessageBox* reportErrorInSheet(QWidget*, const QString& title, const QString& message) override {
        errorSheets.emplace_back(title, message);
        return nullptr;
    }
    /// Every alert told so far, whichever way, in the order of the kinds above.
    std::vector<std::pair<QString, QString>> alerts() const {
        std::vector<std::pair<QString, QString>> all = errors;
        all.insert(all.end(), informations.begin(), informations.end());
        all.insert(all.end(), errorSheets.begin(), errorSheets.end());
        return all;
    }
};

/// Puts every preference the tests change back to its built-in value when it goes, in the settings and in what the
/// application drew with them (the curve colours and switches the editor panes and the timeline share): they are
/// the process's, and the tests after would draw with them.
struct PreferencesKept {
    ~PreferencesKept() {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        for (const char* key : {"selectedCurveColor", "normalCurveColor", "usesSmartFit", "usesAutoBezier",
                                "VLForceSoftwareRendering", "YKShowsStartupWindow", "moviePath"})
            defaults.removeObjectForKey(key);
        VLApplicationController::sharedController().readPreferences(defaults);
    }
};

/// Which questions a shell asks: the fake's (answered at once), or the program's own dialogs, which the test
/// answers as the user does (ModalAnswer.h).
enum class ShellPrompts { fake, program };

/// The shared application controller wired to a fresh document controller and fake prompts (or the program's own)
/// for one test; the test's windows are closed without questions and deleted when it ends.
class ShellFixture {
    // Made before the document controller: the timer of its windows' edited marks needs the application's
    // thread, and a test that opens the first window of the process would otherwise never see a mark.
    bool applicationMade_ = (QtTestApplication(), true);

public:
    explicit ShellFixture(ShellPrompts asking = ShellPrompts::fake)
        : documents(asking == ShellPrompts::program ? static_cast<VLUserPrompts&>(programPrompts) : prompts) {
        VLModelRegisterArchivedClasses();
        VLConnectApplicationShell(application, documents);
        application.setPrompts(asking == ShellPrompts::program ? nullptr : &prompts);
        documents.setWritesPreviews(false);
    }
    ~ShellFixture() {
        // The startup window blocks every other window while shown.
        if (VLStartupWindow* startup = application.startupWindow())
            startup->hide();
        for (auto* controller : documents.documents())
            controller->shouldClose = nullptr;
        documents.closeAllDocuments();
        application.setDocumentController(nullptr);
        application.setPrompts(nullptr);
        application.setCameraCaptureFactory(nullptr);
        application.setUrlOpener(nullptr);
        application.setExamplesFolder({});
        application.setGuidesFolder({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    VLApplicationController& application = VLApplicationController::sharedController();
    FakePrompts prompts;
    VLQtUserPrompts programPrompts;
    VLDocumentController documents;
};

/// A new document's window as the program opens it, on screen, with a folder of the test's own for the files it
/// gives the window. The window tests that walk the assembled window build their documents on it.
struct NewDocumentWindow {
    explicit NewDocumentWindow(const char* folderName) : folder(folderName) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }

    ShellFixture shell;
    TestFolder folder;
    VLDocumentWindowController* controller = shell.documents.newDocument();
    VLDocument& document = *controller->document();
    VLMorphTarget* target = document.selectedMorphTarget();

    /// Adds a curve through `points` (image coordinates 0...1) to the target, a Bézier curve or a polygon, and
    /// answers its index.
    uint64_t addCurveThrough(bool bezier, std::initializer_list<std::array<float, 2>> points) {
        const uint64_t index = bezier ? target->addBezierCurve() : target->addCurve();
        VLCurve* curve = target->curveAtIndex(int64_t(index)).get();
        for (const auto& at : points)
            curve->addPointWithCoords(at.data());
        return index;
    }
    VLCurve* curveAt(uint64_t index) const { return target->curveAtIndex(int64_t(index)).get(); }
    /// `data` dropped on the middle editor, as a file manager or another program drops it; whether it was taken.
    bool dropOnEditor(const QMimeData& data) {
        VLOpenGLEditorView& pane = *controller->editorViews().at(1);
        QDragEnterEvent enter(QPoint(100, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane, &enter);
        QDropEvent drop(QPointF(100, 80), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pane, &drop);
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }
};

/// The application's Preferences window while it is shown.
inline VLPreferencesWindow* shownPreferencesWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* preferences = qobject_cast<VLPreferencesWindow*>(window); preferences && preferences->isVisible())
            return preferences;
    return nullptr;
}

/// A document of one picture, `width` pixels wide, saved by the program's model as another writer would.
inline std::filesystem::path writeDocument(const std::filesystem::path& package, int32_t width) {
    VLDocument document;
    document.setRenderSizeIgnoringProportion(width, 20);
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    EXPECT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
    return package;
}

/// Empty documents, written as `<name>.velora` packages into `folder` without previews: examples, say.
inline bool writeEmptyDocuments(const std::filesystem::path& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        VLDocument document;
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        if (!VLWriteDocumentPackage(document, folder / (std::string(name) + ".velora"), options))
            return false;
    }
    return true;
}

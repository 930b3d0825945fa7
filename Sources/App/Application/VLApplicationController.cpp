/*
 * Loads the user's preferences, hands them to the curve drawing, and runs the launch sequence and
 * the menu commands. A preference lives in three places: a member here, the user defaults, and
 * VLCurveDrawingStyle for the drawing code; the setters write them in that order. Documents are
 * reached through the document controller, a pointer handed in from outside that is tested before
 * use because it may be null. The startup, preferences and media browser windows are made on first
 * use and then kept, shown or hidden.
 */
#include "VLApplicationController.h"

#include "NSArchiver.h"
#include "NSBundle.h"
#include "NSColor.h"
#include "NSException.h"
#include "NSNotificationCenter.h"
#include "NSUnarchiver.h"
#include "NSUserDefaults.h"
#include "VLSettingsNotKept.h"
#include "PMEngineTuning.h"
#include "VLApplication.h"
#include "VLCrashReporter.h"
#include "VLCurveDrawing.h"
#include "VLDocument.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLMediaBrowser.h"
#include "VLMediaImportController.h"
#include "VLPanesController.h"
#include "VLInterfaceText.h"
#include "VLPreferencesWindow.h"
#include "VLStartupWindow.h"
#include "VLUserPrompts.h"
#include "VeloraBuildInfo.h"
#include "YKQtCameraCapture.h"
#include "YKDebug.h"
#include "YKStandardFolders.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include <algorithm>
#include <array>

namespace fs = std::filesystem;

namespace {


// The user's settings are stored under these names, so renaming a key would lose the value saved
// under the old one.
constexpr const char* selectedCurveColorKey = "selectedCurveColor";
constexpr const char* normalCurveColorKey = "normalCurveColor";
constexpr const char* usesSmartFitKey = "usesSmartFit";
constexpr const char* usesAutoBezierKey = "usesAutoBezier";
// Used twice, for the registered defaults and as the fallback in readPreferences, so that both
// give the same value.
constexpr bool usesSmartFitInitially = false;
constexpr bool usesAutoBezierInitially = true;
constexpr const char* moviePathKey = "moviePath";
/// The crash reports' name for the program: 32 lower-case hexadecimal digits.
constexpr const char* applicationIdentifier = "5f3a9c0e7b2d4e8fa1c6b3d9e0f47a21";

// A property list has no colour type, so a colour is stored as archived data; colorFromDefaults is
// the way back.
NSPropertyListData archivedColor(double r, double g, double b, double a) {
    return NSArchiver::archivedDataWithRootObject(NSColor::colorWithCalibratedRed(r, g, b, a));
}

std::shared_ptr<NSColor> calibrated(const NSColor& color) {
    return NSColor::colorWithCalibratedRed(color.redComponent(), color.greenComponent(), color.blueComponent(),
                                           color.alphaComponent());
}

/// The colour stored under `key`; the defaults file is the user's to edit, so anything that is not an archived
/// colour is logged and the built-in colour used.
std::shared_ptr<NSColor> colorFromDefaults(const NSUserDefaults& defaults, const char* key, const NSColor& fallback) {
    if (const auto data = defaults.dataForKey(key)) {
        try {
            // The cast gives null for an archive of some other class, which then ends at the
            // fallback below.
            if (auto color = std::dynamic_pointer_cast<NSColor>(NSUnarchiver::unarchiveObjectWithData(*data)))
                return calibrated(*color);
        } catch (const NSException& e) {
            YKLogWarning("The colour {} of the settings cannot be read: {}", key, e.what());
        }
    }
    return calibrated(fallback);
}

/// The switch stored under `key`, or `fallback` when none is.
bool switchFromDefaults(const NSUserDefaults& defaults, const char* key, bool fallback) {
    // A missing key has to be told apart from a stored false: without a stored value,
    // usesAutoBezier must come out true.
    return defaults.objectForKey(key) ? defaults.boolForKey(key) : fallback;
}

std::array<float, 4> drawingColor(const NSColor& color) {
    return {float(color.redComponent()), float(color.greenComponent()), float(color.blueComponent()),
            float(color.alphaComponent())};
}

} // namespace

void VLApplicationController::initialize() {
    static bool registered = false;
    if (registered)
        return;
    // Registered values only stand in for keys the user has not stored; a stored one wins.
    registered = true;
    NSPropertyListDictionary defaults{
        {"VLDisableFullcreenWarning", false},
        {"VLForceSoftwareRendering", false},
        {"YKShowsStartupWindow", true},
        {"VLAutomaticallyChecksForUpdates", false},
        {"openTargetDrawer", true},
        {"showsInfoPaneAtLaunch", true},
        {"showsTimelineAtLaunch", true},
        {"VLDebug", true},
        {selectedCurveColorKey, archivedColor(1.0, 0.0, 0.45, 1.0)},
        {normalCurveColorKey, archivedColor(0.0, 0.3, 1.0, 1.0)},
        {usesSmartFitKey, usesSmartFitInitially},
        {usesAutoBezierKey, usesAutoBezierInitially},
    };
    // Without a videos folder there is no default output folder; everything else is registered all the same.
    if (const auto movies = pathToMovieFolder())
        defaults[moviePathKey] = (*movies / VELORA_BUNDLE_NAME).string();
    NSUserDefaults::standardUserDefaults().registerDefaults(defaults);
}

std::optional<fs::path> VLApplicationController::pathToMovieFolder() { return YKXDGUserDirectory("VIDEOS", "Videos"); }

VLApplicationController& VLApplicationController::sharedController() {
    // Made once and never destroyed: Qt's globals may be gone when static objects are torn down.
    static VLApplicationController* shared = [] {
        // The constructor reads the preferences, so the defaults have to be registered before it
        // runs.
        initialize();
        return new VLApplicationController();
    }();
    return *shared;
}

VLApplicationController::VLApplicationController() {
    // This runs while the static in sharedController is still being initialised, and it posts a
    // notification: nothing reached from here may call sharedController, as entering that
    // initialisation again is undefined behaviour.
    readPreferences(NSUserDefaults::standardUserDefaults());
    VLTellWhenSettingsCannotBeKept(*this);
}

void VLApplicationController::readPreferences(const NSUserDefaults& defaults) {
    // The two fallback colours repeat the ones registered in initialize; change them together, or
    // an unreadable colour would give another result than a missing one.
    selectedCurveColor_ = colorFromDefaults(defaults, selectedCurveColorKey, NSColor(1.0, 0.0, 0.45, 1.0));
    normalCurveColor_ = colorFromDefaults(defaults, normalCurveColorKey, NSColor(0.0, 0.3, 1.0, 1.0));
    usesSmartFit_ = switchFromDefaults(defaults, usesSmartFitKey, usesSmartFitInitially);
    usesAutoBezier_ = switchFromDefaults(defaults, usesAutoBezierKey, usesAutoBezierInitially);
    applyCurveDrawingStyle();
    NSNotificationCenter::defaultCenter().postNotificationName(VLDrawingContentDidChange);
}

// Copies all four preferences whichever one changed. Both colour pointers must be set by then:
// readPreferences fills them before its call, and storeCurveColor turns a null colour away.
void VLApplicationController::applyCurveDrawingStyle() const {
    VLCurveDrawingStyle& style = VLCurveDrawingStyle::shared();
    style.selectedCurveColor = drawingColor(*selectedCurveColor_);
    style.normalCurveColor = drawingColor(*normalCurveColor_);
    style.usesSmartFit = usesSmartFit_;
    style.usesAutoBezier = usesAutoBezier_;
}

// Defined here, not in the header, because the unique_ptr members need the complete window and
// prompt types to destroy them, and the header only declares those.
VLApplicationController::~VLApplicationController() = default;

// The pointer is not owned: whoever sets it keeps the prompts alive until another pointer or
// nullptr is set.
void VLApplicationController::setPrompts(VLUserPrompts* prompts) { prompts_ = prompts; }

VLUserPrompts& VLApplicationController::prompts() const {
    if (prompts_)
        return *prompts_;
    // Qt's prompts are made only when first needed, hence the write from a const method. The cast
    // is allowed because sharedController creates the one instance as a non-const object.
    auto& self = const_cast<VLApplicationController&>(*this);
    if (!self.qtPrompts_)
        self.qtPrompts_ = std::make_unique<VLQtUserPrompts>();
    return *self.qtPrompts_;
}

void VLApplicationController::setCameraCaptureFactory(YKCameraCaptureFactory factory) {
    cameraCaptureFactory_ = std::move(factory);
    // Without this, showCameraCaptureWindow would go on using the controller made by the previous
    // factory.
    captureController_.reset();
}

void VLApplicationController::setUrlOpener(std::function<bool(const QUrl&)> opener, bool desktopHasOpener) {
    urlOpener_ = std::move(opener);
    replacedOpenerHasDesktop_ = desktopHasOpener;
}

// ---- shared state ----

void VLApplicationController::storeCurveColor(std::shared_ptr<NSColor>& stored, const char* key,
                                              const std::shared_ptr<NSColor>& color) {
    if (!color)
        return;
    stored = calibrated(*color);
    NSUserDefaults::standardUserDefaults().setObject(NSArchiver::archivedDataWithRootObject(stored), key);
    // The style has to be up to date before the notification goes out, since the panes redraw in
    // answer to it.
    applyCurveDrawingStyle();
    NSNotificationCenter::defaultCenter().postNotificationName(VLDrawingContentDidChange);
}

void VLApplicationController::setSelectedCurveColor(const std::shared_ptr<NSColor>& color) {
    storeCurveColor(selectedCurveColor_, selectedCurveColorKey, color);
}

void VLApplicationController::setNormalCurveColor(const std::shared_ptr<NSColor>& color) {
    storeCurveColor(normalCurveColor_, normalCurveColorKey, color);
}

void VLApplicationController::setUsesSmartFit(bool uses) {
    usesSmartFit_ = uses;
    NSUserDefaults::standardUserDefaults().setBool(uses, usesSmartFitKey);
    applyCurveDrawingStyle();
    // A redisplay, not `didChange`: a preference is no edit of the document. The curves that smart fit may move
    // are drawn dashed while it is on.
    if (VLDocument* document = currentDocument())
        document->redrawViews();
}

// Unlike setUsesSmartFit, no redraw follows: the switch concerns curves made from now on, not
// those already drawn.
void VLApplicationController::setUsesAutoBezier(bool uses) {
    usesAutoBezier_ = uses;
    NSUserDefaults::standardUserDefaults().setBool(uses, usesAutoBezierKey);
    applyCurveDrawingStyle();
}

// The raw pointer does not keep the document alive, so fetch it again after anything that runs an
// event loop.
VLDocument* VLApplicationController::currentDocument() const { return VLApplication::currentDocument().get(); }

// These accessors work straight on the engine's global variables. No copy is kept here and nothing
// goes to the user defaults, so a changed value lasts until the process ends.
int VLApplicationController::diffusionGridSize() const { return VLDiffusionGridSize; }
void VLApplicationController::setDiffusionGridSize(int size) { VLDiffusionGridSize = size; }
int VLApplicationController::diffusionIterations() const { return VLDiffusionIterations; }
void VLApplicationController::setDiffusionIterations(int iterations) { VLDiffusionIterations = iterations; }
int VLApplicationController::enableDiffusion() const { return VLEnableDiffusion; }
void VLApplicationController::setEnableDiffusion(bool enable) { VLEnableDiffusion = enable ? 1 : 0; }
int VLApplicationController::enableRelaxation() const { return VLEnableRelaxation; }
void VLApplicationController::setEnableRelaxation(bool enable) { VLEnableRelaxation = enable ? 1 : 0; }

// ---- launch ----

void VLApplicationController::applicationDidFinishLaunching() {
    // Without a folder for logs the program starts all the same, just without crash reports.
    if (const auto logs = YKDebugLogsDirectory())
        VLStartCrashReporter(*logs, applicationIdentifier);
    // Updates come through the system's package manager: there is no background check to start.
    if (documentController_ && !documentController_->documents().empty())
        return;
    if (NSUserDefaults::standardUserDefaults().boolForKey("YKShowsStartupWindow"))
        showStartupWindow();
    else if (documentController_)
        documentController_->newDocument();
}

void VLApplicationController::showStartupWindow() {
    // The connections are made along with the window, once; made on each show, a single click on
    // Continue would act several times.
    if (!startupWindow_) {
        startupWindow_ = std::make_unique<VLStartupWindow>(startupChoice_);
        connect(startupWindow_.get(), &VLStartupWindow::choiceChanged, this,
                [this](int choice) { startupChoice_ = choice; });
        connect(startupWindow_.get(), &VLStartupWindow::continueClicked, this,
                &VLApplicationController::startupWindowContinue);
    }
    // Showing a window that is already open does not bring it forward, so it is raised and
    // activated too.
    startupWindow_->show();
    startupWindow_->raise();
    startupWindow_->activateWindow();
}

VLStartupWindow* VLApplicationController::startupWindow() const {
    // After Continue the window is hidden but still exists, so its visibility decides, not the
    // pointer.
    return startupWindow_ && startupWindow_->isVisible() ? startupWindow_.get() : nullptr;
}

void VLApplicationController::startupWindowContinue() {
    // Hidden, not destroyed: this runs from the window's own continueClicked signal, and deleting
    // the sender in the middle of it would leave the signal's code on a dead object.
    if (startupWindow_)
        startupWindow_->hide();
    if (!documentController_)
        return;
    switch (startupChoice_) {
    case VLStartupWindow::newDocument:
        documentController_->newDocument();
        break;
    case VLStartupWindow::openDocument:
        documentController_->openDocument();
        break;
    case VLStartupWindow::newDocumentWithImage: {
        addImageToDocument(*documentController_->newDocument());
        break;
    }
    // An unknown number, say 7 from setStartupChoice, does nothing here; if no document is open,
    // the check below then shows the startup window again.
    default:
        break;
    }
    // A program without any window could only be ended from outside: when the choice left none (the open
    // dialog was cancelled, or the document could not be read), the startup window comes back.
    if (documentController_->documents().empty())
        showStartupWindow();
}

void VLApplicationController::addImageToDocument(VLDocumentWindowController& controller) {
    controller.panesController().mediaImportController()->addImage();
}

// ---- menu commands ----

fs::path VLApplicationController::examplesFolder() const {
    if (!examplesFolder_.empty())
        return examplesFolder_;
    auto bundle = NSBundle::mainBundle();
    // Without a main bundle the path is empty, which exampleTitles turns into an empty list.
    return bundle ? bundle->resourcePath() / "Examples" : fs::path();
}

std::vector<QString> VLApplicationController::exampleTitles() const {
    std::vector<QString> titles;
    std::error_code error;
    // With the error_code overloads a missing or unreadable folder gives an empty list instead of
    // an exception, and a failure midway keeps the titles found so far. "Leaf.velora" is listed as
    // "Leaf"; openExample puts the extension back.
    for (fs::directory_iterator entry(examplesFolder(), error), end; !error && entry != end; entry.increment(error))
        if (entry->path().extension() == ".velora")
            titles.push_back(QString::fromStdString(entry->path().stem().string()));
    // Compares character codes, so "Zebra" comes before "apple".
    std::sort(titles.begin(), titles.end());
    return titles;
}

void VLApplicationController::openExample(const QString& title) {
    // The title comes from the menu built from the folder; still, it never leads out of the folder.
    const fs::path path = examplesFolder() / (title.toStdString() + ".velora");
    std::error_code error;
    // The title is checked before the disk is touched: "../Leaf" is refused for its slash, "..x"
    // for its leading dot. Example documents are packages, that is folders, hence is_directory. A
    // missing document controller ends in the same warning.
    if (title.isEmpty() || title.contains('/') || title.startsWith('.') || !fs::is_directory(path, error) ||
        !documentController_) {
        YKLogWarning("The example {} cannot be found", title.toStdString());
        return;
    }
    documentController_->openExampleAtPath(path);
}

void VLApplicationController::chooseRenderPath() {
    const char* home = std::getenv("HOME");
    // An unset HOME passes an empty path, leaving the dialog without a suggested folder.
    const auto folder = prompts().chooseFolder(alertWindow(), VLLocalizedText("choose_render_folder_title"),
                                               home ? fs::path(home) : fs::path());
    if (folder)
        NSUserDefaults::standardUserDefaults().setObject(folder->string(), moviePathKey);
}

void VLApplicationController::checkForUpdates() {
    prompts().inform(alertWindow(), VLLocalizedText("check_updates_title"), VLLocalizedText("check_updates_message"));
}

void VLApplicationController::showMediaBrowser() {
    if (mediaBrowser_) {
        // A window covered by others still counts as visible, so the command hides it instead of
        // bringing it forward.
        mediaBrowser_->setVisible(!mediaBrowser_->isVisible());
        if (mediaBrowser_->isVisible())
            mediaBrowser_->raise();
        return;
    }
    mediaBrowser_ = std::make_unique<VLMediaBrowser>(VLMediaBrowser::defaultSources());
    mediaBrowser_->show();
    mediaBrowser_->raise();
    mediaBrowser_->activateWindow();
}

// Null until the browser is first shown; afterwards the pointer stays even while the window is
// hidden, unlike startupWindow.
VLMediaBrowser* VLApplicationController::mediaBrowser() const { return mediaBrowser_.get(); }

void VLApplicationController::showCameraCaptureWindow() {
    // A failed attempt leaves the pointer null, so the next use of the command tries again.
    if (!captureController_)
        captureController_ = cameraCaptureFactory_ ? cameraCaptureFactory_() : YKQtCameraCapture::create();
    if (!captureController_) {
        // Doing nothing at all would look like a broken menu item.
        prompts().inform(alertWindow(), VLLocalizedText("camera_none_title"), VLLocalizedText("camera_none_message"));
        return;
    }
    captureController_->showCaptureWindow();
    // Looked up only after the capture, since the current document may have changed while the
    // capture window was open.
    VLDocument* document = currentDocument();
    if (!document)
        return;
    // The movie goes first: when the session left both a movie and a picture, only the movie is
    // offered.
    const bool movie = captureController_->recordedMovie();
    if (!movie && !captureController_->savedPicture())
        return;
    // A QPointer turns null when the window controller is destroyed, which can happen while the
    // question below is open; a plain pointer would dangle.
    QPointer<VLDocumentWindowController> owner = currentWindowController();
    if (!owner) {
        YKLogWarning("The current document has no window to take the capture");
        return;
    }
    const QString title = VLLocalizedText(movie ? "add_captured_movie_title" : "add_captured_picture_title");
    const QString message = VLLocalizedText(movie ? "add_captured_movie_msg" : "add_captured_picture_msg");
    if (!prompts().confirm(owner->window(), title, message))
        return;
    // The question ran an event loop, in which the window may have closed: then nothing is left to add to.
    const auto open = documentController_ ? documentController_->documents() : std::vector<VLDocumentWindowController*>{};
    // Two checks, as the pointer only notices a controller already destroyed, while the list also
    // rules out one that is closed but still exists. Without a document controller the list is
    // empty and the capture is not added.
    if (!owner || std::find(open.begin(), open.end(), owner.data()) == open.end())
        return;
    // The window's import asks about another size and reports a capture it cannot open.
    owner->panesController().mediaImportController()->addFile(movie ? captureController_->moviePath()
                                                                     : captureController_->picturePath());
}

VLDocumentWindowController* VLApplicationController::currentWindowController() const {
    VLDocument* document = currentDocument();
    // Compares document addresses, so a current document that the document controller no longer
    // lists gives nullptr.
    if (document && documentController_)
        for (VLDocumentWindowController* controller : documentController_->documents())
            if (controller->document().get() == document)
                return controller;
    return nullptr;
}

QWidget* VLApplicationController::alertWindow() const {
    if (VLDocumentWindowController* controller = currentWindowController())
        return controller->window();
    // Can be null when none of the program's windows is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

void VLApplicationController::showPreferences() {
    if (!preferencesWindow_)
        preferencesWindow_ = std::make_unique<VLPreferencesWindow>(*this);
    // Refreshed on each opening, since the window is kept and the preferences may have changed
    // since it was last shown.
    preferencesWindow_->refresh();
    preferencesWindow_->show();
    preferencesWindow_->raise();
    preferencesWindow_->activateWindow();
}

void VLApplicationController::debugAction(int tag, Qt::CheckState state) {
    if (tag != 0)
        return;
    // A partially checked box counts as off. If the wireframe is off already, that gives 0 against
    // 0 and the method returns without a needless redraw.
    const int shows = state == Qt::Checked ? 1 : 0;
    if (shows == VLShowsMeshWireframe)
        return;
    VLShowsMeshWireframe = shows;
    // The panes that draw a mesh show the switch at once, not at the next change of time.
    NSNotificationCenter::defaultCenter().postNotificationName(VLDrawingContentDidChange);
}

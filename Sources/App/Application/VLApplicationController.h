#pragma once
#include "YKCameraCaptureController.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NSColor;
class NSUserDefaults;
class QWidget;
class VLDocument;
class VLDocumentController;
class VLDocumentWindowController;
class VLMediaBrowser;
class VLPreferencesWindow;
class VLStartupWindow;
class VLUserPrompts;

/// The application-wide object, one per process: it registers the defaults, runs the launch sequence, answers the
/// application's own menu commands (examples, render folder, updates, user guide, media browser, camera capture,
/// debug switches) and holds what every document shares: the curve colours, the smart-fit and automatic-handle
/// switches, the largest usable texture size and the engine's tuning settings. Main thread only.
///
/// Its collaborators are handed in (the document controller, the prompts, the camera factory, the URL opener),
/// so that tests drive the real object with fakes.
class VLApplicationController : public QObject {
    Q_OBJECT
public:
    /// The shared instance, made (and the defaults registered) on first use.
    static VLApplicationController& sharedController();
    /// Registers the program's defaults, once per process; `sharedController` calls it first.
    static void initialize();
    /// The user's videos folder, or nullopt.
    static std::optional<std::filesystem::path> pathToMovieFolder();

    VLApplicationController(const VLApplicationController&) = delete;
    VLApplicationController& operator=(const VLApplicationController&) = delete;

    // ---- collaborators ----
    void setDocumentController(VLDocumentController* controller) { documentController_ = controller; }
    VLDocumentController* documentController() const { return documentController_; }
    /// nullptr restores Qt's dialogs.
    void setPrompts(VLUserPrompts* prompts);
    VLUserPrompts& prompts() const;
    /// Makes the camera capture on first use; nullptr restores the Qt Multimedia one. The controller made
    /// before is dropped.
    void setCameraCaptureFactory(YKCameraCaptureFactory factory);
    /// How web pages and files are opened with the desktop's program for them (the user guide, a rendered movie);
    /// nullptr restores the desktop's own. `desktopHasOpener` says whether a replacement stands for a desktop that
    /// has a program to show what it is given at all.
    void setUrlOpener(std::function<bool(const QUrl&)> opener, bool desktopHasOpener = true);
    /// Opens `url` through the URL opener; false, without trying, when the desktop has no program for it, and
    /// when no program could show it.
    bool openUrl(const QUrl& url) const;
    /// Whether the desktop has a program for what `url` is (a web page, a movie): a launcher to hand it to, and a
    /// program registered for its type. The desktop's tools are asked off the main thread: the windows repaint
    /// while they answer.
    bool desktopOpens(const QUrl& url) const;

    // ---- shared state ----
    // The curve colours and the two switches are the user's preferences: each setter stores its value in the user
    // defaults at once (the next start reads it back) and hands it to the curve drawing and the editor panes
    // (VLCurveDrawingStyle), which take it from the next drawing and the next curve on.

    /// Reads the preferences from `defaults` as the program does when it starts; a value missing there, or one
    /// that cannot be read, gives the built-in one.
    void readPreferences(const NSUserDefaults& defaults);
    /// Calibrated RGB, from the user defaults.
    std::shared_ptr<NSColor> selectedCurveColor() const { return selectedCurveColor_; }
    std::shared_ptr<NSColor> normalCurveColor() const { return normalCurveColor_; }
    /// Store the colour as calibrated RGB, in memory and in the defaults, then post `VLDrawingContentDidChange` on
    /// the default centre so every open document redraws. A null colour is refused.
    void setSelectedCurveColor(const std::shared_ptr<NSColor>& color);
    void setNormalCurveColor(const std::shared_ptr<NSColor>& color);
    int maxTextureSize() const { return maxTextureSize_; }
    void setMaxTextureSize(int size) { maxTextureSize_ = size; }
    bool usesSmartFit() const { return usesSmartFit_; }
    /// Stores the switch; the current document, if any, redraws its panes.
    void setUsesSmartFit(bool uses);
    /// Whether new curves get automatic Bézier handles (the editor panes read it).
    bool usesAutoBezier() const { return usesAutoBezier_; }
    void setUsesAutoBezier(bool uses);
    /// The startup window's choice: 0 new document and add a picture, 1 open a document, 2 new document.
    int startupChoice() const { return startupChoice_; }
    void setStartupChoice(int choice) { startupChoice_ = choice; }
    /// The application's current document.
    VLDocument* currentDocument() const;

    // ---- the engine's tuning settings ----
    int diffusionGridSize() const;
    void setDiffusionGridSize(int size);
    int diffusionIterations() const;
    void setDiffusionIterations(int iterations);
    int enableDiffusion() const;
    void setEnableDiffusion(bool enable);
    int enableRelaxation() const;
    void setEnableRelaxation(bool enable);

    // ---- launch ----
    /// The launch sequence: crash reports on, then, unless documents were opened at launch, the startup window
    /// (when the "YKShowsStartupWindow" default is on) or a new untitled document.
    void applicationDidFinishLaunching();
    /// The startup window while it is shown; nullptr otherwise.
    VLStartupWindow* startupWindow() const;
    /// The startup window's Continue: closes it and acts on `startupChoice`.
    void startupWindowContinue();

    // ---- menu commands ----
    /// Where the example documents are: the folder "Examples" of the program's resources unless set (tests set
    /// their own; an empty path restores it).
    void setExamplesFolder(const std::filesystem::path& folder) { examplesFolder_ = folder; }
    std::filesystem::path examplesFolder() const;
    /// Where the guides (the help and the user guide) are: the program's resources unless set (tests set their
    /// own; an empty path restores them).
    void setGuidesFolder(const std::filesystem::path& folder) { guidesFolder_ = folder; }
    /// The example documents installed with the program, by title (the package name without ".velora"), sorted.
    std::vector<QString> exampleTitles() const;
    /// Opens the example of that title in this program; nothing when it is missing.
    void openExample(const QString& title);
    /// Lets the user choose the default output folder ("moviePath"); a cancel keeps the old one.
    void chooseRenderPath();
    /// Updates come from the system's package manager: says so.
    void checkForUpdates();
    /// Opens the user guide that comes with the program (the main bundle's "userguide.html") in the web browser;
    /// when nothing could show it, tells the user where the file is, and when it is missing, that.
    void getUserGuide();
    /// Opens the help that comes with the program (the main bundle's "velora.html") in the desktop's browser;
    /// tells the user when it is missing or nothing could open it.
    void showHelp();
    /// Shows the media browser, or hides it when it is visible.
    void showMediaBrowser();
    VLMediaBrowser* mediaBrowser() const;
    /// Runs the camera capture, then offers what it recorded or saved to the current document.
    void showCameraCaptureWindow();
    /// Shows the preferences window (curve colours, switches, render folder).
    void showPreferences();
    /// The debug switches: tag 0 draws the mesh wireframe when `checked` (any other state clears it). A change
    /// posts `VLDrawingContentDidChange`, so every pane redraws with it.
    void debugAction(int tag, Qt::CheckState state);
    /// The Add Image command of a window: the user picks a picture or movie for the window's import, which asks
    /// about another size and reports a file it cannot open.
    void addImageToDocument(VLDocumentWindowController& controller);

private:
    VLApplicationController();
    ~VLApplicationController() override;
    void showStartupWindow();
    /// The window of the current document; nullptr without one.
    VLDocumentWindowController* currentWindowController() const;
    /// The window the application's own alerts and dialogs open over: the current document's, else the active one.
    QWidget* alertWindow() const;
    /// What the user is told when a guide does not open: the alert's title, and its sentence naming the file when
    /// nothing could show it or when it is missing.
    struct GuideTexts {
        const char* titleKey;
        const char* notOpenedKey;
        const char* missingKey;
    };
    /// The guide `name`.html where the guides are; nullopt when it is not there.
    std::optional<std::filesystem::path> guidePath(const char* name) const;
    /// Opens the guide `name` in the browser; when it is missing or nothing could show it, says which.
    /// `desktopOpensGuide` is what desktopOpens answered for it already in the same gesture, if it was asked.
    void openGuide(const char* name, const GuideTexts& texts, std::optional<bool> desktopOpensGuide = std::nullopt);
    /// Hands `url` to the URL opener, or to the desktop's launcher when `desktopOpensUrl` says it has a program.
    bool openUrl(const QUrl& url, bool desktopOpensUrl) const;
    void storeCurveColor(std::shared_ptr<NSColor>& stored, const char* key, const std::shared_ptr<NSColor>& color);
    /// Hands the colours and the switches to the curve drawing and the editor panes.
    void applyCurveDrawingStyle() const;

    VLDocumentController* documentController_ = nullptr;
    VLUserPrompts* prompts_ = nullptr;
    std::unique_ptr<VLUserPrompts> qtPrompts_;
    YKCameraCaptureFactory cameraCaptureFactory_;
    std::unique_ptr<YKCameraCaptureController> captureController_;
    std::function<bool(const QUrl&)> urlOpener_;
    bool replacedOpenerHasDesktop_ = true;
    std::filesystem::path examplesFolder_;
    std::filesystem::path guidesFolder_;
    std::unique_ptr<VLStartupWindow> startupWindow_;
    std::unique_ptr<VLMediaBrowser> mediaBrowser_;
    std::unique_ptr<VLPreferencesWindow> preferencesWindow_;

    std::shared_ptr<NSColor> selectedCurveColor_;
    std::shared_ptr<NSColor> normalCurveColor_;
    int maxTextureSize_ = 0;
    bool usesSmartFit_ = false;
    bool usesAutoBezier_ = true;
    int startupChoice_ = 2;
};

#pragma once
#include "VLWindowAction.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QMainWindow;
class QScrollArea;
class QWidget;
class VLBlendMotionController;
class VLTransitionKeyEditor;
class YKChannelView;
class VLDocument;
class VLDocumentWindowLayout;
class VLEditorPaneContainer;
class VLEditorTools;
class VLEditorToolsController;
class VLFullscreenController;
class VLOpenGLEditorView;
class VLPanesController;
class VLPlaybackController;
class VLStackCollectionView;
class VLTimeline;
class VLUserPrompts;
class YKBackgroundView;
class YKSplitView;
class YKStackedView;

/// The window side of one open document: it owns the document's window and everything in it (split views,
/// editor panes, inspector, timeline) and wires them to the document. The document controller makes one per
/// open document and keeps it as long as the document is open; the model never sees this class.
///
/// The window is built when the controller is made (`windowControllerDidLoadNib`): the document's OpenGL
/// contexts (its hardware context a Qt context, so that the panes share its textures), the layout of
/// `prepareDocumentWindow`, and the wiring of the inspector, frame rate, timeline, targets and tool.
class VLDocumentWindowController : public QObject {
    Q_OBJECT
public:
    explicit VLDocumentWindowController(std::shared_ptr<VLDocument> document, QObject* parent = nullptr);
    ~VLDocumentWindowController() override;

    QMainWindow* window() const;
    const std::shared_ptr<VLDocument>& document() const { return document_; }

    /// Asked when the user closes the window (title-bar button, Close, Quit); false keeps it open. The document
    /// controller answers it with its unsaved-changes question. Without a handler the window closes.
    std::function<bool()> shouldClose;

    /// The commands of this window that its menu bar sends here, by name ("maximizeImagePane:",
    /// "toggleTimeline:", "selectTool:0"...). The parts of the window register theirs; the menu looks them up
    /// each time it opens, so a registration made later still reaches it.
    std::map<std::string, VLWindowAction> windowActions;

    /// Where the window's questions go (removing an image, changing the frame rate, the render sheet's); the
    /// process's Qt prompts until set. Not owned: it outlives the window.
    void setPrompts(VLUserPrompts* prompts);
    VLUserPrompts& prompts() const;

    // ---- what the window holds (for the inspector, timeline and editor panes) ----
    /// Editing area above the timeline; main area beside the inspector; the three editor panes side by side.
    YKSplitView* timeSV() const { return timeSV_; }
    YKSplitView* toolsSV() const { return toolsSV_; }
    YKSplitView* editorSplitView() const { return editorSplitView_; }
    VLDocumentWindowLayout& layout() const { return *layout_; }
    /// The backgrounds behind the timeline and the inspector.
    YKBackgroundView* timeLineBkg() const { return timeLineBkg_; }
    YKBackgroundView* toolsBkgView() const { return toolsBkgView_; }
    /// Where the timeline goes: `setTimelineView` puts it there.
    void setTimelineView(QWidget* timeline);
    QWidget* timelineView() const { return timelineView_; }
    /// The selected target's stacks with their menus, in the timeline's header column beside the stack rows.
    VLStackCollectionView* stackCollectionView() const;
    /// The inspector's stacked panes; `preparePanes` fills it.
    YKStackedView* inspectorStackView() const { return inspectorStackView_; }
    /// The editor panes in their frames, in id order (0 left, 1 middle, 2 right), once the window is prepared.
    const std::vector<VLEditorPaneContainer*>& editorContainers() const { return editorContainers_; }
    /// The editor panes themselves, in id order.
    std::vector<VLOpenGLEditorView*> editorViews() const;
    /// The tool choice and channel pop-ups of the panes, and the actions on the selected target's curves.
    VLEditorTools& editorTools() const { return *editorTools_; }
    /// The inspector's panes and their controllers.
    VLPanesController& panesController() const { return *panesController_; }
    /// The frame-rate pop-up the window took from the panes controller.
    QComboBox* ratePU() const { return ratePU_; }
    /// The window's full screen (a child of this controller, made by the editor commands on first use); nullptr
    /// before.
    VLFullscreenController* fullscreenController() const;

    // ---- set-up ----
    /// The window's set-up after its parts exist, in order: the document's contexts, the panes controller and
    /// `prepareDocumentWindow`, the editor panes' drops joined to the panes' import, the frame-rate pop-up, the timeline's bindings, the targets' selection, the
    /// missing movies, tool 2 and the channel pop-ups. Runs once, from the constructor. Contexts that cannot be
    /// made are logged; the window is laid out without them.
    void windowControllerDidLoadNib();
    /// Lays the window out: background, the three editor panes with their channels, the inspector; the dividers
    /// follow when the window is first shown.
    void prepareDocumentWindow();
    /// Puts the inspector's panes into its stacked view, in order, and folds panes 2 and 3 (layers and document)
    /// away.
    void preparePanes(const std::vector<QWidget*>& panes, const std::vector<std::string>& labels);

public slots:
    // ---- the window's actions (the menus call them) ----
    /// Editor 0 alone, or the three panes back in thirds.
    void toggleEditor();
    /// The preview alone, or the three panes back in thirds.
    void togglePreview();
    /// Folds the timeline away, or reopens it 120 points high.
    void toggleTimeline();
    /// Folds the inspector away, or reopens it at the width it keeps.
    void toggleInfo();
    /// The inspector's first pane alternates between 480 and 230 points high; nothing while it is folded.
    void maximizeImagePane();

signals:
    /// The window became the active one: its document is the current document.
    void becameMain(VLDocumentWindowController* controller);
    /// The window is going away (after `shouldClose` agreed); the controller is deleted later.
    void willClose(VLDocumentWindowController* controller);

private:
    class Window;
    void buildWindow();
    void assignEditorChannels();
    /// The window's commands for its menu bar (`windowActions`).
    void registerWindowActions();
    /// The part of `prepareDocumentWindow` that needs the window's geometry, which Qt gives a window only when it
    /// is first shown: the measured timeline and inspector sizes, the editor dividers at thirds, and the timeline
    /// or inspector folded away when the user's defaults say so. Runs once.
    void layOutDividers();
    /// The window is on screen for the first time: the dividers, then the missing-movies sheet if one waits.
    void windowDidShowFirstTime();
    /// The model's and the window's side of closing: the editor area comes back from full screen, playback stops,
    /// movies are let go, bindings end, and the panes' contexts leave the document's pool.
    void windowWillClose();
    // Wiring that other parts of the window complete as they arrive (each a no-op until then).
    void givePanesControllerTheDocument();
    /// The editor panes' drops go through the panes controller's media import.
    void shareMediaImport();
    void takeRatePopUp();
    void bindTimeline();
    void unbindTimeline();
    void bindTargetsSelection();
    void unbindTargetsSelection();
    void runMissingMoviesWindow();
    /// The blend and motion editor of this window (View > Curves, a double click on a transition).
    VLBlendMotionController* blendMotionController();
    /// The channel editor panel of this window, made on first use: a double click on a key of the blend and
    /// motion editor or of the inspector's blend view opens it on that key.
    VLTransitionKeyEditor* transitionKeyEditor();
    /// The keys of `view` (a curve view of the selected transition) double-clicked there open in the panel.
    void editKeysFrom(YKChannelView* view);
    /// The drawing tools as a tool bar of the window, following the document's tool.
    void installToolBar();
    /// Names the editor panes, the timeline, the inspector's sections and the tools for screen readers.
    void nameViewsForAccessibility();

    std::shared_ptr<VLDocument> document_;
    Window* window_ = nullptr;
    std::unique_ptr<VLEditorTools> editorTools_;
    std::unique_ptr<VLDocumentWindowLayout> layout_;
    VLPanesController* panesController_ = nullptr; // a child of this controller
    QComboBox* ratePU_ = nullptr;
    YKSplitView* timeSV_ = nullptr;
    YKSplitView* toolsSV_ = nullptr;
    YKSplitView* editorSplitView_ = nullptr;
    YKBackgroundView* timeLineBkg_ = nullptr;
    YKBackgroundView* toolsBkgView_ = nullptr;
    QWidget* timelineView_ = nullptr;
    QPointer<VLTimeline> timeline_; // inside timelineView_, which may go before this controller
    QPointer<VLStackCollectionView> stackCollectionView_; // inside the timeline
    VLPlaybackController* playback_ = nullptr;      // a child of this controller
    VLBlendMotionController* blendMotion_ = nullptr; // a child of this controller
    VLTransitionKeyEditor* keyEditor_ = nullptr;     // a child of this controller
    VLEditorToolsController* toolsController_ = nullptr; // a child of this controller
    QScrollArea* inspectorScroller_ = nullptr;
    YKStackedView* inspectorStackView_ = nullptr;
    std::vector<VLEditorPaneContainer*> editorContainers_;
    VLUserPrompts* prompts_ = nullptr;
    bool dividersLaidOut_ = false;
    bool missingMoviesPending_ = false;
    bool closed_ = false;
};

// What happens once the document window exists and when it closes: the document's OpenGL contexts, the wiring of
// the window's parts to the document, and their unwiring.
#include "VLDocumentWindowController.h"

#include "NSException.h"
#include "PMContextPool.h"
#include "VLApplicationController.h"
#include "VLBlendMotionController.h"
#include "VLDocument.h"
#include "VLEditorPaneContainer.h"
#include "VLEditorTools.h"
#include "VLEditorToolsController.h"
#include "VLFullscreenController.h"
#include "VLInspectorBlendViews.h"
#include "VLModelStrings.h"
#include "VLMissingMoviesWindow.h"
#include "VLMorphTargetsController.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLPlaybackController.h"
#include "VLQtOffscreenContext.h"
#include "VLStackCollectionView.h"
#include "VLTimeline.h"
#include "VLTransitionKeyEditor.h"
#include "YKChannelView.h"
#include "YKDebug.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMessageBox>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QMainWindow>
#include <QVBoxLayout>

namespace {

// Drawing tool 2 (Bézier curves) is the tool a window opens with.
constexpr int64_t InitialToolIndex = 2;

// The document's hardware context, and the image filter's beside it, are Qt contexts: the panes' contexts share
// Qt's global context, and contexts of different kinds cannot share textures.
std::shared_ptr<GLContext> makeQtContext(const GLPixelFormat& format, const GLContext*) {
    return VLMakeQtOffscreenContext(format);
}

} // namespace

void VLDocumentWindowController::windowControllerDidLoadNib() {
    document_->setHardwareContextMaker(makeQtContext);
    try {
        document_->setUpContexts();
        // The application keeps the largest texture side of the editors' pool, less 2, for the interface.
        if (const int limit = document_->hardwarePool().maxTextureSize(); limit > 0)
            VLApplicationController::sharedController().setMaxTextureSize(limit - 2);
    } catch (const NSException& error) {
        YKLogError("The document window has no OpenGL contexts: {} {}", error.name(), error.reason());
    }
    givePanesControllerTheDocument();
    prepareDocumentWindow();
    shareMediaImport();
    takeRatePopUp();
    bindTimeline();
    bindTargetsSelection();
    runMissingMoviesWindow();
    installToolBar();
    nameViewsForAccessibility();
    editorTools_->setSelectedToolIndex(InitialToolIndex);
    toolsController_->syncToolSelection();
    editorTools_->refreshChannelPopUps();
}

void VLDocumentWindowController::installToolBar() {
    toolsController_ = new VLEditorToolsController(*editorTools_, *document_, window(), this);
    QToolBar* bar = window()->addToolBar(QString::fromStdString(VLLocalizedString("toolbar_tools")));
    bar->setObjectName(QStringLiteral("tools"));
    bar->setMovable(false);
    bar->addActions(toolsController_->toolGroup()->actions());
}

void VLDocumentWindowController::windowWillClose() {
    if (closed_)
        return;
    closed_ = true;
    // The editor area goes with the window it belongs to, not with the full-screen window left on the screen.
    if (VLFullscreenController* fullscreen = fullscreenController())
        fullscreen->exitFullscreen();
    // Playback stops and every movie texture lets its movie go; the application forgets the current document
    // through `willClose`.
    document_->windowWillClose();
    unbindTimeline();
    unbindTargetsSelection();
    // Our form of giving up the panes' drawables: their contexts leave the document's pool.
    for (VLEditorPaneContainer* pane : editorContainers_)
        pane->disconnectDocument();
}

// ---- wiring the other parts of the window complete ----

void VLDocumentWindowController::givePanesControllerTheDocument() {
    panesController_->setWindow(window());
    panesController_->setEditorTools(editorTools_.get());
    panesController_->setDocument(document_);
}

void VLDocumentWindowController::shareMediaImport() {
    // The document keeps one picture or movie waiting for a size decision: every drop target of the window takes
    // its files through the one import, so a second drop queues behind an open sheet instead of replacing what
    // waits there.
    for (VLOpenGLEditorView* view : editorViews())
        view->setMediaImportController(panesController_->mediaImportController());
}

void VLDocumentWindowController::takeRatePopUp() {
    ratePU_ = panesController_->ratePU();
    if (!ratePU_)
        return;
    const QSignalBlocker quiet(ratePU_);
    ratePU_->setCurrentIndex(int(document_->indexOfSelectedFrameRate()));
    // Choosing a rate (with its confirmation and the custom-rate panel) is the playback controller's: it takes
    // the pop-up over when the timeline is bound.
}

void VLDocumentWindowController::bindTimeline() {
    // The timeline view's "time", "selectionStart" and "selectionStop" follow the document's editing time and time
    // selection; the transport keys and the rate pop-up drive the document's playback.
    VLTimeline* timeline = nullptr;
    setTimelineView(VLTimeline::makeScrollArea(nullptr, &timeline));
    timeline_ = timeline;
    timeline_->setDocument(document_.get());
    timeline_->bindToDocument();
    timeline_->showBlendMotionEditor = [this](VLMorphTransition*) { blendMotionController()->showWindow(); };
    if (VLInspectorBlendViews* blend = panesController_->blendViews())
        editKeysFrom(blend->channelView());
    // The selected target's stacks, each with its menu, stand in the header column beside their rows.
    auto* header = new QVBoxLayout(timeline_->headerContainer());
    header->setContentsMargins(0, 0, 0, 0);
    stackCollectionView_ = new VLStackCollectionView;
    stackCollectionView_->setObjectName("stackCollectionView");
    header->addWidget(stackCollectionView_);
    stackCollectionView_->setDocument(document_.get());
    playback_ = new VLPlaybackController(*document_, {}, this);
    playback_->installActions(window());
    if (ratePU_)
        playback_->setRatePopUp(ratePU_);
}

VLStackCollectionView* VLDocumentWindowController::stackCollectionView() const {
    return stackCollectionView_;
}

void VLDocumentWindowController::unbindTimeline() {
    if (stackCollectionView_)
        stackCollectionView_->setDocument(nullptr);
    if (timeline_)
        timeline_->documentWillClose();
    if (playback_)
        playback_->documentWillClose();
    if (blendMotion_) {
        blendMotion_->setDocument(nullptr);
        if (blendMotion_->window())
            blendMotion_->window()->hide();
    }
    if (keyEditor_)
        keyEditor_->documentWillClose();
}

VLBlendMotionController* VLDocumentWindowController::blendMotionController() {
    // One blend and motion editor per window, following this window's document; made on first use.
    if (!blendMotion_) {
        blendMotion_ = new VLBlendMotionController(this);
        blendMotion_->setDocument(closed_ ? nullptr : document_.get());
        blendMotion_->setNextResponder(window());
        connect(blendMotion_, &VLBlendMotionController::editKeysRequested, this, [this] {
            if (YKChannelView* view = blendMotion_->channelView(); view && !closed_)
                transitionKeyEditor()->editKeysOf(*view);
        });
    }
    return blendMotion_;
}

VLTransitionKeyEditor* VLDocumentWindowController::transitionKeyEditor() {
    if (!keyEditor_)
        keyEditor_ = new VLTransitionKeyEditor(*document_, window(), this);
    return keyEditor_;
}

void VLDocumentWindowController::editKeysFrom(YKChannelView* view) {
    if (!view)
        return;
    connect(view, &YKChannelView::editKeysRequested, this, [this, view = QPointer<YKChannelView>(view)] {
        if (view && !closed_)
            transitionKeyEditor()->editKeysOf(*view);
    });
}

void VLDocumentWindowController::bindTargetsSelection() {
    // Bound by the panes controller's `setDocument` already; binding again is a no-op.
    panesController_->targetsController()->bindSelectionToDocument();
}

void VLDocumentWindowController::unbindTargetsSelection() {
    panesController_->targetsController()->unbindSelection();
}

void VLDocumentWindowController::runMissingMoviesWindow() {
    // A sheet on the window: it opens once the window is on screen.
    if (!window()->isVisible()) {
        missingMoviesPending_ = true;
        return;
    }
    missingMoviesPending_ = false;
    VLMissingMoviesWindow::showIfNeeded(*document_, window());
}

void VLDocumentWindowController::windowDidShowFirstTime() {
    layOutDividers();
    if (!missingMoviesPending_)
        return;
    missingMoviesPending_ = false;
    // Once the show that brings the window up has put it on screen, raised and activated it: shown from its show
    // event, the sheet came on screen first, and the window then in front of it.
    QTimer::singleShot(0, this, [this] { VLMissingMoviesWindow::showIfNeeded(*document_, window()); });
}

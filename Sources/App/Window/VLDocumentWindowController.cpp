#include "VLDocumentWindowController.h"

#include "VLBlendMotionController.h"
#include "VLDocument.h"
#include "VLDocumentWindowLayout.h"
#include "VLEditorTools.h"
#include "VLEditorToolsController.h"
#include "VLFullscreenController.h"
#include "VLPanesController.h"
#include "VLPlaybackController.h"
#include "VLUserPrompts.h"
#include "YKSplitView.h"
#include "YKStackedView.h"

#include <QAction>
#include <QCloseEvent>
#include <QMessageBox>
#include <QEvent>
#include <QMainWindow>

/// The top-level window: it reports activation and lets the controller veto a close.
class VLDocumentWindowController::Window : public QMainWindow {
public:
    explicit Window(VLDocumentWindowController& owner) : owner_(owner) { setAttribute(Qt::WA_DeleteOnClose, false); }

protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        // The panes have their geometry by now (Qt lays the children out before the window's show event).
        owner_.windowDidShowFirstTime();
    }
    void closeEvent(QCloseEvent* event) override {
        if (owner_.shouldClose && !owner_.shouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        owner_.windowWillClose();
        emit owner_.willClose(&owner_);
    }
    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        // The document controller makes the document the current one and redisplays it.
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            emit owner_.becameMain(&owner_);
    }

private:
    VLDocumentWindowController& owner_;
};

VLDocumentWindowController::VLDocumentWindowController(std::shared_ptr<VLDocument> document, QObject* parent)
    : QObject(parent), document_(std::move(document)), window_(new Window(*this)),
      editorTools_(std::make_unique<VLEditorTools>(*document_)), panesController_(new VLPanesController(this)) {
    buildWindow();
    windowControllerDidLoadNib();
    registerWindowActions();
}

VLDocumentWindowController::~VLDocumentWindowController() {
    // The editor area comes back from full screen while its place and the split views' delegate (`layout_`) are
    // still there: QObject would delete the full-screen controller, and with it move the area back, only after
    // this class's members and the window are gone.
    delete fullscreenController();
    // Children that point at the document let it go now: QObject deletes them only after this class's members.
    unbindTimeline();
    // The panes leave the document's pool as they go; the tools must not point at them any more.
    editorTools_->setEditorViews({});
    editorTools_->setChannelPopUps({});
    panesController_->setEditorTools(nullptr);
    delete window_;
}

VLFullscreenController* VLDocumentWindowController::fullscreenController() const {
    return findChild<VLFullscreenController*>(QString(), Qt::FindDirectChildrenOnly);
}

QMainWindow* VLDocumentWindowController::window() const {
    return window_;
}

void VLDocumentWindowController::setPrompts(VLUserPrompts* prompts) {
    prompts_ = prompts;
    panesController_->setPrompts(prompts);
    if (playback_)
        playback_->setPrompts(prompts);
}

VLUserPrompts& VLDocumentWindowController::prompts() const {
    return prompts_ ? *prompts_ : VLDefaultUserPrompts();
}

// ---- actions ----

void VLDocumentWindowController::registerWindowActions() {
    auto shown = [](YKSplitView* view) { return [view] { return !view->isSubviewCollapsed(1); }; };
    // Checked while the one pane is shown alone.
    windowActions["toggleEditor:"] = {[this] { toggleEditor(); }, {}, [this] {
                                          return editorSplitView_->isSubviewCollapsed(1) &&
                                                 editorSplitView_->isSubviewCollapsed(2);
                                      }};
    windowActions["togglePreview:"] = {[this] { togglePreview(); }, {}, [this] {
                                           return editorSplitView_->isSubviewCollapsed(0) &&
                                                  editorSplitView_->isSubviewCollapsed(1);
                                       }};
    windowActions["toggleTimeline:"] = {[this] { toggleTimeline(); }, {}, shown(timeSV_)};
    windowActions["toggleInfo:"] = {[this] { toggleInfo(); }, {}, shown(toolsSV_)};
    windowActions["toggleInspector:"] = windowActions["toggleInfo:"];
    if (toolsController_) {
        const std::pair<const char*, QAction*> commands[] = {
            {"addFrame:", toolsController_->addFrameAction()},
            {"detectFace:", toolsController_->detectFaceAction()},
            {"reverseImageOrder:", toolsController_->reverseImageOrderAction()},
            {"copyCurvesRight:", toolsController_->copyCurvesRightAction()},
            {"copyCurvesLeft:", toolsController_->copyCurvesLeftAction()},
            {"recomputeAutoBezier:", toolsController_->recomputeAutoBezierAction()},
            {"setKeyframe:", toolsController_->setKeyframeAction()},
            {"unsetKeyframe:", toolsController_->unsetKeyframeAction()},
        };
        for (const auto& command : commands) {
            QAction* action = command.second;
            // Shown disabled where it would change nothing (no curve to copy, one image to reverse, ...).
            windowActions[command.first] = {[action] { action->trigger(); },
                                            [tools = toolsController_, action] { return tools->canPerform(action); },
                                            {}};
        }
    }
    windowActions["toggleCurves:"] = {[this] { blendMotionController()->toggleCurves(); }, {},
                                      [this] { return blendMotion_ && blendMotion_->isWindowVisible(); }};
    windowActions["maximizeImagePane:"] = {
        [this] { maximizeImagePane(); }, [this] { return !inspectorStackView_->isCollapsedAtIndex(0); }, {}};
    // Add Image, Add Movie, Replace Image and Remove Image go through the panes' import, with its size sheets
    // and its reports of files that cannot be opened.
    panesController_->registerWindowActions(windowActions);
}

void VLDocumentWindowController::toggleEditor() {
    layout_->toggleEditor();
}

void VLDocumentWindowController::togglePreview() {
    layout_->togglePreview();
}

void VLDocumentWindowController::toggleTimeline() {
    layout_->toggleTimeline();
}

void VLDocumentWindowController::toggleInfo() {
    layout_->toggleInfo();
}

void VLDocumentWindowController::maximizeImagePane() {
    if (inspectorStackView_->viewCount() == 0)
        return;
    if (QWidget* firstPane = inspectorStackView_->itemAtIndex(0).contentView())
        VLDocumentWindowLayout::maximizeImagePane(*inspectorStackView_, *firstPane);
}

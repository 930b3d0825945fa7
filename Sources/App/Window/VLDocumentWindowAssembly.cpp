// The document window's parts and their layout.
#include "VLDocumentWindowController.h"

#include "NSUserDefaults.h"
#include "VLBackgroundView.h"
#include "VLDocument.h"
#include "VLDocumentWindowLayout.h"
#include "VLEditorPaneContainer.h"
#include "VLEditorTools.h"
#include "VLImages.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "YKBackgroundView.h"
#include "YKFocusedWheelControls.h"
#include "YKImageBackground.h"
#include "YKPanelScrollArea.h"
#include "YKSplitView.h"
#include "YKStackedView.h"
#include "YKWheelUndoGrouping.h"

#include <QLayout>
#include <QMainWindow>
#include <QVBoxLayout>

namespace {

// The window as it first opens; the timeline's height and the inspector's width measured from it stay those
// panes' sizes (the inspector as narrow as its texts allow). Three editors of at least 260 points fit beside it.
constexpr int InitialWidth = 1280;
constexpr int InitialHeight = 800;
constexpr int InitialTimelineHeight = 150;
constexpr int ThickDivider = 9;
constexpr int ThinDivider = 1;
// Inside the inspector's and the timeline's framed backgrounds ("toolsbkg_v4" is cut 15, 16, 15, 16).
constexpr int PanelInset = 6;

// The artwork behind the timeline and the inspector, one object for every window.
const std::shared_ptr<YKImageBackground>& toolsBackground() {
    static const auto background =
        std::make_shared<YKImageBackground>(VLImageNamed("toolsbkg_v4"), std::array<int32_t, 4>{15, 16, 15, 16}, true);
    return background;
}

YKBackgroundView* framedPanel() {
    auto* panel = new YKBackgroundView;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(PanelInset, PanelInset, PanelInset, PanelInset);
    return panel;
}

// Registered defaults aside, a missing value counts as YES: a window shows its timeline and inspector unless the
// user said otherwise.
bool showsAtLaunch(const std::string& key) {
    const NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    return !defaults.objectForKey(key) || defaults.boolForKey(key);
}

} // namespace

void VLDocumentWindowController::buildWindow() {
    editorSplitView_ = new YKSplitView(Qt::Horizontal);
    editorSplitView_->setHandleWidth(ThinDivider);

    timeLineBkg_ = framedPanel();
    timeSV_ = new YKSplitView(Qt::Vertical);
    timeSV_->setHandleWidth(ThinDivider);
    timeSV_->addWidget(editorSplitView_);
    timeSV_->addWidget(timeLineBkg_);

    toolsBkgView_ = framedPanel();
    inspectorScroller_ = new YKPanelScrollArea;
    inspectorScroller_->setFrameShape(QFrame::NoFrame);
    inspectorScroller_->setWidgetResizable(false);
    inspectorScroller_->viewport()->setAutoFillBackground(false);
    inspectorStackView_ = new YKStackedView;
    inspectorScroller_->setWidget(inspectorStackView_);
    // The stacked view follows its parent's width: the scroll area's viewport is that parent now.
    inspectorScroller_->viewport()->installEventFilter(inspectorStackView_);
    toolsBkgView_->layout()->addWidget(inspectorScroller_);

    toolsSV_ = new YKSplitView(Qt::Horizontal);
    toolsSV_->setHandleWidth(ThinDivider);
    toolsSV_->addWidget(timeSV_);
    toolsSV_->addWidget(toolsBkgView_);

    window()->setCentralWidget(toolsSV_);
    window()->resize(InitialWidth, InitialHeight);
    layout_ = std::make_unique<VLDocumentWindowLayout>(timeSV_, toolsSV_, editorSplitView_);
}

void VLDocumentWindowController::prepareDocumentWindow() {
    // A neutral grey behind everything, calibrated white 0.68.
    QPalette palette = window()->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.68f, 0.68f, 0.68f, 1.0f));
    window()->setPalette(palette);
    window()->setAutoFillBackground(true);

    timeLineBkg_->setBackground(toolsBackground());
    toolsBkgView_->setBackground(toolsBackground());

    timeSV_->setHandleWidth(ThickDivider);
    for (int32_t editorID = 0; editorID < 3; ++editorID) {
        auto* pane = new VLEditorPaneContainer(*document_, editorID);
        editorSplitView_->addWidget(pane);
        editorContainers_.push_back(pane);
        connect(pane->channelPopUp(), &QComboBox::activated, this,
                [this, pane] { editorTools_->changeEditedChannel(*pane->channelPopUp()); });
    }
    const std::vector<VLOpenGLEditorView*> views = editorViews();
    editorTools_->setEditorViews({views.begin(), views.end()});
    editorTools_->setChannelPopUps({editorContainers_[0]->channelPopUp(), editorContainers_[1]->channelPopUp()});
    editorSplitView_->setSizes({1, 1, 1}); // shares until the dividers are placed
    assignEditorChannels();
    preparePanes(panesController_->inspectorPanes(), VLPanesController::inspectorLabels());
    // Scrolling the inspector must not change the field that passes under the pointer, and the wheel turned on
    // the field the user works in is one undo step, as a slider's drag is.
    YKScrollWheelOverUnfocusedControls(inspectorScroller_);
    new YKWheelUndoGrouping(inspectorScroller_, [document = document_.get()] { return document->undoManager(); });
    // The dividers are placed once the window has its geometry: when it is first shown (layOutDividers).
}

void VLDocumentWindowController::layOutDividers() {
    if (dividersLaidOut_)
        return;
    dividersLaidOut_ = true;
    // The sizes the window is designed with, then measured as the panes' own: the inspector as narrow as its
    // panes, their labels and its scroll bar allow in this system's fonts and style.
    const int toolsWidth = toolsBkgView_->minimumSizeHint().width();
    toolsSV_->setSizes({toolsSV_->width() - toolsSV_->handleWidth() - toolsWidth, toolsWidth});
    timeSV_->setSizes({timeSV_->height() - timeSV_->handleWidth() - InitialTimelineHeight, InitialTimelineHeight});
    // The timeline's height and the inspector's width as laid out now stay theirs; the editors go to thirds.
    layout_->prepare();
    if (!showsAtLaunch("showsTimelineAtLaunch"))
        toggleTimeline();
    if (!showsAtLaunch("showsInfoPaneAtLaunch"))
        toggleInfo();
}

std::vector<VLOpenGLEditorView*> VLDocumentWindowController::editorViews() const {
    std::vector<VLOpenGLEditorView*> views;
    for (VLEditorPaneContainer* pane : editorContainers_)
        views.push_back(pane->editorView());
    return views;
}

void VLDocumentWindowController::assignEditorChannels() {
    // The right pane shows the preview in every target; the left one the selected target's first image, and
    // once a real picture is in, the middle one the second image, or the warp while there is only one.
    for (const auto& target : document_->morphTargets())
        target->setChannelForEditor(VLPreviewChannel, 2);
    VLMorphTarget* selected = document_->selectedMorphTarget();
    if (!selected)
        return;
    selected->setChannelForEditor(0, 0);
    if (document_->srcImageSet())
        selected->setChannelForEditor(selected->textureCount() < 2 ? VLWarpChannel : 1, 1);
}

void VLDocumentWindowController::preparePanes(const std::vector<QWidget*>& panes,
                                              const std::vector<std::string>& labels) {
    inspectorStackView_->addViews(panes, labels);
    // A new window shows the channels and the selected curve; the layers and the document are folded away.
    for (int32_t index : {2, 3})
        if (!inspectorStackView_->isCollapsedAtIndex(index))
            inspectorStackView_->toggleViewAtIndex(index);
}

void VLDocumentWindowController::setTimelineView(QWidget* timeline) {
    if (timelineView_)
        timelineView_->deleteLater();
    timelineView_ = timeline;
    if (timeline)
        timeLineBkg_->layout()->addWidget(timeline);
}

/*
 * Keeps a curve view, its tools and its snap pop-up in step with the document's selected
 * transition. `update` does the work: it looks the selection up afresh, fills or empties the curve
 * view and enables or disables the widgets together. It runs at construction, on `setDocument` and
 * whenever the observation of the document reports a change. The widgets belong to `viewParent`
 * and may go before this object, so they are held in `QPointer`s.
 */
#include "VLInspectorBlendViews.h"

#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLTransitionChannelView.h"
#include "YKChannelView.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QWidget>

VLInspectorBlendViews::VLInspectorBlendViews(QWidget* viewParent, QObject* parent) : QObject(parent) {
    channelView_ = new YKChannelView(viewParent);
    channelView_->setObjectName("blendingChannelView");
    VLConfigureTransitionChannelView(*channelView_);

    tools_ = new QWidget(viewParent);
    tools_->setObjectName("blendingTools");
    auto* layout = new QHBoxLayout(tools_);
    layout->setContentsMargins(0, 0, 0, 0);
    VLTransitionChannelToolButtons(*layout, *channelView_, tools_);
    layout->addStretch(1);

    snap_ = VLTransitionChannelSnapPopUp(*channelView_, viewParent);
    snap_->setObjectName("blendingSnap");
    // No document is set yet, so this leaves the curve view empty and the widgets disabled.
    update();
}

VLInspectorBlendViews::~VLInspectorBlendViews() = default;

YKChannelView* VLInspectorBlendViews::channelView() const {
    return channelView_;
}

QWidget* VLInspectorBlendViews::tools() const {
    return tools_;
}

QButtonGroup* VLInspectorBlendViews::toolButtons() const {
    // Looked up among the children of `tools_` at each call, so it is gone when they are.
    return tools_ ? tools_->findChild<QButtonGroup*>() : nullptr;
}

QComboBox* VLInspectorBlendViews::snap() const {
    return snap_;
}

void VLInspectorBlendViews::setDocument(VLDocument* document) {
    // The old document's observations end before the pointer changes, so none of them calls
    // `update` for the new one.
    observations_.clear();
    document_ = document;
    if (document_)
        observations_ = VLObserveSelectedTransition(*document_, [this] { update(); });
    update();
}

std::shared_ptr<VLMorphTransition> VLInspectorBlendViews::selectedTransition() const {
    VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    return target ? target->selectedTransition() : nullptr;
}

void VLInspectorBlendViews::update() {
    if (!channelView_)
        return;
    // Unlike the blend and motion editor, which keeps the last channel it showed, the inspector shows what is
    // selected now: a channel of a transition that is gone, or of another target, is nothing to edit here.
    const std::shared_ptr<VLMorphTransition> transition = selectedTransition();
    if (!transition) {
        VLShowTransitionChannels(*channelView_, nullptr, {});
    } else {
        const auto& motions = transition->motionChannels();
        VLShowTransitionChannels(*channelView_, transition->blendChannel(), {motions.begin(), motions.end()});
    }
    // Each pointer is tested by itself, as the widgets can be deleted one by one.
    for (QWidget* view :
         {static_cast<QWidget*>(channelView_.data()), tools_.data(), static_cast<QWidget*>(snap_.data())})
        if (view)
            view->setEnabled(transition != nullptr);
}

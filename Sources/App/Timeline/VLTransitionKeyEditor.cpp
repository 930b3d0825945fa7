#include "VLTransitionKeyEditor.h"

#include "VLDocument.h"
#include "VLLayer.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLTransitionChannelView.h"
#include "YKChannelArray.h"
#include "YKChannelEditorController.h"
#include "YKChannelView.h"

#include <QAction>
#include <QWidget>

namespace {

/// One channel of a transition as an element of the panel's outline, under the name the window gives it. It
/// keeps the transition, the channel's owner, alive while the panel lists it; the channel's owner and group stay
/// as the document set them.
class TransitionChannelElement : public YKChannelElement {
public:
    TransitionChannelElement(std::string name, std::shared_ptr<YKChannel> channel,
                             std::shared_ptr<VLMorphTransition> transition)
        : name_(std::move(name)), transition_(std::move(transition)) {
        array_->addChannel(channel);
    }
    std::string name() const override { return name_; }
    std::shared_ptr<YKChannelArray> channelArray() const override { return array_; }

private:
    std::string name_;
    std::shared_ptr<VLMorphTransition> transition_;
    std::shared_ptr<YKChannelArray> array_ = std::make_shared<YKChannelArray>();
};

} // namespace

VLTransitionKeyEditor::VLTransitionKeyEditor(VLDocument& document, QWidget* window, QObject* parent)
    : QObject(parent), document_(&document), window_(window), editor_(new YKChannelEditorController(this)) {
    editor_->setPanelParent(window);
    observations_ = VLObserveSelectedTransition(document, [this] { follow(); });
    follow();
}

VLTransitionKeyEditor::~VLTransitionKeyEditor() = default;

void VLTransitionKeyEditor::follow() {
    VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    const std::shared_ptr<VLMorphTransition> transition = target ? target->selectedTransition() : nullptr;
    std::vector<std::pair<std::string, const YKChannel*>> rows;
    std::vector<std::shared_ptr<YKChannelElement>> elements;
    const auto list = [&](std::string name, const std::shared_ptr<YKKeyFramedChannel>& channel) {
        if (!channel)
            return;
        rows.emplace_back(name, channel.get());
        elements.push_back(std::make_shared<TransitionChannelElement>(std::move(name), channel, transition));
    };
    if (transition) {
        list(VLLocalizedString("blend_motion_mode_blend"), transition->blendChannel());
        for (const auto& layer : target->layers())
            list(layer->name(), transition->motionChannelForLayer(layer.get()));
    }
    // Every edit of the document comes here: the outline is made again only when what it lists changed, so that
    // the channel chosen in it stays chosen while its keys are edited.
    if (rows == listed_)
        return;
    listed_ = std::move(rows);
    editor_->setElements(std::move(elements));
    editor_->expandOutlineView();
}

void VLTransitionKeyEditor::editKeysOf(const YKChannelView& view) {
    follow();
    editor_->editKeys(view.primaryChannel(), view.selectedKeys());
    // The keys of the window's commands (Undo, Copy, Paste, the transport) work in the panel as in the window;
    // its fields keep the keys they edit text with.
    if (QWidget* panel = editor_->channelEditorPanel(); panel && window_)
        for (QAction* action : window_->actions())
            if (!panel->actions().contains(action))
                panel->addAction(action);
}

void VLTransitionKeyEditor::documentWillClose() {
    observations_.clear();
    document_ = nullptr;
    follow();
    if (QWidget* panel = editor_->channelEditorPanel())
        panel->hide();
}

/*
 * Runs the floating editor for the blend and motion curves of the document's selected transition.
 * The window is built on first use, and the document, mode, layer selection and Show All setting
 * may all be set before that. Each of them, like each observed document change, ends in
 * `updateChannelView`, which picks the channel to edit and those drawn behind it. Presets are
 * applied to whichever channel the view then shows as primary.
 */
#include "VLBlendMotionController.h"

#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLTransitionChannelView.h"
#include "YKChannelUndoGroup.h"
#include "YKChannelView.h"
#include "YKDebug.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {
/// The editor's window: keys nothing in it handled go on to the document's window.
class BlendMotionWindow : public QWidget {
public:
    explicit BlendMotionWindow(VLBlendMotionController& controller) : QWidget(nullptr, Qt::Tool), controller_(controller) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // A copy of the event is sent on, and its accepted flag is carried back so that the sender
        // of the original learns whether the key was used. With no next responder the widget's own
        // handling applies.
        if (QWidget* next = controller_.nextResponder()) {
            QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                                ushort(event->count()));
            QApplication::sendEvent(next, &forwarded);
            event->setAccepted(forwarded.isAccepted());
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    VLBlendMotionController& controller_;
};
} // namespace

VLBlendMotionController::VLBlendMotionController(QObject* parent) : QObject(parent) {}

// The window has no parent widget to delete it, and it holds a reference to this controller, so it
// must go first.
VLBlendMotionController::~VLBlendMotionController() {
    delete window_.data();
}

void VLBlendMotionController::setDocument(VLDocument* document) {
    // The old document's observations end before the pointer changes; a null document leaves none.
    selectionObservations_.clear();
    document_ = document;
    if (document_)
        selectionObservations_ = VLObserveSelectedTransition(*document_, [this] { updateChannelView(); });
    updateChannelView();
}

QWidget* VLBlendMotionController::window() {
    if (!window_)
        windowDidLoad();
    return window_;
}

void VLBlendMotionController::showWindow() {
    // `window()` comes first because it creates `window_` and `channelView_`, which the next lines
    // use.
    window()->show();
    window_->raise();
    channelView_->setFocus();
}

void VLBlendMotionController::toggleCurves() {
    // A window just built by this call is not visible yet, so the first toggle shows it.
    if (window()->isVisible())
        window_->hide();
    else
        showWindow();
}

void VLBlendMotionController::windowDidLoad() {
    window_ = new BlendMotionWindow(*this);
    window_->setWindowTitle(tr("Blend and Motion"));
    window_->resize(420, 360);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    channelView_ = new YKChannelView(window_);
    YKLogVerbose("Blend and motion editor with channel view {}", static_cast<const void*>(channelView_));

    // The tools: select, add, hand, bound to the view's editing mode; snapping off or on, bound to its snap.
    auto* controls = new QHBoxLayout;
    mouseTools_ = VLTransitionChannelToolButtons(*controls, *channelView_, window_);
    VLConfigureTransitionChannelView(*channelView_);
    // The controls made without a parent get the window as theirs when the layouts holding them
    // are joined to the window's layout.
    snapPU_ = VLTransitionChannelSnapPopUp(*channelView_, nullptr);
    presetsPU_ = new QComboBox;
    for (const std::string& name : localizedTemplateNames())
        presetsPU_->addItem(QString::fromStdString(name));
    // `activated` is emitted for user choices only, so setting the index back to 0 does not call
    // `setTemplate` again. It also comes when the entry already current is chosen.
    connect(presetsPU_, &QComboBox::activated, this, [this](int entry) {
        setTemplate(entry);
        presetsPU_->setCurrentIndex(0); // the pop-up shows its title again
    });
    auto* modes = new QComboBox;
    modes->addItems({tr("Blend"), tr("Motion")});
    // The entry's index is the mode: 0 for blend, 1 for motion.
    connect(modes, &QComboBox::activated, this, [this](int mode) { setMode(mode); });
    auto* all = new QCheckBox(tr("Show All"));
    all->setChecked(showsAll_);
    connect(all, &QCheckBox::toggled, this, [this](bool on) { setShowsAll(on); });
    controls->addStretch();
    controls->addWidget(snapPU_);

    auto* top = new QHBoxLayout;
    top->addWidget(modes);
    top->addWidget(all);
    top->addStretch();
    top->addWidget(presetsPU_);
    auto* layout = new QVBoxLayout(window_);
    layout->addLayout(top);
    layout->addWidget(channelView_, 1);
    layout->addLayout(controls);
    // Changes made before the window existed had no view to act on; this call brings the new view
    // up to date with them.
    updateChannelView();
}

std::shared_ptr<VLMorphTransition> VLBlendMotionController::selectedTransition() const {
    VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    return target ? target->selectedTransition() : nullptr;
}

void VLBlendMotionController::setMode(int64_t mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    updateChannelView();
}

void VLBlendMotionController::setSelectedLayerIndexes(std::set<uint64_t> indexes) {
    selectedLayerIndexes_ = std::move(indexes);
    updateChannelView();
}

void VLBlendMotionController::setShowsAll(bool shows) {
    showsAll_ = shows;
    updateChannelView();
}

// In blend mode the blend channel is edited, with all motion channels behind it if Show All is on.
// In motion mode the selected layer's channel is edited, with only the blend channel behind it.
void VLBlendMotionController::updateChannelView() {
    const std::shared_ptr<VLMorphTransition> transition = selectedTransition();
    // Safe to call at any time: without a transition or a view it returns and changes nothing.
    if (!transition || !channelView_)
        return;
    std::vector<std::shared_ptr<YKChannel>> behind;
    if (mode_ == 0) {
        if (showsAll_)
            behind.assign(transition->motionChannels().begin(), transition->motionChannels().end());
        showChannels(transition->blendChannel(), std::move(behind));
        return;
    }
    const auto& motions = transition->motionChannels();
    // Motion mode needs exactly one selected layer whose index has a motion channel. With three
    // channels, a selection of {2} is shown, while {}, {0, 1} and {3} leave the view as it is.
    if (selectedLayerIndexes_.size() != 1 || *selectedLayerIndexes_.begin() >= motions.size())
        return;
    const std::shared_ptr<YKKeyFramedChannel>& motion = motions[*selectedLayerIndexes_.begin()];
    YKLogVerbose("Editing motion channel {}", motion->name());
    if (showsAll_)
        behind.push_back(transition->blendChannel());
    showChannels(motion, std::move(behind));
}

void VLBlendMotionController::showChannels(std::shared_ptr<YKChannel> primary,
                                           std::vector<std::shared_ptr<YKChannel>> secondaries) {
    VLShowTransitionChannels(*channelView_, std::move(primary), std::move(secondaries));
}

std::vector<std::string> VLBlendMotionController::localizedTemplateNames() {
    // The title takes entry 0, which moves each template's entry one above its index in
    // `templateNames()`.
    std::vector<std::string> names{VLLocalizedString("Presets")};
    for (std::string& name : YKKeyFramedChannel::localiazedTemplateNames())
        names.push_back(std::move(name));
    return names;
}

void VLBlendMotionController::setTemplate(int entry) {
    YKLogVerbose("Preset entry {}", entry);
    const std::vector<std::string>& templates = YKKeyFramedChannel::templateNames();
    // Entry 0 is the title and does nothing. With five templates, entries 1 to 5 pass and pick
    // templates 0 to 4.
    if (entry < 1 || size_t(entry) > templates.size() || !channelView_)
        return;
    // The view holds plain channels; one that is not key-framed, or no channel at all, gives null
    // here and the preset is ignored.
    if (auto* channel = dynamic_cast<YKKeyFramedChannel*>(channelView_->primaryChannel().get())) {
        // The group must stay a named variable: it spans the template call and closes at the end
        // of this block.
        YKChannelUndoGroup step(*channel); // the keys go and the template's come: one choice, one undo step
        channel->setFromTemplate(templates[size_t(entry - 1)]);
    }
}

/*
 * Edits the curves of a document's selected transition in a tool window that is built when first
 * asked for. The mode, the chosen layers and the show-all flag live in the controller, so they can
 * be set before the window exists; the widgets take them over when built. Document notifications,
 * the controls and the setters all lead to updateChannelView, which picks the channel to edit and
 * those behind it and hands them to the curve view. Presets take the other direction and write
 * into the channel that the view is editing.
 */
#include "VLBlendMotionController.h"

#include "VLDocument.h"
#include "VLInterfaceText.h"
#include "VLLayer.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLTransitionChannelView.h"
#include "YKChannelUndoGroup.h"
#include "YKChannelView.h"
#include "YKDebug.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
/// The editor's window: keys nothing in it handled go on to the document's window.
class BlendMotionWindow : public QWidget {
public:
    BlendMotionWindow(VLBlendMotionController& controller, QWidget* owner)
        : QWidget(owner, Qt::Tool), controller_(controller) {}

protected:
    // The key is sent as a fresh event, and sendEvent returns only after the receiver has handled
    // it, so a local object is enough. Copying the accepted flag back tells Qt whether the
    // document's window used the key.
    void keyPressEvent(QKeyEvent* event) override {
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

VLBlendMotionController::~VLBlendMotionController() {
    // The window refers back to this controller, so it must not outlive it. When the owner has
    // already deleted the window, the QPointer is null and the delete does nothing.
    delete window_.data();
}

void VLBlendMotionController::setDocument(VLDocument* document) {
    // The old document's observations go before the pointer changes, and for a null document none
    // replace them.
    selectionObservations_.clear();
    document_ = document;
    if (document_)
        selectionObservations_ = VLObserveSelectedTransition(*document_, [this] {
            // The list comes first: it may drop or replace the chosen layer, and updateChannelView
            // reads that choice to find the motion channel. updateLayerList does not refresh the
            // curves itself. The same order holds for the two calls at the end of setDocument.
            updateLayerList();
            updateChannelView();
        });
    updateLayerList();
    updateChannelView();
}

QWidget* VLBlendMotionController::window() {
    if (!window_)
        windowDidLoad();
    return window_;
}

void VLBlendMotionController::showWindow() {
    // Runs at each showing, so commands added to the document's window since the last one are
    // picked up.
    shareResponderActions();
    window()->show();
    window_->raise();
    window_->activateWindow();
    channelView_->setFocus();
}

bool VLBlendMotionController::isWindowVisible() const {
    return window_ && window_->isVisible();
}

void VLBlendMotionController::toggleCurves() {
    // Calls window() rather than testing window_, so the first toggle builds the window; a new one
    // is still hidden and therefore gets shown.
    if (window()->isVisible())
        window_->hide();
    else
        showWindow();
}

void VLBlendMotionController::shareResponderActions() {
    // The keys of the document window's commands (their shortcuts reach the widgets they were added to) come
    // before the curve view, which takes every key it is given: Space plays here as it does in the document window.
    if (!nextResponder_)
        return;
    QWidget* editor = window();
    // Actions already shared are skipped, which makes repeated calls harmless.
    for (QAction* action : nextResponder_->actions())
        if (!editor->actions().contains(action))
            editor->addAction(action);
}

// The curve view is made before the tool buttons and the snap pop-up, which are bound to it. The
// controls take their values from the controller before their signals are connected, so building
// the window does not run the setters. The list and the curves are filled last, when all widgets
// exist.
void VLBlendMotionController::windowDidLoad() {
    // A tool window of the document's window: above it, never lost behind it, and gone with it.
    window_ = new BlendMotionWindow(*this, nextResponder_);
    window_->setObjectName("blendMotionWindow");
    window_->setWindowTitle(VLLocalizedText("blend_motion_title"));
    window_->resize(480, 360);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    channelView_ = new YKChannelView(window_);
    connect(channelView_, &YKChannelView::editKeysRequested, this, &VLBlendMotionController::editKeysRequested);
    YKLogVerbose("Blend and motion editor with channel view {}", static_cast<const void*>(channelView_));

    // The tools: select, add, hand, bound to the view's editing mode; snapping off or on, bound to its snap.
    auto* controls = new QHBoxLayout;
    mouseTools_ = VLTransitionChannelToolButtons(*controls, *channelView_, window_);
    VLConfigureTransitionChannelView(*channelView_);
    snapPU_ = VLTransitionChannelSnapPopUp(*channelView_, nullptr);
    presetsPU_ = new QComboBox;
    presetsPU_->setObjectName("presets");
    for (const std::string& name : localizedTemplateNames())
        presetsPU_->addItem(QString::fromStdString(name));
    // QComboBox emits activated for the user's choices only, so going back to entry 0 does not run
    // this handler again.
    connect(presetsPU_, &QComboBox::activated, this, [this](int entry) {
        setTemplate(entry);
        presetsPU_->setCurrentIndex(0); // the pop-up shows its title again
    });
    // The order of the items is the mode number: row 0 is blend, row 1 is motion.
    modePU_ = new QComboBox;
    modePU_->setObjectName("mode");
    modePU_->addItems({VLLocalizedText("blend_motion_mode_blend"), VLLocalizedText("blend_motion_mode_motion")});
    modePU_->setCurrentIndex(int(mode_));
    connect(modePU_, &QComboBox::activated, this, [this](int mode) { setMode(mode); });
    auto* all = new QCheckBox(VLLocalizedText("blend_motion_show_all"));
    all->setObjectName("showsAll");
    all->setChecked(showsAll_);
    connect(all, &QCheckBox::toggled, this, [this](bool on) { setShowsAll(on); });
    controls->addStretch();
    controls->addWidget(snapPU_);

    // The layers whose motion the motion mode edits: one of them at a time.
    layerList_ = new QListWidget;
    layerList_->setObjectName("layers");
    layerList_->setSelectionMode(QAbstractItemView::SingleSelection);
    layerList_->setMaximumWidth(140);
    layerList_->setEnabled(isMotionMode());
    connect(layerList_, &QListWidget::itemSelectionChanged, this, [this] {
        std::set<uint64_t> rows;
        for (const QModelIndex& index : layerList_->selectionModel()->selectedRows())
            rows.insert(uint64_t(index.row()));
        // A selection equal to the controller's needs no second refresh of the curves.
        if (rows != selectedLayerIndexes_)
            setSelectedLayerIndexes(std::move(rows));
    });
    auto* layers = new QVBoxLayout;
    layers->addWidget(new QLabel(VLLocalizedText("blend_motion_layers")));
    layers->addWidget(layerList_, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(modePU_);
    top->addWidget(all);
    top->addStretch();
    top->addWidget(presetsPU_);
    auto* middle = new QHBoxLayout;
    middle->addLayout(layers);
    middle->addWidget(channelView_, 1);
    // The widgets made without a parent get the window as theirs once their layouts join this one,
    // so they are deleted with it.
    auto* layout = new QVBoxLayout(window_);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(controls);
    updateLayerList();
    updateChannelView();
}

void VLBlendMotionController::updateLayerList() {
    if (!window_ || !layerList_)
        return;
    // Without a document or a target the names stay empty, and the list is cleared below.
    VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    QStringList names;
    if (target)
        for (const auto& layer : target->layers())
            names.push_back(QString::fromStdString(layer->name()));
    QStringList shown;
    for (int row = 0; row < layerList_->count(); ++row)
        shown.push_back(layerList_->item(row)->text());
    // Many document changes leave the layers' names alone; the list then keeps its rows and
    // selection untouched.
    if (names == shown)
        return;
    // Rows that stay keep their selection; the controller's set follows what the list can show.
    const QSignalBlocker quiet(layerList_);
    // With signals on, clearing would report an empty selection, and the handler would empty
    // selectedLayerIndexes_ before the loop below reads it.
    layerList_->clear();
    layerList_->addItems(names);
    std::set<uint64_t> kept;
    // Rows are kept by position, not by name. With row 2 chosen and only two layers left, row 2 is
    // dropped; motion mode then takes row 0, while blend mode leaves nothing chosen.
    for (uint64_t row : selectedLayerIndexes_)
        if (row < uint64_t(names.size()))
            kept.insert(row);
    // Motion edits a layer's channel: with none left chosen, the first is.
    if (kept.empty() && isMotionMode() && !names.isEmpty())
        kept.insert(0);
    for (uint64_t row : kept)
        layerList_->item(int(row))->setSelected(true);
    if (kept != selectedLayerIndexes_)
        selectedLayerIndexes_ = std::move(kept);
}

std::shared_ptr<VLMorphTransition> VLBlendMotionController::selectedTransition() const {
    VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    return target ? target->selectedTransition() : nullptr;
}

void VLBlendMotionController::setMode(int64_t mode) {
    if (mode == mode_)
        return;
    // Stored before the widgets are updated, because isMotionMode reads it below.
    mode_ = mode;
    if (modePU_) {
        const QSignalBlocker quiet(modePU_);
        modePU_->setCurrentIndex(int(mode_));
    }
    if (layerList_)
        layerList_->setEnabled(isMotionMode());
    // Motion with no layer chosen edits the first: the blend channel never stays on screen under its title.
    VLMorphTarget* target = document_ ? document_->selectedMorphTarget() : nullptr;
    if (isMotionMode() && selectedLayerIndexes_.empty() && target && !target->layers().empty()) {
        // This call refreshes the curves itself, hence the return. With no layer to choose, the
        // code goes on to updateChannelView instead.
        setSelectedLayerIndexes({0});
        return;
    }
    updateChannelView();
}

// The set is stored as given, even with several rows or before the list exists; updateChannelView
// shows a motion channel only for a set of exactly one.
void VLBlendMotionController::setSelectedLayerIndexes(std::set<uint64_t> indexes) {
    selectedLayerIndexes_ = std::move(indexes);
    if (layerList_) {
        // The loop passes through half-finished selections. Going from row 0 to row 2, it first
        // deselects row 0; unblocked, the handler would see no rows and overwrite the new set with
        // an empty one.
        const QSignalBlocker quiet(layerList_);
        for (int row = 0; row < layerList_->count(); ++row)
            layerList_->item(row)->setSelected(selectedLayerIndexes_.count(uint64_t(row)) > 0);
    }
    updateChannelView();
}

void VLBlendMotionController::setShowsAll(bool shows) {
    showsAll_ = shows;
    updateChannelView();
}

void VLBlendMotionController::updateChannelView() {
    const std::shared_ptr<VLMorphTransition> transition = selectedTransition();
    // window_ is tested because it becomes null by itself when the owner deletes the window, while
    // channelView_ is a plain pointer that does not.
    if (!transition || !window_ || !channelView_)
        return;
    std::vector<std::shared_ptr<YKChannel>> behind;
    // In blend mode the blend channel is edited, whatever layer is chosen, and the motion channels
    // go behind it.
    if (mode_ == 0) {
        if (showsAll_)
            behind.assign(transition->motionChannels().begin(), transition->motionChannels().end());
        showChannels(transition->blendChannel(), std::move(behind));
        return;
    }
    const auto& motions = transition->motionChannels();
    // The row was chosen from the target's layers, but it indexes the transition's channels, so it
    // is checked against their number: with three channels, rows 0 to 2 pass. Otherwise the view
    // keeps what it shows.
    if (selectedLayerIndexes_.size() != 1 || *selectedLayerIndexes_.begin() >= motions.size())
        return;
    const std::shared_ptr<YKKeyFramedChannel>& motion = motions[*selectedLayerIndexes_.begin()];
    YKLogVerbose("Editing motion channel {}", motion->name());
    // Only the blend channel goes behind a motion channel; the motions of the other layers are not
    // added.
    if (showsAll_)
        behind.push_back(transition->blendChannel());
    showChannels(motion, std::move(behind));
}

void VLBlendMotionController::showChannels(std::shared_ptr<YKChannel> primary,
                                           std::vector<std::shared_ptr<YKChannel>> secondaries) {
    VLShowTransitionChannels(*channelView_, std::move(primary), std::move(secondaries));
}

std::vector<std::string> VLBlendMotionController::localizedTemplateNames() {
    // The title takes place 0 and moves each template name up by one, which setTemplate undoes.
    std::vector<std::string> names{VLLocalizedString("Presets")};
    for (std::string& name : YKKeyFramedChannel::localiazedTemplateNames())
        names.push_back(std::move(name));
    return names;
}

void VLBlendMotionController::setTemplate(int entry) {
    YKLogVerbose("Preset entry {}", entry);
    const std::vector<std::string>& templates = YKKeyFramedChannel::templateNames();
    // With four templates, entries 1 to 4 pass and entry 4 picks templates[3]; 0 and 5 stop here.
    // Testing for less than 1 first keeps a negative entry from turning into a huge size_t.
    if (entry < 1 || size_t(entry) > templates.size() || !channelView_)
        return;
    // The view may hold no channel or one without key frames; the cast then gives null and nothing
    // changes.
    if (auto* channel = dynamic_cast<YKKeyFramedChannel*>(channelView_->primaryChannel().get())) {
        YKChannelUndoGroup step(*channel); // the keys go and the template's come: one choice, one undo step
        // Names the undo step with the text of the row the user picked, so the localized names
        // must be in the same order as templateNames.
        step.setActionName(localizedTemplateNames().at(size_t(entry)));
        channel->setFromTemplate(templates[size_t(entry - 1)]);
    }
}

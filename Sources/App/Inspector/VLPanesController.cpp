/*
 * Builds the four inspector panes and keeps their controls in step with the document and its
 * selected target. Most fields are tied to the model by a pair of functions passed to bind(): one
 * reads the value to show, the other writes the user's choice, often inside a VLUndoGroup.
 * Document notifications go through scheduleRefresh() to refresh(), which updates the list models
 * first and then runs the bindings. The panes are made on first request, so a document may be set
 * before or after they exist.
 */
#include "VLPanesController.h"

#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLCurrentCellFollowsFocus.h"
#include "VLCurve.h"
#include "VLDialogFolders.h"
#include "VLDocument.h"
#include "VLEditorTools.h"
#include "VLFrameRates.h"
#include "VLImageFilter.h"
#include "VLImageTableView.h"
#include "VLInspectorBlendViews.h"
#include "VLInterfaceText.h"
#include "VLLayer.h"
#include "VLLayerArrayController.h"
#include "VLMediaImportController.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMorphTargetsController.h"
#include "VLMovieRenderPlan.h"
#include "VLPackageFileDialog.h"
#include "VLPlaybackController.h"
#include "VLRoiController.h"
#include "VLUndoGroup.h"
#include "VLUserPrompts.h"
#include "YKBinding.h"
#include "YKChannelView.h"
#include "YKDebug.h"
#include "YKFocusKeeper.h"
#include "YKNumberFields.h"
#include "YKTimebase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <filesystem>

namespace {

QString text(const char* key) {
    return QString::fromStdString(VLLocalizedString(key));
}

QPushButton* smallButton(const QString& title, QWidget* parent, const char* name) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    // Keeps Return in a dialog from pressing whichever of these buttons Qt would take as the
    // default.
    button->setAutoDefault(false);
    return button;
}

// Spin boxes hand their value over when the user is done typing (Return or leaving the field), not at every
// keystroke: each value sent is one undo step, and a half-typed width would already reshape the height.
template <class SpinBox> SpinBox* fieldSpinBox(QWidget* parent, const char* name) {
    auto* box = new SpinBox(parent);
    box->setObjectName(name);
    box->setKeyboardTracking(false);
    return box;
}

// A list over `model` with its selection, and the + and − buttons under it; answers the two buttons.
std::pair<QPushButton*, QPushButton*> addListWithButtons(QWidget* pane, QVBoxLayout* layout, const char* name,
                                                         QAbstractItemModel* model, QItemSelectionModel* selection) {
    auto* list = new QListView(pane);
    list->setObjectName(name);
    // The model goes in before the selection model: setModel() gives the view a selection model of
    // its own, which would replace the controller's if it came last.
    list->setModel(model);
    list->setSelectionModel(selection);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    // Both names are general because the helper serves two panes; the callers rename the buttons,
    // so "addTarget" and "addLayer" can be told apart.
    auto* add = smallButton("+", pane, "add");
    auto* remove = smallButton("−", pane, "remove");
    YKKeepFocusNearWhenDisabled(remove, list);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return {add, remove};
}

// Answers nullopt both for a cancelled dialog and for one accepted without a path. The folder is
// noted only after a real choice, so cancelling does not change where the next dialog starts.
std::optional<std::string> chooseCompositionWithDialog(QWidget* window) {
    // The program's own file dialog, in which a document package is one item and never entered.
    VLPackageFileDialog dialog(window, text("inspector_choose_effect"), VLPackageFileDialog::Purpose::other);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(text("inspector_composition_files"));
    dialog.setDirectory(QString::fromStdString(VLDialogStartFolder(VLDialogFolderKind::documents).string()));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const auto chosen = dialog.chosenPath();
    if (!chosen)
        return std::nullopt;
    VLNoteDialogChoice(VLDialogFolderKind::documents, *chosen);
    return chosen->string();
}

} // namespace

// The helper controllers are children of this object and start without a document; setDocument()
// and setWindow() fill them in later. The composition chooser is a replaceable function with the
// file dialog as its default.
VLPanesController::VLPanesController(QObject* parent)
    : QObject(parent), textureListModel_(new VLTextureListModel(this)),
      targetsController_(new VLMorphTargetsController(this)), layerArrayController_(new VLLayerArrayController(this)),
      mediaImportController_(new VLMediaImportController(nullptr, nullptr, this)),
      chooseComposition_(chooseCompositionWithDialog) {}

VLPanesController::~VLPanesController() {
    // While the document still lives: an import waiting for a size answer closes its undo step.
    mediaImportController_->setDocument(nullptr);
    changeObservation_.reset();
    selectionObservation_.reset();
    stacksObservation_.reset();
    // The bindings go before the views below, since they were made with plain pointers to controls
    // inside those views.
    bindings_.clear();
    // Without a window to sit on, the sheet was a top-level dialog of ours.
    if (roiController_ && !roiController_->parentWidget())
        delete roiController_.data();
    // Views the window never took are ours to delete; placed ones go with their parent.
    for (QWidget* view : {stackedChannels_.data(), stackedCurve_.data(), stackedLayers_.data(), stackedDocument_.data()})
        if (view && !view->parentWidget())
            delete view;
}

// The old document's observers are dropped before document_ changes, and the new ones are added
// only after the controllers know the new document. A null document is allowed: the lists become
// empty and the fields fall back to the values their read functions give without one.
void VLPanesController::setDocument(std::shared_ptr<VLDocument> document) {
    changeObservation_.reset();
    selectionObservation_.reset();
    stacksObservation_.reset();
    document_ = std::move(document);
    targetsController_->setDocument(document_.get());
    // Needed after each setDocument() of the targets controller, which ends the earlier tie.
    targetsController_->bindSelectionToDocument();
    mediaImportController_->setDocument(document_.get());
    // The blend views exist only once the channels pane is built; until then makeChannelsPane()
    // hands them the document itself.
    if (blendViews_)
        blendViews_->setDocument(document_.get());
    observeDocument();
    refresh();
}

// The region sheet takes its window once, when roiController() first creates it, so the window
// should be set before that.
void VLPanesController::setWindow(QWidget* window) {
    window_ = window;
    mediaImportController_->setWindow(window);
}

// The order must match that of inspectorPanes(), because panes() pairs labels and views by
// position.
std::vector<std::string> VLPanesController::inspectorLabels() {
    return {VLLocalizedString("inspector_channels"), VLLocalizedString("inspector_selcurve"),
            VLLocalizedString("inspector_layers"), VLLocalizedString("inspector_document")};
}

std::vector<QWidget*> VLPanesController::inspectorPanes() {
    // The document's image effect is shown as it was saved: the window opening changes nothing of the document.
    if (!stackedDocument_)
        loadPanes();
    return {stackedChannels_, stackedCurve_, stackedLayers_, stackedDocument_};
}

std::vector<VLPanesController::Pane> VLPanesController::panes() {
    const auto views = inspectorPanes();
    const auto labels = inspectorLabels();
    std::vector<Pane> out;
    for (size_t i = 0; i < views.size(); ++i)
        out.push_back({labels[i], views[i]});
    return out;
}

// Asking for this control builds the panes if needed, as imageTV() does too. Callers therefore get
// a control even before the window has asked for its panes.
QComboBox* VLPanesController::ratePU() {
    inspectorPanes();
    return ratePU_;
}

VLImageTableView* VLPanesController::imageTV() {
    inspectorPanes();
    return imageTV_;
}

void VLPanesController::loadPanes() {
    stackedChannels_ = makeChannelsPane();
    stackedCurve_ = makeCurvePane();
    stackedLayers_ = makeLayersPane();
    stackedDocument_ = makeDocumentPane();
    // The inspector stacks its panes at the heights they have: each at the height its controls ask for, the image
    // table with several rows of images, and no short pane over a tall empty space.
    for (QWidget* pane :
         {stackedChannels_.data(), stackedCurve_.data(), stackedLayers_.data(), stackedDocument_.data()})
        pane->resize(pane->width(), pane->sizeHint().height());
    // Gives the new controls their first values. Earlier calls of refresh(), such as the one in
    // setDocument(), returned at once because there were no panes.
    refresh();
}

VLMorphTarget* VLPanesController::selectedTarget() const {
    return document_ ? document_->selectedMorphTarget() : nullptr;
}

// The curve pane edits exactly one curve. With none or with two selected this answers nullptr, and
// the pane is disabled instead of changing just one of them.
VLCurve* VLPanesController::selectedCurve() const {
    VLMorphTarget* target = selectedTarget();
    if (!target)
        return nullptr;
    const auto curves = target->selectedCurves();
    return curves.size() == 1 ? curves.front().get() : nullptr;
}

// The bindings are kept in the order of these calls, and refresh() runs them in that order. A
// binding that reads another control's state must therefore be made after the binding that sets
// it.
void VLPanesController::bind(QObject* object, const char* property, std::function<QVariant()> read,
                             std::function<void(const QVariant&)> write, YKValueTransformer transformer) {
    bindings_.push_back(
        std::make_unique<YKBinding>(object, property, std::move(read), std::move(write), std::move(transformer)));
}

QWidget* VLPanesController::makeChannelsPane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedChannels");
    auto* layout = new QVBoxLayout(pane);

    // The targets of the document and the selected one's settings.
    const auto [addTarget, removeTarget] =
        addListWithButtons(pane, layout, "targetsList", targetsController_, targetsController_->selectionModel());
    addTarget->setObjectName("addTarget");
    removeTarget->setObjectName("removeTarget");
    pane->findChild<QListView*>("targetsList")->setMaximumHeight(90);
    // One step each, named as the Morph menu names the same command.
    connect(addTarget, &QPushButton::clicked, this, [this] {
        if (!document_)
            return;
        // The group lasts until the handler returns, so whatever the document records while adding
        // the target becomes one named step.
        VLUndoGroup step(document_->undoManager());
        step.setActionName(VLLocalizedString("undo_add_target"));
        document_->addMorphTarget();
    });
    connect(removeTarget, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button's enabled state is brought up to date only
        // by a refresh, which may still be waiting for the next turn of the event loop.
        if (!document_ || !document_->canRemoveMorphTarget())
            return;
        VLUndoGroup step(document_->undoManager());
        step.setActionName(VLLocalizedString("undo_remove_target"));
        document_->removeMorphTarget();
    });
    bind(removeTarget, "enabled", [this] { return QVariant(document_ && document_->canRemoveMorphTarget()); });

    stackedTarget_ = new QWidget(pane);
    stackedTarget_->setObjectName("stackedTarget");
    auto* targetForm = new QFormLayout(stackedTarget_);
    targetForm->setContentsMargins(0, 0, 0, 0);
    auto* duration = fieldSpinBox<YKNumberSpinBox>(stackedTarget_, "targetDuration");
    // Without a target the binding reads 0.0, which the box raises to its minimum of 0.01. That
    // number reaches no model: the write function returns when there is no target, and the form is
    // disabled.
    duration->setRange(0.01, 36000);
    duration->setSuffix(" s");
    targetForm->addRow(text("inspector_duration"), duration);
    bind(
        duration, "value",
        [this] { return selectedTarget() ? QVariant(YKTimeValueGetSeconds(selectedTarget()->duration())) : QVariant(0.0); },
        [this](const QVariant& value) {
            VLMorphTarget* target = selectedTarget();
            if (!target || !document_)
                return;
            // The typed seconds are moved to the nearest time of the document's render timebase,
            // so the stored duration can differ slightly from the number entered. The next refresh
            // shows the stored one.
            const _YKTimeValue time = document_->renderTimebase()->timeNearestToSeconds(value.toDouble());
            VLUndoGroup group(document_->undoManager());
            group.setActionName(VLLocalizedString("inspector_duration"));
            target->setDuration(time);
        });
    // Disabling the container disables the duration field inside it as well.
    bind(stackedTarget_, "enabled", [this] { return QVariant(selectedTarget() != nullptr); });
    layout->addWidget(stackedTarget_);

    // The selected target's images.
    imageTV_ = new VLImageTableView(textureListModel_, pane);
    imageTV_->setObjectName("imageTV");
    imageTV_->setMediaImportController(mediaImportController_);
    new VLCurrentCellFollowsFocus(*imageTV_);
    connect(imageTV_, &VLImageTableView::imageDoubleClicked, this, &VLPanesController::editImage);
    layout->addWidget(imageTV_, 1);
    auto* imageButtons = new QHBoxLayout;
    auto* addImage = smallButton(text("inspector_add_image"), pane, "addImage");
    auto* addMovie = smallButton(text("inspector_add_movie"), pane, "addMovie");
    auto* removeImage = smallButton(text("inspector_remove_image"), pane, "removeImage");
    // A click on an import button leaves the keyboard where it was (the editor, the timeline): Space after the
    // import plays the document instead of pressing the button again. Tab still reaches them.
    for (QPushButton* button : {addImage, addMovie})
        button->setFocusPolicy(Qt::TabFocus);
    imageButtons->addWidget(addImage);
    imageButtons->addWidget(addMovie);
    imageButtons->addWidget(removeImage);
    imageButtons->addStretch(1);
    layout->addLayout(imageButtons);
    auto* selectedImageButtons = new QHBoxLayout;
    auto* replaceImage = smallButton(text("inspector_replace_image"), pane, "replaceImage");
    auto* roi = smallButton(text("inspector_roi"), pane, "roiSheetShow");
    selectedImageButtons->addWidget(replaceImage);
    selectedImageButtons->addWidget(roi);
    selectedImageButtons->addStretch(1);
    layout->addLayout(selectedImageButtons);
    // Adding needs no selected row and goes straight to the import controller. Removing, replacing
    // and the region sheet come through this class, which works out the row first.
    connect(addImage, &QPushButton::clicked, mediaImportController_, &VLMediaImportController::addImage);
    connect(addMovie, &QPushButton::clicked, mediaImportController_, &VLMediaImportController::addMovie);
    connect(removeImage, &QPushButton::clicked, this, &VLPanesController::removeSelectedImage);
    connect(replaceImage, &QPushButton::clicked, this, &VLPanesController::replaceSelectedImage);
    connect(roi, &QPushButton::clicked, this, &VLPanesController::roiSheetShow);
    // The image buttons that an image's removal or deselection disables leave the keyboard in the table.
    for (QPushButton* button : {removeImage, replaceImage, roi})
        YKKeepFocusNearWhenDisabled(button, imageTV_);
    bind(removeImage, "enabled", [this] { return QVariant(canRemoveSelectedImage()); });
    bind(replaceImage, "enabled", [this] { return QVariant(canReplaceSelectedImage()); });
    // A target is enough here, without a selected image, since roiSheetShow() falls back to the
    // first image.
    bind(roi, "enabled", [this] { return QVariant(selectedTarget() != nullptr); });
    // The same commands on the table's context menu, for the image under the pointer (a right click selects it).
    imageTV_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each menu entry is paired with the button that does the same work, so both share one handler
    // and one rule for being enabled.
    const struct {
        const char* titleKey;
        const char* name;
        QPushButton* button;
    } imageCommands[] = {{"menu_replace_image", "replaceImageAction", replaceImage},
                         {"menu_roi", "roiSheetShowAction", roi},
                         {"menu_remove_image", "removeImageAction", removeImage}};
    for (const auto& command : imageCommands) {
        auto* action = new QAction(text(command.titleKey), imageTV_);
        action->setObjectName(command.name);
        imageTV_->addAction(action);
        // The action clicks the button instead of calling the handler; click() does nothing on a
        // disabled button.
        connect(action, &QAction::triggered, command.button, &QPushButton::click);
        // The button pointer is copied into the lambda, because the table of commands ends with
        // this method. These bindings come after the buttons' own, so one refresh sets the button
        // and then its action.
        bind(action, "enabled", [button = command.button] { return QVariant(button->isEnabled()); });
    }
    // Choosing another row changes nothing in the document, so no notification would arrive; the
    // table's selection has to trigger the refresh that enables or disables the image buttons.
    connect(imageTV_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &VLPanesController::refresh);

    // The selected transition's blend, edited in place.
    blendViews_ = new VLInspectorBlendViews(pane, this);
    // setDocument() passes the document only to blend views that already exist, so views made
    // later must be given the current one here.
    blendViews_->setDocument(document_.get());
    blendViews_->channelView()->setMinimumHeight(120);
    layout->addWidget(new QLabel(text("inspector_blend"), pane));
    layout->addWidget(blendViews_->channelView());
    auto* blendControls = new QHBoxLayout;
    blendControls->addWidget(blendViews_->tools(), 1);
    blendControls->addWidget(blendViews_->snap());
    layout->addLayout(blendControls);
    return pane;
}

// This and the two methods below answer nullptr until the panes are built. Unlike ratePU() and
// imageTV(), they do not build them.
QWidget* VLPanesController::blendingChannelView() const {
    return blendViews_ ? blendViews_->channelView() : nullptr;
}

QWidget* VLPanesController::blendingTools() const {
    return blendViews_ ? blendViews_->tools() : nullptr;
}

QWidget* VLPanesController::blendingSnap() const {
    return blendViews_ ? blendViews_->snap() : nullptr;
}

// The prompts are shared with the import controller. With nullptr, tellIfEffectCannotRun() uses
// the default prompts.
void VLPanesController::setPrompts(VLUserPrompts* prompts) {
    prompts_ = prompts;
    mediaImportController_->setPrompts(prompts);
}

bool VLPanesController::canRemoveSelectedImage() {
    // A target keeps at least one image: only one of two or more can go.
    VLMorphTarget* target = selectedTarget();
    // The row is compared with the target's count because the table is refreshed later than the
    // model and may still show an image that is gone. Since imageTV() can build the panes, this
    // method is not const.
    const auto row = imageTV() ? imageTV()->selectedTextureIndex() : std::nullopt;
    return target && row && *row < target->textureCount() && target->textureCount() > 1;
}

void VLPanesController::removeSelectedImage() {
    // Also the guard for what follows: it proves that there is a target, hence a document, and
    // that the selected row read below has a value.
    if (!canRemoveSelectedImage())
        return;
    VLMorphTarget* target = selectedTarget();
    // One step that Undo takes back whole: the image with its stack, its tracks and the transitions as they were.
    VLUndoGroup step(document_->undoManager());
    step.setActionName(VLLocalizedString("undo_remove_image"));
    target->removeObjectFromTexturesAtIndex(*imageTV_->selectedTextureIndex());
    target->restorePlaceholderIfEmpty();
}

// Differs from the removal rule in one point: a target's only image may be replaced, though it may
// not be removed.
bool VLPanesController::canReplaceSelectedImage() {
    VLMorphTarget* target = selectedTarget();
    const auto row = imageTV() ? imageTV()->selectedTextureIndex() : std::nullopt;
    return target && row && *row < target->textureCount();
}

void VLPanesController::replaceSelectedImage() {
    // Without an image to replace the command would add one, which is Add Image's to do.
    if (!canReplaceSelectedImage())
        return;
    mediaImportController_->replaceImage(*imageTV_->selectedTextureIndex());
}

// The sheet is created on first use and then kept, so opening it again only gives it another
// texture. Without a document and an existing sheet the answer is nullptr, which roiSheetShow()
// checks.
VLRoiController* VLPanesController::roiController() {
    if (!roiController_ && document_) {
        // The window that was set comes first, then the one holding the channels pane. With
        // neither, the sheet has no parent and the destructor deletes it.
        QWidget* window = window_ ? window_.data() : (stackedChannels_ ? stackedChannels_->window() : nullptr);
        // The callback holds the document weakly, so the sheet does not keep it alive; after the
        // document is gone the callback does nothing.
        std::weak_ptr<VLDocument> document = document_;
        roiController_ = new VLRoiController(window, document_->undoManager(), [document] {
            if (const auto shown = document.lock())
                shown->didChange();
        });
        roiController_->setObjectName("roiSheet");
    }
    return roiController_;
}

void VLPanesController::roiSheetShow() {
    VLMorphTarget* target = selectedTarget();
    VLRoiController* sheet = roiController();
    if (!target || !sheet)
        return;
    // The sheet edits the image selected in the table, else the target's first: never one the sheet edited
    // earlier, which may belong to another target or be gone from the document.
    if (target->textureCount() == 0)
        return;
    const auto row = imageTV() ? imageTV()->selectedTextureIndex() : std::nullopt;
    // A selected row that the target does not have counts as no selection: row 2 of a target with
    // two images opens the sheet on index 0.
    sheet->setTexture(target->textures()[row && *row < target->textureCount() ? size_t(*row) : 0]);
    sheet->open();
}

QWidget* VLPanesController::makeCurvePane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedCurve");
    auto* form = new QFormLayout(pane);
    auto* closed = new QCheckBox(text("inspector_curve_closed"), pane);
    closed->setObjectName("curveClosed");
    auto* bezier = new QCheckBox(text("inspector_curve_bezier"), pane);
    bezier->setObjectName("curveBezier");
    auto* matte = new QCheckBox(text("inspector_curve_matte"), pane);
    matte->setObjectName("curveMatte");
    auto* subdivisions = fieldSpinBox<YKWholeNumberSpinBox>(pane, "curveSubdivisions");
    subdivisions->setRange(1, 100);
    auto* layer = new QComboBox(pane);
    layer->setObjectName("curveLayer");
    form->addRow(closed);
    form->addRow(bezier);
    form->addRow(matte);
    addCurveColor(*form, pane);
    form->addRow(text("inspector_curve_subdivisions"), subdivisions);
    form->addRow(text("inspector_curve_layer"), layer);

    // The curve is looked up anew on each read and write instead of being captured, so the
    // controls follow the selection and never hold a pointer to a curve that may be gone.
    bind(closed, "checked", [this] { return QVariant(selectedCurve() && selectedCurve()->isClosed()); },
         [this](const QVariant& value) {
             if (VLCurve* curve = selectedCurve())
                 curve->setIsClosed(value.toBool());
         });
    bind(bezier, "checked", [this] { return QVariant(selectedCurve() && selectedCurve()->isBezier()); },
         [this](const QVariant& value) {
             if (VLCurve* curve = selectedCurve())
                 curve->setIsBezier(value.toBool());
         });
    bindCurveSwitch(matte, "undo_curve_matte", &VLCurve::isMatte,
                    [](VLCurve& curve, bool matte) { curve.setIsMatte(matte); });
    // The 5 is only something to show while no single curve is selected; the pane is disabled then
    // and the write function finds no curve to change.
    bind(subdivisions, "value", [this] { return QVariant(selectedCurve() ? selectedCurve()->subdivisions() : 5); },
         [this](const QVariant& value) {
             if (VLCurve* curve = selectedCurve())
                 curve->setSubdivisions(value.toInt());
         });
    // The layer pop-up lists the target's layers before it shows the curve's.
    bind(layer, "currentIndex", [this, layer] {
        // This read function also rebuilds the pop-up, so renamed, added and removed layers appear
        // at each refresh.
        VLMorphTarget* target = selectedTarget();
        const auto layers = target ? target->layers() : std::vector<std::shared_ptr<VLLayer>>{};
        // Clearing and refilling change the current index, for the first item added becomes
        // current. Unblocked, that would look like a choice of layer 0 and could move the curve
        // there.
        const QSignalBlocker quiet(layer);
        layer->clear();
        for (const auto& each : layers)
            layer->addItem(QString::fromStdString(each->name()));
        VLCurve* curve = selectedCurve();
        // The position in the layer list is the pop-up's index: a curve on the third layer gives
        // 2. No curve, or a layer not in the list, gives -1, which shows no item.
        const auto at = curve ? std::find(layers.begin(), layers.end(), curve->layer()) : layers.end();
        return QVariant(at == layers.end() ? -1 : int(at - layers.begin()));
    },
         [this](const QVariant& value) {
             VLMorphTarget* target = selectedTarget();
             VLCurve* curve = selectedCurve();
             const auto layers = target ? target->layers() : std::vector<std::shared_ptr<VLLayer>>{};
             const int index = value.toInt();
             // An index of -1 or one past the layers is ignored, and choosing the layer the curve
             // is already on makes no undo step. The edit below gets one function to apply the new
             // layer and one to put back the old.
             if (!curve || index < 0 || size_t(index) >= layers.size() || curve->layer() == layers[size_t(index)])
                 return;
             // The curve does not record a change of layer for undo: the choice here is one step of its own.
             editSelectedCurve(
                 "undo_curve_layer", [layer = layers[size_t(index)]](VLCurve& edited) { edited.setLayer(layer); },
                 [old = curve->layer()](VLCurve& edited) { edited.setLayer(old); });
         });
    // One binding on the pane covers all its controls, so they need no enabled bindings of their
    // own.
    bind(pane, "enabled", [this] { return QVariant(selectedCurve() != nullptr); });
    return pane;
}

QWidget* VLPanesController::makeLayersPane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedLayers");
    auto* layout = new QVBoxLayout(pane);
    const auto [add, remove] = addListWithButtons(pane, layout, "layersList", layerArrayController_,
                                                  layerArrayController_->selectionModel());
    add->setObjectName("addLayer");
    remove->setObjectName("removeLayer");
    // Several layers can be removed in one go. If the default layer is among them, canRemove()
    // refuses the whole selection.
    pane->findChild<QListView*>("layersList")->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(add, &QPushButton::clicked, layerArrayController_, &VLLayerArrayController::add);
    connect(remove, &QPushButton::clicked, layerArrayController_, &VLLayerArrayController::remove);
    // The signal connected below reports later changes only, so the starting state is set by hand.
    remove->setEnabled(layerArrayController_->canRemove());
    connect(layerArrayController_, &VLLayerArrayController::canRemoveChanged, remove, &QPushButton::setEnabled);
    return pane;
}

QWidget* VLPanesController::makeDocumentPane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedDocument");
    auto* form = new QFormLayout(pane);

    auto* width = fieldSpinBox<YKWholeNumberSpinBox>(pane, "renderWidth");
    auto* height = fieldSpinBox<YKWholeNumberSpinBox>(pane, "renderHeight");
    // The lower limit of 1 is also what both fields read without a document.
    for (QSpinBox* side : {width, height})
        side->setRange(1, 16384);
    auto* proportional = new QCheckBox(text("inspector_proportional"), pane);
    proportional->setObjectName("proportionalRenderSize");
    form->addRow(text("inspector_render_width"), width);
    form->addRow(text("inspector_render_height"), height);
    renderSizeCap_ = new QLabel(pane);
    renderSizeCap_->setObjectName("renderSizeCap");
    renderSizeCap_->setWordWrap(true);
    // Hidden until refresh() finds that the export size differs from the one entered here.
    renderSizeCap_->setVisible(false);
    form->addRow(renderSizeCap_);
    form->addRow(proportional);
    bind(width, "value", [this] { return QVariant(document_ ? document_->renderWidth() : 1); },
         [this](const QVariant& value) {
             if (!document_)
                 return;
             // Width and height use the same step name. The group also holds together a change of
             // the other side when the document keeps the proportions, so one Undo restores both.
             VLUndoGroup step(document_->undoManager());
             step.setActionName(VLLocalizedString("undo_render_size"));
             document_->setRenderWidth(value.toInt());
         });
    bind(height, "value", [this] { return QVariant(document_ ? document_->renderHeight() : 1); },
         [this](const QVariant& value) {
             if (!document_)
                 return;
             VLUndoGroup step(document_->undoManager());
             step.setActionName(VLLocalizedString("undo_render_size"));
             document_->setRenderHeight(value.toInt());
         });
    bind(proportional, "checked", [this] { return QVariant(document_ && document_->proportionalRenderSize()); },
         [this](const QVariant& value) {
             if (document_)
                 document_->setProportionalRenderSize(value.toBool());
         });

    // This pop-up has no binding: refresh() shows the document's rate in it with signals blocked.
    ratePU_ = new QComboBox(pane);
    ratePU_->setObjectName("ratePU");
    // The last item names a custom rate in force, and grows with it.
    ratePU_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const auto& name : VLFrameRateNames())
        ratePU_->addItem(QString::fromStdString(name));
    form->addRow(text("inspector_frame_rate"), ratePU_);

    auto* background = new QCheckBox(text("inspector_background"), pane);
    background->setObjectName("usesBackgroundColor");
    form->addRow(background);
    bind(background, "checked", [this] { return QVariant(document_ && document_->usesBackgroundColor()); },
         [this](const QVariant& value) {
             if (!document_)
                 return;
             VLUndoGroup step(document_->undoManager());
             step.setActionName(VLLocalizedString("undo_paint_background"));
             document_->setUsesBackgroundColor(value.toBool());
         });
    addColorWells(*form, pane);

    // The image effect: none, one of the built-in effects, or a composition file of the user's.
    stackedFX_ = new QWidget(pane);
    stackedFX_->setObjectName("stackedFX");
    auto* fx = new QFormLayout(stackedFX_);
    fx->setContentsMargins(0, 0, 0, 0);
    auto* type = new QComboBox(stackedFX_);
    type->setObjectName("effectType");
    // The order of the items is the filter's type number: 0 none, 1 built-in, 2 file. The index
    // goes to setType() unchanged, so items must not be reordered or inserted in between.
    type->addItems({text("inspector_effect_none"), text("inspector_effect_builtin"), text("inspector_effect_file")});
    auto* builtins = new QComboBox(stackedFX_);
    builtins->setObjectName("builtinEffects");
    // Filled in the filter's own order, because the binding below uses the item's index directly
    // as the built-in effect's index.
    for (const auto& name : VLImageFilter::builtinEffectNames())
        builtins->addItem(QString::fromStdString(name));
    auto* browse = smallButton(text("inspector_effect_browse"), stackedFX_, "browseQuartz");
    fx->addRow(text("inspector_effect"), type);
    fx->addRow(builtins);
    fx->addRow(browse);
    form->addRow(stackedFX_);
    bind(type, "currentIndex",
         [this] {
             const int32_t value = document_ ? document_->filter().type() : 0;
             // A document may hold a type outside 0 to 2; a type of 3, for example, is shown as
             // the first item. Only the display changes, not the stored type.
             return QVariant(value >= 0 && value <= 2 ? value : 0);
         },
         [this](const QVariant& value) {
             if (!document_)
                 return;
             document_->filter().setType(value.toInt());
             tellIfEffectCannotRun();
         });
    bind(builtins, "currentIndex", [this] { return QVariant(document_ ? document_->filter().builtinIndex() : -1); },
         [this](const QVariant& value) {
             if (!document_)
                 return;
             // The list with a single index replaces the earlier choice, so one built-in effect is
             // selected at a time.
             document_->filter().setSelectedBuiltins({value.toInt()});
             tellIfEffectCannotRun();
         });
    // These two depend on the effect type: the list of built-ins can be used only for a built-in
    // type, the browse button only for a composition file.
    bind(builtins, "enabled", [this] { return QVariant(document_ && document_->filter().isBuiltinType()); });
    bind(browse, "enabled", [this] { return QVariant(document_ && document_->filter().isQuartzType()); });
    connect(browse, &QPushButton::clicked, this, &VLPanesController::browseQuartz);
    return pane;
}

void VLPanesController::browseQuartz() {
    if (!document_)
        return;
    VLImageFilter& filter = document_->filter();
    QWidget* window = window_ ? window_.data() : (stackedDocument_ ? stackedDocument_->window() : nullptr);
    // The filter asks for a file through this function, which is set again on each call so that it
    // uses the current window. An empty chooser counts as a cancelled dialog.
    filter.setCompositionBrowser([this, window] {
        return chooseComposition_ ? chooseComposition_(window) : std::optional<std::string>();
    });
    // A copy, taken before the filter may change its composition. Comparing it afterwards tells a
    // new choice from a cancelled one, which should bring no message.
    const std::string before = filter.composition();
    filter.browsQuartz();
    if (filter.composition() != before)
        tellIfEffectCannotRun();
}

void VLPanesController::tellIfEffectCannotRun() {
    if (!document_)
        return;
    // An empty sentence means there is no problem to report.
    const std::string sentence = document_->filter().effectProblemSentence();
    if (sentence.empty())
        return;
    QWidget* window = window_ ? window_.data() : (stackedDocument_ ? stackedDocument_->window() : nullptr);
    VLUserPrompts& prompts = prompts_ ? *prompts_ : VLDefaultUserPrompts();
    // Without waiting: the choice is made, and the pop-up that made it is still handing its change on.
    prompts.reportErrorInSheet(window, VLLocalizedText("effect_unusable_title"), QString::fromStdString(sentence));
}

// Each entry pairs the command with the test that enables it, and uses the same methods as the
// pane's buttons so that menu and pane follow one rule. The entries capture this object and must
// not be called after it is gone.
void VLPanesController::registerWindowActions(std::map<std::string, VLWindowAction>& actions) {
    VLMediaImportController* import = mediaImportController_;
    auto hasTarget = [this] { return selectedTarget() != nullptr; };
    actions["addImage:"] = {[import] { import->addImage(); }, hasTarget, {}};
    actions["addMovie:"] = {[import] { import->addMovie(); }, hasTarget, {}};
    actions["replaceImage:"] = {[this] { replaceSelectedImage(); }, [this] { return canReplaceSelectedImage(); }, {}};
    actions["removeTexture:"] = {[this] { removeSelectedImage(); }, [this] { return canRemoveSelectedImage(); }, {}};
    actions["roiSheetShow:"] = {[this] { roiSheetShow(); }, hasTarget, {}};
    // Has no test of its own; browseQuartz() returns when there is no document.
    actions["browseQuartz:"] = {[this] { browseQuartz(); }, {}, {}};
}

void VLPanesController::editImage(int row) {
    // The double-clicked row is the selected one; the tools check it against the target's images.
    if (editorTools_)
        editorTools_->editImage(row);
    else if (VLMorphTarget* target = selectedTarget(); target && row >= 0 && uint64_t(row) < target->textureCount()) {
        // Used only without editor tools, and then the row is checked here: a negative one is
        // refused before the unsigned comparison, where it would become a huge number. The
        // document is told after the target has its new channel.
        target->setChannelForEditor(row, 1);
        document_->didChangeDisplay();
    }
}

// Expects the observers of an earlier document to be gone already, which setDocument() sees to.
void VLPanesController::observeDocument() {
    if (!document_)
        return;
    auto& centre = document_->notificationCenter();
    auto refreshSoon = [this](const NSNotification&) { scheduleRefresh(); };
    // The three observers share one callback that only schedules, so several notifications about
    // one edit lead to a single refresh.
    changeObservation_ = centre.addObserverForName(VLDocumentDidChangeNotification, document_.get(), refreshSoon);
    selectionObservation_ =
        centre.addObserverForName(VLSelectedMorphTargetDidChangeNotification, document_.get(), refreshSoon);
    // With nullptr as the sender, the notification is taken from any object, not just from the
    // document.
    stacksObservation_ = centre.addObserverForName(VLMorphTargetStacksDidChangeNotification, nullptr, refreshSoon);
}

// Model changes come in bursts (a drag changes a point many times per event): the fields are read once per turn
// of the event loop.
void VLPanesController::scheduleRefresh() {
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    // The timer is tied to this object, so a refresh still waiting is dropped when the controller
    // is destroyed.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, not after it: a model change made during the refresh can
        // then schedule another pass instead of being lost.
        refreshScheduled_ = false;
        refresh();
    });
}

void VLPanesController::refresh() {
    // The document pane is made last, so its presence means that all four exist. Signals sent
    // while the panes are being built, such as a change in the image table's selection, stop here.
    if (!stackedDocument_)
        return;
    // For the images, a full reset is kept for another target or another number of images.
    // Otherwise the rows are only announced as changed, which leaves the table's selection alone.
    VLMorphTarget* target = selectedTarget();
    // Lists first: the bindings below read their selections.
    if (textureListModel_->target() != target || textureListModel_->rowCount() != int(target ? target->textureCount() : 0))
        textureListModel_->setTarget(target);
    else
        textureListModel_->dataChanged(textureListModel_->index(0, 0),
                                       textureListModel_->index(textureListModel_->rowCount() - 1, 1));
    // The layers are read again even when the target is the same, since they may have been
    // renamed, added or removed; reload() keeps the selected rows that still exist.
    if (layerArrayController_->target() != target)
        layerArrayController_->setTarget(target);
    else
        layerArrayController_->reload();
    // The controller counts rows as of its last reset, so a differing count means that targets
    // were added or removed and a reset is due.
    if (targetsController_->rowCount() != int(document_ ? document_->countOfMorphTargets() : 0))
        targetsController_->reload();
    else if (targetsController_->rowCount() > 0)
        // A row names its target's duration.
        targetsController_->dataChanged(targetsController_->index(0),
                                        targetsController_->index(targetsController_->rowCount() - 1));
    // The editors' channel pop-ups list the selected target's images: they follow the same changes.
    if (editorTools_)
        editorTools_->refreshChannelPopUps();
    // Runs in the order the bindings were made, which lets the context menu's actions read buttons
    // that have just been enabled or disabled.
    for (const auto& binding : bindings_)
        binding->refresh();
    if (renderSizeCap_) {
        // Where the size is set, the user reads the size exports will really have: within the export limits, and
        // even for a movie encoder that takes even sides only.
        bool differs = false;
        // The call reports through differs whether the export size departs from the document's.
        // Without a document it stays false, so the label is emptied and hidden.
        const std::string sentence =
            document_ ? VLExportSizeText(document_->renderSize(), document_->renderOutputFormat(), &differs)
                      : std::string();
        renderSizeCap_->setText(differs ? QString::fromStdString(sentence) : QString());
        renderSizeCap_->setVisible(differs);
    }
    // Without a document the pop-up keeps what it last showed.
    if (ratePU_ && document_) {
        // Showing the model's rate is no choice of the user's: nothing connected to the pop-up may hear it.
        const QSignalBlocker quiet(ratePU_);
        VLShowDocumentFrameRate(*ratePU_, *document_);
    }
}

#pragma once
#include "NSNotificationCenter.h"
#include "VLWindowAction.h"
#include "YKBinding.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QFormLayout;
class QListView;
class QWidget;
class VLDocument;
class VLEditorTools;
class VLImageTableView;
class VLInspectorBlendViews;
class VLTextureListModel;
class VLLayerArrayController;
class VLMediaImportController;
class VLMorphTargetsController;
class VLRoiController;
class VLCurve;
class VLMorphTarget;
class VLUserPrompts;
class YKBinding;

/// The inspector on the right of a document window: four panes (channels with the targets list and the image
/// table, selected curve, layers, document) built on first use, their labels, and the image table's double click
/// and drops. One controller per document window; the window places `panes()` into its inspector stack and takes
/// `ratePU()` for the frame rate.
///
/// Ownership: the pane views belong to whoever parents them (the window's stacked view); views never placed are
/// deleted with the controller. The controller keeps its document alive.
class VLPanesController : public QObject {
    Q_OBJECT
public:
    explicit VLPanesController(QObject* parent = nullptr);
    ~VLPanesController() override;

    /// Shows this document's targets, images, curve, layers and settings; nullptr shows nothing. The panes
    /// follow the document's changes from then on.
    void setDocument(std::shared_ptr<VLDocument> document);
    const std::shared_ptr<VLDocument>& document() const { return document_; }

    /// One pane of the inspector with its label.
    struct Pane {
        std::string title;
        QWidget* view;
    };
    /// The four panes in the order channels, selected curve, layers, document, with their labels. The first call
    /// builds them (and switches the document's image effect off, so a window starts without one); later calls
    /// answer the same views.
    std::vector<Pane> panes();
    std::vector<QWidget*> inspectorPanes();
    /// "inspector_channels", "inspector_selcurve", "inspector_layers", "inspector_document", localized.
    static std::vector<std::string> inspectorLabels();

    /// The frame-rate pop-up of the document pane (the window sets its action). Built with the panes.
    QComboBox* ratePU();
    /// The table of the selected target's images. Built with the panes.
    VLImageTableView* imageTV();
    /// The list of the document's morph targets (the targets controller); its selection is bound to the document's
    /// selected target by `setDocument`, and may be unbound and bound again through it.
    VLMorphTargetsController* targetsController() const { return targetsController_; }
    VLLayerArrayController* layerArrayController() const { return layerArrayController_; }
    /// Asks, shows and reports what becomes of pictures and movies given to the document from this window.
    VLMediaImportController* mediaImportController() const { return mediaImportController_; }
    /// The window that carries the import sheets and alerts; until set, the window the panes are in.
    void setWindow(QWidget* window);
    /// The document's editor tools: a double click in the image table shows that image in the middle editor
    /// through them. Not owned; set nullptr before they go.
    void setEditorTools(VLEditorTools* tools) { editorTools_ = tools; }

    /// Where the panes ask their questions (removing an image, the import's files) and tell of the import's
    /// problems; the process's Qt prompts until set. Not owned.
    void setPrompts(VLUserPrompts* prompts);

    /// Lets the user pick an image-effect composition file for the document's image effect; one that cannot be
    /// read or run is told at once (see tellIfEffectCannotRun).
    void browseQuartz();
    /// Puts the panes' commands among the window's: "addImage:", "addMovie:", "replaceImage:" (only with an image
    /// selected in the table), "removeTexture:" (only one of two or more images), "roiSheetShow:" and
    /// "browseQuartz:".
    void registerWindowActions(std::map<std::string, VLWindowAction>& actions);
    /// Picks the composition file for `browseQuartz` (window -> path, nothing when cancelled); the default is a
    /// file dialog, tests set their own.
    void setCompositionChooser(std::function<std::optional<std::string>(QWidget*)> chooser) {
        chooseComposition_ = std::move(chooser);
    }


    /// The further views of the panes, held for whoever needs them.
    QWidget* stackedTarget() const { return stackedTarget_; }
    QWidget* stackedFX() const { return stackedFX_; }
    QWidget* blendingChannelView() const;
    QWidget* blendingTools() const;
    QWidget* blendingSnap() const;
    /// The blend of the selected transition shown by the three views above; built with the panes.
    VLInspectorBlendViews* blendViews() const { return blendViews_; }

    /// The region-of-interest sheet of the image selected in the table, window-modal on the window; with no image
    /// selected it edits the selected target's first image. Apply is one undo step.
    void roiSheetShow();
    /// The sheet, made on first use (nullptr without a document).
    VLRoiController* roiController();
    /// Removes the image selected in the table, when the target keeps another one, as one undo step.
    void removeSelectedImage();
    bool canRemoveSelectedImage();
    /// Replaces the image selected in the table by a file the user picks; nothing without one selected.
    void replaceSelectedImage();
    bool canReplaceSelectedImage();

    /// Reads every field again from the document (normally done after each change of the document).
    void refresh();

private:
    void loadPanes();
    QWidget* makeChannelsPane();
    QWidget* makeCurvePane();
    QWidget* makeLayersPane();
    QWidget* makeDocumentPane();
    /// The background colour well and the curve colour wells of the document pane (VLInspectorColorWells.cpp).
    void addColorWells(QFormLayout& form, QWidget* pane);
    /// The selected curve's own colour: a switch and a well (VLInspectorCurveSettings.cpp).
    void addCurveColor(QFormLayout& form, QWidget* pane);
    /// Applies `apply` to the one selected curve as one undo step named by `actionKey`, `revert` undoing it;
    /// for the curve's settings that it does not record for undo itself.
    void editSelectedCurve(const char* actionKey, std::function<void(VLCurve&)> apply,
                           std::function<void(VLCurve&)> revert);
    /// Binds a check box to a switch of the selected curve, each change one undo step through `editSelectedCurve`.
    void bindCurveSwitch(QCheckBox* box, const char* actionKey, std::function<bool(const VLCurve&)> get,
                         std::function<void(VLCurve&, bool)> set);
    void observeDocument();
    void scheduleRefresh();
    void editImage(int row);
    VLMorphTarget* selectedTarget() const;
    /// The curve pane shows the one selected curve; nullptr when none or several are selected.
    VLCurve* selectedCurve() const;
    void bind(QObject* object, const char* property, std::function<QVariant()> read,
              std::function<void(const QVariant&)> write = {}, YKValueTransformer transformer = {});

    std::shared_ptr<VLDocument> document_;
    QPointer<QWidget> stackedChannels_;
    QPointer<QWidget> stackedCurve_;
    QPointer<QWidget> stackedLayers_;
    QPointer<QWidget> stackedDocument_;
    QPointer<QWidget> stackedTarget_;
    QPointer<QWidget> stackedFX_;
    VLInspectorBlendViews* blendViews_ = nullptr;
    QPointer<QComboBox> ratePU_;
    /// Under the render size: says when exports are written smaller than it (the export size limits).
    QPointer<QLabel> renderSizeCap_;
    QPointer<VLImageTableView> imageTV_;
    VLTextureListModel* textureListModel_ = nullptr;
    VLMorphTargetsController* targetsController_ = nullptr;
    VLLayerArrayController* layerArrayController_ = nullptr;
    VLMediaImportController* mediaImportController_ = nullptr;
    VLEditorTools* editorTools_ = nullptr;
    /// Tells the user, without waiting, when the image effect just chosen cannot be read or run and so changes
    /// nothing.
    void tellIfEffectCannotRun();

    VLUserPrompts* prompts_ = nullptr;
    QPointer<QWidget> window_;
    QPointer<VLRoiController> roiController_;
    std::vector<std::unique_ptr<YKBinding>> bindings_;
    NSNotificationObserverToken changeObservation_;
    NSNotificationObserverToken selectionObservation_;
    NSNotificationObserverToken stacksObservation_;
    NSNotificationObserverToken curveColorsObservation_;
    std::function<std::optional<std::string>(QWidget*)> chooseComposition_;
    bool refreshScheduled_ = false;
};

/*
 * Builds the four inspector panes when they are first asked for and keeps the frame rate pop-up in
 * step with the current document. Document notifications go through `scheduleRefresh`, which
 * merges them into one later `refresh`, while `setDocument` refreshes at once. The panes are made
 * without a parent, so the destructor deletes those that nobody has placed.
 */
#include "VLPanesController.h"

#include "VLDocument.h"
#include "VLFrameRates.h"
#include "VLImageFilter.h"
#include "VLModelStrings.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

VLPanesController::VLPanesController(QObject* parent) : QObject(parent) {}

VLPanesController::~VLPanesController() {
    // The observers capture `this`, so they end before anything they could reach is torn down.
    changeObservation_.reset();
    selectionObservation_.reset();
    // Views the window never took are ours to delete; placed ones go with their parent.
    for (QWidget* view : {stackedChannels_.data(), stackedCurve_.data(), stackedLayers_.data(), stackedDocument_.data()})
        if (view && !view->parentWidget())
            delete view;
}

// The old observations go first, so that no change in the previous document triggers a refresh any
// more. A null document is allowed: nothing is observed and the fields keep what they last showed.
void VLPanesController::setDocument(std::shared_ptr<VLDocument> document) {
    changeObservation_.reset();
    selectionObservation_.reset();
    document_ = std::move(document);
    observeDocument();
    refresh();
}

std::vector<std::string> VLPanesController::inspectorLabels() {
    return {VLLocalizedString("inspector_channels"), VLLocalizedString("inspector_selcurve"),
            VLLocalizedString("inspector_layers"), VLLocalizedString("inspector_document")};
}

// `stackedDocument_` doubles as the mark that the panes exist, so later calls return the same
// widgets. The filter is touched only on the building call, and only if a document is set by then.
std::vector<QWidget*> VLPanesController::inspectorPanes() {
    if (!stackedDocument_) {
        loadPanes();
        // A window starts without an image effect.
        if (document_)
            document_->filter().setIsDisabledType(true);
    }
    return {stackedChannels_, stackedCurve_, stackedLayers_, stackedDocument_};
}

// Labels and panes are paired by index: `labels[0]` names `views[0]`, the channels. A pane added
// to one list needs its label at the same place in the other.
std::vector<VLPanesController::Pane> VLPanesController::panes() {
    const auto views = inspectorPanes();
    const auto labels = inspectorLabels();
    std::vector<Pane> out;
    for (size_t i = 0; i < views.size(); ++i)
        out.push_back({labels[i], views[i]});
    return out;
}

QComboBox* VLPanesController::ratePU() {
    // Builds the panes if needed, so that callers get the pop-up even before the inspector was
    // asked for.
    inspectorPanes();
    return ratePU_;
}

void VLPanesController::loadPanes() {
    stackedChannels_ = makeChannelsPane();
    stackedCurve_ = makeCurvePane();
    stackedLayers_ = makeLayersPane();
    stackedDocument_ = makeDocumentPane();
    // A `setDocument` made before the panes existed had no fields to fill; this call catches up.
    refresh();
}

QWidget* VLPanesController::makeChannelsPane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedChannels");
    auto* layout = new QVBoxLayout(pane);
    stackedTarget_ = new QWidget(pane);
    layout->addWidget(stackedTarget_);
    return pane;
}

QWidget* VLPanesController::makeCurvePane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedCurve");
    // Given the pane as parent, the layout installs itself and belongs to it, so no pointer is
    // kept.
    new QVBoxLayout(pane);
    return pane;
}

QWidget* VLPanesController::makeLayersPane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedLayers");
    new QVBoxLayout(pane);
    return pane;
}

QWidget* VLPanesController::makeDocumentPane() {
    auto* pane = new QWidget;
    pane->setObjectName("stackedDocument");
    auto* layout = new QVBoxLayout(pane);
    ratePU_ = new QComboBox(pane);
    ratePU_->setObjectName("ratePU");
    // The rows follow the order of `VLFrameRateNames`, because `refresh` selects a row by the
    // document's frame rate index.
    for (const auto& name : VLFrameRateNames())
        ratePU_->addItem(QString::fromStdString(name));
    layout->addWidget(ratePU_);
    stackedFX_ = new QWidget(pane);
    layout->addWidget(stackedFX_);
    return pane;
}

void VLPanesController::observeDocument() {
    if (!document_)
        return;
    auto& centre = document_->notificationCenter();
    changeObservation_ = centre.addObserverForName(VLDocumentDidChangeNotification, document_.get(),
                                                   [this](const NSNotification&) { scheduleRefresh(); });
    selectionObservation_ = centre.addObserverForName(VLSelectedMorphTargetDidChangeNotification, document_.get(),
                                                      [this](const NSNotification&) { scheduleRefresh(); });
}

// Model changes come in bursts (a drag changes a point many times per event): the fields are read once per turn
// of the event loop.
void VLPanesController::scheduleRefresh() {
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    // Ten changes within one event start one timer, since the flag turns the other nine away. With
    // `this` as context, the timer doesn't fire after the controller is gone.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change reported during it schedules another one
        // instead of being lost.
        refreshScheduled_ = false;
        refresh();
    });
}

void VLPanesController::refresh() {
    if (!document_ || !stackedDocument_)
        return;
    if (ratePU_) {
        // Showing the model's rate is no choice of the user's: nothing connected to the pop-up may hear it.
        const QSignalBlocker quiet(ratePU_);
        ratePU_->setCurrentIndex(int(document_->indexOfSelectedFrameRate()));
    }
}

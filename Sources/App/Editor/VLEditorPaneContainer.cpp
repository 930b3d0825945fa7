#include "VLEditorPaneContainer.h"

#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>

namespace {

// The frame of the panel artwork ("bgn2" is cut 4, 5, 4, 5): the pane's controls sit inside it.
constexpr int FrameInset = 5;

/// The zoom combo, editable from the start: the field it edits in is made now, so that it comes right after the
/// combo in the window's focus chain. Made later, it would come after the controls made meanwhile, and Shift+Tab,
/// which stops at that field (it hands its focus to the combo), would pass over them.
QComboBox* editableCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    return combo;
}

} // namespace

// ---- channel pop-up ----

VLChannelPopUpButton::VLChannelPopUpButton(int32_t tag, QWidget* parent) : QComboBox(parent), tag_(tag) {
    // Channel names are short; a long movie name must not make the pane wider than the narrowest editor.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(10);
}

void VLChannelPopUpButton::setItemTitles(const std::vector<std::string>& titles) {
    // The titles are given again on every change of the document (each playback frame too): the same list is
    // kept, so a menu the user holds open stays open.
    if (itemTitles_ == titles)
        return;
    itemTitles_ = titles;
    const QSignalBlocker quiet(this); // rebuilding is not the user's choice
    clear();
    for (const std::string& title : titles) {
        if (title.empty())
            insertSeparator(count());
        else
            addItem(QString::fromStdString(title));
    }
}

// ---- container ----

VLEditorPaneContainer::VLEditorPaneContainer(VLDocument& document, int32_t editorID, QWidget* parent)
    : VLBackgroundView(parent), editorID_(editorID), editorView_(new VLOpenGLEditorView(this)),
      zoomCombo_(editableCombo(this)), channelPopUp_(new VLChannelPopUpButton(editorID, this)),
      horizontalScroller_(new QScrollBar(Qt::Horizontal, this)), verticalScroller_(new QScrollBar(Qt::Vertical, this)) {
    editorView_->setEditorID(editorID);
    editorView_->setDocument(&document);
    editorView_->setScrollers(verticalScroller_, horizontalScroller_);
    editorView_->setMinimumSize(1, 1);

    zoomCombo_->setValidator(new QDoubleValidator(1, 10000, 2, zoomCombo_));
    for (double zoom : ZoomLevels)
        zoomCombo_->addItem(QString::number(zoom), zoom);
    zoomCombo_->setCurrentIndex(0);
    connect(zoomCombo_, &QComboBox::activated, this, &VLEditorPaneContainer::zoomComboChanged);
    connect(zoomCombo_->lineEdit(), &QLineEdit::editingFinished, this, &VLEditorPaneContainer::zoomComboChanged);
    // The wheel and the navigation frame zoom too: the combo shows what the pane shows.
    connect(editorView_, &VLOpenGLEditorView::zoomValChanged, this, [this] {
        const QSignalBlocker quiet(zoomCombo_);
        zoomCombo_->setEditText(QString::number(double(editorView_->zoomPercent()), 'g', 5));
    });

    if (VLMorphTarget* target = document.selectedMorphTarget())
        channelPopUp_->setItemTitles(target->editorChannelNames());
    if (editorID_ >= 2) {
        // The right pane always shows the preview.
        channelPopUp_->setEnabled(false);
        channelPopUp_->setCurrentIndex(channelPopUp_->count() - 1);
    }

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(channelPopUp_);
    controls->addStretch(1);
    controls->addWidget(zoomCombo_);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(FrameInset, FrameInset, FrameInset, FrameInset);
    grid->setSpacing(2);
    grid->addLayout(controls, 0, 0, 1, 2);
    grid->addWidget(editorView_, 1, 0);
    grid->addWidget(verticalScroller_, 1, 1);
    grid->addWidget(horizontalScroller_, 2, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
}

void VLEditorPaneContainer::zoomComboChanged() {
    bool ok = false;
    const double percent = zoomCombo_->currentText().toDouble(&ok);
    if (ok && percent > 0)
        editorView_->setZoomPercent(float(percent));
}

void VLEditorPaneContainer::disconnectDocument() {
    editorView_->setDocument(nullptr);
}

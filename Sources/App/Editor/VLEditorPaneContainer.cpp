#include "VLEditorPaneContainer.h"

#include "VLDocument.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "YKNumberFields.h"
#include "YKNumberText.h"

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

    // What is typed is read when the user is done (Return, or leaving the field) and, when it is no zoom, refused
    // with a word; the list keeps the offered zooms only.
    zoomCombo_->setInsertPolicy(QComboBox::NoInsert);
    for (double zoom : ZoomLevels)
        zoomCombo_->addItem(zoomText(zoom), zoom);
    zoomCombo_->setCurrentIndex(0);
    // Wide enough for every zoom the pane shows whole ("146.41", "3200"), not only for the listed ones.
    zoomCombo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    zoomCombo_->setMinimumContentsLength(ZoomTextLength);
    connect(zoomCombo_, &QComboBox::activated, this, &VLEditorPaneContainer::zoomComboChanged);
    connect(zoomCombo_->lineEdit(), &QLineEdit::editingFinished, this, &VLEditorPaneContainer::zoomComboChanged);
    // The wheel and the navigation frame zoom too: the combo shows what the pane shows.
    connect(editorView_, &VLOpenGLEditorView::zoomValChanged, this, [this] {
        const QSignalBlocker quiet(zoomCombo_);
        zoomCombo_->setEditText(zoomText(double(editorView_->zoomPercent())));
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
    const QString typed = zoomCombo_->currentText();
    if (const QString why = YKNumberRefusal(typed, MinimumTypedZoom, MaximumTypedZoom, 2, zoomCombo_->locale());
        !why.isEmpty()) {
        // The combo shows the zoom in force again.
        const QSignalBlocker quiet(zoomCombo_);
        zoomCombo_->setEditText(zoomText(double(editorView_->zoomPercent())));
        YKReportRefusedNumber(zoomCombo_, why);
        return;
    }
    if (const std::optional<double> percent = YKReadNumber(typed, zoomCombo_->locale()))
        editorView_->setZoomPercent(float(*percent));
}

QString VLEditorPaneContainer::zoomText(double percent) const {
    return YKNumberText(percent, 2, zoomCombo_ ? zoomCombo_->locale() : QLocale(), true);
}

void VLEditorPaneContainer::disconnectDocument() {
    editorView_->setDocument(nullptr);
}

// The channel editor's panel, built in code: outline and curve view side by side, the view's controls under
// them, the kind pop-up and the options box on the right.
#include "YKChannelColorCell.h"
#include "YKChannelEditorController.h"
#include "YKChannelViewTools.h"
#include "YKChannelsLocalization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A QSlider holds whole numbers only, so a parameter is kept multiplied by kSliderScale.
// buildKeyframedView divides by the same scale; with a whole-number scale the two ends of the
// range come out as -1 and 1.
QSlider* parameterSlider(QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(-int(YKChannelEditorController::kSliderScale), int(YKChannelEditorController::kSliderScale));
    // Wide enough to set a parameter to a hundredth, which makes the options column room for its pop-ups' items.
    slider->setMinimumWidth(160);
    return slider;
}

// The order of the items matters: the handlers connected to these boxes receive the position of
// the chosen item, so moving a string changes what a choice means.
QComboBox* popUp(QWidget* parent, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}
/// An options view holding one text field under its label.
QWidget* labelledFieldView(const QString& label, QLineEdit* field) {
    // Has no parent yet. The layout hands the label and the field to this view, and the view gets
    // its own owner when buildPanel adds it to the options box.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(label));
    layout->addWidget(field);
    layout->addStretch();
    return view;
}
} // namespace

// Builds the panel on the first call and then brings its controls, the curve view and the outline
// into one starting state. Later calls return at once, so the panel keeps its position and
// settings.
void YKChannelEditorController::loadInterface() {
    if (panel_)
        return;
    buildPanel();
    elementOV_->setIndentation(9);
    // There may be no screen, in which case the panel stays where it is. An 820 by 420 frame on an
    // available area of 1920 by 1080 starting at 0, 0 gets its top left corner at 550, 330.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel_->move(frame.topLeft());
    }
    // What the panel's awakening does: select tool, live update off, colour cells in the "view" column.
    toolsMatrix_->button(0)->setChecked(true);
    // Checking a button from code does not emit idClicked, so changeEditingMode has not run and
    // the mode must be set here to match button 0.
    channelView_->setEditingMode(0);
    channelView_->setLiveUpdate(liveCheckBox_->isChecked());
    channelView_->resetCursorRects();
    elementOV_->setItemDelegateForColumn(model_->columnNamed("view"), new YKChannelColorCell(elementOV_));
    // The reset signal of this reload already runs outlineViewSelectionDidChange through the
    // connection made in buildPanel, so the widgets must all exist by now.
    model_->reload();
    channelChanged();
}

// Creates the widgets, connects them and only at the end nests the layouts in the panel. Many
// widgets start without a parent and rely on that last step to be owned, so a widget left out of
// the layouts would belong to nobody.
void YKChannelEditorController::buildPanel() {
    // Qt::Tool makes it a window of its own even though it has a parent; a parent, when there is
    // one, still deletes it.
    panel_ = new QWidget(panelParent_, Qt::Tool);
    panel_->setObjectName("channelEditorPanel");
    panel_->setWindowTitle(tr("Channels"));
    panel_->resize(820, 420);

    elementOV_ = new QTreeView;
    // Comes before the lines below: setModel gives the view a new selection model, so a connection
    // made to an earlier one would hear nothing, and the columns must exist before they can be
    // given widths.
    elementOV_->setModel(model_);
    elementOV_->setSelectionMode(QAbstractItemView::SingleSelection);
    elementOV_->header()->setStretchLastSection(false);
    elementOV_->setColumnWidth(0, 120);
    elementOV_->setColumnWidth(1, 60);
    // Room for the 10-point swatch and the column's title.
    elementOV_->setColumnWidth(2, std::max(30, elementOV_->header()->sectionSizeHint(2)));
    connect(elementOV_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });
    // A reset clears the selection without emitting selectionChanged, so the handler has to be
    // called for it separately.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { outlineViewSelectionDidChange(); });
    // The click arrives after the press has moved the selection. Clicks in the other columns only
    // select.
    connect(elementOV_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == model_->columnNamed("view"))
            toggleShowSecondaryChannel();
    });

    channelView_ = new YKChannelView;
    channelView_->setDelegate(this);
    // A key double-clicked here has its value field beside it.
    connect(channelView_, &YKChannelView::editKeysRequested, this, [this] {
        // isVisible is also false when a parent is hidden, so this covers a hidden keyValueView_.
        // Selecting the whole text lets typing replace the old value.
        if (keyValueTF_->isVisible() && keyValueTF_->isEnabled()) {
            keyValueTF_->setFocus();
            keyValueTF_->selectAll();
        }
    });
    channelView_->setShowsGrid(true);
    channelView_->setShowsLegend(true);
    channelView_->setMinimumSize(360, 240);

    auto* splitter = new QSplitter;
    splitter->addWidget(elementOV_);
    splitter->addWidget(channelView_);
    // Only the curve view, at position 1, has a stretch factor, so it takes the extra width when
    // the panel grows.
    splitter->setStretchFactor(1, 1);

    // The tools: select, add, hand (ids are the editing modes).
    auto* tools = new QHBoxLayout;
    toolsMatrix_ = YKChannelViewToolButtons(*tools, panel_);
    connect(toolsMatrix_, &QButtonGroup::idClicked, this, [this] { changeEditingMode(); });
    gridSlider_ = new QSlider(Qt::Horizontal);
    // Range and value are set before the connection below, so changeGridResolution is not called
    // while the panel is still half built.
    gridSlider_->setRange(0, 100); // hundredths of the grid resolution
    gridSlider_->setValue(100);
    connect(gridSlider_, &QSlider::valueChanged, this, [this] { changeGridResolution(); });
    liveCheckBox_ = new QCheckBox(tr("Live update"));
    connect(liveCheckBox_, &QCheckBox::toggled, this, [this] { changeLiveUpdate(); });
    copyButton_ = new QPushButton(tr("Copy"));
    pasteButton_ = new QPushButton(tr("Paste"));
    connect(copyButton_, &QPushButton::clicked, this, [this] { copyChannel(); });
    connect(pasteButton_, &QPushButton::clicked, this, [this] { pasteChannel(); });
    tools->addSpacing(12);
    tools->addWidget(new QLabel(tr("Grid")));
    tools->addWidget(gridSlider_);
    tools->addWidget(liveCheckBox_);
    tools->addStretch();
    tools->addWidget(copyButton_);
    tools->addWidget(pasteButton_);

    channelTypePU_ = popUp(nullptr, {tr("Keyframed"), tr("Algebraic"), tr("No Kind"), tr("Constant")});
    channelTypePU_->setObjectName("channelKind");
    // activated is emitted for a choice of the user only, so code that sets the current item does
    // not come back into changeChannelType.
    connect(channelTypePU_, &QComboBox::activated, this, [this](int item) { changeChannelType(item); });

    optionsBox_ = new QGroupBox(tr("Options"));
    auto* options = new QVBoxLayout(optionsBox_);
    keyframedView_ = buildKeyframedView();
    constantValueTF_ = new QLineEdit;
    constantView_ = labelledFieldView(tr("Value"), constantValueTF_);
    // Fires on Return or Enter or when the focus leaves, not at each keystroke, so a half-typed
    // number is not applied.
    connect(constantValueTF_, &QLineEdit::editingFinished, this, [this] { changeConstantValue(); });
    expressionTF_ = new QLineEdit;
    algebricView_ = labelledFieldView(tr("Expression of t"), expressionTF_);
    connect(expressionTF_, &QLineEdit::editingFinished, this, [this] { changeAlgebricExpression(); });
    // All three share the box and start hidden. A widget hidden explicitly stays hidden when its
    // panel is shown, until it is shown itself.
    for (QWidget* view : {keyframedView_, constantView_, algebricView_}) {
        options->addWidget(view);
        view->hide();
    }

    auto* side = new QVBoxLayout;
    side->addWidget(channelTypePU_);
    side->addWidget(optionsBox_);
    side->addStretch();
    keyValueView_ = buildKeyValueView();
    keyValueView_->hide();
    auto* curves = new QVBoxLayout;
    curves->addWidget(splitter, 1);
    curves->addWidget(keyValueView_);
    auto* top = new QHBoxLayout;
    top->addLayout(curves, 1);
    top->addLayout(side);
    // Adding the nested layouts to the panel's own layout makes their widgets children of the
    // panel.
    auto* layout = new QVBoxLayout(panel_);
    layout->addLayout(top, 1);
    layout->addLayout(tools);
}

QWidget* YKChannelEditorController::buildKeyframedView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    interpModePU_ = popUp(view, {tr("Smooth"), tr("Linear"), tr("Step")});
    repeatPU_ = popUp(view, {tr("None"), tr("Loop"), tr("Ping-Pong")});
    interpModePU_->setObjectName("interpolation");
    repeatPU_->setObjectName("repeat");
    connect(interpModePU_, &QComboBox::activated, this, [this](int item) { changeInterpolation(item); });
    connect(repeatPU_, &QComboBox::activated, this, [this](int item) { changeRepeat(item); });
    layout->addWidget(new QLabel(tr("Interpolation")));
    layout->addWidget(interpModePU_);
    layout->addWidget(new QLabel(tr("Repeat")));
    layout->addWidget(repeatPU_);
    tensionSlider_ = parameterSlider(view);
    continuitySlider_ = parameterSlider(view);
    biasSlider_ = parameterSlider(view);
    const std::pair<QSlider*, QString> sliders[] = {
        {tensionSlider_, tr("Tension")}, {continuitySlider_, tr("Continuity")}, {biasSlider_, tr("Bias")}};
    // The position in the array is the tag given to changeHermiteParam: 0 tension, 1 continuity, 2
    // bias. The lambda copies the tag, since the loop variable is gone when the slider moves.
    for (int tag = 0; tag < 3; ++tag) {
        QSlider* slider = sliders[tag].first;
        layout->addWidget(new QLabel(sliders[tag].second));
        layout->addWidget(slider);
        // valueChanged is also emitted when code moves the slider. A slider at half of
        // kSliderScale passes on 0.5.
        connect(slider, &QSlider::valueChanged, this,
                [this, tag](int value) { changeHermiteParam(tag, float(value) / kSliderScale); });
        // Press and release enclose the many value changes of one drag. Changes by keyboard or
        // wheel come without this pair.
        connect(slider, &QSlider::sliderPressed, this, [this] { beginSliderGesture(); });
        connect(slider, &QSlider::sliderReleased, this, [this] { endSliderGesture(); });
    }
    resetHermButton_ = new QPushButton(tr("Reset"), view);
    // 3 is the first tag after the three sliders' and stands for the reset.
    connect(resetHermButton_, &QPushButton::clicked, this, [this] { changeHermiteParam(3, 0); });
    layout->addWidget(resetHermButton_);
    layout->addStretch();
    return view;
}

QWidget* YKChannelEditorController::buildKeyValueView() {
    // Under the curve view, whose selected keys it edits, and on one line: a label wrapped to the width of the
    // options column would ask the panel for a height the window system does not keep for it, and be cut.
    auto* view = new QWidget;
    auto* layout = new QHBoxLayout(view);
    // Without margins the line keeps the same left and right edges as the splitter above it.
    layout->setContentsMargins(0, 0, 0, 0);
    keyValueTF_ = new QLineEdit(view);
    keyValueTF_->setObjectName("keyValue");
    keyValueTF_->setMinimumWidth(120);
    auto* label = new QLabel(QString::fromStdString(YKChannelsLocalizedString("channel_key_value")), view);
    label->setBuddy(keyValueTF_);
    connect(keyValueTF_, &QLineEdit::editingFinished, this, [this] { changeKeyValue(); });
    layout->addWidget(label);
    layout->addWidget(keyValueTF_, 1);
    return view;
}

#include "YKChannelEditorController.h"

#include "YKAlgebricChannel.h"
#include "YKChannelUndoGroup.h"
#include "YKConstantChannel.h"
#include "YKDebug.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTreeView>

YKChannelEditorController::YKChannelEditorController(QObject* parent)
    : QObject(parent), model_(new YKChannelOutlineModel({"channels", "values", "view"}, this)) {
    model_->setValuesAsText(true);
    model_->setColorOfChannel([this](const YKChannel& channel) {
        if (!channelView_ || !channelView_->isSecondaryChannel(&channel))
            return QColor();
        const YKChannelColor c = channel.channelColor();
        return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
    });
}

YKChannelEditorController::~YKChannelEditorController() {
    if (panel_) {
        toolsMatrix_->setExclusive(false);
        for (QAbstractButton* button : toolsMatrix_->buttons())
            button->setEnabled(false);
        channelView_->setDelegate(nullptr);
        // The outline goes first: its model, a child of this controller, would otherwise outlive its view's
        // connections to it by nothing but luck.
        delete panel_.data();
    }
}

void YKChannelEditorController::showChannelEditor() {
    loadInterface();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void YKChannelEditorController::setElements(std::vector<std::shared_ptr<YKChannelElement>> elements) {
    YKLogInfo("Elements changed");
    model_->setElements(std::move(elements));
}

const std::vector<std::shared_ptr<YKChannelElement>>& YKChannelEditorController::elements() const {
    return model_->elements();
}

// ---- the panel's state ----

void YKChannelEditorController::changeEditingMode() {
    channelView_->setEditingMode(toolsMatrix_->checkedId());
    channelView_->resetCursorRects();
}

void YKChannelEditorController::changeLiveUpdate() {
    channelView_->setLiveUpdate(liveCheckBox_->isChecked());
}

void YKChannelEditorController::changeGridResolution() {
    channelView_->setGridResolution(float(gridSlider_->value()) / 100);
}

void YKChannelEditorController::outlineViewSelectionDidChange() {
    if (!elementOV_)
        return;
    const QModelIndexList rows = elementOV_->selectionModel()->selectedRows();
    channelBeingEdited_ = rows.isEmpty() ? nullptr : model_->channelAt(rows.front());
    channelChanged();
}

void YKChannelEditorController::channelChanged() {
    if (!panel_)
        return;
    updateOptions();
    channelView_->setPrimaryChannel(channelBeingEdited_);
    const bool hasChannel = channelBeingEdited_ != nullptr;
    const bool keyframed = dynamic_cast<YKKeyFramedChannel*>(channelBeingEdited_.get()) != nullptr;
    for (QAbstractButton* button : toolsMatrix_->buttons())
        button->setEnabled(hasChannel);
    copyButton_->setEnabled(hasChannel);
    pasteButton_->setEnabled(hasChannel && copiedChannel_);
    channelTypePU_->setEnabled(hasChannel);
    // Selecting and adding keys need keys.
    toolsMatrix_->button(0)->setEnabled(keyframed);
    toolsMatrix_->button(1)->setEnabled(keyframed);
    const QSignalBlocker quiet(channelTypePU_);
    if (keyframed)
        channelTypePU_->setCurrentIndex(0);
    else if (dynamic_cast<YKAlgebricChannel*>(channelBeingEdited_.get()))
        channelTypePU_->setCurrentIndex(1);
    else if (dynamic_cast<YKConstantChannel*>(channelBeingEdited_.get()))
        channelTypePU_->setCurrentIndex(3);
}

void YKChannelEditorController::updateOptions() {
    for (QWidget* view : {keyframedView_, constantView_, algebricView_})
        view->hide();
    YKChannel* channel = channelBeingEdited_.get();
    if (dynamic_cast<YKKeyFramedChannel*>(channel)) {
        updateKeyframedView();
        keyframedView_->show();
    } else if (dynamic_cast<YKConstantChannel*>(channel)) {
        const QSignalBlocker quiet(constantValueTF_);
        constantValueTF_->setText(QString::number(double(channel->value())));
        constantView_->show();
    } else if (auto* algebraic = dynamic_cast<YKAlgebricChannel*>(channel)) {
        const QSignalBlocker quiet(expressionTF_);
        expressionTF_->setText(QString::fromStdString(algebraic->expression().value_or("")));
        algebricView_->show();
    }
}

void YKChannelEditorController::updateKeyframedView() {
    const auto* channel = dynamic_cast<YKKeyFramedChannel*>(channelBeingEdited_.get());
    if (!channel || !keyframedView_)
        return;
    const QSignalBlocker quietMode(interpModePU_), quietRepeat(repeatPU_);
    const int32_t mode = channel->keyFrameChannelMode();
    interpModePU_->setCurrentIndex(mode == YKKeyFrameModeLinear ? 1 : mode == YKKeyFrameModeStep ? 2 : 0);
    const int32_t repeat = channel->repeatMode();
    repeatPU_->setCurrentIndex(repeat > 2 || repeat < 0 ? 0 : repeat);
    const auto& keys = channelView_->selectedKeys();
    const bool editable = mode == YKKeyFrameModeHermite && !keys.empty();
    for (QWidget* control : std::initializer_list<QWidget*>{tensionSlider_, continuitySlider_, biasSlider_,
                                                            resetHermButton_})
        control->setEnabled(editable);
    if (!keys.empty()) {
        const _TDHermiteParam record =
            channel->hermiteValueForKeyframe(*keys.front()).value_or(YKKeyFramedChannel::hermiteData());
        const QSignalBlocker t(tensionSlider_), c(continuitySlider_), b(biasSlider_);
        tensionSlider_->setValue(int(std::lround(record.tension * kSliderScale)));
        continuitySlider_->setValue(int(std::lround(record.continuity * kSliderScale)));
        biasSlider_->setValue(int(std::lround(record.bias * kSliderScale)));
    }
}

// ---- kind and options ----

bool YKChannelEditorController::replaceChannelBeingEdited(const std::shared_ptr<YKChannel>& replacement) {
    const std::shared_ptr<YKChannel> old = channelBeingEdited_;
    YKChannelOwner* owner = old ? old->owner() : nullptr;
    if (!owner || !owner->replaceChannel(old, replacement))
        return false;
    channelBeingEdited_ = replacement;
    model_->replaceChannel(old.get(), replacement);
    channelChanged();
    return true;
}

void YKChannelEditorController::changeChannelType(int item) {
    if (!channelBeingEdited_)
        return;
    std::shared_ptr<YKChannel> replacement;
    switch (item) {
    case 0:
        replacement = std::make_shared<YKKeyFramedChannel>();
        break;
    case 1:
        replacement = std::make_shared<YKAlgebricChannel>();
        break;
    case 3:
        replacement = std::make_shared<YKConstantChannel>();
        break;
    default:
        return;
    }
    if (!replaceChannelBeingEdited(replacement))
        channelChanged(); // the pop-up shows the kind the channel still has
}

void YKChannelEditorController::changeInterpolation(int item) {
    auto* channel = dynamic_cast<YKKeyFramedChannel*>(channelBeingEdited_.get());
    if (!channel)
        return;
    channel->setKeyFrameChannelMode(item == 1 ? YKKeyFrameModeLinear : item == 2 ? YKKeyFrameModeStep
                                                                                 : YKKeyFrameModeHermite);
    // The mode setter is plain: drop the cached value so the curve is evaluated again.
    channel->invalidate();
    updateKeyframedView();
    redrawChannelView();
}

void YKChannelEditorController::changeRepeat(int item) {
    auto* channel = dynamic_cast<YKKeyFramedChannel*>(channelBeingEdited_.get());
    if (!channel)
        return;
    channel->setRepeatMode(item > 2 || item < 0 ? 0 : item);
    channel->invalidate();
    updateKeyframedView();
    redrawChannelView();
}

void YKChannelEditorController::changeHermiteParam(int tag, float value) {
    auto* channel = dynamic_cast<YKKeyFramedChannel*>(channelBeingEdited_.get());
    if (!channel)
        return;
    const YKKeyFramedChannel::Keys keys = channelView_->selectedKeys();
    YKChannelUndoGroup step(*channel);
    for (const auto& key : keys) {
        std::optional<_TDHermiteParam> record = channel->hermiteValueForKeyframe(*key);
        if (!record)
            continue;
        switch (tag) {
        case 0:
            record->tension = value;
            break;
        case 1:
            record->continuity = value;
            break;
        case 2:
            record->bias = value;
            break;
        case 3:
            record->tension = record->continuity = record->bias = 0;
            break;
        default:
            continue;
        }
        channel->modifyHermiteParam(&*record, *key);
    }
    if (tag == 3)
        updateKeyframedView();
    redrawChannelView();
}

void YKChannelEditorController::changeConstantValue() {
    if (!channelBeingEdited_)
        return;
    channelBeingEdited_->setValue(constantValueTF_->text().toFloat(), YKTime());
    redrawChannelView();
}

void YKChannelEditorController::changeAlgebricExpression() {
    auto* channel = dynamic_cast<YKAlgebricChannel*>(channelBeingEdited_.get());
    if (!channel)
        return;
    if (channel->setExpression(expressionTF_->text().toStdString())) {
        expressionTF_->setText(QString::fromStdString(channel->expression().value_or("")));
    } else {
        QMessageBox alert(QMessageBox::Warning, "Bad Expression", "Algebric expression is not correctly formatted.",
                          QMessageBox::NoButton, panel_);
        alert.addButton("OK", QMessageBox::AcceptRole);
        alert.exec();
    }
    redrawChannelView();
}

// ---- clipboard of channels ----

void YKChannelEditorController::copyChannel() {
    if (!channelBeingEdited_)
        return;
    copiedChannel_ = channelBeingEdited_->copy();
    pasteButton_->setEnabled(copiedChannel_ != nullptr);
}

void YKChannelEditorController::pasteChannel() {
    if (!channelBeingEdited_ || !copiedChannel_)
        return;
    if (std::shared_ptr<YKChannel> fresh = copiedChannel_->copy())
        replaceChannelBeingEdited(fresh);
}

// ---- outline ----

void YKChannelEditorController::toggleShowSecondaryChannel() {
    const QModelIndexList rows = elementOV_->selectionModel()->selectedRows();
    const std::shared_ptr<YKChannel> channel = rows.isEmpty() ? nullptr : model_->channelAt(rows.front());
    if (!channel)
        return;
    if (channelView_->isSecondaryChannel(channel.get()))
        channelView_->removeSecondaryChannel(channel.get());
    else
        channelView_->addSecondaryChannel(channel);
    redrawChannelView();
    model_->channelChanged(channel.get());
}

void YKChannelEditorController::expandOutlineView() {
    if (elementOV_)
        elementOV_->expandAll();
}

void YKChannelEditorController::redrawChannelView() {
    if (channelView_)
        channelView_->update();
}

void YKChannelEditorController::extendSelectionWithKey(const std::shared_ptr<YKTime>& key) {
    for (const auto& selected : selectedKeys_)
        if (selected->isEqualTo(key.get()))
            return;
    selectedKeys_.push_back(key);
}

// ---- channel view delegate ----

void YKChannelEditorController::selectionDidChange(const NSNotification& notification) {
    if (notification.object == channelView_)
        updateKeyframedView();
}

std::optional<QColor> YKChannelEditorController::colorForChannel(const YKChannel& channel) {
    const YKChannelColor c = channel.channelColor();
    return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}

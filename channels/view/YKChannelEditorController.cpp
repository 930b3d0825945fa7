#include "YKChannelEditorController.h"

#include "YKAlgebricChannel.h"
#include "YKAlgebricInterpreter.h"
#include "YKChannelEditUndo.h"
#include "YKChannelUndoGroup.h"
#include "YKChannelsLocalization.h"
#include "YKConstantChannel.h"
#include "YKDebug.h"
#include "YKInterfaceExtensions.h"
#include "YKNumberText.h"
#include "YKWindowPlacement.h"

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

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

/// The outline's names column is never narrower than this, however short its names.
constexpr int namesColumnMinimumWidth = 120;

/// What the user typed into `field` since it last showed a value, taken once: the field counts as untyped
/// afterwards. Nothing when it holds only what the panel put there (setting its text marks it untyped) or what it
/// held when its last edit ended, so that entering and leaving a field, or Return in it, writes nothing.
std::optional<QString> takeTypedText(QLineEdit& field) {
    if (!field.isModified())
        return std::nullopt;
    field.setModified(false);
    return field.text();
}

/// The interpolation modes in the order of the pop-up.
int32_t interpolationForItem(int item) {
    return item == 1 ? YKKeyFrameModeLinear : item == 2 ? YKKeyFrameModeStep : YKKeyFrameModeHermite;
}

/// Puts one of a keyframed channel's plain settings (interpolation, repeat) to `value` as one undo step named
/// `actionName`; nothing when the channel holds that value already.
void changeSetting(const std::shared_ptr<YKKeyFramedChannel>& channel, const std::string& actionName, int32_t value,
                   int32_t (YKKeyFramedChannel::*get)() const, void (YKKeyFramedChannel::*set)(int32_t)) {
    const int32_t old = ((*channel).*get)();
    if (value == old)
        return;
    YKChannelUndoGroup step(*channel);
    step.setActionName(actionName);
    // The setters are plain: the cache, the owner and the views are told here.
    const auto put = [channel, set](int32_t to) {
        ((*channel).*set)(to);
        YKChannelSettingDidChange(*channel);
    };
    put(value);
    YKRegisterChannelEditUndo(
        channel, [put, old] { put(old); }, [put, value] { put(value); });
}

} // namespace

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
    sliderGesture_.reset();
    editedChannelObservation_.reset();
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
    // Where the panel was left may be over its window's menu bar, or partly off a screen that changed since.
    YKPlaceClearOfMenuBar(panel_);
    panel_->show();
    // Measured on screen: a hidden outline has no rows in view to measure.
    fitNamesColumn();
    panel_->raise();
    panel_->activateWindow();
}

void YKChannelEditorController::editKeys(const std::shared_ptr<YKChannel>& channel,
                                         const YKKeyFramedChannel::Keys& keys) {
    loadInterface();
    const QModelIndex row = channel ? model_->indexOfChannel(channel.get()) : QModelIndex();
    if (row.isValid()) {
        for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
            elementOV_->expand(up);
        elementOV_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        elementOV_->scrollTo(row);
    }
    if (channelBeingEdited_ == channel)
        channelView_->selectKeys(keys);
    showChannelEditor();
    if (keyValueTF_->isVisible() && keyValueTF_->isEnabled()) {
        keyValueTF_->setFocus();
        keyValueTF_->selectAll();
    }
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
    // The options follow the channel's own changes: an undo from the Edit menu, a key dragged in the view.
    editedChannelObservation_.reset();
    if (channelBeingEdited_)
        editedChannelObservation_ = NSNotificationCenter::defaultCenter().addObserverForName(
            YKM_ChannelChanged, channelBeingEdited_.get(), [this](const NSNotification&) {
                refreshOptions();
                model_->channelChanged(channelBeingEdited_.get());
            });
    updateOptions();
    const bool anotherChannel = channelView_->primaryChannel() != channelBeingEdited_;
    channelView_->setPrimaryChannel(channelBeingEdited_);
    // A channel comes into view whole, whatever the window showed before: a blend's keys run over 0..1, a
    // motion's over seconds.
    if (anotherChannel)
        channelView_->fitChannel();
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
    for (QWidget* view : {keyframedView_, keyValueView_, constantView_, algebricView_})
        view->hide();
    YKChannel* channel = channelBeingEdited_.get();
    refreshOptions();
    if (dynamic_cast<YKKeyFramedChannel*>(channel)) {
        keyframedView_->show();
        keyValueView_->show();
    } else if (dynamic_cast<YKConstantChannel*>(channel))
        constantView_->show();
    else if (dynamic_cast<YKAlgebricChannel*>(channel))
        algebricView_->show();
}

void YKChannelEditorController::refreshOptions() {
    YKChannel* channel = channelBeingEdited_.get();
    if (dynamic_cast<YKKeyFramedChannel*>(channel)) {
        updateKeyframedView();
    } else if (dynamic_cast<YKConstantChannel*>(channel)) {
        const QSignalBlocker quiet(constantValueTF_);
        constantValueTF_->setText(YKNumberTextSignificant(double(channel->value()), 6, constantValueTF_->locale()));
    } else if (auto* algebraic = dynamic_cast<YKAlgebricChannel*>(channel)) {
        const QSignalBlocker quiet(expressionTF_);
        expressionTF_->setText(QString::fromStdString(algebraic->expression().value_or("")));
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
    keyValueTF_->setEnabled(!keys.empty());
    // Text the user is typing stays until the edit ends (which marks the field unmodified again).
    if (!keyValueTF_->isModified() || keys.empty())
        showKeyValue(*channel, keys);
    if (!keys.empty()) {
        const _TDHermiteParam record =
            channel->hermiteValueForKeyframe(*keys.front()).value_or(YKKeyFramedChannel::hermiteData());
        const QSignalBlocker t(tensionSlider_), c(continuitySlider_), b(biasSlider_);
        tensionSlider_->setValue(int(std::lround(record.tension * kSliderScale)));
        continuitySlider_->setValue(int(std::lround(record.continuity * kSliderScale)));
        biasSlider_->setValue(int(std::lround(record.bias * kSliderScale)));
    }
}

void YKChannelEditorController::showKeyValue(const YKKeyFramedChannel& channel, const YKKeyFramedChannel::Keys& keys) {
    // The value of the selected keys, in the unit the curve view shows. Keys of different values show no number
    // but that they differ: a number shown would be taken for theirs, and written back to all of them.
    const std::vector<float> values = channel.valuesForKeyframes(keys);
    const bool differ = std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) != values.end();
    const QSignalBlocker quiet(keyValueTF_);
    keyValueTF_->setText(values.empty() || differ
                             ? QString()
                             : YKNumberTextSignificant(double(channel.convertValueToUserUnit(values.front())), 6,
                                                       keyValueTF_->locale()));
    keyValueTF_->setPlaceholderText(
        differ ? QString::fromStdString(YKChannelsLocalizedString("channel_key_values_differ")) : QString());
}

// ---- kind and options ----

bool YKChannelEditorController::replaceChannelBeingEdited(const std::shared_ptr<YKChannel>& replacement,
                                                          const std::string& actionName) {
    const std::shared_ptr<YKChannel> old = channelBeingEdited_;
    YKChannelOwner* owner = old ? old->owner() : nullptr;
    if (!owner)
        return false;
    YKChannelUndoGroup step(*old);
    step.setActionName(actionName);
    // The undo stack may outlive the panel: its swaps reach the panel only while it is there.
    const QPointer<YKChannelEditorController> editor(this);
    return YKReplaceChannelUndoably(
        *owner, old, replacement,
        [editor](const std::shared_ptr<YKChannel>& from, const std::shared_ptr<YKChannel>& to) {
            if (editor)
                editor->channelWasReplaced(from, to);
        });
}

void YKChannelEditorController::channelWasReplaced(const std::shared_ptr<YKChannel>& channel,
                                                   const std::shared_ptr<YKChannel>& replacement) {
    model_->replaceChannel(channel.get(), replacement);
    if (channelBeingEdited_ != channel)
        return;
    channelBeingEdited_ = replacement;
    channelChanged();
}

void YKChannelEditorController::changeChannelType(int item) {
    if (!channelBeingEdited_)
        return;
    YKChannel* channel = channelBeingEdited_.get();
    std::shared_ptr<YKChannel> replacement;
    bool sameKind = false;
    switch (item) {
    case 0:
        replacement = std::make_shared<YKKeyFramedChannel>();
        sameKind = dynamic_cast<YKKeyFramedChannel*>(channel) != nullptr;
        break;
    case 1:
        replacement = std::make_shared<YKAlgebricChannel>();
        sameKind = dynamic_cast<YKAlgebricChannel*>(channel) != nullptr;
        break;
    case 3:
        replacement = std::make_shared<YKConstantChannel>();
        sameKind = dynamic_cast<YKConstantChannel*>(channel) != nullptr;
        break;
    default:
        return;
    }
    if (sameKind) {
        channelChanged();
        return;
    }
    const std::string name = channel->name();
    if (!replaceChannelBeingEdited(replacement, YKChannelsLocalizedString("undo_channel_type"))) {
        // The channel's owner keeps its channels as they are (a transition's motion, for one): the pop-up shows
        // the kind the channel still has, and the user reads why it did not change.
        channelChanged();
        showUnreadableText("channel_kind_fixed_title", "channel_kind_fixed_message", QString::fromStdString(name));
    }
}

void YKChannelEditorController::changeInterpolation(int item) {
    const auto channel = std::dynamic_pointer_cast<YKKeyFramedChannel>(channelBeingEdited_);
    if (!channel)
        return;
    changeSetting(channel, YKChannelsLocalizedString("undo_channel_interpolation"), interpolationForItem(item),
                  &YKKeyFramedChannel::keyFrameChannelMode, &YKKeyFramedChannel::setKeyFrameChannelMode);
    updateKeyframedView();
    redrawChannelView();
}

void YKChannelEditorController::changeRepeat(int item) {
    const auto channel = std::dynamic_pointer_cast<YKKeyFramedChannel>(channelBeingEdited_);
    if (!channel)
        return;
    changeSetting(channel, YKChannelsLocalizedString("undo_channel_repeat"), item > 2 || item < 0 ? 0 : item,
                  &YKKeyFramedChannel::repeatMode, &YKKeyFramedChannel::setRepeatMode);
    updateKeyframedView();
    redrawChannelView();
}

void YKChannelEditorController::changeHermiteParam(int tag, float value) {
    auto* channel = dynamic_cast<YKKeyFramedChannel*>(channelBeingEdited_.get());
    if (!channel)
        return;
    const YKKeyFramedChannel::Keys keys = channelView_->selectedKeys();
    YKChannelUndoGroup step(*channel);
    static const char* const names[] = {"undo_channel_tension", "undo_channel_continuity", "undo_channel_bias",
                                        "undo_channel_reset_parameters"};
    if (tag >= 0 && tag <= 3)
        step.setActionName(YKChannelsLocalizedString(names[tag]));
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

void YKChannelEditorController::beginSliderGesture() {
    if (channelBeingEdited_ && !sliderGesture_)
        sliderGesture_ = std::make_unique<YKChannelUndoGroup>(*channelBeingEdited_);
}

void YKChannelEditorController::endSliderGesture() {
    sliderGesture_.reset();
}

void YKChannelEditorController::changeConstantValue() {
    // Only a constant channel shows the field; its edit ends when the field loses the focus, whatever the
    // outline shows by then.
    const auto channel = std::dynamic_pointer_cast<YKConstantChannel>(channelBeingEdited_);
    if (!channel)
        return;
    // Only what the user typed is written: the field's own text may be the value rounded for showing.
    const std::optional<QString> typed = takeTypedText(*constantValueTF_);
    // An emptied field only shows the value again.
    if (!typed || typed->trimmed().isEmpty()) {
        refreshOptions();
        return;
    }
    const std::optional<double> number = YKReadNumber(*typed, constantValueTF_->locale());
    const float value = number ? float(*number) : 0, old = channel->valueForTime(YKTime());
    // Text that is no finite number would otherwise be read as 0 and replace the value in force; the field
    // shows that value again, and the user reads why.
    if (!number || !std::isfinite(value)) {
        refreshOptions();
        showUnreadableText("channel_bad_constant_title", "channel_bad_constant_message", *typed);
        return;
    }
    if (value != old) {
        YKChannelUndoGroup step(*channel);
        step.setActionName(YKChannelsLocalizedString("undo_channel_constant_value"));
        YKSetChannelValueUndoably(channel, value, YKTime());
    }
    redrawChannelView();
}

void YKChannelEditorController::changeKeyValue() {
    const auto channel = std::dynamic_pointer_cast<YKKeyFramedChannel>(channelBeingEdited_);
    // The keys are those the view selected in the edited channel; while the panel turns to another channel, the
    // view still has the last one's.
    if (!channel || !channelView_ || channelView_->primaryChannel() != channelBeingEdited_)
        return;
    const YKKeyFramedChannel::Keys keys = channelView_->selectedKeys();
    if (keys.empty())
        return;
    // Only what the user typed is written: the field's own text stands for the first key only, or for nothing
    // when the keys differ. Whatever happens, the field shows the keys' value afterwards.
    const std::optional<QString> typed = takeTypedText(*keyValueTF_);
    const QString text = typed ? typed->trimmed() : QString();
    if (text.isEmpty()) {
        updateKeyframedView();
        return;
    }
    // A number is read as in every number field of the program (the locale's decimal mark or ".").
    const std::optional<double> typedNumber = YKReadNumber(text, keyValueTF_->locale());
    const bool isNumber = typedNumber.has_value();
    const float number = typedNumber ? float(*typedNumber) : 0;
    // Anything but a plain number is read as an expression of the key's time.
    YKAlgebricInterpreter expression;
    if (!(isNumber && std::isfinite(number)) && !expression.setExpression(text.toStdString(), 1)) {
        showUnreadableText("channel_bad_value_title", "channel_bad_value_message", text);
        updateKeyframedView();
        return;
    }
    std::vector<float> values;
    for (const auto& key : keys) {
        const float value = isNumber ? number : expression.evalTExpression(key->seconds());
        if (!std::isfinite(value)) {
            showUnreadableText("channel_bad_value_title", "channel_bad_value_message", text);
            updateKeyframedView();
            return;
        }
        values.push_back(channel->convertValueFromUserUnit(value));
    }
    if (values == channel->valuesForKeyframes(keys)) {
        updateKeyframedView();
        return;
    }
    YKChannelUndoGroup step(*channel);
    step.setActionName(YKChannelsLocalizedString("undo_channel_key_value"));
    for (size_t k = 0; k < keys.size(); ++k)
        channel->setValueHermiteValueForKeyframe(
            values[k], channel->hermiteValueForKeyframe(*keys[k]).value_or(YKKeyFramedChannel::hermiteData()),
            *keys[k]);
    updateKeyframedView();
    redrawChannelView();
}

void YKChannelEditorController::showUnreadableText(const char* titleKey, const char* messageKey, const QString& text) {
    const auto localized = [](const char* key) { return QString::fromStdString(YKChannelsLocalizedString(key)); };
    QMessageBox alert(QMessageBox::Warning, localized(titleKey), localized(messageKey).replace("%@", text),
                      QMessageBox::NoButton, panel_);
    QPushButton* ok = alert.addButton(localized("OK"), QMessageBox::AcceptRole);
    alert.setWindowModality(panel_ ? Qt::WindowModal : Qt::ApplicationModal);
    yk_prepareAlert(alert, ok);
    alert.exec();
}

void YKChannelEditorController::changeAlgebricExpression() {
    const auto channel = std::dynamic_pointer_cast<YKAlgebricChannel>(channelBeingEdited_);
    if (!channel)
        return;
    // Only what the user typed is written, once: a text refused stays in the field to be corrected, and leaving
    // the field (to the alert, to another window) does not refuse it again.
    const std::optional<QString> typed = takeTypedText(*expressionTF_);
    if (!typed)
        return;
    // The text is tried on a scratch channel first: a channel that fails to parse loses its expression, and a
    // typing mistake must not cost the user the expression in force.
    YKAlgebricChannel tried;
    if (!tried.setExpression(typed->toStdString())) {
        showUnreadableText("channel_bad_expression_title", "channel_bad_expression_message", *typed);
        return;
    }
    if (tried.expression() != channel->expression()) {
        YKChannelUndoGroup step(*channel);
        step.setActionName(YKChannelsLocalizedString("undo_channel_expression"));
        const YKAlgebricInterpreter before = channel->interpreter(), after = tried.interpreter();
        channel->setInterpreter(after);
        YKRegisterChannelEditUndo(
            channel, [channel, before] { channel->setInterpreter(before); },
            [channel, after] { channel->setInterpreter(after); });
    }
    expressionTF_->setText(QString::fromStdString(channel->expression().value_or("")));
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
    const std::string actionName = YKChannelsLocalizedString("undo_channel_paste");
    if (std::shared_ptr<YKChannel> fresh = copiedChannel_->copy(); fresh && replaceChannelBeingEdited(fresh, actionName))
        return;
    // An owner whose channels stay where they are (a transition's) keeps its channel: a keyframed copy gives it
    // its keys instead, as the curve view's paste does.
    const auto target = std::dynamic_pointer_cast<YKKeyFramedChannel>(channelBeingEdited_);
    const auto source = std::dynamic_pointer_cast<YKKeyFramedChannel>(copiedChannel_);
    if (!target || !source)
        return;
    YKChannelUndoGroup step(*target);
    step.setActionName(actionName);
    target->setValuesFromKeyFramedChannel(source.get());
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
    if (!elementOV_)
        return;
    elementOV_->expandAll();
    fitNamesColumn();
}

void YKChannelEditorController::fitNamesColumn() {
    // The names (a layer's, "Default Layer", indented under its element) show whole: the column grows to the
    // longest one shown, never below its first width.
    if (!elementOV_)
        return;
    elementOV_->resizeColumnToContents(0);
    if (elementOV_->columnWidth(0) < namesColumnMinimumWidth)
        elementOV_->setColumnWidth(0, namesColumnMinimumWidth);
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

#pragma once
#include "YKChannelOutlineModel.h"
#include "YKChannelView.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeView;
class QWidget;
class YKChannelUndoGroup;

/// The channel editor: a floating panel with the outline of the elements' channels, a curve view of the channel
/// selected in it, the view's tools and grid resolution, the selected channel's kind and the options of that kind
/// (interpolation, repeat and tension/continuity/bias of keyframed channels, the value of constant channels, the
/// expression of algebraic ones), copy and paste of a whole channel, and a colour column that adds a channel to
/// the view as a secondary curve. Kind changes and pastes go through the channel's owner (`replaceChannel`);
/// an owner that refuses, or no owner, leaves everything as it was. Every change made from the panel is one
/// named step on the owner's undo manager (a slider drag from press to release too); a change to what the
/// channel already holds makes none. The options follow the edited channel's changes, undo and redo included.
class YKChannelEditorController : public QObject, public YKChannelViewDelegate {
    Q_OBJECT
public:
    explicit YKChannelEditorController(QObject* parent = nullptr);
    ~YKChannelEditorController() override;

    /// Builds the panel on first use, then brings it to the front as the key window.
    void showChannelEditor();
    /// Builds the panel and its views (once).
    void loadInterface();
    /// The window the panel belongs to, set before it is built: the panel stays above it and goes with it.
    void setPanelParent(QWidget* parent) { panelParent_ = parent; }
    /// Shows the panel with `channel` chosen in the outline (when an element shows it) and `keys` selected in its
    /// curve view, the key value field ready for typing.
    void editKeys(const std::shared_ptr<YKChannel>& channel, const YKKeyFramedChannel::Keys& keys);
    /// The elements shown (what the panel's array controller arranges); a change logs and reloads the outline.
    void setElements(std::vector<std::shared_ptr<YKChannelElement>> elements);
    const std::vector<std::shared_ptr<YKChannelElement>>& elements() const;
    const std::shared_ptr<YKChannel>& channelBeingEdited() const { return channelBeingEdited_; }

    // ---- actions ----
    void changeEditingMode();
    void changeLiveUpdate();
    void changeGridResolution();
    void outlineViewSelectionDidChange();
    /// Item 0 keyframed, 1 algebraic, 3 constant; any other item, or the kind the channel already has, does
    /// nothing (a new channel of that kind would throw the channel's content away).
    void changeChannelType(int item);
    /// Item 0 smooth (Hermite), 1 linear, 2 step.
    void changeInterpolation(int item);
    /// Item 0 none, 1 loop, 2 ping-pong.
    void changeRepeat(int item);
    /// Tag 0 tension, 1 continuity, 2 bias (set to `value` on every key selected in the view), 3 all three
    /// back to 0.
    void changeHermiteParam(int tag, float value);
    /// Sets the constant channel to the number typed in its field; nothing unless the user typed there.
    void changeConstantValue();
    /// Sets every key selected in the view to the value typed in the key value field: a number, or an
    /// expression of t worked out at each key's time, in the channel's user unit; one undo step. Nothing is
    /// written unless the user typed in the field since it last showed the keys' value (an empty field writes
    /// nothing either). A text that is neither a number nor an expression is told in an alert and leaves the keys
    /// as they were; the field shows their value again.
    void changeKeyValue();
    /// Sets the algebraic channel's expression to the one typed in its field; nothing unless the user typed there.
    /// A rejected expression is told in an alert (once: leaving the field or Return again without typing tells
    /// nothing), stays in the field and leaves the channel's expression as it was.
    void changeAlgebricExpression();
    void copyChannel();
    /// Asks the owner to put a copy of the copied channel in the edited one's place; when it refuses and both are
    /// keyframed, the edited channel takes the copy's keys instead. One undo step either way.
    void pasteChannel();
    /// Adds the outline's selected channel to the view's secondary curves, or takes it away.
    void toggleShowSecondaryChannel();
    void expandOutlineView();
    /// The outline's names column as wide as the longest name it shows.
    void fitNamesColumn();
    void redrawChannelView();
    void extendSelectionWithKey(const std::shared_ptr<YKTime>& key);
    void resetSelection() { selectedKeys_.clear(); }

    // ---- channel view delegate ----
    void selectionDidChange(const NSNotification& notification) override;
    std::optional<QColor> colorForChannel(const YKChannel& channel) override;

    // ---- the panel's parts (null before loadInterface) ----
    QWidget* channelEditorPanel() const { return panel_; }
    QTreeView* elementOV() const { return elementOV_; }
    YKChannelView* channelView() const { return channelView_; }
    YKChannelOutlineModel* outlineModel() const { return model_; }
    QCheckBox* liveCheckBox() const { return liveCheckBox_; }
    QSlider* gridSlider() const { return gridSlider_; }
    QButtonGroup* toolsMatrix() const { return toolsMatrix_; }
    QComboBox* channelTypePU() const { return channelTypePU_; }
    QGroupBox* optionsBox() const { return optionsBox_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* pasteButton() const { return pasteButton_; }
    QWidget* keyframedView() const { return keyframedView_; }
    QComboBox* interpModePU() const { return interpModePU_; }
    QComboBox* repeatPU() const { return repeatPU_; }
    QSlider* tensionSlider() const { return tensionSlider_; }
    QSlider* continuitySlider() const { return continuitySlider_; }
    QSlider* biasSlider() const { return biasSlider_; }
    QPushButton* resetHermButton() const { return resetHermButton_; }
    QLineEdit* keyValueTF() const { return keyValueTF_; }
    QWidget* constantView() const { return constantView_; }
    QLineEdit* constantValueTF() const { return constantValueTF_; }
    QWidget* algebricView() const { return algebricView_; }
    QLineEdit* expressionTF() const { return expressionTF_; }

    /// Sliders run over -100..100 for parameters -1..1.
    static constexpr float kSliderScale = 100;

private:
    void buildPanel();
    QWidget* buildKeyframedView();
    /// The label and field of the selected keys' value.
    QWidget* buildKeyValueView();
    void channelChanged();
    /// Empties the options box and shows the options of the edited channel's kind, refreshed.
    void updateOptions();
    /// Shows the edited channel's settings in the options of its kind.
    void refreshOptions();
    /// A parameter slider's drag, from press to release, is one undo step.
    void beginSliderGesture();
    void endSliderGesture();
    void updateKeyframedView();
    /// Shows the selected keys' value in the key value field, or, when they differ, that they do.
    void showKeyValue(const YKKeyFramedChannel& channel, const YKKeyFramedChannel::Keys& keys);
    /// Tells, over the panel, that `text` typed in one of its fields could not be read (texts looked up by key;
    /// the message's "%@" is the text).
    void showUnreadableText(const char* titleKey, const char* messageKey, const QString& text);
    /// Asks the edited channel's owner to put `replacement` in its place, as one undo step named `actionName`;
    /// on success it becomes the edited channel.
    bool replaceChannelBeingEdited(const std::shared_ptr<YKChannel>& replacement, const std::string& actionName);
    /// The outline and the edited channel follow a swap of channels (the edit, its undo and its redo).
    void channelWasReplaced(const std::shared_ptr<YKChannel>& channel, const std::shared_ptr<YKChannel>& replacement);

    std::shared_ptr<YKChannel> channelBeingEdited_;
    std::shared_ptr<YKChannel> copiedChannel_;
    std::vector<std::shared_ptr<YKTime>> selectedKeys_;
    NSNotificationObserverToken editedChannelObservation_;
    std::unique_ptr<YKChannelUndoGroup> sliderGesture_;

    YKChannelOutlineModel* model_ = nullptr;
    QPointer<QWidget> panel_;
    QTreeView* elementOV_ = nullptr;
    YKChannelView* channelView_ = nullptr;
    QCheckBox* liveCheckBox_ = nullptr;
    QSlider* gridSlider_ = nullptr;
    QButtonGroup* toolsMatrix_ = nullptr;
    QComboBox* channelTypePU_ = nullptr;
    QGroupBox* optionsBox_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* pasteButton_ = nullptr;
    QWidget* keyframedView_ = nullptr;
    QComboBox* interpModePU_ = nullptr;
    QComboBox* repeatPU_ = nullptr;
    QSlider* tensionSlider_ = nullptr;
    QSlider* continuitySlider_ = nullptr;
    QSlider* biasSlider_ = nullptr;
    QPushButton* resetHermButton_ = nullptr;
    QWidget* keyValueView_ = nullptr;
    QLineEdit* keyValueTF_ = nullptr;
    QPointer<QWidget> panelParent_;
    QWidget* constantView_ = nullptr;
    QLineEdit* constantValueTF_ = nullptr;
    QWidget* algebricView_ = nullptr;
    QLineEdit* expressionTF_ = nullptr;
};

#pragma once
#include "YKChannelOutlineModel.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QTreeView;
class QWidget;

/// A channel outline for embedding in another window: the elements' groups and channels with an editable
/// "values" column, whose edits set the channel's value at the controller's current time. Element rows are
/// tinted. The host fills the elements and the time.
class YKEmbeddedChannelController : public QObject {
    Q_OBJECT
public:
    explicit YKEmbeddedChannelController(QObject* parent = nullptr);
    ~YKEmbeddedChannelController() override;

    /// The view to embed (made on first use, owned by whoever embeds it; the controller lets go of it then).
    QWidget* channelOutlineView();
    QTreeView* channelOV() const { return channelOV_; }
    YKChannelOutlineModel* outlineModel() const { return model_; }

    const std::vector<std::shared_ptr<YKChannelElement>>& elements() const { return model_->elements(); }
    void setElements(std::vector<std::shared_ptr<YKChannelElement>> elements);
    /// Seconds; 0 at first.
    float currentTime() const { return currentTime_; }
    void setCurrentTime(float seconds) { currentTime_ = seconds; }
    /// Set while the controller itself changes a value.
    bool ignoresChannelChanged() const { return ignoreChannelChanged_; }

    /// Reloads the outline.
    void update();
    /// Opens, with their children, the groups of a single element, else every element.
    void expandOutlineView();

private:
    YKChannelOutlineModel* model_;
    QPointer<QWidget> channelOVContainer_;
    QTreeView* channelOV_ = nullptr;
    float currentTime_ = 0;
    bool ignoreChannelChanged_ = false;
};

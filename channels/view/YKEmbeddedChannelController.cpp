/*
 * Joins an outline model to a tree view that another window can embed. The model exists from
 * construction and the view is made on first request, so elements can be set before anything is
 * shown. An edited cell goes through the value editor installed in the constructor, which sets the
 * channel's value at the controller's current time as one named undo step. A flag is raised around
 * that write, so observers can tell the controller's own change from others.
 */
#include "YKEmbeddedChannelController.h"

#include "YKChannel.h"
#include "YKChannelEditUndo.h"
#include "YKChannelUndoGroup.h"
#include "YKChannelsLocalization.h"
#include "YKNumberFields.h"

#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

YKEmbeddedChannelController::YKEmbeddedChannelController(QObject* parent)
    : QObject(parent), model_(new YKChannelOutlineModel({"channels", "values"}, this)) {
    model_->setElementRowBackground(QColor::fromRgbF(0.8f, 0.8f, 0.9f, 1.0f));
    model_->setValueEditor([this](const std::shared_ptr<YKChannel>& channel, float value) {
        ignoreChannelChanged_ = true;
        YKChannelUndoGroup step(*channel);
        step.setActionName(YKChannelsLocalizedString("undo_channel_value"));
        YKSetChannelValueUndoably(channel, value, *YKTime::timeWithReal(currentTime_));
        ignoreChannelChanged_ = false;
    });
}

// The container is held by a QPointer, which turns null once a host has deleted it; one that has a
// parent is left to that parent.
YKEmbeddedChannelController::~YKEmbeddedChannelController() {
    // A container nobody embedded is still ours.
    if (channelOVContainer_ && !channelOVContainer_->parent())
        delete channelOVContainer_.data();
}

QWidget* YKEmbeddedChannelController::channelOutlineView() {
    if (!channelOVContainer_) {
        channelOVContainer_ = new QWidget;
        channelOV_ = new QTreeView(channelOVContainer_);
        channelOV_->setModel(model_);
        // The view is the connection's context object, so the connection ends with the view that
        // the lambda uses.
        connect(model_, &YKChannelOutlineModel::valueRefused, channelOV_,
                [this](const QString& sentence) { YKReportRefusedNumber(channelOV_, sentence); });
        channelOV_->setIndentation(9);
        channelOV_->header()->setSectionResizeMode(QHeaderView::Interactive); // no automatic column resizing
        channelOV_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        channelOV_->setStyleSheet("QTreeView::item { margin-bottom: 1px; }"); // one point between rows
        auto* layout = new QVBoxLayout(channelOVContainer_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(channelOV_);
    }
    return channelOVContainer_;
}

void YKEmbeddedChannelController::setElements(std::vector<std::shared_ptr<YKChannelElement>> elements) {
    model_->setElements(std::move(elements));
}

void YKEmbeddedChannelController::update() {
    model_->reload();
}

void YKEmbeddedChannelController::expandOutlineView() {
    if (!channelOV_)
        return;
    // With a single element its groups are the top rows; else the elements are, each opened with its groups.
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row, 0);
        // Channel rows are skipped; rows of other kinds are opened together with everything below
        // them.
        if (model_->kindOf(index) != YKChannelOutlineModel::Kind::channel)
            channelOV_->expandRecursively(index);
    }
}

// The view's context menu, and the selection commands it and the application's Edit menu use.
#include "YKChannelView.h"
#include "YKChannelsLocalization.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaMethod>

#include <algorithm>

void YKChannelView::selectKeys(const YKKeyFramedChannel::Keys& keys) {
    const YKKeyFramedChannel* channel = keyframedPrimary();
    selectedKeys_.clear();
    if (channel)
        for (const auto& key : channel->allKeyframes())
            if (std::any_of(keys.begin(), keys.end(), [&key](const auto& wanted) { return wanted->isEqualTo(key.get()); }))
                selectedKeys_.push_back(key->copy());
    tellDelegateSelectionChanged();
    setNeedsDisplay();
}

void YKChannelView::selectAllKeys() {
    if (const YKKeyFramedChannel* channel = keyframedPrimary())
        selectKeys(channel->allKeyframes());
}

QMenu* YKChannelView::contextMenuAt(const QPointF& point) {
    auto* menu = new QMenu(this);
    const auto text = [](const char* key) { return QString::fromStdString(YKChannelsLocalizedString(key)); };
    // Edit Key… where something answers it: a view nobody listens to offers no item that would do nothing.
    const bool keyEditing = isSignalConnected(QMetaMethod::fromSignal(&YKChannelView::editKeysRequested));
    if (takeKeyAt(point) && keyEditing) {
        menu->addAction(text("channel_menu_edit_key"), this, &YKChannelView::editKeysRequested);
        menu->addSeparator();
    }
    const struct {
        const char* titleKey;
        const char* action;
        void (YKChannelView::*perform)();
    } commands[] = {
        {"channel_menu_copy", "copy:", &YKChannelView::copy},
        {"channel_menu_paste", "paste:", &YKChannelView::paste},
        {"channel_menu_delete_keys", "delete:", &YKChannelView::deleteSelectedKeys},
    };
    for (const auto& command : commands) {
        QAction* item = menu->addAction(text(command.titleKey), this, command.perform);
        item->setEnabled(validateUserInterfaceItem(command.action));
    }
    return menu;
}

void YKChannelView::contextMenuEvent(QContextMenuEvent* event) {
    if (drag_.kind != Drag::none) {
        event->ignore();
        return;
    }
    refreshBounds();
    QMenu* menu = contextMenuAt(viewPointFromWidget(event->pos()));
    // Shown without a modal loop of its own: it goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

#pragma once
// Where a user finds the keys of the curve a channel view edits.
#include "YKChannelView.h"

#include <QPoint>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

/// The widget pixel over key `index` of the view's edited curve; the origin, with a failure told, when there is no
/// such key.
inline QPoint ChannelViewKeyAt(YKChannelView& view, size_t index) {
    view.grab(); // lays out the key squares
    if (index >= view.keyCells().size()) {
        ADD_FAILURE() << "no key " << index;
        return {};
    }
    const QPointF key = view.keyCells()[index].controlPointFrame().center();
    return QPoint(int(std::lround(key.x())), int(std::lround(view.height() - key.y())));
}

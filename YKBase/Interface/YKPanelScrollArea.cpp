#include "YKPanelScrollArea.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

YKPanelScrollArea::YKPanelScrollArea(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize YKPanelScrollArea::minimumSizeHint() const {
    const QSize own = QScrollArea::minimumSizeHint();
    const QWidget* panel = widget();
    if (!panel)
        return own;
    // The scroll bar is counted even while hidden: it appears as soon as a pane opens below the fold, and the
    // panel must not lose its width to it then.
    const int bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : verticalScrollBar()->sizeHint().width();
    const int content = std::max(panel->minimumWidth(), panel->minimumSizeHint().width());
    return {std::max(own.width(), content + 2 * frameWidth() + bar), own.height()};
}

bool YKPanelScrollArea::viewportEvent(QEvent* event) {
    // The panel's own minimum changed (the viewport, its parent, has no layout to tell): ours changes with it.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::viewportEvent(event);
}

void YKPanelScrollArea::showEvent(QShowEvent* event) {
    // What a layout measured before the panel was filled and polished is stale now.
    updateGeometry();
    QScrollArea::showEvent(event);
}

/*
 * Splits a view into panes whose dividers are dragged under limits set by a delegate. The handle
 * turns the pointer into a proposed divider position, constrainedPosition limits it, and
 * setPositionOfDividerAtIndex hands it to QSplitter. The handle's mouse overrides do not call
 * QSplitterHandle, so Qt's own dragging does not move the divider as well. After a resize, the
 * delegate may replace the sizes QSplitter has chosen.
 */
#include "YKSplitView.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <algorithm>
#include <cmath>

namespace {

// Drags go through the split view's delegate; a double-click may collapse a pane.
class YKSplitViewHandle : public QSplitterHandle {
public:
    YKSplitViewHandle(Qt::Orientation orientation, YKSplitView* parent) : QSplitterHandle(orientation, parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Qt widens a thin handle so that it can be grabbed: measure the grab from the divider itself.
        auto* view = static_cast<YKSplitView*>(splitter());
        // Keeps the divider from jumping to the pointer: a press at 203 on a divider that starts
        // at 200 stores 3, and a move to 253 then proposes 250.
        if (event->button() == Qt::LeftButton)
            grabOffset_ = along(mapTo(view, event->position().toPoint())) - view->dividerStart(dividerIndex());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        auto* view = static_cast<YKSplitView*>(splitter());
        const double pointer = along(mapTo(view, event->position().toPoint())) - grabOffset_;
        const int divider = dividerIndex();
        const QList<int> before = view->sizes();
        view->setPositionOfDividerAtIndex(view->constrainedPosition(divider, pointer), divider);
        // Comparing the sizes keeps a drag that is held at a limit from being reported.
        if (auto* delegate = view->delegate(); delegate && view->sizes() != before)
            delegate->splitViewDidDragDivider(*view, divider);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        auto* view = static_cast<YKSplitView*>(splitter());
        const int divider = dividerIndex();
        // The pane before the divider is asked about first, and the first yes ends the search, so
        // one double click collapses at most one pane.
        if (auto* delegate = view->delegate())
            for (int subview : {divider, divider + 1})
                if (delegate->shouldCollapseSubviewForDoubleClickOnDivider(*view, subview, divider)) {
                    view->collapseSubview(subview, divider);
                    break;
                }
        event->accept();
    }

private:
    double along(const QPointF& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
    // The splitter's handle i sits before widget i; divider i of the split view is after pane i.
    int dividerIndex() const { return splitter()->indexOf(const_cast<YKSplitViewHandle*>(this)) - 1; }

    double grabOffset_ = 0;
};

} // namespace

YKSplitView::YKSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    // Lets a pane shrink to size 0, which isSubviewCollapsed takes as collapsed.
    setChildrenCollapsible(true);
    setOpaqueResize(true);
}

QSplitterHandle* YKSplitView::createHandle() {
    return new YKSplitViewHandle(orientation(), this);
}

int YKSplitView::dividerStart(int index) const {
    const QWidget* pane = widget(index);
    if (!pane)
        return 0;
    const QRect frame = pane->geometry();
    if (isSubviewCollapsed(index)) // a collapsed pane keeps a stale frame; its divider sits where the pane starts
        return isVertical() ? frame.x() : frame.y();
    // Not QRect::right() or bottom(), which are one less: a pane at 0 with a width of 200 ends at
    // 200, while right() gives 199.
    return isVertical() ? frame.x() + frame.width() : frame.y() + frame.height();
}

void YKSplitView::setPositionOfDividerAtIndex(double position, int index) {
    // The last pane has no divider after it: three panes have dividers 0 and 1.
    if (index < 0 || index + 1 >= count())
        return;
    moveSplitter(int(std::lround(position)), index + 1);
}

// A hidden pane counts as collapsed too, since QSplitter::sizes() gives 0 for it.
bool YKSplitView::isSubviewCollapsed(int index) const {
    const QList<int> s = sizes();
    return index >= 0 && index < s.size() && s[index] == 0;
}

void YKSplitView::collapseSubview(int subview, int dividerIndex) {
    QList<int> s = sizes();
    const int other = subview == dividerIndex ? dividerIndex + 1 : dividerIndex;
    if (subview < 0 || subview >= s.size() || other < 0 || other >= s.size())
        return;
    // The total stays the same, so the other panes are not asked to change: sizes 200, 300, 100
    // with pane 0 collapsed at divider 0 become 0, 500, 100.
    s[other] += s[subview];
    s[subview] = 0;
    setSizes(s);
}

int YKSplitView::constrainedPosition(int index, double proposed) const {
    if (!delegate_)
        return int(std::lround(proposed));
    const double low = delegate_->constrainMinCoordinate(*this, proposed, index);
    const double high = delegate_->constrainMaxCoordinate(*this, proposed, index);
    // With crossed limits the upper one wins, as the divider cannot move past it.
    return int(std::lround(std::min(std::max(proposed, low), high)));
}

void YKSplitView::resizeEvent(QResizeEvent* event) {
    // QSplitter shares out the new size first, so the delegate finds the resulting sizes in the
    // view and can correct them.
    QSplitter::resizeEvent(event);
    if (delegate_)
        if (auto fixed = delegate_->sizesAfterResize(*this))
            setSizes(*fixed);
}

/*
 * Lays child widgets out in columns of stacked panes and paints an optional background behind
 * them. Columns and panes are stored as plain records, and one layout pass turns their sizes and
 * visibility flags into widget geometry. That pass runs on a resize, on a new column and on a
 * visibility change, but not on a new pane, so a caller adding panes has to ask for it at the end.
 */
#include "YKLayoutView.h"

#include "YKImageBackground.h"

#include <QPainter>

#include <cmath>

YKLayoutView::YKLayoutView(QWidget* parent) : QWidget(parent) {}

YKLayoutView::~YKLayoutView() = default;

void YKLayoutView::addColumn(float width, bool percent) {
    Column column;
    column.width = width;
    column.widthIsPercent = percent;
    columns_.push_back(std::move(column));
    updateSubviewSizes();
}

void YKLayoutView::addPane(QWidget* view, float height, bool percent, int column) {
    Pane pane;
    pane.view = view;
    pane.height = height;
    pane.heightIsPercent = percent;
    // A null view is allowed: the pane still takes its share of the height, and the layout has no
    // widget to place for it.
    if (view) {
        view->setParent(this);
        view->hide(); // shown by the next layout
    }
    // A bad index, a negative one included since it turns into a huge size_t, makes at() throw
    // std::out_of_range.
    columns_.at(size_t(column)).panes.push_back(std::move(pane));
}

void YKLayoutView::setImageBackground(std::shared_ptr<YKImageBackground> background) {
    background_ = std::move(background);
    update();
}

void YKLayoutView::setVisibleColumn(bool visible, int column, int pane) {
    Column& target = columns_.at(size_t(column));
    if (pane == -1)
        target.visible = visible;
    else
        target.panes.at(size_t(pane)).visible = visible;
    updateSubviewSizes();
    update();
}

// Answers the item's own flag only: a pane in a hidden column still counts as visible here.
bool YKLayoutView::isVisibleColumn(int column, int pane) const {
    const Column& target = columns_.at(size_t(column));
    return pane == -1 ? target.visible : target.panes.at(size_t(pane)).visible;
}

void YKLayoutView::updateSubviewSizes() {
    // Single-precision sums, as the stored sizes are floats: the floors below depend on it.
    const float W = float(width());
    const float H = float(height());
    // The gap is read afresh on each layout, so a changed interpane space shows from the next
    // layout on.
    const float S = float(interpaneSpace_);
    // One gap is taken off here and one more per visible column, n + 1 in all. With a width of
    // 320, a gap of 10, one fixed column of 100 and two weighted 1 and 3, 180 is left: they get 45
    // and 135, at offsets 120 and 175.
    float freeW = W - S;
    float sumW = 0;
    for (Column& column : columns_) {
        if (!column.visible)
            continue;
        if (column.widthIsPercent)
            sumW += column.width;
        else
            freeW -= column.width;
        float freeH = H - S;
        float sumH = 0;
        for (const Pane& pane : column.panes) {
            if (!pane.visible)
                continue;
            if (pane.heightIsPercent)
                sumH += pane.height;
            else
                freeH -= pane.height;
            freeH -= S;
        }
        freeW -= S;
        float offset = 0;
        for (Pane& pane : column.panes) {
            if (!pane.visible)
                continue;
            offset += S;
            pane.actualHeight = !pane.heightIsPercent ? pane.height : sumH > 0 ? pane.height * freeH / sumH : freeH;
            pane.actualOffset = offset;
            offset += pane.actualHeight;
        }
    }
    // Widths need a loop of their own, because the free width and the sum of the weights are known
    // only after all columns have been seen.
    float offset = 0;
    for (Column& column : columns_) {
        if (!column.visible)
            continue;
        offset += S;
        column.actualWidth =
            !column.widthIsPercent ? column.width : sumW > 0 ? column.width * freeW / sumW : freeW;
        column.actualOffset = offset;
        offset += column.actualWidth;
    }
    for (const Column& column : columns_) {
        for (const Pane& pane : column.panes) {
            // The pointer is also null once a view has been deleted elsewhere.
            if (!pane.view)
                continue;
            const int w = int(std::floor(column.actualWidth));
            const int h = int(std::floor(pane.actualHeight));
            const int x = int(std::floor(column.actualOffset));
            // Floored from the bottom edge, where the panes' heights are counted from, then turned into the top
            // edge Qt places widgets by.
            const int yFromBottom = int(std::floor(H - float(h) - pane.actualOffset));
            // The top edge comes out rounded up, unlike x: with H = 100, h = 33 and an offset of
            // 10.5, yFromBottom is 56 and the top is 11.
            pane.view->setGeometry(x, height() - yFromBottom - h, w, h);
            pane.view->setVisible(column.visible && pane.visible);
        }
    }
}

void YKLayoutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateSubviewSizes();
}

void YKLayoutView::paintEvent(QPaintEvent*) {
    if (!background_)
        return;
    QPainter painter(this);
    background_->drawInRect(painter, rect());
}

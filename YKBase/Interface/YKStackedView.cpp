/*
 * Stacks content views under clickable label rows and collapses or expands each one. A click on a
 * row toggles its item, which calls updateLayout on the stack; that places rows and open contents
 * from top to bottom and sets the stack's height. Width travels the other way: an event filter
 * sees the parent's resize, and the stack passes the new width on to its rows and contents. The
 * items only point to their widgets, which live as children of the stack.
 */
#include "YKStackedView.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The bold system font at the small system size, shared by every label row.
const QFont& labelFont() {
    // Built from the application font at the first call; a later change of that font does not
    // reach the labels.
    static const QFont font = [] {
        QFont f = QApplication::font();
        f.setPointSizeF(11);
        f.setBold(true);
        return f;
    }();
    return font;
}

} // namespace

// ---- label row ----

YKStackedLabelView::YKStackedLabelView(const std::string& label, YKStackedItem* item)
    : QWidget(nullptr), item_(item), label_(label) {
    setGeometry(0, 0, 100, 100);
}

float YKStackedLabelView::labelLineHeight() {
    return float(QFontMetricsF(labelFont()).lineSpacing());
}

// The height does not depend on the row's present size, so updateLayout can ask for it before it
// sizes the row. A line height of 14 gives a row of 18 and a frame that starts at y = 2.
QRectF YKStackedLabelView::frameForLabel() const {
    const float lh = labelLineHeight();
    const QRectF b = rect();
    return QRectF(b.x() + 19, b.y() + (b.height() - lh) / 2, b.width() - 19, lh + 4);
}

QSize YKStackedLabelView::minimumSizeHint() const {
    // The label starts right of the triangle; the same room again after it keeps it off the edge.
    const QRectF label = frameForLabel();
    const double advance = QFontMetricsF(labelFont()).horizontalAdvance(QString::fromStdString(label_));
    // A label 60 wide needs 19 + 60 + 5 = 84; rounding up keeps a fraction from cutting the text.
    return {int(std::ceil(label.x() + advance + frameForTriangle().x())), int(std::ceil(label.height()))};
}

QRectF YKStackedLabelView::frameForTriangle() const {
    const QRectF b = rect();
    // In a row 18 high the square starts at y = 3 + 4.5 = 7.5.
    return QRectF(5, b.y() + 3 + (b.height() - 9) / 2, 9, 9);
}

void YKStackedLabelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (item_->drawsSeparator()) {
        painter.setPen(palette().color(QPalette::Midlight));
        painter.drawLine(QPointF(0, 0), QPointF(width(), 0));
    }
    const QRectF t = frameForTriangle();
    // Both shapes span 8 x 8 at the lower left of the 9 x 9 square, so the area that takes clicks
    // is slightly larger than the drawing.
    const float tx = float(t.x()), ty = float(t.y()), tw = float(t.width()), th = float(t.height());
    QPainterPath triangle;
    if (item_->isCollapsed()) { // pointing right
        triangle.moveTo(tx, ty + 1);
        triangle.lineTo(tx, ty + th);
        triangle.lineTo(tx + tw - 1, ty + (th - 1) / 2 + 1);
    } else { // pointing down
        triangle.moveTo(tx, ty + 1);
        triangle.lineTo(tx + tw - 1, ty + 1);
        triangle.lineTo(tx + (tw - 1) / 2, ty + th);
    }
    triangle.closeSubpath();
    // Switched on after the separator, which is drawn without smoothing.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, palette().color(QPalette::Mid));
    if (!label_.empty()) {
        painter.setFont(labelFont());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(frameForLabel().translated(0, 2), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(label_));
    }
}

void YKStackedLabelView::mousePressEvent(QMouseEvent* event) {
    // The triangle toggles. A collapsed section also opens on a click on its title, where a user looks for it
    // first; an open one closes only on its triangle, so that a stray click on a title never hides its content.
    const bool onTriangle = frameForTriangle().contains(event->position());
    if (event->button() != Qt::LeftButton || (!onTriangle && !item_->isCollapsed())) {
        // QWidget ignores the press, which lets it go on to the stack.
        QWidget::mousePressEvent(event);
        return;
    }
    item_->toggleCollapsed();
    update(frameForTriangle().toAlignedRect());
    event->accept();
}

// ---- item ----

YKStackedItem::YKStackedItem(YKStackedView* stackedView, QWidget* contentView, const std::string& label)
    : stackedView_(stackedView), contentView_(contentView), labelView_(new YKStackedLabelView(label, this)) {
    // Owned by the stack from the start, so nothing leaks before the first layout.
    labelView_->setParent(stackedView);
    labelView_->hide();
    // The content may be null, which leaves an item with only a label row. A view from elsewhere
    // becomes a child of the stack and stays hidden until updateLayout shows it; one that is
    // already a child is left as it is.
    if (contentView_ && contentView_->parentWidget() != stackedView) {
        contentView_->setParent(stackedView);
        contentView_->hide();
    }
}

// Lays out even when the state does not change.
void YKStackedItem::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    stackedView_->updateLayout();
}

// ---- stack ----

YKStackedView::YKStackedView(QWidget* parent) : QWidget(parent) {
    // A child gets no event when its parent is resized, so the stack watches the parent given
    // here; one set later is not watched.
    if (parent)
        parent->installEventFilter(this);
}

// The items go first, as members; QWidget then deletes the label rows and the content views that
// are its children.
YKStackedView::~YKStackedView() = default;

void YKStackedView::addViewNoUpdate(QWidget* view, const std::string& label) {
    items_.push_back(std::make_unique<YKStackedItem>(this, view, label));
    // Every item but the first draws a separator along its top.
    if (items_.size() > 1)
        items_.back()->setDrawsSeparator(true);
}

void YKStackedView::addViews(const std::vector<QWidget*>& views, const std::vector<std::string>& labels) {
    // The shorter list decides: three views with two labels give two items.
    const size_t count = std::min(views.size(), labels.size());
    for (size_t i = 0; i < count; ++i)
        addViewNoUpdate(views[i], labels[i]);
    updateLayout();
}

void YKStackedView::addView(QWidget* view, const std::string& label) {
    addViewNoUpdate(view, label);
    updateLayout();
}

void YKStackedView::toggleViewAtIndex(int32_t index) {
    if (index >= 0 && size_t(index) < items_.size())
        items_[size_t(index)]->toggleCollapsed();
}

bool YKStackedView::isCollapsedAtIndex(int32_t index) const {
    return index >= 0 && size_t(index) < items_.size() && items_[size_t(index)]->isCollapsed();
}

// Reads the present width and changes only the height. With rows 18 high, an open first content of
// 100 and a collapsed second item, the rows land at 0 and 122 (18 + 100 + 4), and the stack
// becomes 144 high.
void YKStackedView::updateLayout() {
    const int W = width();
    float y = 0; // accumulated in single precision, as the row heights are
    for (const auto& item : items_) {
        YKStackedLabelView* label = item->labelView();
        const float rowHeight = float(label->frameForLabel().height());
        // Only the placed position is rounded, not the running sum, so the rounding errors of the
        // rows do not add up.
        label->setGeometry(QRect(0, int(std::lround(y)), W, int(std::lround(rowHeight))));
        y = y + rowHeight;
        label->show();
        QWidget* content = item->contentView();
        if (item->isCollapsed()) {
            if (content)
                content->hide();
        } else if (content) {
            // The content's own height and x are kept, so a content view has to have its height
            // before the layout runs.
            content->setGeometry(content->x(), int(std::lround(y)), W, content->height());
            y = y + float(content->height());
            content->show();
        }
        y = y + 4.0f;
    }
    resize(W, int(std::ceil(y)));
    updateGeometry(); // items came or went: the narrowest width may have changed
    update();
}

void YKStackedView::resizeStackedViews() {
    for (const auto& item : items_) {
        // Hidden contents are resized too. Heights stay as they are, so nothing below has to move.
        for (QWidget* view : {static_cast<QWidget*>(item->labelView()), item->contentView()})
            if (view) {
                view->setGeometry(view->x(), view->y(), width(), view->height());
                view->update();
            }
    }
}

void YKStackedView::resizeWithOldSuperviewSize() {
    if (!parentWidget())
        return;
    // Must come before resizeStackedViews, which reads the stack's new width.
    resize(parentWidget()->width(), height());
    resizeStackedViews();
}

QSize YKStackedView::minimumSizeHint() const {
    int width = 0;
    for (const auto& item : items_) {
        width = std::max(width, item->labelView()->minimumSizeHint().width());
        // Both minimums count, as a content view may have a fixed minimum width, a hint from its
        // layout, or both.
        if (const QWidget* content = item->contentView())
            width = std::max({width, content->minimumWidth(), content->minimumSizeHint().width()});
    }
    return {width, height()};
}

bool YKStackedView::eventFilter(QObject* watched, QEvent* event) {
    // The parent already has its new size when this event arrives. The base result is returned, so
    // the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        resizeWithOldSuperviewSize();
    return QWidget::eventFilter(watched, event);
}

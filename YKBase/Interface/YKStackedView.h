#pragma once
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class YKStackedItem;
class YKStackedView;

/// The label row above one content view of a stacked view: a disclosure triangle that collapses or expands the
/// content, the label in the small bold system font, and a separator line along the top for every item but the
/// first.
class YKStackedLabelView : public QWidget {
    Q_OBJECT
public:
    YKStackedLabelView(const std::string& label, YKStackedItem* item);

    const std::string& label() const { return label_; }
    /// Where the label text goes; its height is the height of the whole row.
    QRectF frameForLabel() const;
    /// The 9 x 9 square of the disclosure triangle: a click inside it toggles the item. A click anywhere else on
    /// the row opens a collapsed item and leaves an open one as it is.
    QRectF frameForTriangle() const;
    /// The line height of the label font, in single precision as the layout uses it.
    static float labelLineHeight();
    /// As wide as the triangle and the whole label need, as high as the row.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    YKStackedItem* item_; // the item owns this row
    std::string label_;
};

/// One content view of a stacked view with its label row. The stack owns its items; an item keeps its content
/// view and owns its label row.
class YKStackedItem {
public:
    YKStackedItem(YKStackedView* stackedView, QWidget* contentView, const std::string& label);

    bool isCollapsed() const { return collapsed_; }
    /// Lays the stack out again at once.
    void setCollapsed(bool collapsed);
    void toggleCollapsed() { setCollapsed(!collapsed_); }
    bool drawsSeparator() const { return drawsSeparator_; }
    void setDrawsSeparator(bool draws) { drawsSeparator_ = draws; }
    QWidget* contentView() const { return contentView_; }
    YKStackedLabelView* labelView() const { return labelView_; }

private:
    YKStackedView* stackedView_;
    QWidget* contentView_;        // a child of the stack once laid out
    YKStackedLabelView* labelView_; // a child of the stack once laid out
    bool collapsed_ = false;
    bool drawsSeparator_ = false;
};

/// A vertical stack of content views, each under a label row whose triangle collapses or expands it; the stack
/// fits its own height to what is shown (a 4-point gap after every item) and takes its parent's width when the
/// parent is resized. Nothing is animated. A collapsed item's content view is hidden (it stays a child of the
/// stack, which keeps it alive).
class YKStackedView : public QWidget {
    Q_OBJECT
public:
    explicit YKStackedView(QWidget* parent = nullptr);
    ~YKStackedView() override;

    /// Appends one item per view, in order, then lays out once. Both lists have the same length.
    void addViews(const std::vector<QWidget*>& views, const std::vector<std::string>& labels);
    void addView(QWidget* view, const std::string& label);
    size_t viewCount() const { return items_.size(); }
    const YKStackedItem& itemAtIndex(size_t index) const { return *items_.at(index); }

    /// Out-of-range indexes change nothing (and count as expanded).
    void toggleViewAtIndex(int32_t index);
    bool isCollapsedAtIndex(int32_t index) const;

    /// Places the label rows and the expanded content views top to bottom and fits the stack's height.
    void updateLayout();
    /// Gives every label row and content view the stack's width, keeping their origins and heights.
    void resizeStackedViews();
    /// Takes the parent's width, keeps the height.
    void resizeWithOldSuperviewSize();
    /// The narrowest width at which every label row and every content view, collapsed ones included, shows
    /// whole (each content view's own minimum); the height the stack has now.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addViewNoUpdate(QWidget* view, const std::string& label);

    std::vector<std::unique_ptr<YKStackedItem>> items_;
};

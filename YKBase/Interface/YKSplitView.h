#pragma once
#include <QList>
#include <QSplitter>

#include <optional>

class YKSplitView;

/// What a split view asks of its owner: limits for dragged dividers, which pane a double-click on a divider
/// collapses, and how the panes share a change of the view's size. Positions are along the split axis, in the
/// view's coordinates, and name where the divider starts (the far edge of the pane before it).
class YKSplitViewDelegate {
public:
    virtual ~YKSplitViewDelegate() = default;
    virtual double constrainMinCoordinate(const YKSplitView& /*view*/, double proposed, int /*dividerIndex*/) {
        return proposed;
    }
    virtual double constrainMaxCoordinate(const YKSplitView& /*view*/, double proposed, int /*dividerIndex*/) {
        return proposed;
    }
    /// Whether a double-click on the divider collapses `subview`.
    virtual bool shouldCollapseSubviewForDoubleClickOnDivider(const YKSplitView& /*view*/, int /*subview*/,
                                                              int /*dividerIndex*/) {
        return false;
    }
    /// The pane sizes after the view was resized, or nothing for the standard proportional sharing.
    virtual std::optional<QList<int>> sizesAfterResize(const YKSplitView& /*view*/) { return std::nullopt; }
    /// The user dragged divider `dividerIndex` and it moved (within the limits above); not told of positions set
    /// by code or of a double-click that collapses a pane.
    virtual void splitViewDidDragDivider(const YKSplitView& /*view*/, int /*dividerIndex*/) {}
};

/// A splitter whose dividers obey a delegate: dragged dividers are held between the delegate's limits (the
/// proposed positions are the pointer's), a double-click on a divider may collapse a pane, and resizing may keep
/// some panes at a fixed size. Panes can always collapse. Programmatic positions are taken as given.
class YKSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit YKSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setDelegate(YKSplitViewDelegate* delegate) { delegate_ = delegate; }
    YKSplitViewDelegate* delegate() const { return delegate_; }

    /// Panes side by side (dividers upright).
    bool isVertical() const { return orientation() == Qt::Horizontal; }
    double dividerThickness() const { return handleWidth(); }
    /// The view's extent along the split axis.
    int lengthAlongSplit() const { return isVertical() ? width() : height(); }
    /// Where divider `index` starts: the far edge of pane `index`.
    int dividerStart(int index) const;
    /// Puts divider `index` at `position` (where it starts); a position at or past a pane's edge collapses it.
    void setPositionOfDividerAtIndex(double position, int index);
    bool isSubviewCollapsed(int index) const;
    /// Collapses pane `subview`, its neighbour across divider `dividerIndex` taking the room.
    void collapseSubview(int subview, int dividerIndex);

    /// A drag of divider `index` to `proposed`, limited as the delegate says.
    int constrainedPosition(int index, double proposed) const;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    YKSplitViewDelegate* delegate_ = nullptr;
};

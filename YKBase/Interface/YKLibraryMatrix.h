#pragma once
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QDrag;

/// A library browser: a grid of cells, each showing an item's preview with its name under it (YKLibraryCell).
/// An item is a dictionary (QVariantMap); "previewObject" and "name" are drawn, "image" and "stringValue" are
/// what a drag carries. A click selects the cell under it and sends the action; a press that moves past the
/// desktop's drag distance drags the pressed item out as text, with a half-transparent copy of its image, and
/// selects nothing.
class YKLibraryMatrix : public QWidget {
    Q_OBJECT
public:
    explicit YKLibraryMatrix(QWidget* parent = nullptr);

    /// Makes the grid `rows` x `columns` (negative counts as 0); items of cells that remain are kept, the
    /// selection is dropped when its cell goes.
    void renewRows(int rows, int columns);
    int numberOfRows() const { return rows_; }
    int numberOfColumns() const { return columns_; }
    void setCellSize(const QSize& size);
    QSize cellSize() const { return cellSize_; }
    void setIntercellSpacing(const QSize& spacing);
    QSize intercellSpacing() const { return spacing_; }

    /// The item of a cell: usually a QVariantMap; an invalid QVariant leaves the cell empty (drawn white).
    /// Cells outside the grid are ignored.
    void setRepresentedObject(int row, int column, const QVariant& object);
    QVariant representedObject(int row, int column) const;

    QRect cellFrameAtRow(int row, int column) const;
    /// The cell under `point` (widget coordinates); nothing between cells or outside the grid.
    std::optional<std::pair<int, int>> cellAtPoint(const QPointF& point) const;

    /// -1 when nothing is selected.
    int selectedRow() const { return selectedRow_; }
    int selectedColumn() const { return selectedColumn_; }
    /// Selects the cell (and only it); a cell outside the grid clears the selection.
    void selectCell(int row, int column);

    /// Sent after a click selected a cell.
    std::function<void(YKLibraryMatrix*)> action;

    /// Drags out the item of the cell under `downPosition`: its "stringValue" as text ("no value" without one),
    /// with its "image" dissolved to half opacity, placed over the centre of the cell. Nothing happens (false)
    /// without a cell there or without an image in its item.
    bool startDrag(const QPointF& downPosition);
    /// Runs a drag `startDrag` made, offering `actions`; by default the desktop's drag. Tests look at the drag
    /// instead of running it.
    std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions)> runDrag;
    /// Copy and link, for drags inside the program and out of it alike.
    static Qt::DropActions draggingSourceOperationMask() { return Qt::CopyAction | Qt::LinkAction; }

    /// Where the press of the gesture in progress happened; nothing outside a gesture.
    std::optional<QPointF> downPosition() const { return downPosition_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int indexOf(int row, int column) const { return row * columns_ + column; }
    bool contains(int row, int column) const { return row >= 0 && row < rows_ && column >= 0 && column < columns_; }

    int rows_ = 0;
    int columns_ = 0;
    QSize cellSize_{64, 80};
    QSize spacing_{0, 0};
    std::vector<QVariant> objects_;
    int selectedRow_ = -1;
    int selectedColumn_ = -1;
    std::optional<QPointF> downPosition_;
};

/*
 * Shows items in a grid of equal cells and turns mouse gestures into either a selection or a drag.
 * A left press only records its position; moving far enough uses that record up for a drag, and a
 * release that still finds it selects the cell and calls the action. Painting, hit testing and
 * dragging share the same cell geometry, and items are held in one row-by-row array that is
 * rebuilt when the grid changes size.
 */
#include "YKLibraryMatrix.h"

#include "YKLibraryCell.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

YKLibraryMatrix::YKLibraryMatrix(QWidget* parent) : QWidget(parent) {
    // The drag runs through a replaceable function, so a caller can put another in place of the
    // blocking exec.
    runDrag = [](QDrag& drag, Qt::DropActions actions) { return drag.exec(actions, Qt::CopyAction); };
}

// Items keep their row and column, not their place in the array. From 2 by 3 to 3 by 2, the item
// at (1, 1) moves to slot 1 * 2 + 1 = 3, column 2 is dropped and row 2 starts empty.
void YKLibraryMatrix::renewRows(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    std::vector<QVariant> objects(size_t(rows) * size_t(columns));
    for (int row = 0; row < std::min(rows, rows_); ++row)
        for (int column = 0; column < std::min(columns, columns_); ++column)
            objects[size_t(row) * size_t(columns) + size_t(column)] = objects_[size_t(indexOf(row, column))];
    // The old array and the old counts are replaced only after the copy, whose loops are bounded
    // by the old size.
    objects_ = std::move(objects);
    rows_ = rows;
    columns_ = columns;
    // A selection whose cell is gone is cleared without calling the action.
    if (!contains(selectedRow_, selectedColumn_))
        selectedRow_ = selectedColumn_ = -1;
    updateGeometry();
    update();
}

void YKLibraryMatrix::setCellSize(const QSize& size) {
    cellSize_ = size.expandedTo(QSize(0, 0));
    updateGeometry();
    update();
}

void YKLibraryMatrix::setIntercellSpacing(const QSize& spacing) {
    spacing_ = spacing.expandedTo(QSize(0, 0));
    updateGeometry();
    update();
}

void YKLibraryMatrix::setRepresentedObject(int row, int column, const QVariant& object) {
    if (!contains(row, column))
        return;
    objects_[size_t(indexOf(row, column))] = object;
    update(cellFrameAtRow(row, column));
}

QVariant YKLibraryMatrix::representedObject(int row, int column) const {
    return contains(row, column) ? objects_[size_t(indexOf(row, column))] : QVariant();
}

QRect YKLibraryMatrix::cellFrameAtRow(int row, int column) const {
    return QRect(column * (cellSize_.width() + spacing_.width()), row * (cellSize_.height() + spacing_.height()),
                 cellSize_.width(), cellSize_.height());
}

std::optional<std::pair<int, int>> YKLibraryMatrix::cellAtPoint(const QPointF& point) const {
    const double pitchX = cellSize_.width() + spacing_.width();
    const double pitchY = cellSize_.height() + spacing_.height();
    // The pitch is 0 when cell size and spacing both are, and must not reach the divisions below.
    if (point.x() < 0 || point.y() < 0 || pitchX <= 0 || pitchY <= 0)
        return std::nullopt;
    const double column = std::floor(point.x() / pitchX);
    const double row = std::floor(point.y() / pitchY);
    // Compared as doubles, so a far-off point is turned down before the conversion to int.
    if (column >= columns_ || row >= rows_)
        return std::nullopt;
    // The spacing between cells belongs to no cell.
    if (point.x() - column * pitchX >= cellSize_.width() || point.y() - row * pitchY >= cellSize_.height())
        return std::nullopt;
    return std::make_pair(int(row), int(column));
}

// Any position outside the grid clears the selection. The action is left to the mouse release, so
// selecting from code does not trigger it.
void YKLibraryMatrix::selectCell(int row, int column) {
    if (!contains(row, column))
        row = column = -1;
    if (row == selectedRow_ && column == selectedColumn_)
        return;
    selectedRow_ = row;
    selectedColumn_ = column;
    update();
}

bool YKLibraryMatrix::startDrag(const QPointF& downPosition) {
    const auto cell = cellAtPoint(downPosition);
    if (!cell)
        return false;
    const QVariant object = representedObject(cell->first, cell->second);
    // The dragged picture comes from "image", not from the "previewObject" the cell paints; an
    // item without it cannot be dragged.
    const QImage image = YKLibraryCell::imageForKey(object, "image");
    if (image.isNull())
        return false;

    // The image is centred in the cell.
    const QRect frame = cellFrameAtRow(cell->first, cell->second);
    // An image larger than the cell gets a negative shift and starts outside it: 70 in a cell of
    // 50 starts 10 to the left.
    const QPoint imageOrigin = frame.topLeft() + QPoint((cellSize_.width() - image.width()) / 2,
                                                        (cellSize_.height() - image.height()) / 2);

    auto* data = new QMimeData;
    const QVariant value = object.toMap().value("stringValue");
    data->setText(value.isValid() && value.canConvert<QString>() ? value.toString() : QStringLiteral("no value"));

    // Drawn at half opacity onto a transparent canvas, so the drop target shows through the
    // picture under the cursor.
    QImage dissolved(image.size(), QImage::Format_ARGB32_Premultiplied);
    dissolved.fill(Qt::transparent);
    {
        QPainter painter(&dissolved);
        painter.setOpacity(0.5);
        painter.drawImage(QPoint(0, 0), image);
    }

    QDrag drag(this);
    // The drag takes ownership of the mime data.
    drag.setMimeData(data);
    drag.setPixmap(QPixmap::fromImage(dissolved));
    // Keeps the picture where it lay under the pointer at the press: with the image's left edge at
    // 70 and a press at x = 75, the hot spot's x is 5.
    drag.setHotSpot(downPosition.toPoint() - imageOrigin);
    if (runDrag)
        runDrag(drag, draggingSourceOperationMask());
    // True means a drag was offered, not that a drop was accepted.
    return true;
}

QSize YKLibraryMatrix::sizeHint() const {
    // Spacing counts only between cells: three columns of 50 with a spacing of 10 make 170, and no
    // columns make 0.
    const int width = columns_ * cellSize_.width() + std::max(columns_ - 1, 0) * spacing_.width();
    const int height = rows_ * cellSize_.height() + std::max(rows_ - 1, 0) * spacing_.height();
    return QSize(width, height);
}

void YKLibraryMatrix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column)
            YKLibraryCell::drawWithFrame(painter, cellFrameAtRow(row, column), representedObject(row, column),
                                         row == selectedRow_ && column == selectedColumn_, palette());
}

void YKLibraryMatrix::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    downPosition_ = event->position();
}

void YKLibraryMatrix::mouseMoveEvent(QMouseEvent* event) {
    if (!downPosition_ || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both axes: where the limit is 10, a move by (6, 5) counts 11 and
    // starts the drag.
    if ((event->position() - *downPosition_).manhattanLength() < QApplication::startDragDistance())
        return;
    // From here on the gesture is a drag, whatever comes of it: the release selects nothing.
    const QPointF down = *downPosition_;
    // Cleared before the drag, which may block until the drop, so later mouse events find no press
    // to act on.
    downPosition_.reset();
    if (const auto cell = cellAtPoint(down); cell && representedObject(cell->first, cell->second).isValid())
        startDrag(down);
}

void YKLibraryMatrix::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !downPosition_)
        return;
    const QPointF down = *downPosition_;
    downPosition_.reset();
    // The cell under the press counts, not the one under the release.
    const auto cell = cellAtPoint(down);
    if (!cell)
        return;
    // Selection comes first, so the action already sees the new cell; it is called even when that
    // cell was selected before.
    selectCell(cell->first, cell->second);
    if (action)
        action(this);
}

/*
 * Tests dragging rows within a table driven by the array controller. A drag is packed into mime
 * data by the controller, then validated and accepted as a table would do it, and the resulting
 * order and selection are read back. The mime data holds both the moved row numbers and the copied
 * objects. The refusal cases check that a foreign source or unreadable row data leaves the list as
 * it was.
 */
#include "YKDndArrayController.h"

#include "QtTestApplication.h"

#include <QDataStream>
#include <QIODevice>
#include <QListView>
#include <QMimeData>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A table showing the five objects a to e through a controller. Members are built in the order
// they are declared, and the application has to stand first because a widget cannot be created
// without one.
struct TableFixture {
    QApplication& application = QtTestApplication();
    QTableView table;
    YKDndArrayController controller;

    TableFixture() {
        controller.setArrangedObjects({"a", "b", "c", "d", "e"});
        controller.setTableView(&table);
    }
    QString order() const {
        QString text;
        for (const QVariant& object : controller.arrangedObjects())
            text += object.toString();
        return text;
    }
    std::vector<int> selectedRows() const {
        std::vector<int> rows;
        // The selection model promises no order for its rows, so they are sorted before being
        // compared.
        for (const QModelIndex& index : table.selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::unique_ptr<QMimeData> dragOf(std::initializer_list<int> rows) {
        QModelIndexList indexes;
        for (int row : rows)
            indexes << controller.index(row);
        // The caller owns the data mimeData returns; the unique_ptr frees it when the test ends.
        return std::unique_ptr<QMimeData>(controller.mimeData(indexes));
    }
};

} // namespace

TEST(YKDndArrayController, MovesDraggedRowsToTheDropRowAndSelectsThem) {
    struct Case {
        std::initializer_list<int> rows;
        int dropRow;
        QString order;
        std::vector<int> selected;
    };
    // The drop row counts in the list before the move. Moving rows 1 and 3 to row 4 takes out b
    // and d, both above it, so they go in at 4 - 2 = 2: a c, then b d, then e. Row 5 means after
    // the last row, and a negative row counts as 0.
    for (const Case& c : {Case{{1, 3}, 4, "acbde", {2, 3}}, Case{{3, 4}, 0, "deabc", {0, 1}},
                          Case{{0}, 5, "bcdea", {4}}, Case{{2}, -3, "cabde", {0}}}) {
        TableFixture f;
        auto drag = f.dragOf(c.rows);
        EXPECT_EQ(f.controller.validateDrop(&f.table), Qt::MoveAction);
        EXPECT_TRUE(f.controller.acceptDrop(&f.table, drag.get(), c.dropRow));
        EXPECT_EQ(f.order(), c.order) << c.dropRow;
        EXPECT_EQ(f.selectedRows(), c.selected) << c.dropRow;
    }
}

TEST(YKDndArrayController, CarriesTheDraggedObjectsAndRefusesOtherSources) {
    TableFixture f;
    auto drag = f.dragOf({3, 1});
    ASSERT_TRUE(drag->hasFormat(YKDndArrayController::copiedRowsType));
    QByteArray copied = drag->data(YKDndArrayController::copiedRowsType);
    QDataStream stream(&copied, QIODevice::ReadOnly);
    QVariantList objects;
    stream >> objects;
    // The rows were given as 3, 1 but the objects come in list order: b from row 1, then d from
    // row 3.
    EXPECT_EQ(objects, (QVariantList{"b", "d"}));

    // A drag from another table is shown as a copy but refused.
    QListView other;
    EXPECT_EQ(f.controller.validateDrop(&other), Qt::CopyAction);
    EXPECT_EQ(f.controller.validateDrop(nullptr), Qt::CopyAction);
    EXPECT_FALSE(f.controller.acceptDrop(&other, drag.get(), 0));
    EXPECT_EQ(f.order(), "abcde");

    // Row numbers the list does not have are refused whole, never moved in part.
    QMimeData forged;
    // Row 1 exists and row 7 does not; the valid one must not move alone.
    forged.setData(YKDndArrayController::movedRowsType, YKDndArrayController::encodeMovedRows({1, 7}));
    EXPECT_FALSE(f.controller.acceptDrop(&f.table, &forged, 0));
    forged.setData(YKDndArrayController::movedRowsType, QByteArray("\x00\x00", 2));
    EXPECT_FALSE(f.controller.acceptDrop(&f.table, &forged, 0));
    EXPECT_EQ(f.order(), "abcde");
    EXPECT_TRUE(f.controller.moveObjectsInArrangedObjectsFromIndexes({-1, 2}, 0).empty());
    EXPECT_EQ(f.order(), "abcde");
}

TEST(YKDndArrayController, DecodesOnlyRowsInsideTheList) {
    struct Case {
        QByteArray bytes;
        int rowCount;
        bool readable;
    };
    const QByteArray rows13 = YKDndArrayController::encodeMovedRows({1, 3});
    // Rows 1 and 3 need at least four rows, so a count of 3 refuses them. Also refused are data
    // cut short, an encoded empty list, four bytes with nothing after them, and no bytes at all.
    for (const Case& c : {Case{rows13, 5, true}, Case{rows13, 3, false}, Case{rows13.left(9), 5, false},
                          Case{YKDndArrayController::encodeMovedRows({}), 5, false},
                          Case{QByteArray("\x7f\xff\xff\xff", 4), 5, false}, Case{QByteArray(), 5, false}}) {
        EXPECT_EQ(YKDndArrayController::decodeMovedRows(c.bytes, c.rowCount).has_value(), c.readable)
            << c.bytes.toHex().toStdString() << " " << c.rowCount;
    }
    EXPECT_EQ(*YKDndArrayController::decodeMovedRows(rows13, 5), (std::vector<int>{1, 3}));
}

/*
 * Covers a grid of library items from drawing to mouse handling. The cell tests check name
 * shortening, the rounded outline and the painted pixels; the matrix tests send mouse events to a
 * real widget and watch its selection, action callback and drags. A press is remembered until a
 * release turns it into a click or enough movement turns it into a drag, and the two outcomes
 * exclude each other. Drags go through a replaceable hook, which lets the tests record them
 * instead of running them.
 */
#include "NSBezierPath+RoundedRectangle.h"
#include "NSString+TDLibraryExtensions.h"
#include "YKLibraryCell.h"
#include "YKLibraryMatrix.h"

#include "QtTestApplication.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Delivers the event synchronously, so its effects can be checked as soon as this returns. A
// release reports no buttons held, since Qt's button state describes the moment after the event,
// while a press or move reports the left one.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A missing image or string leaves its key out of the map rather than storing an empty value. The
// preview is green, so a drag picture in another colour must have come from the image entry.
QVariantMap item(const QString& name, std::optional<QImage> image, std::optional<QString> stringValue) {
    QVariantMap map{{"name", name}, {"previewObject", solid({8, 8}, Qt::green)}};
    if (image)
        map["image"] = *image;
    if (stringValue)
        map["stringValue"] = *stringValue;
    return map;
}

/// A 2 x 3 matrix of 40 x 56 cells, 4 points apart, with a record of the drags it would run and its actions.
struct MatrixFixture {
    // Holds copies of what a drag carried, because the hook receives the drag by reference and the
    // checks run after it has returned.
    struct Drag {
        QString text;
        QImage pixmap;
        QPoint hotSpot;
        Qt::DropActions actions;
    };

    MatrixFixture() {
        // The grid shape, cell size and spacing must be set before the size hint is used. Here it
        // comes to 3 * 40 + 2 * 4 = 128 wide and 2 * 56 + 4 = 116 high.
        matrix.renewRows(2, 3);
        matrix.setCellSize({40, 56});
        matrix.setIntercellSpacing({4, 4});
        matrix.resize(matrix.sizeHint());
        // Running a real drag would wait for the user to drop, so the hook notes the contents and
        // reports a copy at once. Both callbacks capture this fixture, which therefore must stay
        // where it was constructed.
        matrix.runDrag = [this](QDrag& drag, Qt::DropActions actions) {
            drags.push_back({drag.mimeData()->text(), drag.pixmap().toImage(), drag.hotSpot(), actions});
            return Qt::CopyAction;
        };
        matrix.action = [this](YKLibraryMatrix*) { ++actions; };
    }
    // Converting to floating point before taking the centre matters: a 40 x 56 cell at the origin
    // gives (20, 28), whereas the integer rectangle's centre would be (19, 27).
    QPointF centreOf(int row, int column) const { return QRectF(matrix.cellFrameAtRow(row, column)).center(); }
    void press(QPointF at) { sendMouse(&matrix, QEvent::MouseButtonPress, at); }
    void moveTo(QPointF at) { sendMouse(&matrix, QEvent::MouseMove, at); }
    void release(QPointF at) { sendMouse(&matrix, QEvent::MouseButtonRelease, at); }

    QApplication& application = QtTestApplication(); // before any widget
    YKLibraryMatrix matrix;
    std::vector<Drag> drags;
    int actions = 0;
};

} // namespace

TEST(YKLibraryCell, NamesLongerThanTheSizeKeepTheirFirstAndLastFourCharacters) {
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the basic plane: two UTF-16 units
    // The size only decides whether a name is shortened, not how long the result is: 11 characters
    // against a size of 10 become four, three dots and four, again 11. Length is counted in whole
    // characters, so ten emoji fit a size of 10 although they take 20 UTF-16 units.
    struct Case {
        QString name;
        int size;
        QString shown;
    } cases[] = {
        {"", 10, ""},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, "abcd...hijk"},
        {"a rather long picture.png", 10, "a ra....png"},
        {"abcdefghijk", 100, "abcdefghijk"},
        {"abcdef", 3, "abcd...cdef"}, // the ends overlap rather than run past the text
        {"abc", 2, "abc...abc"},
        {grin.repeated(10), 10, grin.repeated(10)},
        {grin.repeated(11), 10, grin.repeated(4) + "..." + grin.repeated(4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getDisplayStringForSize(c.name, c.size), c.shown) << c.name.toStdString() << " " << c.size;
}

TEST(YKLibraryCell, RoundedRectanglesTurnIntoCapsulesAndCirclesWhenTheRadiusIsTooLarge) {
    QtTestApplication();
    // The outside points lie just beyond the arcs. For the capsule, (12, 22) is about 11.3 from
    // the end circle's centre (20, 30), more than its radius of 10, while (10.5, 30) is 9.5 away
    // and inside.
    struct Case {
        QRectF rect;
        double radius;
        QPointF inside[2];
        QPointF outside[2];
    } cases[] = {
        // Corners of radius 3: the very corner is cut, a point 3 in from both edges is kept.
        {{10, 20, 40, 20}, 3, {{13, 23}, {48.5, 30}}, {{10.2, 20.2}, {49.8, 39.8}}},
        // A capsule: half circles of radius 10 at both ends.
        {{10, 20, 40, 20}, 100, {{10.5, 30}, {49.5, 30}}, {{12, 22}, {48, 38}}},
        // A circle inside a square.
        {{0, 0, 20, 20}, 50, {{10, 0.5}, {10, 19.5}}, {{2, 2}, {18, 18}}},
        // No rounding at all for a negative radius.
        {{0, 0, 20, 20}, -4, {{0.1, 0.1}, {19.9, 19.9}}, {{-0.1, 5}, {20.1, 5}}},
    };
    for (const Case& c : cases) {
        const QPainterPath path = bezierPathWithRoundedRect(c.rect, c.radius);
        // Whatever the radius, the outline still touches all four sides of the rectangle.
        EXPECT_EQ(path.boundingRect(), c.rect) << c.radius;
        for (QPointF point : c.inside)
            EXPECT_TRUE(path.contains(point)) << c.radius << " " << point.x() << "," << point.y();
        for (QPointF point : c.outside)
            EXPECT_FALSE(path.contains(point)) << c.radius << " " << point.x() << "," << point.y();
    }
    // The circle's area comes out as a circle's, not a rounded square's.
    const QPainterPath circle = bezierPathWithRoundedRect(QRectF(0, 0, 20, 20), 50);
    // Samples the 20 x 20 square at 200 x 200 points 0.1 apart. A hit stands for an area of 0.01,
    // so dividing the count by 100 gives the area, near 314 for a circle of radius 10 against 400
    // for the full square.
    int covered = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            covered += circle.contains(QPointF((x + 0.5) / 10, (y + 0.5) / 10));
    EXPECT_NEAR(covered / 100.0, M_PI * 100, 2);
}

TEST(YKLibraryCell, DrawsThePreviewInsetInItsSquareTheNameBelowAndTheSelectionBehind) {
    QtTestApplication();
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    const QRectF frame(0, 0, 40, 60);
    auto draw = [&](const QVariant& object, bool highlighted) {
        // Starting fully transparent makes an alpha of 0 mean that the cell painted nothing there.
        QImage image(40, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        YKLibraryCell::drawWithFrame(painter, frame, object, highlighted, palette);
        return image;
    };

    // No item: the whole cell is white.
    const QImage empty = draw(QVariant(), true);
    // The cell was drawn as highlighted, so white here also shows that the selection isn't painted
    // for a cell without an item.
    EXPECT_EQ(empty.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(empty.pixelColor(39, 59), QColor(Qt::white));

    const QVariantMap red{{"name", "W"}, {"previewObject", solid({5, 9}, Qt::red)}};
    const QImage plain = draw(red, false);
    // The preview fills the 40 x 40 square less 2 on every side, stretched whatever its own proportions.
    for (QPoint inside : {QPoint(2, 2), QPoint(37, 37), QPoint(20, 20)})
        EXPECT_EQ(plain.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();
    // The preview covers pixels 2 to 37 in both directions, so 1 and 38 are the first ones outside
    // it.
    for (QPoint outside : {QPoint(1, 1), QPoint(38, 20), QPoint(20, 38)})
        EXPECT_EQ(plain.pixelColor(outside).alpha(), 0) << outside.x() << "," << outside.y();
    // The name is drawn in grey below the square.
    int namePixels = 0;
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            if (const QColor c = plain.pixelColor(x, y); c.alpha() > 0) {
                ++namePixels;
                EXPECT_EQ(c.red(), c.green());
                EXPECT_EQ(c.green(), c.blue());
            }
    // Without this count the grey check would also pass if no name had been drawn at all.
    EXPECT_GT(namePixels, 0);

    // Selected: the rounded selection lies behind, its corners cut.
    const QImage selected = draw(red, true);
    // The left edge at row 45 is clear of the rounded corners, and (1, 1) lies in the margin
    // around the preview, so both show the selection. The extreme corner is at least partly cut
    // away.
    EXPECT_EQ(selected.pixelColor(0, 45), QColor(0, 0, 255));
    EXPECT_EQ(selected.pixelColor(1, 1), QColor(0, 0, 255));
    EXPECT_LT(selected.pixelColor(0, 0).alpha(), 255);
    EXPECT_EQ(selected.pixelColor(20, 20), QColor(Qt::red));
}

TEST(YKLibraryMatrix, AClickSelectsAsAPlainClickAndAMoveWithinTheDragDistanceStaysAClick) {
    MatrixFixture f;
    f.matrix.setRepresentedObject(1, 2, item("pic", solid({10, 10}, Qt::blue), "pic"));

    // The press position is held between press and release; the release selects the cell, fires
    // the action once and clears the position.
    f.press(f.centreOf(1, 2));
    EXPECT_EQ(f.matrix.downPosition(), f.centreOf(1, 2));
    f.release(f.centreOf(1, 2));
    EXPECT_EQ(f.matrix.selectedRow(), 1);
    EXPECT_EQ(f.matrix.selectedColumn(), 2);
    EXPECT_EQ(f.actions, 1);
    EXPECT_FALSE(f.matrix.downPosition());

    // A cell without an item is selected like any other; a small wobble is no drag.
    const QPointF cell = f.centreOf(0, 0);
    // The horizontal and vertical halves add up to two less than the drag distance, so with a
    // distance of 10 the pointer moves by (4, 4), a total of 8.
    const double wobble = QApplication::startDragDistance() - 2;
    f.press(cell);
    f.moveTo(cell + QPointF(wobble / 2, wobble / 2));
    f.release(cell + QPointF(wobble / 2, wobble / 2));
    EXPECT_EQ(f.matrix.selectedRow(), 0);
    EXPECT_EQ(f.matrix.selectedColumn(), 0);
    EXPECT_EQ(f.actions, 2);
    EXPECT_TRUE(f.drags.empty());

    // A click between cells or below the grid changes nothing.
    for (QPointF nowhere : {QPointF(42, 10), QPointF(10, 58), QPointF(10, 200)}) {
        // Columns end at x = 40 and resume at 44, and rows end at y = 56 and resume at 60, so the
        // first two points fall in gaps. The last is below the grid's height of 116.
        f.press(nowhere);
        f.release(nowhere);
    }
    EXPECT_EQ(f.matrix.selectedRow(), 0);
    EXPECT_EQ(f.actions, 2);
}

TEST(YKLibraryMatrix, ADragCarriesTheItemsTextAndHalfTransparentImageAndSelectsNothing) {
    MatrixFixture f;
    // An item needs an image to be dragged, but not a string: without one the drag carries a
    // placeholder text.
    struct Case {
        const char* what;
        QVariant object;
        bool drags;
        QString text;
    } cases[] = {
        {"an item", item("pic", solid({20, 10}, QColor(0, 0, 255)), "the text"), true, "the text"},
        {"an item without text", item("pic", solid({20, 10}, QColor(0, 0, 255)), std::nullopt), true, "no value"},
        {"an item without an image", item("pic", std::nullopt, "the text"), false, ""},
        {"an empty cell", QVariant(), false, ""},
        {"an object that is no dictionary", QVariant(QStringLiteral("text")), false, ""},
    };
    const double distance = QApplication::startDragDistance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one matrix, so the records and the selection are cleared before each of
        // them.
        f.drags.clear();
        f.actions = 0;
        f.matrix.selectCell(-1, -1);
        f.matrix.setRepresentedObject(0, 1, c.object);

        // Pressing away from the centre makes the hot spot depend on the actual press position.
        const QPointF down = f.centreOf(0, 1) + QPointF(3, -5);
        f.press(down);
        // Moving by exactly the drag distance is already enough, in contrast to the wobble in the
        // click test.
        f.moveTo(down + QPointF(distance, 0));
        EXPECT_FALSE(f.matrix.downPosition()) << "a drag ends the gesture";
        // The press position is gone by now, so moving on can't start a second drag, and the
        // release neither selects nor fires the action.
        f.moveTo(down + QPointF(2 * distance, 0));
        f.release(down + QPointF(2 * distance, 0));
        EXPECT_EQ(f.matrix.selectedRow(), -1);
        EXPECT_EQ(f.actions, 0);
        ASSERT_EQ(f.drags.size(), c.drags ? 1u : 0u);
        if (!c.drags)
            continue;
        const MatrixFixture::Drag& drag = f.drags[0];
        EXPECT_EQ(drag.text, c.text);
        EXPECT_EQ(drag.actions, Qt::CopyAction | Qt::LinkAction);
        ASSERT_EQ(drag.pixmap.size(), QSize(20, 10));
        const QColor half = drag.pixmap.pixelColor(10, 5);
        // Half opacity is 127.5 on the 0 to 255 scale, and reading colours back from a translucent
        // image may round, hence the tolerances.
        EXPECT_NEAR(half.alpha(), 128, 1);
        EXPECT_EQ(half.red(), 0);
        EXPECT_NEAR(half.blue(), 255, 2);
        // The image sits centred on the pressed cell: its top-left at the cell's origin + ((40 - 20) / 2, (56 - 10) / 2).
        const QPoint origin = f.matrix.cellFrameAtRow(0, 1).topLeft() + QPoint(10, 23);
        // Cell (0, 1) starts at (44, 0), so the image's origin is (54, 23). The press at (64 + 3,
        // 28 - 5) = (67, 23) gives a hot spot of (13, 0).
        EXPECT_EQ(drag.hotSpot, down.toPoint() - origin);
    }

    // A drag that starts between cells drags nothing.
    f.drags.clear();
    // The pointer will move from the gap onto this cell, whose item could be dragged, so the
    // absence of a drag comes from where the press began.
    f.matrix.setRepresentedObject(0, 0, item("pic", solid({20, 10}, Qt::blue), "x"));
    f.press(QPointF(42, 10));
    f.moveTo(QPointF(42 - distance, 10));
    EXPECT_TRUE(f.drags.empty());
}

TEST(YKLibraryMatrix, RenewingTheGridKeepsTheItemsThatStillHaveACell) {
    MatrixFixture f;
    f.matrix.setRepresentedObject(0, 0, QStringLiteral("kept"));
    f.matrix.setRepresentedObject(1, 2, QStringLiteral("dropped"));
    f.matrix.selectCell(1, 2);
    f.matrix.setRepresentedObject(5, 5, QStringLiteral("outside")); // ignored
    // Going from 2 x 3 to 3 x 1 keeps items by row and column. Cell (0, 0) survives, while (1, 2)
    // disappears along with its object and the selection on it.
    f.matrix.renewRows(3, 1);
    EXPECT_EQ(f.matrix.representedObject(0, 0).toString(), "kept");
    EXPECT_FALSE(f.matrix.representedObject(1, 0).isValid());
    EXPECT_FALSE(f.matrix.representedObject(1, 2).isValid());
    EXPECT_EQ(f.matrix.selectedRow(), -1);
    // A single column has no gap beside it, while three rows have two between them: 168 + 8 = 176
    // high.
    EXPECT_EQ(f.matrix.sizeHint(), QSize(40, 3 * 56 + 2 * 4));
    // A negative row count gives an empty grid, in which no point hits a cell.
    f.matrix.renewRows(-1, 4);
    EXPECT_EQ(f.matrix.numberOfRows(), 0);
    EXPECT_FALSE(f.matrix.cellAtPoint(QPointF(1, 1)));
}

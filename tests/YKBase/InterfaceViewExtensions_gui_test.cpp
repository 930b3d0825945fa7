/*
 * Tests view helpers: the translate cursor, the content bound to a table, and the rectangle that a
 * range of characters covers in a text view. Most of the work is on rectangles, whose expected
 * positions are computed from the character width, the line height and the document margin. The
 * ranges are given as a location and a length in characters, with a line break counting as one.
 * Wrapping, scrolling and ranges outside the text are checked as well.
 */
#include "NSException.h"
#include "QtTestApplication.h"
#include "YKDndArrayController.h"
#include "YKInterfaceExtensions.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <gtest/gtest.h>

TEST(YKInterfaceViewExtensions, TheTranslateCursorIsTheKitsPictureWithItsHotSpotInTheMiddle) {
    QtTestApplication();
    const QCursor& cursor = yk_translateCursor();
    EXPECT_EQ(&cursor, &yk_translateCursor()) << "made once";
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    // Pixel (7, 7) is the upper left of the four middle pixels of a 16 x 16 picture.
    EXPECT_EQ(cursor.hotSpot(), QPoint(7, 7));
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(16, 16));
    // Black arrows meet at the hot spot; the corners are see-through.
    EXPECT_EQ(picture.pixelColor(7, 7), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(0, 15).alpha(), 0);
}

TEST(YKInterfaceViewExtensions, ATablesBoundContentIsItsControllersArrangedObjects) {
    QtTestApplication();
    QTableView table;
    EXPECT_FALSE(yk_boundContent(table).isValid()) << "no model, not bound";

    QStandardItemModel plain(2, 2);
    table.setModel(&plain);
    EXPECT_FALSE(yk_boundContent(table).isValid()) << "a model that is no controller";

    YKDndArrayController controller;
    controller.setArrangedObjects({"a", 2});
    controller.setTableView(&table);
    EXPECT_EQ(yk_boundContent(table).toList(), (QVariantList{"a", 2}));
    controller.setArrangedObjects({});
    // An empty list is still a bound content: callers can tell it from the invalid variant that an
    // unbound table gives.
    EXPECT_TRUE(yk_boundContent(table).isValid());
    EXPECT_TRUE(yk_boundContent(table).toList().isEmpty());
}

namespace {

// A shown text view with a fixed-pitch font and no wrapping, so the left edge of a character is
// the margin plus its column times one advance. The application is declared before the view
// because the view needs it to exist.
struct TextFixture {
    TextFixture() {
        view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        view.setLineWrapMode(QTextEdit::NoWrap);
        view.resize(400, 120);
        view.show();
    }
    QFontMetricsF metrics() const { return QFontMetricsF(view.document()->defaultFont()); }
    double margin() const { return view.document()->documentMargin(); }

    QApplication& application = QtTestApplication();
    QTextEdit view;
};

} // namespace

TEST(YKInterfaceViewExtensions, ARangesRectangleSpansItsCharactersFromItsFirstLineToItsLast) {
    TextFixture f;
    f.view.setPlainText("Hello world\nSecond line");
    const double advance = f.metrics().horizontalAdvance("x");

    const QRectF hello = yk_rectForRange(f.view, 0, 5);
    EXPECT_NEAR(hello.left(), f.margin(), 0.5);
    EXPECT_NEAR(hello.top(), f.margin(), 0.5);
    EXPECT_NEAR(hello.width(), 5 * advance, 0.5);
    const double lineHeight = hello.height();
    // Only a lower bound, as a laid-out line may be taller than the font's own height.
    EXPECT_GE(lineHeight, f.metrics().height() - 0.5);

    // "Hello " takes six characters, so "world" starts at column 6 of the same line.
    const QRectF world = yk_rectForRange(f.view, 6, 5);
    EXPECT_NEAR(world.left(), f.margin() + 6 * advance, 0.5);
    EXPECT_EQ(world.top(), hello.top());

    // "world" and "Seco": the first line's end and the second line's start, so both lines, from the margin to
    // the end of "world".
    const QRectF across = yk_rectForRange(f.view, 6, 10);
    EXPECT_NEAR(across.left(), f.margin(), 0.5);
    EXPECT_NEAR(across.right(), world.right(), 0.5);
    EXPECT_NEAR(across.top(), hello.top(), 0.5);
    EXPECT_NEAR(across.height(), 2 * lineHeight, 0.5);

    // Up to the line's end, and from the start of the second line: each keeps to its own line.
    EXPECT_NEAR(yk_rectForRange(f.view, 6, 6).height(), lineHeight, 0.5);
    EXPECT_NEAR(yk_rectForRange(f.view, 12, 6).top(), hello.top() + lineHeight, 0.5);

    // An empty range is a line-high rectangle of no width where the caret would be.
    const QRectF caret = yk_rectForRange(f.view, 3, 0);
    EXPECT_EQ(caret.width(), 0);
    EXPECT_NEAR(caret.left(), f.margin() + 3 * advance, 0.5);
    EXPECT_NEAR(caret.height(), lineHeight, 0.5);
    // The second line starts at 12 and has 11 characters, so 12 + 11 = 23 is the end of the text
    // and the caret stands at column 11.
    const QRectF atTheEnd = yk_rectForRange(f.view, 23, 0);
    EXPECT_NEAR(atTheEnd.left(), f.margin() + 11 * advance, 0.5);
    EXPECT_NEAR(atTheEnd.top(), hello.top() + lineHeight, 0.5);
}

TEST(YKInterfaceViewExtensions, ARangesRectangleFollowsWrappingAndScrolling) {
    TextFixture f;
    f.view.setLineWrapMode(QTextEdit::FixedColumnWidth);
    // Ten columns are too few for the eleven characters of "line00 word", so each paragraph takes
    // two lines.
    f.view.setLineWrapColumnOrWidth(10);
    f.view.setWordWrapMode(QTextOption::WordWrap);
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QString("line%1 word\n").arg(i, 2, 10, QChar('0'));
    f.view.setPlainText(text);

    // "line00 word" wraps after the space: "word" starts the second line at the margin.
    const QRectF word = yk_rectForRange(f.view, 7, 4);
    const QRectF line = yk_rectForRange(f.view, 0, 6);
    EXPECT_NEAR(word.left(), f.margin(), 0.5);
    EXPECT_NEAR(word.top(), line.bottom(), 0.5);

    // Each paragraph is 12 characters with its line break, so 12 * 30 is where "line30" begins.
    // Its place is taken before scrolling for comparison.
    const QRectF far = yk_rectForRange(f.view, 12 * 30, 6);
    QApplication::processEvents(); // the scroll bars take the laid-out height
    f.view.verticalScrollBar()->setValue(100);
    ASSERT_EQ(f.view.verticalScrollBar()->value(), 100);
    // Rectangles are relative to the visible area: scrolling down by 100 moves the same range up
    // by 100.
    EXPECT_NEAR(yk_rectForRange(f.view, 12 * 30, 6).top(), far.top() - 100, 0.5);
}

TEST(YKInterfaceViewExtensions, ARangeOutsideTheTextIsRefused) {
    TextFixture f;
    f.view.setPlainText("Hello");
    // The text has five characters, so location plus length may be at most 5. {5, 1} starts at the
    // end but reaches 6, and {6, 0} starts past the end although it is empty. In the last case 1 +
    // 2147483647 does not fit an int, so a bound check that simply adds the two cannot be relied
    // on.
    struct Case {
        int location;
        int length;
    } refused[] = {{-1, 2}, {0, 6}, {5, 1}, {6, 0}, {2, -1}, {1, 2147483647}};
    for (const Case& c : refused) {
        try {
            yk_rectForRange(f.view, c.location, c.length);
            // Reached only when nothing was thrown; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << c.location << " " << c.length;
        } catch (const NSException& exception) {
            EXPECT_EQ(exception.name(), NSRangeException);
        }
    }
    EXPECT_NO_THROW(yk_rectForRange(f.view, 0, 5));
    // An empty range right at the end is allowed, since the caret can stand there. The same holds
    // for location 0 of an empty text below.
    EXPECT_NO_THROW(yk_rectForRange(f.view, 5, 0));
    f.view.clear();
    EXPECT_EQ(yk_rectForRange(f.view, 0, 0).width(), 0);
}

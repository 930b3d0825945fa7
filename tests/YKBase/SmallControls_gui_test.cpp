/*
 * Exercises small widgets one by one: clickable fields and images, a slider with a delegate, a
 * histogram view, a separator, a vertically centred text field and a tree view with delete keys.
 * Input is sent straight to the widget as synthetic events, and callbacks record what they were
 * told, so order and number can be compared. Drawing is checked by rendering a widget to an image
 * and reading single pixels at places worked out from its size.
 */
#include "NSOutlineViewPlusCocoaBindingsDeleteKey.h"
#include "YKCenteredTextField.h"
#include "YKClickableControls.h"
#include "YKHistogram.h"
#include "YKHistogramView.h"
#include "YKHudSeparator.h"
#include "YKSlider.h"

#include "QtTestApplication.h"
#include "WidgetRendering.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The event is handled before this returns. A release carries no held buttons, as Qt reports it;
// the other types carry the left one.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Sends a key press without a release. `text` is the character the key would produce, which a
// handler may look at instead of the key code.
void sendKey(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(YKClickableControls, AClickSendsTheActionAndNeverEdits) {
    QtTestApplication();
    QWidget window;
    auto* field = new YKClickableTextField(&window);
    field->setText("Hello");
    field->resize(120, 22);
    window.show();

    // Without an action a click does nothing at all: no caret moves, no focus.
    sendMouse(field, QEvent::MouseButtonPress, QPointF(5, 10));
    sendMouse(field, QEvent::MouseButtonRelease, QPointF(5, 10));
    // setText leaves the caret behind the last of the five letters; a plain line edit would have
    // moved it to the clicked place.
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_FALSE(field->hasFocus());
    // The field can be reached with Tab but not by clicking.
    EXPECT_EQ(field->focusPolicy(), Qt::TabFocus);

    int clicks = 0;
    QLineEdit* sender = nullptr;
    field->setAction([&](QLineEdit* control) {
        ++clicks;
        sender = control;
    });
    sendMouse(field, QEvent::MouseButtonPress, QPointF(5, 10));
    sendMouse(field, QEvent::MouseMove, QPointF(100, 10)); // no selection by dragging
    sendMouse(field, QEvent::MouseButtonRelease, QPointF(100, 10));
    // Press, move and release together send the action once, with the field itself as the sender.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, field);
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->text(), "Hello");

    auto* image = new YKClickableImageView(&window);
    int imageClicks = 0;
    image->setAction([&](QLabel*) { ++imageClicks; });
    // For the image the press alone is enough; no release is sent.
    sendMouse(image, QEvent::MouseButtonPress, QPointF(1, 1));
    EXPECT_EQ(imageClicks, 1);
}

// The delegate holds optional callbacks, and all of them write into one list, so the list shows
// the order of the calls as well as their number.
TEST(YKSlider, TellsItsDelegateAroundDragsAndDoubleClicks) {
    QtTestApplication();
    std::vector<std::string> told;
    YKSliderDelegate delegate;
    delegate.sliderDidStartMoving = [&](YKSlider*) { told.push_back("start"); };
    delegate.sliderDidStopMoving = [&](YKSlider*) { told.push_back("stop"); };

    YKSlider slider;
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.resize(200, 22);
    slider.setDelegate(&delegate);

    sendMouse(&slider, QEvent::MouseButtonPress, QPointF(190, 11));
    EXPECT_EQ(told, (std::vector<std::string>{"start"}));
    sendMouse(&slider, QEvent::MouseButtonRelease, QPointF(190, 11));
    EXPECT_EQ(told, (std::vector<std::string>{"start", "stop"}));
    EXPECT_NE(slider.value(), 50); // a press beside the knob moves it

    // A double click the delegate takes does not move the knob; start and stop still come around it.
    delegate.sliderDidReceiveDoubleClick = [&](YKSlider*) { told.push_back("double"); };
    // The knob was moved by the first press, so it is put back to make the check after the double
    // click meaningful.
    slider.setValue(50);
    told.clear();
    // Qt sends a double-click event in place of the second press, so the start must be told from
    // here too. x 10 is far from the knob at 50, where an ordinary press would move it.
    sendMouse(&slider, QEvent::MouseButtonDblClick, QPointF(10, 11));
    sendMouse(&slider, QEvent::MouseButtonRelease, QPointF(10, 11));
    EXPECT_EQ(told, (std::vector<std::string>{"start", "double", "stop"}));
    EXPECT_EQ(slider.value(), 50);

    // No delegate: plain slider behaviour.
    slider.setDelegate(nullptr);
    sendMouse(&slider, QEvent::MouseButtonPress, QPointF(190, 11));
    sendMouse(&slider, QEvent::MouseButtonRelease, QPointF(190, 11));
    // The list still holds the three entries of the double click, so nothing was told after the
    // delegate was removed.
    EXPECT_EQ(told.size(), 3u);
}

TEST(YKHistogramView, DrawsTheHistogramInsetOnDarkGrey) {
    QtTestApplication();
    YKHistogramView view;
    view.resize(276, 120);
    const QColor dark = view.palette().color(QPalette::Active, QPalette::Dark);

    // Without a histogram: a plain dark grey rectangle.
    QImage plain = renderedWidget(view);
    for (QPoint at : {QPoint(0, 0), QPoint(138, 60), QPoint(275, 119)})
        EXPECT_EQ(plain.pixelColor(at).rgb(), dark.rgb());

    // Every pixel in bin 128: a peak in the middle, the bottom of the inset filled, the margins left dark.
    YKHistogram::Bins bins{};
    // One tall bin and one tiny one: bin 128 falls at the view's middle, x 138, while the bins
    // around x 60 stay empty and only show the line along the bottom.
    bins[128] = 1000;
    bins[0] = 10;
    auto histogram = std::make_shared<YKHistogram>();
    histogram->setBins(bins);
    view.setHistogram(histogram);
    QImage drawn = renderedWidget(view);
    EXPECT_EQ(drawn.pixelColor(5, 60).rgb(), dark.rgb());       // left margin
    EXPECT_EQ(drawn.pixelColor(138, 5).rgb(), dark.rgb());      // top margin
    EXPECT_NE(drawn.pixelColor(138, 40).rgb(), dark.rgb());     // the peak of bin 128
    EXPECT_EQ(drawn.pixelColor(60, 40).rgb(), dark.rgb());      // nothing above the empty bins
    EXPECT_NE(drawn.pixelColor(60, 109).rgb(), dark.rgb());     // the bottom edge line
}

TEST(YKHudSeparator, DrawsADarkLineOverALightOneAtTheMiddle) {
    QtTestApplication();
    struct Case {
        int height;
        int darkRow;
    };
    // The dark row is half the height, rounded down, less 2: 11 gives 5 - 2 = 3. Below a height of
    // 4 it is -1, outside the widget, and only the light line in row 0 is left.
    for (const Case& c : {Case{10, 3}, Case{11, 3}, Case{2, -1}, Case{3, -1}, Case{4, 0}}) {
        YKHudSeparator separator;
        separator.resize(50, c.height);
        EXPECT_EQ(separator.darkLineRow(), c.darkRow) << c.height;
        EXPECT_EQ(separator.lightLineRow(), c.darkRow + 1) << c.height;
    }
    YKHudSeparator separator;
    separator.resize(50, 10);
    const QImage image = renderedWidget(separator);
    // Both ends and the middle are sampled, so the lines must span the whole width. The tolerance
    // covers the rounding of alpha to 8 bits, and the rows on either side must stay fully
    // transparent.
    for (int x : {0, 25, 49}) {
        EXPECT_NEAR(image.pixelColor(x, 3).alphaF(), 0.35, 0.01);
        EXPECT_EQ(image.pixelColor(x, 3).red(), 0);
        EXPECT_NEAR(image.pixelColor(x, 4).alphaF(), 0.15, 0.01);
        EXPECT_EQ(image.pixelColor(x, 4).red(), 255);
        EXPECT_EQ(image.pixelColor(x, 2).alpha(), 0);
        EXPECT_EQ(image.pixelColor(x, 5).alpha(), 0);
    }
}

TEST(YKCenteredTextField, CentresItsLineVertically) {
    QtTestApplication();
    // Half the spare height goes above the line: 10 + (40 - 16) / 2 = 22. A line taller than its
    // field sticks out equally at both ends, (10 - 16) / 2 = -3.
    EXPECT_EQ(YKCenteredTextField::centeredTextFrame(QRectF(4, 10, 100, 40), 16), QRectF(4, 22, 100, 16));
    EXPECT_EQ(YKCenteredTextField::centeredTextFrame(QRectF(0, 0, 50, 10), 16), QRectF(0, -3, 50, 16));

    YKCenteredTextField field("Ag");
    field.resize(100, 60);
    QPalette palette = field.palette();
    // The scan below looks for dark, mostly opaque pixels, so the text colour must not depend on
    // the desktop's theme.
    palette.setColor(QPalette::WindowText, Qt::black);
    field.setPalette(palette);
    const QImage image = renderedWidget(field);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 128 && image.pixelColor(x, y).red() < 100) {
                // Rows are visited from the top, so the first hit sets `top` and the last one
                // leaves `bottom`.
                if (top < 0)
                    top = y;
                bottom = y;
            }
    // If no text was drawn, `top` is still -1 and the comparisons below would mean nothing.
    ASSERT_GE(top, 0);
    // The ink lies within the centred line, which sits in the middle third of the field.
    const QRectF line = YKCenteredTextField::centeredTextFrame(QRectF(field.contentsRect()), field.naturalHeight());
    EXPECT_GE(top, int(line.top()));
    EXPECT_LE(bottom, int(std::ceil(line.bottom())));
    // Text set at the top of the 60 high field would begin above this row.
    EXPECT_GT(top, 15);
}

TEST(NSOutlineViewPlusCocoaBindingsDeleteKey, DeleteKeysRemoveThroughTheBoundController) {
    QtTestApplication();
    QStandardItemModel model;
    model.appendRow(new QStandardItem("one"));
    model.appendRow(new QStandardItem("two"));
    NSOutlineViewPlusCocoaBindingsDeleteKey view;
    view.setModel(&model);
    view.setCurrentIndex(model.index(0, 0));

    // Unbound: the keys go to the tree view's own handling (Down moves the current row).
    sendKey(&view, Qt::Key_Delete, QString(QChar(0x7f)));
    EXPECT_EQ(model.rowCount(), 2);

    int removals = 0;
    // The bound callback only counts and leaves the model alone, so both rows are still there for
    // the Down key at the end.
    view.setTreeControllerRemove([&](QTreeView* sender) {
        EXPECT_EQ(sender, &view);
        ++removals;
    });
    sendKey(&view, Qt::Key_Delete, QString(QChar(0x7f)));
    sendKey(&view, Qt::Key_Backspace, QString(QChar(0x08)));
    EXPECT_EQ(removals, 2);
    // A key other than the delete keys goes on to the tree view even while a controller is bound:
    // no removal is counted and the current row moves from 0 to 1.
    sendKey(&view, Qt::Key_Down);
    EXPECT_EQ(removals, 2);
    EXPECT_EQ(view.currentIndex().row(), 1);
}

/*
 * Exercises free functions that act on widgets and windows: walking a view tree, toggling
 * visibility, finding screens, running an alert, showing the acknowledgments and describing a
 * widget. The tests obtain the application object first, because Qt can't construct a widget
 * without one. They share the process, so the acknowledgments test, which starts by expecting no
 * text view, depends on nothing having shown that window earlier.
 */
#include "QtTestApplication.h"
#include "RVActivityHUDLayer.h"
#include "YKInterfaceExtensions.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The parent owns the returned widget, so callers never delete it. The object name is what the
// walk records, so it identifies the view in the expected order.
QWidget* child(QWidget* parent, const char* name) {
    auto* view = new QWidget(parent);
    view->setObjectName(name);
    return view;
}

} // namespace

TEST(YKInterfaceWindowExtensions, DeepWalkStopsTheSiblingsOfTheViewThatAsksIt) {
    QtTestApplication();
    QWidget root;
    QWidget* a = child(&root, "A");
    QWidget* a1 = child(a, "A1");
    child(a1, "A1a");
    child(a, "A2");
    QWidget* b = child(&root, "B");
    child(b, "B1");
    child(b, "B2");

    std::vector<QString> visited;
    // Setting the flag at A1 skips both its child A1a and its later sibling A2, but the walk
    // resumes one level up with B. The root itself isn't reported.
    yk_enumerateDeeplySubviews(&root, [&](QWidget* view, bool& stop) {
        visited.push_back(view->objectName());
        stop = view->objectName() == "A1";
    });
    EXPECT_EQ(visited, (std::vector<QString>{"A", "A1", "B", "B1", "B2"}));

    visited.clear();
    // This callback leaves the flag untouched, so the complete depth-first order also shows that
    // it starts out false.
    yk_enumerateDeeplySubviews(&root, [&](QWidget* view, bool&) { visited.push_back(view->objectName()); });
    EXPECT_EQ(visited, (std::vector<QString>{"A", "A1", "A1a", "A2", "B", "B1", "B2"}));
}

TEST(YKInterfaceWindowExtensions, ToggleShowsThenHides) {
    QtTestApplication();
    QWidget window;
    yk_toggleWindow(&window);
    EXPECT_TRUE(window.isVisible());
    yk_toggleWindow(&window);
    EXPECT_FALSE(window.isVisible());
}

TEST(YKInterfaceWindowExtensions, ScreensFullScreenAndTitleBar) {
    QtTestApplication();
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(yk_screenForPoint(primary->geometry().center()), primary);
    EXPECT_EQ(yk_screenForPoint(QPoint(-100000, -100000)), nullptr);

    QWidget window;
    window.show();
    EXPECT_FALSE(yk_isInFullscreen(window));
    window.showFullScreen();
    EXPECT_TRUE(yk_isInFullscreen(window));
    window.showNormal();
    EXPECT_FALSE(yk_isInFullscreen(window));

    // Under the test display no window manager draws frames: no title bar.
    EXPECT_EQ(yk_standardWindowTitlebarHeight(), 0);
}

TEST(YKInterfaceWindowExtensions, AlertCompletionRunsOnceAfterTheAlertClosedWithNothingKept) {
    QtTestApplication();
    QWidget window;
    window.show();
    // The starting values differ from the expected ones, so a completion that never ran can't pass
    // the checks below.
    int calls = 0;
    int code = -1;
    bool wasVisible = true;
    {
        auto* alert = new QMessageBox(QMessageBox::Warning, "Title", "Text", QMessageBox::Ok | QMessageBox::Cancel);
        yk_beginSheetModalForWindow(alert, &window, [&](QMessageBox* ended, int result) {
            ++calls;
            code = result;
            wasVisible = ended->isVisible();
        });
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        // The click is queued and happens once events are processed, after the alert has begun.
        // Using the alert as context drops the click if the alert is destroyed first.
        QTimer::singleShot(0, alert, [alert] { alert->button(QMessageBox::Cancel)->click(); });
    }
    // The round limit keeps a completion that never comes from hanging the test.
    for (int i = 0; i < 20 && calls == 0; ++i)
        QCoreApplication::processEvents();
    // Processing events at this level doesn't carry out deferred deletions, so they are delivered
    // explicitly before looking for leftovers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, QMessageBox::Cancel);
    EXPECT_FALSE(wasVisible);
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty()); // the alert went away by itself
}

TEST(YKInterfaceWindowExtensions, AcknowledgmentsAreMadeOnceFromTheBundlesHTML) {
    QtTestApplication();
    EXPECT_EQ(yk_acknowledgmentsTextView(), nullptr);
    QWidget* window = yk_showAcknowledgments();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTextBrowser* text = yk_acknowledgmentsTextView();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().startsWith("Acknowledgments"));
    EXPECT_TRUE(text->isReadOnly());
    window->hide();
    EXPECT_EQ(yk_showAcknowledgments(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(yk_acknowledgmentsTextView(), text);
    window->hide();
}

TEST(YKInterfaceWindowExtensions, DescriptionOfAnAnimatedWidget) {
    QtTestApplication();
    QWidget parent;
    // Declared after its parent, the widget is destroyed first and detaches itself; otherwise the
    // parent would delete a stack object.
    QWidget widget(&parent);
    // The reported position is the anchor point in the parent: 10 + 0.5 * 100 = 60 and 20 + 0.5 *
    // 50 = 45. The scale of 0.5 leaves the bounds at 100 x 50.
    widget.setGeometry(10, 20, 100, 50);
    auto* effect = new RVScaleFadeEffect;
    effect->setScale(0.5);
    widget.setGraphicsEffect(effect);
    const std::string text = yk_description(widget);
    // Searching backwards from index 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("QWidget (0x", 0), 0u) << text;
    for (const char* line : {"\nposition=(60.000000, 45.000000)\n", "\nbounds origin=(0.000000 0.000000)\n",
                             "\nbounds size=(100.000000 50.000000)\n", "\nanchor point=(0.500000 0.500000)\n",
                             "\ntransform: t=[0.000000 0.000000 0.000000], r=0.000000, s=0.500000\n",
                             "\nsubl-transform: t=[0.000000 0.000000 0.000000], r=0.000000, s=1.000000"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

/*
 * Checks when the progress of a long operation becomes visible, what its dialog shows and how it
 * copes with the loss of its parent window. The clock is passed in as a function, so the tests
 * move time by changing a number instead of waiting. The dialog is looked at after a step, since
 * it is step() that reads the clock and brings the dialog up.
 */
#include "QtTestApplication.h"
#include "VLDelayedProgress.h"

#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// overrideCursor() is null while no override is set, so it is tested before its shape is read.
bool pointerIsBusy() {
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}
} // namespace

TEST(VLDelayedProgress, AppearsOnlyAfterHalfASecondAndFollowsTheSteps) {
    QtTestApplication();
    double now = 100.0;
    {
        VLDelayedProgress progress(nullptr, "Saving", 4, [&] { return now; });
        EXPECT_TRUE(pointerIsBusy()); // at once, before any dialog
        progress.step("picture Image1.tiff");
        now += 0.49;
        progress.step("picture Image2.tiff");
        EXPECT_EQ(progress.dialog(), nullptr); // a quick operation shows nothing
        // 0.49 + 0.02 makes 0.51 seconds since the start, just past the half second.
        now += 0.02;
        progress.step("data.archive");
        ASSERT_NE(progress.dialog(), nullptr);
        EXPECT_TRUE(progress.dialog()->isVisible());
        // The two steps made before the dialog existed count as well, so the bar starts at 3 and
        // not at 1.
        EXPECT_EQ(progress.dialog()->value(), 3);
        EXPECT_TRUE(progress.dialog()->labelText().contains("data.archive"));
        progress.step("version");
        // The fifth step of four: the bar stays at its maximum.
        progress.step("one more than announced");
        EXPECT_EQ(progress.dialog()->value(), 4);
    }
    // The block has ended and destroyed the progress, which takes the waiting pointer away with
    // it.
    EXPECT_FALSE(pointerIsBusy());
    // Without a known count the bar is indeterminate.
    VLDelayedProgress indeterminate(nullptr, "Opening", 0, [&] { return now; });
    now += 1;
    indeterminate.step({});
    ASSERT_NE(indeterminate.dialog(), nullptr);
    EXPECT_EQ(indeterminate.dialog()->maximum(), 0);
}

TEST(VLDelayedProgress, AnOperationKnownToBeLongShowsItsFirstStep) {
    QtTestApplication();
    const double now = 100.0;
    VLDelayedProgress progress(nullptr, "Opening", 0, [&] { return now; });
    progress.showAtFirstStep();
    progress.step("Image1.tiff");
    ASSERT_NE(progress.dialog(), nullptr);
    EXPECT_TRUE(progress.dialog()->isVisible());
    // On screen, not only shown, when the step returns: the next one may be seconds away.
    ASSERT_NE(progress.dialog()->windowHandle(), nullptr);
    EXPECT_TRUE(progress.dialog()->windowHandle()->isExposed());
    EXPECT_EQ(progress.dialog()->labelText(), "Opening\nImage1.tiff");
}

TEST(VLDelayedProgress, AWindowThatGoesWhileTheWorkGoesOnLeavesTheProgressShownWithoutIt) {
    QtTestApplication();
    // A QPointer turns null when its widget is deleted, which is how the loop below learns that
    // the window is gone.
    QPointer<QWidget> window = new QWidget;
    window->show();
    const double now = 100.0;
    VLDelayedProgress progress(window, "Saving", 0, [&] { return now; });
    progress.showAtFirstStep();
    progress.step("Image1.tiff");
    ASSERT_NE(progress.dialog(), nullptr);
    // Closed and deleted from the event loop that the steps let run, with the dialog it holds.
    QTimer::singleShot(0, window, [&window] {
        window->close();
        window->deleteLater();
    });
    // The steps let the event loop run, first for the timer and then for the deletion it asks for,
    // so it takes more than one. The limit of 100 keeps the test from hanging if the window stays.
    for (int step = 0; window && step < 100; ++step)
        progress.step("Image2.tiff");
    ASSERT_FALSE(window);
    // The former dialog went with the window, so this step has to bring up one that does not
    // depend on it.
    progress.step("data.archive");
    ASSERT_NE(progress.dialog(), nullptr);
    EXPECT_TRUE(progress.dialog()->isVisible());
    EXPECT_EQ(progress.dialog()->labelText(), "Saving\ndata.archive");
}

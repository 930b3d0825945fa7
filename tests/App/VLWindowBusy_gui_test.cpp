// What keeps a window from closing, and waiting for it to end: a dialog over the window (or over a sheet of it), a
// progress over it before its dialog shows, and work of its own.
#include "QtTestApplication.h"
#include "VLDelayedProgress.h"
#include "VLWindowBusy.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(VLWindowBusy, ADialogOverTheWindowOrOverItsSheetKeepsItBusyUntilItEnds) {
    QtTestApplication();
    QWidget window;
    window.show();
    QWidget other;
    other.show();
    EXPECT_FALSE(VLWindowIsBusy(&window));

    // A sheet of the window, and a question over the sheet: the question is the one on top.
    auto* sheet = new QDialog(&window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    auto* question = new QMessageBox(QMessageBox::Question, "Question", "Replace it?", QMessageBox::Ok, sheet);
    question->setWindowModality(Qt::WindowModal);
    question->show();
    EXPECT_EQ(VLDialogOver(&window), question);
    EXPECT_EQ(VLDialogOver(&other), nullptr);
    // A window that is not modal (a panel) keeps nobody busy.
    QWidget panel(&window, Qt::Window);
    panel.show();

    QObject context;
    int calls = 0;
    VLWhenWindowIsFree(&window, &context, [&] { ++calls; });
    VLWhenWindowIsFree(&other, &context, [&] { ++calls; });
    EXPECT_EQ(calls, 1) << "a window that is free goes on at once";
    question->accept();
    EXPECT_EQ(VLDialogOver(&window), sheet);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "the sheet still keeps the window busy";
    delete sheet;
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 2; }));
    EXPECT_FALSE(VLWindowIsBusy(&window));
}

TEST(VLWindowBusy, AProgressOverTheWindowKeepsItBusyFromItsStartAndNobodyIsCalledUnderAContextThatWent) {
    QtTestApplication();
    QWidget window;
    window.show();
    bool free = false;
    QObject context;
    bool calledUnderGoneContext = false;
    {
        const double now = 100.0;
        VLDelayedProgress progress(&window, "Saving", 0, [&] { return now; });
        progress.step("Image1.tiff");
        EXPECT_EQ(progress.dialog(), nullptr) << "not shown yet";
        EXPECT_TRUE(VLWindowIsBusy(&window));
        QObject gone;
        VLWhenWindowIsFree(&window, &gone, [&] { calledUnderGoneContext = true; });
        VLWhenWindowIsFree(&window, &context, [&] { free = true; });
        {
            // Work of its own over the window ends first: the progress still runs.
            const VLWindowWork command(&window);
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(free);
    }
    EXPECT_FALSE(VLWindowIsBusy(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return free; }));
    EXPECT_FALSE(calledUnderGoneContext);
}

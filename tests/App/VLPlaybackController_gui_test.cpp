#include "ModalAnswer.h"
#include "NSUndoManager.h"
#include "QtTestApplication.h"
#include "VLCustomRatePanel.h"
#include "VLDocument.h"
#include "VLFrameRates.h"
#include "VLInterfaceText.h"
#include "VLMorphTarget.h"
#include "VLPlaybackController.h"
#include "VLPlaybackTimerClock.h"
#include "YKTimebase.h"

#include <QAction>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

double secondsOf(_YKTimeValue t) {
    return YKTimeValueGetSeconds(t);
}

/// Runs `change` while answering the rate alert it shows with `button`, and the custom rate panel that may follow
/// with `panel` when one is given.
void answeringTheRateAlert(QMessageBox::StandardButton button, const std::function<void()>& change,
                           std::function<void(VLCustomRatePanel&)> panel = {}) {
    const ModalAnswer alert = answerModal<QMessageBox>([button](QMessageBox& box) { box.button(button)->click(); });
    std::optional<ModalAnswer> customRate;
    if (panel)
        customRate.emplace(answerModal<VLCustomRatePanel>(std::move(panel)));
    change();
}

/// A pop-up listing the rates, as the document pane makes it, given to `controller`.
QComboBox* attachRatePopUp(VLPlaybackController& controller, QWidget* parent) {
    auto* popUp = new QComboBox(parent);
    for (const std::string& name : VLFrameRateNames())
        popUp->addItem(QString::fromStdString(name));
    controller.setRatePopUp(popUp);
    return popUp;
}

} // namespace

TEST(VLPlaybackController, PlaybackStepsOnItsTimerAndLoopsAtTheEnd) {
    QtTestApplication();
    auto document = std::make_shared<VLDocument>();
    document->objectInMorphTargetsAtIndex(0)->setDuration(YKTimeValueMake(600, 3000)); // 5 s
    double now = 100;
    VLPlaybackController controller(*document, [&] { return now; });
    VLPlaybackTimerClock& clock = controller.clock();

    controller.playAction()->trigger();
    EXPECT_TRUE(document->playing());
    EXPECT_EQ(clock.pendingSteps(), 1);
    now += 2;
    QTRY_COMPARE_WITH_TIMEOUT(secondsOf(document->editingTime()), 2.0, 2000);
    EXPECT_EQ(clock.pendingSteps(), 1);
    // Past the end: back to 0, still playing, one step pending.
    now += 3.5;
    QTRY_COMPARE_WITH_TIMEOUT(secondsOf(document->editingTime()), 0.0, 2000);
    EXPECT_TRUE(document->playing());
    EXPECT_EQ(clock.pendingSteps(), 1);

    // Closing drops the pending step: the document is not stepped again.
    controller.documentWillClose();
    EXPECT_FALSE(document->playing());
    EXPECT_EQ(clock.pendingSteps(), 0);
    now += 1;
    QTest::qWait(100);
    EXPECT_EQ(secondsOf(document->editingTime()), 0.0);
}

TEST(VLPlaybackController, TransportKeysMoveTheEditingTime) {
    QtTestApplication();
    auto document = std::make_shared<VLDocument>();
    document->objectInMorphTargetsAtIndex(0)->setDuration(YKTimeValueMake(600, 1200)); // 2 s
    VLPlaybackController controller(*document);
    QWidget window;
    window.setFocusPolicy(Qt::StrongFocus);
    controller.installActions(&window);
    window.show();
    // Xvfb runs no window manager: the window is made the active one by hand.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();

    QTest::keyClick(&window, Qt::Key_End);
    EXPECT_EQ(secondsOf(document->editingTime()), 2.0);
    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_EQ(secondsOf(document->editingTime()), 0.0);
    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_TRUE(YKT_EQ(document->editingTime(), YKTimeValueMake(24, 1)));
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(secondsOf(document->editingTime()), 0.0);
    // Ctrl+Right without any keyframe goes nowhere new, and does not fall back to a frame step.
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NE(secondsOf(document->editingTime()), 1.0 / 24);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(document->playing());
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(document->playing());
}

TEST(VLPlaybackController, RatePopUpShowsTheRateInForce) {
    QtTestApplication();
    auto document = std::make_shared<VLDocument>();
    VLPlaybackController controller(*document);
    QWidget window;
    QComboBox* popUp = attachRatePopUp(controller, &window);
    ASSERT_EQ(popUp->count(), 12);
    EXPECT_EQ(popUp->currentText(), "24");
    EXPECT_EQ(popUp->itemText(11), "Custom...");

    struct Case {
        _YKTimeValue period;
        const char* shown;
    };
    // A custom rate in force is named on the last item.
    const QByteArray custom = VLLocalizedText("frame_rate_custom_in_force", "20").toUtf8();
    for (const Case& c :
         {Case{YKTimeValueMake(30000, 1001), "29.97 (NTSC)"}, Case{YKTimeValueMake(20, 1), custom.constData()}}) {
        ASSERT_TRUE(document->setRenderTimebase(YKTimebase::timebaseWithPeriod(c.period)));
        EXPECT_EQ(attachRatePopUp(controller, &window)->currentText(), c.shown);
    }
}

TEST(VLPlaybackController, ChangingTheRateAsksFirstAndUndoPutsItBack) {
    QtTestApplication();
    auto document = std::make_shared<VLDocument>();
    VLPlaybackController controller(*document);
    QWidget window;
    QComboBox* popUp = attachRatePopUp(controller, &window);
    document->setEditingTime(YKTimeValueMake(24, 30)); // 1.25 s
    document->setUsesBackgroundColor(true);
    ASSERT_TRUE(document->undoManager()->canUndo());

    // Cancel: nothing changes and the pop-up returns to "24".
    answeringTheRateAlert(QMessageBox::Cancel, [&] {
        popUp->setCurrentIndex(1);
        controller.changeRate(1);
    });
    EXPECT_EQ(popUp->currentText(), "24");
    EXPECT_EQ(document->frameRate(), 24);

    answeringTheRateAlert(QMessageBox::Ok, [&] { controller.changeRate(1); });
    EXPECT_EQ(popUp->currentText(), "10");
    EXPECT_DOUBLE_EQ(document->frameRate(), 10);
    EXPECT_DOUBLE_EQ(secondsOf(document->editingTime()), 1.2);
    // One step, with the edit before it still there; the pop-up follows the undo.
    document->undoManager()->undo();
    EXPECT_DOUBLE_EQ(document->frameRate(), 24);
    EXPECT_DOUBLE_EQ(secondsOf(document->editingTime()), 1.25);
    EXPECT_EQ(popUp->currentText(), "24");
    ASSERT_TRUE(document->undoManager()->canUndo());
    document->undoManager()->redo();
    EXPECT_EQ(popUp->currentText(), "10");

    // "Custom...": the panel's rate becomes the render rate; a cancelled panel leaves the pop-up as it was.
    answeringTheRateAlert(
        QMessageBox::Ok, [&] { controller.changeRate(11); },
        [](VLCustomRatePanel& panel) {
            panel.findChild<QLineEdit*>("reqRate")->setText("30");
            panel.okRate();
        });
    EXPECT_EQ(document->reqDur(), 33);
    EXPECT_EQ(document->reqScale(), 1000u);
    EXPECT_TRUE(YKT_EQ(document->renderTimebase()->period(), YKTimeValueMake(1000, 33)));
    const QString customInForce = VLLocalizedText("frame_rate_custom_in_force", "30.303");
    EXPECT_EQ(popUp->currentText(), customInForce) << "the rate of whole-millisecond frames";

    answeringTheRateAlert(
        QMessageBox::Ok,
        [&] {
            popUp->setCurrentIndex(4);
            controller.changeRate(11);
        },
        [](VLCustomRatePanel& panel) { panel.cancelRate(); });
    EXPECT_TRUE(YKT_EQ(document->renderTimebase()->period(), YKTimeValueMake(1000, 33)));
    EXPECT_EQ(popUp->currentText(), customInForce);
}

TEST(VLCustomRatePanel, RefusesRatesItCannotTimeAndStaysOpen) {
    QtTestApplication();
    VLDocument document;
    VLCustomRatePanel panel(document);
    panel.show();
    for (const char* bad : {"0", "-5", "1001", "abc", ""}) {
        panel.rateField()->setText(bad);
        panel.okRate();
        EXPECT_TRUE(panel.isVisible()) << bad;
        EXPECT_FALSE(panel.messageLabel()->text().isEmpty()) << bad;
        EXPECT_EQ(document.reqDur(), 25) << bad;
        EXPECT_EQ(document.reqScale(), 600u) << bad;
    }
    panel.rateField()->setText("24");
    panel.okRate();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.result(), 0);
    EXPECT_EQ(document.reqDur(), 41);
    EXPECT_EQ(document.reqScale(), 1000u);
    // 1000 per second is the fastest rate: frames of one millisecond.
    panel.show();
    panel.rateField()->setText("1000");
    panel.okRate();
    EXPECT_EQ(document.reqDur(), 1);
}

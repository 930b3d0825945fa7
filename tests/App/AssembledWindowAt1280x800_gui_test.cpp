// The document window and every panel of the program on a screen of 1280 x 800, as a small laptop has: each opens
// whole inside the screen's available area with room for the frame a window manager adds, and every text of a
// panel still shows whole. CTest runs this suite on a display of that size (its name says so).
#include "CutTexts.h"
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "NSUserDefaults.h"
#include "ShellTestSupport.h"
#include "VLApplication.h"
#include "VLCustomRatePanel.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMediaBrowser.h"
#include "VLMissingMoviesWindow.h"
#include "VLRenderSheet.h"
#include "VLStartupWindow.h"
#include "VLStillPanel.h"
#include "YKAboutPanelController.h"
#include "YKInterfaceExtensions.h"
#include "YKBackgroundView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

constexpr QSize SmallScreen(1280, 800);
/// The least frame a window manager adds to a window: a title bar and borders of a point.
constexpr QMargins LeastFrame(1, 24, 1, 1);

class AssembledWindowAt1280x800 : public ::testing::Test {
protected:
    void SetUp() override {
        QtTestApplication();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        if (screen == SmallScreen)
            return;
        // CTest gives the suite its screen; run by hand on another display, it has nothing to check.
        if (qEnvironmentVariableIsSet("VELORA_TEST_SCREEN"))
            FAIL() << "the screen is " << screen.width() << " x " << screen.height() << ", not 1280 x 800";
        GTEST_SKIP() << "needs a screen of 1280 x 800: run it through CTest, or with VELORA_TEST_SCREEN=1280x800 "
                        "through tests/support/run-on-own-display.sh";
    }
};

std::string rectText(const QRect& r) {
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ", " +
           std::to_string(r.y());
}

/// The window is on screen, whole inside the screen's available area: its frame as the window system has it, and
/// with the frame a window manager adds unless the window has none (under this display's bare X server, none is
/// drawn, but a user's desktop draws one).
void expectWholeInsideTheScreen(QWidget& window, const char* name, std::initializer_list<QString> texts = {}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QMargins added = window.windowFlags().testFlag(Qt::FramelessWindowHint) ? QMargins() : LeastFrame;
    const QRect framed(window.pos(), window.size().grownBy(added));
    EXPECT_TRUE(area.contains(frame)) << rectText(frame) << " on " << rectText(area);
    EXPECT_TRUE(area.contains(framed)) << "with a title bar and borders: " << rectText(framed) << " on "
                                       << rectText(area);
    expectWholeTexts(window, texts);
}

} // namespace

TEST_F(AssembledWindowAt1280x800, TheDocumentWindowOpensWholeWithItsTimelineAndInspector) {
    NewDocumentWindow w("small-screen-window");
    QMainWindow* window = w.controller->window();
    expectWholeInsideTheScreen(*window, "document window");
    // What was off screen: the timeline's lowest row and scroll bar, the inspector's last header.
    for (QWidget* part : {static_cast<QWidget*>(w.controller->timeLineBkg()),
                          static_cast<QWidget*>(w.controller->toolsBkgView())}) {
        const QRect placed(part->mapTo(window, QPoint(0, 0)), part->size());
        EXPECT_TRUE(window->rect().contains(placed)) << nameOf(part) << ": " << rectText(placed);
    }
}

TEST_F(AssembledWindowAt1280x800, EveryPanelOpensWholeInsideTheScreen) {
    NewDocumentWindow w("small-screen-panels");
    QMainWindow* window = w.controller->window();

    w.controller->windowActions.at("showRenderedImage:").perform();
    auto* still = window->findChild<VLStillPanel*>();
    ASSERT_NE(still, nullptr);
    expectWholeInsideTheScreen(*still, "still panel", {VLLocalizedText("still_none_yet")});
    w.controller->windowActions.at("computePreview:").perform();
    expectWholeInsideTheScreen(*still, "still panel with its still");
    still->hide();

    w.shell.application.showPreferences();
    VLPreferencesWindow* preferences = shownPreferencesWindow();
    ASSERT_NE(preferences, nullptr);
    expectWholeInsideTheScreen(*preferences, "preferences");
    preferences->hide();

    w.shell.application.showMediaBrowser();
    ASSERT_NE(w.shell.application.mediaBrowser(), nullptr);
    expectWholeInsideTheScreen(*w.shell.application.mediaBrowser(), "media browser");
    w.shell.application.mediaBrowser()->hide();

    w.controller->windowActions.at("render:").perform();
    auto* sheet = window->findChild<VLRenderSheet*>();
    ASSERT_NE(sheet, nullptr);
    expectWholeInsideTheScreen(*sheet, "render sheet");
    sheet->reject();

    QComboBox* rate = w.controller->ratePU();
    ASSERT_NE(rate, nullptr);
    {
        const ModalAnswer answering = answerModal<VLCustomRatePanel>([](VLCustomRatePanel& panel) {
            panel.rateField()->setText("0");
            QTest::mouseClick(panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            expectWholeInsideTheScreen(panel, "custom frame rate", {VLLocalizedText("custom_rate_refused")});
            panel.cancelRate();
        });
        emit rate->activated(rate->count() - 1);
    }

    {
        YKAboutPanelController about;
        const ModalAnswer answering = answerModalWindow(
            "about panel", [&](QWidget& panel) { return &panel == about.window(); },
            [&](QWidget& panel) {
                expectWholeInsideTheScreen(panel, "about panel");
                QTest::keyClick(&panel, Qt::Key_Escape);
            });
        about.showWindow();
    }

    QWidget* acknowledgments = yk_showAcknowledgments();
    expectWholeInsideTheScreen(*acknowledgments, "acknowledgments");
    acknowledgments->hide();

    {
        VLMissingMoviesWindow missing(w.document, window);
        missing.open();
        expectWholeInsideTheScreen(missing, "missing movies");
        missing.reject();
    }
}

TEST_F(AssembledWindowAt1280x800, TheStartupWindowOpensWholeInsideTheScreen) {
    ShellFixture shell;
    NSUserDefaults::standardUserDefaults().setBool(true, "YKShowsStartupWindow");
    shell.application.applicationDidFinishLaunching(); // no document open: the startup window comes up
    NSUserDefaults::standardUserDefaults().removeObjectForKey("YKShowsStartupWindow");
    VLStartupWindow* startup = shell.application.startupWindow();
    ASSERT_NE(startup, nullptr);
    expectWholeInsideTheScreen(*startup, "startup window", {VLLocalizedText("startup_continue")});
}

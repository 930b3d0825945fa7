// The panels and alerts of the document window as the program assembles it: Return answers an alert, every text of
// a panel shows whole, the still panel offers nothing to copy or print before there is a still, and a panel opens
// over its document window, then where the user left it. (On a small screen: AssembledWindowAt1280x800.)
#include "CutTexts.h"
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "VLCustomRatePanel.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLImageView.h"
#include "VLInterfaceText.h"
#include "VLMediaBrowser.h"
#include "VLRenderSheet.h"
#include "VLStillPanel.h"
#include "YKAboutPanelController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

/// The render sheet as File > Render… opens it, set for one PNG image into `into`.
VLRenderSheet* openSheetForOneImageInto(NewDocumentWindow& w, const fs::path& into) {
    QMenu* file = menuNamed(*w.controller, "menu_file");
    QAction* render = itemNamed(file, VLLocalizedText("menu_render"));
    closeMenu(file);
    if (!render)
        return nullptr;
    render->trigger();
    auto* sheet = w.controller->window()->findChild<VLRenderSheet*>();
    if (!sheet || !sheet->isVisible())
        return nullptr;
    w.document.setOutputPath((into / "Morph.mov").string());
    sheet->outputFormatPopUp()->setCurrentIndex(sheet->outputFormatPopUp()->findData(qint64(3)));
    sheet->imageFormatPopUp()->setCurrentIndex(1);
    sheet->partialCheckBox()->setChecked(true);
    sheet->fromField()->setValue(0);
    sheet->toField()->setValue(0.1);
    return sheet;
}

} // namespace

// ---- alerts ----

TEST(AssembledWindowPanels, ReturnClosesTheAlertThatSaysTheExportIsFinished) {
    NewDocumentWindow w("panels-export-alert");
    VLQtUserPrompts prompts;
    VLRenderSheet* sheet = openSheetForOneImageInto(w, w.folder.path());
    ASSERT_NE(sheet, nullptr);
    sheet->setPrompts(&prompts);
    QString told;
    {
        const ModalAnswer answering = answerModalWithKey<QMessageBox>(
            Qt::Key_Return, [&](QMessageBox& alert) { told = alert.windowTitle(); });
        QSignalSpy finished(sheet, &VLRenderSheet::renderFinished);
        QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(60000));
    }
    EXPECT_EQ(told, VLLocalizedText("render_done_title"));
    EXPECT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;
}

// ---- the still panel ----

TEST(AssembledWindowPanels, TheStillPanelOffersNothingToCopyOrPrintBeforeAStill) {
    NewDocumentWindow w("panels-still");
    QMenu* file = menuNamed(*w.controller, "menu_file");
    QAction* show = itemNamed(file, VLLocalizedText("menu_show_still"));
    QAction* compute = itemNamed(file, VLLocalizedText("menu_compute_preview"));
    ASSERT_NE(show, nullptr);
    ASSERT_NE(compute, nullptr);
    EXPECT_FALSE(itemNamed(file, VLLocalizedText("menu_print"))->isEnabled()) << "no still to print";
    closeMenu(file);

    show->trigger();
    auto* panel = w.controller->window()->findChild<VLStillPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_FALSE(panel->copyButton()->isEnabled());
    EXPECT_FALSE(panel->printButton()->isEnabled());
    EXPECT_TRUE(panel->noStillMessage()->isVisible());
    EXPECT_EQ(panel->noStillMessage()->text(), VLLocalizedText("still_none_yet"));
    EXPECT_FALSE(itemNamed(file, VLLocalizedText("menu_print"))->isEnabled());
    closeMenu(file);

    compute->trigger();
    EXPECT_TRUE(panel->copyButton()->isEnabled());
    EXPECT_TRUE(panel->printButton()->isEnabled());
    EXPECT_FALSE(panel->noStillMessage()->isVisible());
    EXPECT_TRUE(panel->imageView()->isVisible());
    EXPECT_FALSE(panel->imageView()->image().isNull());
    EXPECT_TRUE(itemNamed(file, VLLocalizedText("menu_print"))->isEnabled());
    closeMenu(file);
}

// ---- texts ----

namespace {

void expectWholeTexts(QWidget& panel, const char* name, std::initializer_list<QString> expected = {}) {
    SCOPED_TRACE(name);
    expectWholeTexts(panel, expected);
}

} // namespace

TEST(AssembledWindowPanels, EveryTextOfThePanelsShowsWhole) {
    NewDocumentWindow w("panels-texts");

    // The custom frame rate, refused.
    QComboBox* rate = w.controller->ratePU();
    ASSERT_NE(rate, nullptr);
    {
        const ModalAnswer answering = answerModal<VLCustomRatePanel>([](VLCustomRatePanel& panel) {
            panel.rateField()->setText("0");
            QTest::mouseClick(panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            EXPECT_TRUE(panel.isVisible()) << "a refused rate keeps the panel open";
            expectWholeTexts(panel, "custom frame rate", {VLLocalizedText("custom_rate_refused")});
            panel.cancelRate();
        });
        rate->setCurrentIndex(rate->count() - 1);
        emit rate->activated(rate->count() - 1);
    }

    // The still panel, before and after a still.
    w.controller->windowActions.at("showRenderedImage:").perform();
    auto* still = w.controller->window()->findChild<VLStillPanel*>();
    ASSERT_NE(still, nullptr);
    expectWholeTexts(*still, "still panel before a still", {VLLocalizedText("still_none_yet")});
    w.controller->windowActions.at("computePreview:").perform();
    expectWholeTexts(*still, "still panel", {VLLocalizedText("still_copy"), VLLocalizedText("still_print")});
    still->hide();

    // The render sheet.
    w.controller->windowActions.at("render:").perform();
    auto* sheet = w.controller->window()->findChild<VLRenderSheet*>();
    ASSERT_NE(sheet, nullptr);
    expectWholeTexts(*sheet, "render sheet");
    sheet->reject();

    // Preferences.
    w.shell.application.showPreferences();
    VLPreferencesWindow* preferences = shownPreferencesWindow();
    ASSERT_NE(preferences, nullptr);
    expectWholeTexts(*preferences, "preferences", {VLLocalizedText("preferences_smart_fit")});
    preferences->hide();

    // The about panel, while it runs.
    YKAboutPanelController about;
    const ModalAnswer answering = answerModalWindow(
        "about panel", [&](QWidget& window) { return &window == about.window(); },
        [&](QWidget& panel) {
            expectWholeTexts(panel, "about panel",
                             {YKAboutPanelController::versionString() + " " + YKAboutPanelController::buildVersionString()});
            QTest::mouseClick(about.iconView(), Qt::LeftButton);
        });
    about.showWindow();
}

// ---- where panels open ----

TEST(AssembledWindowPanels, PanelsOpenOverTheirDocumentWindowAndReopenWhereTheUserLeftThem) {
    NewDocumentWindow w("panels-places");
    QMainWindow* window = w.controller->window();
    window->move(400, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pos() == QPoint(400, 150); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const QRect over = window->frameGeometry();

    // The window's own panel, the first time: centred on it (give or take the frame a window manager would add).
    w.controller->windowActions.at("showRenderedImage:").perform();
    auto* still = window->findChild<VLStillPanel*>();
    ASSERT_NE(still, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(still));
    const QPoint offCentre = still->frameGeometry().center() - over.center();
    EXPECT_LE(offCentre.manhattanLength(), 40) << offCentre.x() << ", " << offCentre.y();
    // Moved by the user, closed and shown again: where the user left it.
    still->move(over.topLeft() + QPoint(30, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return still->pos() == over.topLeft() + QPoint(30, 60); }));
    still->close();
    w.controller->windowActions.at("showRenderedImage:").perform();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(still));
    EXPECT_EQ(still->pos(), over.topLeft() + QPoint(30, 60));
    still->hide();

    // The application's panels open over the document window the user works in, never at the screen's corner
    // over its menu bar (or, shown before, where they were left: over a document window of the same place).
    w.shell.application.showPreferences();
    QWidget* preferences = shownPreferencesWindow();
    ASSERT_NE(preferences, nullptr);
    w.shell.application.showMediaBrowser();
    if (!w.shell.application.mediaBrowser()->isVisible()) // it was up already: the menu entry hid it
        w.shell.application.showMediaBrowser();
    for (QWidget* panel : {preferences, static_cast<QWidget*>(w.shell.application.mediaBrowser())}) {
        SCOPED_TRACE(panel->windowTitle().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_TRUE(over.contains(panel->frameGeometry()))
            << panel->frameGeometry().x() << ", " << panel->frameGeometry().y();
        panel->hide();
    }
}

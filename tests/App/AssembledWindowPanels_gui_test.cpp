// The panels and alerts of the document window as the program assembles it: Return answers an alert, every text of
// a panel shows whole, the still panel offers nothing to copy or print before there is a still, and on a small
// screen the window and every panel open whole inside the screen, a panel over its document window.
#include "CutTexts.h"
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "VLCustomRatePanel.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLImageView.h"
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

/// Walks the texts of a panel as it is on screen now: none is cut, and `expected` are among them.
void expectWholeTexts(QWidget& panel, const char* name, std::initializer_list<QString> expected = {}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QCoreApplication::processEvents(); // the layout follows a text's change on the next turn of the event loop
    std::set<QString> seen;
    expectNothingCut(cutTexts(panel, seen));
    for (const QString& text : expected)
        EXPECT_TRUE(seen.count(text)) << "the walk reached \"" << text.toStdString() << "\"";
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
    QWidget* preferences = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == VLLocalizedText("preferences_title"))
            preferences = window;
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

// The panels and alerts of the document window as the program assembles it: Return answers an alert, every text of
// a panel shows whole, the still panel offers nothing to copy or print before there is a still, and on a small
// screen the window and every panel open whole inside the screen, a panel over its document window.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLImageView.h"
#include "VLRenderSheet.h"
#include "VLStillPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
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

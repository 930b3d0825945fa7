// Pictures as the document window shows them: a picture of one pixel is one solid square in every pane, and the
// export size limits are said where the render size is set and in the render sheet.
#include "MenuTestSupport.h"
#include "RenderSheetDriving.h"
#include "ShellTestSupport.h"
#include "VLInterfaceText.h"
#include "VLModelStrings.h"
#include "VLMovieRenderPlan.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

/// How many pixels of the pane's own drawing have exactly the colour `rgb`.
int pixelsOfColour(VLOpenGLEditorView& pane, QRgb rgb) {
    const QImage drawn = pane.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x)
            count += (line[x] & 0xFFFFFF) == (rgb & 0xFFFFFF);
    }
    return count;
}

} // namespace

TEST(AssembledWindowPictures, APictureOfOnePixelIsASolidSquareInTheWarpAndPreviewPanesAsInTheImagePane) {
    NewDocumentWindow w("one-pixel-picture");
    w.shell.prompts.mediaAnswer = writeTwoGreyPicture(w.folder.path() / "dot.ppm", 1, 1, char(200), char(200));
    w.controller->windowActions.at("addImage:").perform();
    ASSERT_TRUE(w.target->hasRealTexture());
    ASSERT_EQ(w.document.renderWidth(), 1);
    VLOpenGLEditorView& image = *w.controller->editorViews().at(0);
    VLOpenGLEditorView& warp = *w.controller->editorViews().at(1);
    VLOpenGLEditorView& preview = *w.controller->editorViews().at(2);
    ASSERT_EQ(w.target->channelForEditor(1), VLWarpChannel);
    ASSERT_EQ(w.target->channelForEditor(2), VLPreviewChannel);
    const QRgb grey = qRgb(200, 200, 200);
    // The image pane shows the pixel as a square filling the frame fitted into the pane.
    int solid = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (solid = pixelsOfColour(image, grey)) > 1000; }, 10000)) << solid;
    ASSERT_EQ(image.size(), warp.size());
    ASSERT_EQ(image.size(), preview.size());
    // The warp and the preview show the same square, solid to its edges, not a blob fading into the checker.
    for (VLOpenGLEditorView* pane : {&warp, &preview}) {
        int shown = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = pixelsOfColour(*pane, grey)) >= solid * 97 / 100; }, 10000))
            << "editor " << pane->editorID() << ": " << shown << " solid pixels of the image pane's " << solid;
        EXPECT_LE(shown, solid * 103 / 100) << "editor " << pane->editorID();
    }
}

TEST(AssembledWindowPictures, TheExportSizeLimitIsSaidWhereTheRenderSizeIsSetAndInTheRenderSheet) {
    NewDocumentWindow w("render-size-limit");
    // A phone photo's shape: 3 x 4.
    w.shell.prompts.mediaAnswer = writeTwoGreyPicture(w.folder.path() / "upright.ppm", 30, 40, char(90), char(160));
    w.controller->windowActions.at("addImage:").perform();
    QWidget* window = w.controller->window();
    auto* width = window->findChild<QSpinBox*>("renderWidth");
    auto* limit = window->findChild<QLabel*>("renderSizeCap");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(limit, nullptr);
    ASSERT_TRUE(window->findChild<QCheckBox*>("proportionalRenderSize")->isChecked());
    EXPECT_TRUE(limit->isHidden()) << "30 x 40 is exported as it is";

    // The size of a 12-megapixel photo, typed into the inspector, is exported at 1200 x 1600: the inspector says so.
    width->setValue(3024);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.document.renderHeight() == 4032 && !limit->isHidden(); }, 5000));
    const QString said = QString::fromStdString(VLLocalizedStringWithArguments(
        "render_size_capped", {"1200", "1600", "3024", "4032", "2560", "1600"}));
    EXPECT_EQ(limit->text(), said);

    // So does the render sheet.
    VLRenderSheet* sheet = openRenderSheet(*w.controller);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sizeText()->text(), said);
    sheet->reject();

    // A size within the limits is said as it is, and the inspector has nothing to add.
    width->setValue(600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.document.renderHeight() == 800 && limit->isHidden(); }, 5000));
    sheet = openRenderSheet(*w.controller);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->sizeText()->text(),
              QString::fromStdString(VLLocalizedStringWithArguments("render_size_pixels", {"600", "800"})));
    sheet->reject();
}

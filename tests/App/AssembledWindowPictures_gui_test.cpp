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

/// The pixels of the pane's own drawing that have exactly the colour `rgb`: how many, and the rectangle around them.
struct ColourArea {
    int count = 0;
    QRect bounds;
};
ColourArea areaOfColour(VLOpenGLEditorView& pane, QRgb rgb) {
    const QImage drawn = pane.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ColourArea area;
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (rgb & 0xFFFFFF)) {
                ++area.count;
                area.bounds |= QRect(x, y, 1, 1);
            }
    }
    return area;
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
    // Each pane shows the pixel as a square filling the frame fitted into it, every pixel of it of the picture's
    // colour: the image pane, and the warp and the preview too, solid to their edges, not a blob fading into the
    // checker around it (which leaves the picture's own colour at its middle only).
    for (VLOpenGLEditorView* pane : {&image, &warp, &preview}) {
        ColourArea shown;
        const int side = std::min(pane->width(), pane->height()) * 3 / 4;
        const auto solidSquare = [&] {
            shown = areaOfColour(*pane, grey);
            const QRect& b = shown.bounds;
            return b.width() >= side && b.height() >= side && std::abs(b.width() - b.height()) <= 4 &&
                   shown.count >= b.width() * b.height() * 99 / 100;
        };
        EXPECT_TRUE(QTest::qWaitFor(solidSquare, 10000))
            << "editor " << pane->editorID() << ": " << shown.count << " pixels of the colour within "
            << shown.bounds.width() << " x " << shown.bounds.height() << " of a " << pane->width() << " x "
            << pane->height() << " pane";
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

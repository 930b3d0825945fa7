// The package's preview and thumbnail, rendered by the "quicklook" composition at the document's proportions.
#include "TestFolder.h"

#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLDocument.h"
#include "VLDocumentPackageWriter.h"
#include "VLMorphTarget.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Saves documents as packages and checks the pictures the save draws into their Quicklook folder:
// their sizes, and that a later save draws them again. flatPicture makes one-colour pictures and
// showOnly puts them into a document as its sole textures. The tests then write the package, read
// the PNG files back and sample pixels. Pictures are built with alpha first, but the files read
// back have it last, so the two sides index samples differently.
std::shared_ptr<NSBitmapImageRep> flatPicture(int width, int height, uint8_t red, uint8_t blue) {
    auto picture = NSBitmapImageRep::alphaFirstBitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = red, p[2] = 0, p[3] = blue;
        }
    return picture;
}

// Empties the first morph target before filling it, so textures a new document starts with cannot
// show up in the preview. Undo registration is off only during the setup and must be switched on
// again at the end.
void showOnly(VLDocument& document, const std::vector<std::shared_ptr<NSBitmapImageRep>>& pictures, int width,
              int height) {
    document.undoManager()->disableUndoRegistration();
    VLMorphTarget& target = *document.morphTargets().front();
    while (target.textureCount() > 0)
        target.removeLastTexture();
    for (const auto& picture : pictures)
        target.addTexture(std::make_shared<PMTexture>(picture));
    document.setRenderSizeIgnoringProportion(width, height);
    document.undoManager()->enableUndoRegistration();
}

TEST(VLDocumentPackagePreview, PreviewAndThumbnailFollowTheRenderProportions) {
    TestFolder folder("velora-package-preview");
    struct Case {
        // The longer side becomes 512 and the other follows the proportions: 300 x 600 gives 512 *
        // 300 / 600 = 256 wide.
        int width, height;
        int previewWidth, previewHeight;
    } cases[] = {{800, 600, 512, 384}, {300, 600, 256, 512}, {1000, 1000, 512, 512}};
    for (const Case& c : cases) {
        VLDocument document;
        showOnly(document, {flatPicture(40, 30, 255, 0)}, c.width, c.height);
        const fs::path package = folder.path() / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".morph");
        std::string error;
        ASSERT_TRUE(VLWriteDocumentPackage(document, package, {}, &error)) << error;
        auto preview = YKReadPictureFile(package / "Quicklook" / "Preview.png");
        auto thumbnail = YKReadPictureFile(package / "Quicklook" / "Thumbnail.png");
        ASSERT_TRUE(preview && thumbnail) << c.width << "x" << c.height;
        EXPECT_EQ(preview->pixelsWide(), c.previewWidth);
        EXPECT_EQ(preview->pixelsHigh(), c.previewHeight);
        EXPECT_EQ(std::max(thumbnail->pixelsWide(), thumbnail->pixelsHigh()), 128);
        // The thumbnail's sides are whole pixels, so its ratio is compared with a tolerance.
        EXPECT_NEAR(double(thumbnail->pixelsWide()) / thumbnail->pixelsHigh(), double(c.width) / c.height, 0.02);
    }
}

/// The red and blue of the preview's pixel at (x, y), in the order the PNG reader gives (R, G, B, A).
std::pair<int, int> redBlueAt(const NSBitmapImageRep& picture, int x, int y) {
    // The offset counts samples, one byte each; blue is the third sample, so the picture needs at
    // least three per pixel.
    const uint8_t* p = picture.rowAt(y) + x * picture.samplesPerPixel();
    return {p[0], p[2]};
}

TEST(VLDocumentPackagePreview, EverySaveRendersThePreviewAfresh) {
    TestFolder folder("velora-package-preview-again");
    const fs::path package = folder.path() / "A.morph";
    VLDocument document;
    // One picture: it fills the left half, the right half stays blank.
    showOnly(document, {flatPicture(40, 40, 255, 0)}, 400, 400);
    ASSERT_TRUE(VLWriteDocumentPackage(document, package));
    auto first = YKReadPictureFile(package / "Quicklook" / "Preview.png");
    ASSERT_TRUE(first);
    // The square document gives a 512 x 512 preview, so x = 128 lies in the middle of the left
    // half and x = 384 in the middle of the right.
    EXPECT_GT(redBlueAt(*first, 128, 256).first, 200);
    // Alpha is the pixel's last sample: with four samples, byte 384 * 4 + 3 = 1539 of the row.
    EXPECT_EQ(first->rowAt(256)[384 * first->samplesPerPixel() + first->samplesPerPixel() - 1], 0)
        << "no second picture: the right half is transparent";

    // The left half turns from red to blue under the same package path, so a preview left over
    // from the first save would fail the checks below.
    showOnly(document, {flatPicture(40, 40, 0, 255), flatPicture(40, 40, 255, 0)}, 400, 400);
    ASSERT_TRUE(VLWriteDocumentPackage(document, package));
    auto second = YKReadPictureFile(package / "Quicklook" / "Preview.png");
    ASSERT_TRUE(second);
    EXPECT_GT(redBlueAt(*second, 128, 256).second, 200) << "the old preview is not kept";
    EXPECT_GT(redBlueAt(*second, 384, 256).first, 200);
}

} // namespace

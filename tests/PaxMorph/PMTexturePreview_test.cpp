// The preview a texture makes of its picture: large opaque pictures take a shortcut that must give the picture
// the general conversion gives.
#include "NSBitmapImageRep.h"
#include "NSImage.h"
#include "PMTexture.h"
#include "YKImageTool.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Fills an alpha-first picture with a red ramp across, a green ramp down and a blue checkerboard
// of 40-pixel squares. The ramps show a shift or a flip, and the hard edges of the squares show a
// different way of averaging.
std::shared_ptr<NSBitmapImageRep> gradient(int width, int height, uint8_t alpha) {
    auto picture = NSBitmapImageRep::alphaFirstBitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture->rowAt(y) + 4 * x;
            p[0] = alpha;
            p[1] = static_cast<uint8_t>(255 * x / width);
            p[2] = static_cast<uint8_t>(255 * y / height);
            p[3] = static_cast<uint8_t>((x / 40 + y / 40) % 2 ? 200 : 20);
        }
    return picture;
}

// Compares every byte of every channel over the size of `a`, so `b` must be at least as large; the
// test asserts equal sizes before calling it.
int largestDifference(const NSBitmapImageRep& a, const NSBitmapImageRep& b) {
    int largest = 0;
    for (int y = 0; y < a.pixelsHigh(); ++y)
        for (int x = 0; x < 4 * a.pixelsWide(); ++x)
            largest = std::max(largest, std::abs(int(a.rowAt(y)[x]) - int(b.rowAt(y)[x])));
    return largest;
}

TEST(PMTexturePreview, LargePicturesGetThePreviewOfTheGeneralConversion) {
    for (uint8_t alpha : {uint8_t(255), uint8_t(128)}) {
        auto picture = gradient(3000, 1700, alpha);
        PMTexture texture(picture);
        ASSERT_TRUE(texture.previewImage());
        auto preview = texture.previewImage()->representations().front();
        auto general = YKImageTool::repFromRep(picture, 128);
        ASSERT_EQ(preview->pixelsWide(), general->pixelsWide());
        ASSERT_EQ(preview->pixelsHigh(), general->pixelsHigh());
        EXPECT_EQ(preview->pixelsWide(), 128);
        // Only the opaque picture may take the shortcut, whose rounding is allowed up to 3 levels
        // of 255. With alpha 128 the general conversion has to be used, so the bytes must be
        // identical.
        EXPECT_LE(largestDifference(*preview, *general), alpha == 255 ? 3 : 0) << int(alpha);
    }
}

} // namespace

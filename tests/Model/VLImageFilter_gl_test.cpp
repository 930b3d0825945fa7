/*
 * Renders a small colour ramp through a filter and compares the resulting bytes with what the
 * chosen composition should give. ramp builds the source, largestDifference reduces a comparison
 * to one number, and the first test picks effects by their position in the list of built-in names.
 * The second test takes the other route, a file answered by the composition browser, and expects
 * no picture back.
 */
#include "VLImageFilter.h"

#include "LinearLight.h"
#include "VLDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// An opaque picture with a horizontal ramp of red and a fixed green and blue.
std::shared_ptr<NSBitmapImageRep> ramp(int w, int h) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + x * 4;
            // The red divides by w - 1 so that the last column reaches 255, which needs w to be at
            // least 2. At width 32, column 20 gets 20 * 255 / 31 = 164.
            p[0] = 255, p[1] = uint8_t(x * 255 / (w - 1)), p[2] = 100, p[3] = 30;
        }
    return rep;
}

int largestDifference(const NSBitmapImageRep& a, const NSBitmapImageRep& b, bool inverted) {
    int worst = 0;
    for (int y = 0; y < a.pixelsHigh(); ++y)
        for (int x = 0; x < a.pixelsWide(); ++x)
            for (int c = 0; c < 4; ++c) {
                const int value = b.rowAt(y)[x * 4 + c];
                // Alpha, at c = 0, must stay as it was even when the colours are inverted.
                const int expected = inverted && c > 0 ? InvertedInLinearLight(value) : value;
                worst = std::max(worst, std::abs(int(a.rowAt(y)[x * 4 + c]) - expected));
            }
    return worst;
}

TEST(VLImageFilterRender, TheChosenCompositionRunsOnThePicture) {
    VLDocument document;
    VLImageFilter filter(document);
    const auto picture = ramp(32, 24);

    // Off: the default composition gives the picture back.
    const auto same = filter.renderFilteredImageFrom(picture);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixelsWide(), 32);
    EXPECT_EQ(same->pixelsHigh(), 24);
    EXPECT_TRUE(same->isAlphaFirst());
    EXPECT_LE(largestDifference(*same, *picture, false), 1);

    const auto& names = VLImageFilter::builtinEffectNames();
    const auto negative = std::find(names.begin(), names.end(), "Negative");
    ASSERT_NE(negative, names.end());
    // Selecting also switches the type to built-in, so the filter leaves its off state without
    // another call.
    filter.setSelectedBuiltins({int32_t(negative - names.begin())});
    const auto inverted = filter.renderFilteredImageFrom(picture);
    ASSERT_TRUE(inverted);
    EXPECT_LE(largestDifference(*inverted, *picture, true), 2);

    const auto grey = std::find(names.begin(), names.end(), "Black and White");
    ASSERT_NE(grey, names.end());
    filter.setSelectedBuiltins({int32_t(grey - names.begin())});
    const auto bw = filter.renderFilteredImageFrom(picture);
    ASSERT_TRUE(bw);
    // This pixel starts with red 164, green 100 and blue 30, so near-equal channels can only come
    // from the effect.
    const uint8_t* p = bw->rowAt(5) + 20 * 4;
    EXPECT_LE(std::abs(int(p[1]) - int(p[2])), 1);
    EXPECT_LE(std::abs(int(p[2]) - int(p[3])), 1);

    EXPECT_EQ(filter.renderFilteredImageFrom(nullptr), nullptr);
}

TEST(VLImageFilterRender, ACompositionThatIsNotOursIsNotRun) {
    const auto folder = std::filesystem::temp_directory_path() / ("velora-filter-gl-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Another program's composition: a binary property list of a shape we do not read.
    std::ofstream(folder / "foreign.qtz", std::ios::binary) << "bplist00\xd1\x01\x02Tpatch\x10\x01\x08\x0b\x10";
    VLDocument document;
    VLImageFilter filter(document);
    // Must be set before setIsQuartzType, which asks the browser for the file.
    filter.setCompositionBrowser([&] { return std::optional<std::string>((folder / "foreign.qtz").string()); });
    filter.setIsQuartzType(true);
    EXPECT_EQ(filter.renderFilteredImageFrom(ramp(32, 24)), nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace

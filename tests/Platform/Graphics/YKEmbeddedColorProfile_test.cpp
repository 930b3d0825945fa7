/*
 * Converts pixels from the colours of an embedded ICC profile to sRGB, in place, and checks the
 * resulting numbers for several pixel layouts. A null converter has two meanings that the warning
 * tells apart: with an empty warning there is nothing to convert, with a text the profile could
 * not be used. The test profiles are built in memory, and the unusable ones are made by damaging,
 * cutting or mismatching them.
 */
#include "YKEmbeddedColorProfile.h"

#include "CGColorSpace.h"
#include "ColourProfileFiles.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <vector>

namespace {

using namespace colour_files;

std::unique_ptr<YKEmbeddedColorProfile> conversion(const std::vector<uint8_t>& profile, YKPictureColorModel model,
                                                   YKProfilePixels pixels, std::string* warning = nullptr) {
    // The profile bytes are often a temporary that is gone before convert runs, as for `linear`
    // below, so the converter must not need them once it is made.
    return YKEmbeddedColorProfile::conversionToSRGB(profile.data(), profile.size(), model, pixels, warning);
}

TEST(YKEmbeddedColorProfile, WideGamutNumbersBecomeSRGBInEveryLayoutWithAlphaUntouched) {
    const auto adobe = AdobeRGBProfile();
    std::string warning;
    auto argb = conversion(adobe, YKPictureColorModel::rgb, YKProfilePixels::argb, &warning);
    ASSERT_TRUE(argb) << warning;
    EXPECT_EQ(argb->description(), "Adobe RGB (1998)");
    // Alpha comes first, then 60, 180, 80. This green lies outside sRGB, so red is clipped to 0;
    // the 77 must come back as it was.
    uint8_t pixel[4] = {77, 60, 180, 80};
    argb->convert(pixel, 1);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{77, 0, 181, 70}));

    // The count passed to convert is in pixels, not bytes. The second pixel shows that white stays
    // white and that an alpha of 0 does not blank the colours beside it.
    uint8_t rgba[8] = {60, 180, 80, 9, 255, 255, 255, 0};
    conversion(adobe, YKPictureColorModel::rgb, YKProfilePixels::rgba)->convert(rgba, 2);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{0, 181, 70, 9, 255, 255, 255, 0}));

    // The same numbers as above give 183 and 64 here instead of 181 and 70, so the result does
    // depend on the profile.
    uint8_t rgb[3] = {60, 180, 80};
    conversion(DisplayP3Profile(), YKPictureColorModel::rgb, YKProfilePixels::rgb)->convert(rgb, 1);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{0, 183, 64}));
}

TEST(YKEmbeddedColorProfile, ProfilesOfSRGBItselfLeaveTheNumbersAlone) {
    // No conversion at all: the picture keeps its exact numbers, and nothing is said.
    std::string warning;
    EXPECT_FALSE(conversion(YKSRGBICCProfile(), YKPictureColorModel::rgb, YKProfilePixels::argb, &warning));
    EXPECT_EQ(warning, "");
    EXPECT_FALSE(
        YKEmbeddedColorProfile::conversionToSRGB(nullptr, 0, YKPictureColorModel::rgb, YKProfilePixels::rgb, &warning));
    EXPECT_EQ(warning, "");
}

TEST(YKEmbeddedColorProfile, GreyPicturesGoThroughTheirGreyProfile) {
    // Grey with a gamma of 1.0 is linear light: its middle grey is sRGB's 188.
    auto linear = conversion(GreyGammaProfile(1.0), YKPictureColorModel::grey, YKProfilePixels::greyAlpha);
    ASSERT_TRUE(linear);
    // Two pixels of grey and alpha. The second goes 128 / 255 = 0.502, encoded as about 0.737,
    // times 255 = 188.
    uint8_t greyAlpha[4] = {0, 200, 128, 50};
    linear->convert(greyAlpha, 2);
    EXPECT_EQ(greyAlpha[0], 0);
    EXPECT_EQ(greyAlpha[1], 200);
    EXPECT_NEAR(greyAlpha[2], int(std::lround(YKLinearToSRGB(128 / 255.0f) * 255)), 1);
    EXPECT_EQ(greyAlpha[3], 50);
    // A grey JPEG is decoded to A R G B with the grey in all three.
    uint8_t argb[4] = {255, 128, 128, 128};
    conversion(GreyGammaProfile(1.0), YKPictureColorModel::grey, YKProfilePixels::argb)->convert(argb, 1);
    EXPECT_EQ(argb[1], argb[2]);
    EXPECT_EQ(argb[2], argb[3]);
    EXPECT_EQ(argb[1], greyAlpha[2]);
    // Some programs tag grey JPEGs with an RGB profile: the three equal colours go through it.
    uint8_t tagged[4] = {255, 128, 128, 128};
    // Grey with an RGB profile is accepted here because the pixels have three colour samples. The
    // refused table below pairs the same profile and model with one-sample pixels.
    ASSERT_TRUE(conversion(AdobeRGBProfile(), YKPictureColorModel::grey, YKProfilePixels::argb));
    conversion(AdobeRGBProfile(), YKPictureColorModel::grey, YKProfilePixels::argb)->convert(tagged, 1);
    EXPECT_EQ(tagged[1], tagged[3]);
}

TEST(YKEmbeddedColorProfile, ProfilesThatCannotBeUsedGiveNoConversionAndSayWhy) {
    std::vector<uint8_t> garbage = AdobeRGBProfile();
    // The first 20 bytes, with the size field, stay as they were; the signature at byte 36 of an
    // ICC header is overwritten.
    std::fill(garbage.begin() + 20, garbage.end(), uint8_t(0x5A));
    std::vector<uint8_t> cut = AdobeRGBProfile();
    // Leaves the 128-byte header whole but drops the data behind it.
    cut.resize(200);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        YKPictureColorModel model;
        const char* why;
        // Comes last with a default so that just the case needing one-sample pixels has to name
        // it.
        YKProfilePixels pixels = YKProfilePixels::argb;
    } cases[] = {
        {"a few bytes", {1, 2, 3, 4}, YKPictureColorModel::rgb, "cut short"},
        {"damaged", garbage, YKPictureColorModel::rgb, "not an ICC profile"},
        {"cut", cut, YKPictureColorModel::rgb, "Read from memory error"},
        {"too large", std::vector<uint8_t>(YKLargestEmbeddedProfile + 1, 0), YKPictureColorModel::rgb,
         "larger than any real one"},
        {"grey on colour", GreyGammaProfile(2.2), YKPictureColorModel::rgb, "grey colours, on a RGB picture"},
        {"colour on grey", AdobeRGBProfile(), YKPictureColorModel::grey, "RGB colours, on a grey picture",
         YKProfilePixels::grey},
        {"colour on CMYK", AdobeRGBProfile(), YKPictureColorModel::cmyk, "RGB colours, on a CMYK picture"},
    };
    for (const auto& c : cases) {
        std::string warning;
        EXPECT_FALSE(conversion(c.bytes, c.model, c.pixels, &warning)) << c.what;
        EXPECT_NE(warning.find(c.why), std::string::npos) << c.what << ": " << warning;
        EXPECT_NE(warning.find("shown as sRGB"), std::string::npos) << c.what;
    }
}

} // namespace

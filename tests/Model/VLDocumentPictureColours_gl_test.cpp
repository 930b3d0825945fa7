// The colours a user sees of pictures as cameras, phones and other programs write them: added to a document and
// exported, they come out as picture viewers show the same files. WebP alpha is taken once, linear floats go
// through the sRGB curve, embedded colour profiles are converted to sRGB, and a profile that cannot be used
// leaves the numbers as they are with a sentence saying so.
#include "ColourProfileFiles.h"
#include "PMTexture.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLMainThreadQueue.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace colour_files;

namespace {

using RGBA = std::array<int, 4>;

// The middle pixel, straight R G B A, of the first frame the document exports as a PNG sequence.
RGBA exportedMiddle(VLDocument& document, const fs::path& folder) {
    VLDocumentFrameSource source(document);
    VLMainThreadQueue mainThread;
    VLRenderSettings settings;
    settings.outputPath = folder / "Export.mov";
    settings.renderOutputFormat = 3;
    settings.renderImageFormat = 1;
    settings.hasPartialRendering = true;
    settings.renderFrom = 0.0f;
    settings.renderTo = 1.0f / 24;
    {
        VLMovieExport output(document, settings, source);
        const auto result = VLMovieRenderJob(document, settings, output, mainThread).run();
        EXPECT_EQ(result.status, VLRenderJobResult::finished) << result.message;
    }
    const auto frame = YKReadPictureFile(folder / "Export-0000.png");
    if (!frame || frame->samplesPerPixel() != 4)
        return {-1, -1, -1, -1};
    const uint8_t* p = frame->rowAt(frame->pixelsHigh() / 2) + 4 * (frame->pixelsWide() / 2);
    return {p[0], p[1], p[2], p[3]};
}

// The middle pixel of the document's first picture as it holds it (A R G B), as R G B A.
RGBA heldMiddle(VLDocument& document) {
    const auto& rep = document.selectedMorphTarget()->textures().front()->imageRep();
    const uint8_t* p = rep->rowAt(rep->pixelsHigh() / 2) + 4 * (rep->pixelsWide() / 2);
    return {p[1], p[2], p[3], p[0]};
}

void expectNear(const RGBA& seen, const RGBA& expected, int tolerance, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(seen[size_t(c)], expected[size_t(c)], tolerance) << what << ", sample " << c;
}

struct ColourCase {
    const char* name;
    std::function<std::string(const fs::path&)> write;
    RGBA expected; // as a viewer shows the file
    int tolerance;
};

TEST(DocumentPictureColours, PicturesAreShownAndExportedAsViewersShowThem) {
    TestFolder folder("velora-picture-colours");
    const uint8_t seeThrough[4] = {30, 95, 171, 127};
    const float half = LinearOfSRGBCode(128), quarter = LinearOfSRGBCode(64);
    const ColourCase cases[] = {
        // A WebP's alpha is straight: its colour is taken once, not multiplied by alpha twice, and it comes out as
        // a PNG with the same alpha does. (Frames are drawn premultiplied in 8 bits: at half alpha a level of the
        // frame is two of straight colour.)
        {"alpha.webp", [&](const fs::path& p) { return WriteFlatWebP(p, 8, 8, seeThrough); }, {30, 95, 171, 127}, 4},
        {"alpha.png",
         [&](const fs::path& p) { return WriteFlatPicture(p, 8, 8, {30, 95, 171, 127}); },
         {30, 95, 171, 127}, 4},
        // Linear light as renderers write it, shown through the sRGB curve.
        {"linear.exr",
         [&](const fs::path& p) { return WriteFlatPicture(p, 8, 8, {half, quarter, 1.0f}, OIIO::TypeDesc::HALF); },
         {128, 64, 255, 255}, 1},
        {"linear.tif",
         [&](const fs::path& p) { return WriteFlatPicture(p, 8, 8, {half, quarter, 1.0f}, OIIO::TypeDesc::FLOAT); },
         {128, 64, 255, 255}, 1},
        // Wide-gamut numbers converted to sRGB, on every reader's road.
        {"adobe.jpg",
         [](const fs::path& p) {
             return WriteFlatPicture(p, 16, 16, {60, 180, 80}, OIIO::TypeDesc::UINT8, AdobeRGBProfile());
         },
         {0, 181, 70, 255}, 3},
        {"adobe.tif",
         [](const fs::path& p) {
             return WriteFlatPicture(p, 8, 8, {60, 180, 80}, OIIO::TypeDesc::UINT8, AdobeRGBProfile());
         },
         {0, 181, 70, 255}, 1},
        {"p3.png",
         [](const fs::path& p) {
             return WriteFlatPicture(p, 8, 8, {60, 180, 80}, OIIO::TypeDesc::UINT8, DisplayP3Profile());
         },
         {0, 183, 64, 255}, 1},
        {"p3.webp",
         [](const fs::path& p) {
             const uint8_t green[4] = {60, 180, 80, 255};
             return WriteFlatWebP(p, 8, 8, green, DisplayP3Profile());
         },
         {0, 183, 64, 255}, 1},
        // Phones write Display P3 HEIF pictures, with an ICC profile or an nclx colour box.
        {"p3-profile.heic",
         [](const fs::path& p) {
             const uint8_t green[3] = {60, 180, 80};
             return WriteFlatHEIF(p, 16, 16, green, DisplayP3Profile());
         },
         {0, 183, 64, 255}, 4},
        {"p3-colour-box.avif",
         [](const fs::path& p) {
             const uint8_t green[3] = {60, 180, 80};
             return WriteFlatHEIF(p, 16, 16, green, {}, heif_color_primaries_SMPTE_EG_432_1);
         },
         {0, 183, 64, 255}, 4},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / c.name;
        ASSERT_EQ(c.write(file), "");
        VLDocument document;
        std::string error, warning;
        ASSERT_NE(document.importMediaFile(file, &error, &warning), VLMediaImport::failed) << error;
        EXPECT_EQ(warning, "");
        expectNear(heldMiddle(document), c.expected, c.tolerance, "held");
        expectNear(exportedMiddle(document, folder.path()), c.expected, c.tolerance, "exported");
    }
}

TEST(DocumentPictureColours, AProfileThatCannotBeUsedLeavesTheNumbersAndSaysSo) {
    TestFolder folder("velora-picture-bad-profile");
    std::vector<uint8_t> garbage = AdobeRGBProfile();
    std::fill(garbage.begin() + 20, garbage.end(), uint8_t(0x5A)); // the header's size and signature kept
    std::vector<uint8_t> cut = AdobeRGBProfile();
    cut.resize(200);
    const std::vector<uint8_t> grey = GreyGammaProfile(2.2);
    const std::pair<const char*, std::vector<uint8_t>> profiles[] = {
        {"garbage.jpg", garbage}, {"cut.jpg", cut}, {"grey-on-colour.jpg", grey},
        {"garbage.tif", garbage}, {"cut.webp", cut},
    };
    for (const auto& [name, profile] : profiles) {
        SCOPED_TRACE(name);
        const fs::path file = folder.path() / name;
        const uint8_t green[4] = {60, 180, 80, 255};
        ASSERT_EQ(fs::path(name).extension() == ".webp"
                      ? WriteFlatWebP(file, 8, 8, green, profile)
                      : WriteFlatPicture(file, 16, 16, {60, 180, 80}, OIIO::TypeDesc::UINT8, profile),
                  "");
        VLDocument document;
        std::string error, warning;
        ASSERT_NE(document.importMediaFile(file, &error, &warning), VLMediaImport::failed) << error;
        expectNear(heldMiddle(document), {60, 180, 80, 255}, 3, "held");
        EXPECT_EQ(warning, VLLocalizedString("import_colour_profile_message", name));
    }
}

TEST(DocumentPictureColours, ASavedDocumentOpensWithTheColoursItWasSavedWith) {
    TestFolder folder("velora-picture-colours-saved");
    const fs::path file = folder.path() / "adobe.jpg";
    ASSERT_EQ(WriteFlatPicture(file, 16, 16, {60, 180, 80}, OIIO::TypeDesc::UINT8, AdobeRGBProfile()), "");
    const fs::path package = folder.path() / "Colours.velora";
    RGBA before;
    {
        VLDocument document;
        ASSERT_NE(document.importMediaFile(file), VLMediaImport::failed);
        before = heldMiddle(document);
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        std::string error;
        ASSERT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
    }
    VLDocument reopened;
    std::string error;
    ASSERT_TRUE(VLReadDocumentPackage(reopened, package, nullptr, &error)) << error;
    // Converted once, when the picture came in; not again when its package is read.
    EXPECT_EQ(heldMiddle(reopened), before);
    expectNear(before, {0, 181, 70, 255}, 3, "saved");
}

} // namespace

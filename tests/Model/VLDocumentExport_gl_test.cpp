#include "DocumentExportFixture.h"
#include "MovieProbe.h"
#include "TestFolder.h"
#include "VLImageFilter.h"
#include "VLMainThreadQueue.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLRenderOutputNames.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

using namespace export_fixture;

TEST(DocumentExport, TheDocumentsFramesBecomeAMovieAndImages) {
    TestFolder folder("velora-document-export");
    MorphDocument fixture;
    VLDocumentFrameSource source(fixture.document);
    VLMainThreadQueue mainThread;

    VLRenderSettings settings;
    settings.outputPath = folder.path() / "Morph.mov";
    settings.renderOutputFormat = 2;
    settings.hasPartialRendering = true;
    settings.renderFrom = 1.0f;
    settings.renderTo = 1.125f;
    {
        VLMovieExport output(fixture.document, settings, source);
        const auto result = VLMovieRenderJob(fixture.document, settings, output, mainThread).run();
        ASSERT_EQ(result.status, VLRenderJobResult::finished) << result.message;
    }
    auto probe = ProbeMovie(settings.outputPath);
    EXPECT_EQ(probe["codec_name"], "prores");
    EXPECT_EQ(probe["width"], "48");
    EXPECT_EQ(probe["height"], "32");
    EXPECT_EQ(probe["nb_read_frames"], "3");
    // The movie shows the frames the document draws (ProRes 4444 keeps them within a step or two of 255).
    const auto drawn = framesOf(fixture.document, {1.0, 1.0 + 1.0 / 24, 1.0 + 2.0 / 24});
    const auto decoded = DecodeMovieWithFFmpeg(settings.outputPath, "argb");
    ASSERT_EQ(decoded.size(), 3 * drawn[0].size());
    for (size_t frame = 0; frame < 3; ++frame) {
        double difference = 0;
        for (size_t i = 0; i < drawn[frame].size(); ++i)
            difference += std::abs(int(decoded[frame * drawn[frame].size() + i]) - int(drawn[frame][i]));
        EXPECT_LT(difference / double(drawn[frame].size()), 2.0) << "frame " << frame;
    }
    EXPECT_NE(drawn[0], drawn[2]);

    // The matte of the selected target's square, as PNG images.
    settings.renderOutputFormat = 3;
    settings.hasMatteRendering = true;
    {
        VLMovieExport output(fixture.document, settings, source);
        const auto result = VLMovieRenderJob(fixture.document, settings, output, mainThread).run();
        ASSERT_EQ(result.status, VLRenderJobResult::finished) << result.message;
    }
    const auto matte = YKReadPictureFile(folder.path() / "Morph-0002.png");
    ASSERT_TRUE(matte);
    EXPECT_EQ(matte->pixelsWide(), 48);
    EXPECT_EQ(matte->rowAt(16)[4 * 24], 255); // the square's middle is white
    EXPECT_EQ(matte->rowAt(1)[4 * 1], 0);
}

// The export begins drawing a frame before the encoder has taken the one before, which lives in the same reused
// bitmap: beginning a frame must leave that bitmap alone, and the frame read afterwards must be the one begun, or
// the one asked for when another time was begun.
TEST(DocumentExport, AFrameBegunAheadIsTheFrameDrawnAtOnce) {
    MorphDocument fixture;
    const std::vector<double> times{1.0, 1.0 + 1.0 / 24, 2.5, 4.0};
    const auto direct = framesOf(fixture.document, times);
    ASSERT_NE(direct[0], direct[2]);

    VLDocumentFrameSource source(fixture.document);
    source.prepareFrames(48, 32, true);
    auto bytes = [](const NSBitmapImageRep* frame) {
        return frame ? std::vector<uint8_t>(frame->bitmapData(), frame->bitmapData() + frame->byteCount())
                     : std::vector<uint8_t>{};
    };
    const NSBitmapImageRep* previous = nullptr;
    for (size_t i = 0; i < times.size(); ++i) {
        VLMorphTarget& target = *fixture.document.morphTargetForTime(at(times[i]));
        source.startFrame(target, at(times[i]), int32_t(i));
        if (previous) {
            EXPECT_EQ(bytes(previous), direct[i - 1]) << "the frame before, after beginning frame " << i;
        }
        previous = source.renderFrame(target, at(times[i]), int32_t(i));
        EXPECT_EQ(bytes(previous), direct[i]) << "frame " << i;
    }
    // Begun at one time and asked for at another: the frame asked for.
    source.startFrame(*fixture.target, at(times[0]), 4);
    EXPECT_EQ(bytes(source.renderFrame(*fixture.target, at(times[2]), 4)), direct[2]);
    source.finishFrames();
}

// The frames with no colour saturation left: every pixel's three colours within a step of each other.
bool allGrey(const std::vector<uint8_t>& argb) {
    for (size_t i = 0; i < argb.size(); i += 4)
        if (std::abs(int(argb[i + 1]) - int(argb[i + 2])) > 1 || std::abs(int(argb[i + 2]) - int(argb[i + 3])) > 1)
            return false;
    return !argb.empty();
}

TEST(DocumentExport, TheImageEffectGoesIntoEveryFrameAndTheStillButNotIntoTheMatte) {
    MorphDocument fixture;
    VLDocument& document = fixture.document;
    const std::vector<double> times{1.0, 2.5};
    const auto matteOf = [&] {
        VLDocumentFrameSource source(document);
        source.prepareFrames(48, 32, true);
        const NSBitmapImageRep* matte = source.renderMatte(at(2.5), 0);
        return matte ? std::vector<uint8_t>(matte->bitmapData(), matte->bitmapData() + matte->byteCount())
                     : std::vector<uint8_t>{};
    };
    const auto stillOf = [&] {
        const auto still = document.computePreviewRepWithSize(NSSize{48, 32}, at(2.5));
        return still ? std::vector<uint8_t>(still->bitmapData(), still->bitmapData() + still->byteCount())
                     : std::vector<uint8_t>{};
    };
    const auto plain = framesOf(document, times);
    const auto plainMatte = matteOf();
    const auto plainStill = stillOf();
    ASSERT_FALSE(allGrey(plain[0])) << "the pictures have colour";

    const auto& names = VLImageFilter::builtinEffectNames();
    document.filter().setSelectedBuiltins(
        {int32_t(std::find(names.begin(), names.end(), "Black and White") - names.begin())});
    const auto grey = framesOf(document, times);
    for (const auto& frame : grey)
        EXPECT_TRUE(allGrey(frame));
    EXPECT_NE(grey, plain);
    EXPECT_EQ(matteOf(), plainMatte) << "a matte stays a matte";
    const auto greyStill = stillOf();
    ASSERT_EQ(greyStill.size(), plainStill.size());
    for (size_t i = 0; i < greyStill.size(); i += 4) // R G B A
        ASSERT_TRUE(std::abs(int(greyStill[i]) - int(greyStill[i + 1])) <= 1 &&
                    std::abs(int(greyStill[i + 1]) - int(greyStill[i + 2])) <= 1)
            << "still pixel " << i / 4;

    // None again: the frames as they were, byte for byte.
    document.filter().setIsDisabledType(true);
    EXPECT_EQ(framesOf(document, times), plain);
    EXPECT_EQ(stillOf(), plainStill);
}

// A half-transparent picture keeps its colour exactly in the pictures of a sequence, whose formats keep straight
// colour: premultiplied by an alpha of 127 and divided again, a colour would lose two or three levels.
TEST(DocumentExport, ImagesKeepTheStraightColourOfHalfTransparentPixels) {
    TestFolder folder("velora-document-export");
    const std::array<uint8_t, 4> argb{127, 30, 95, 171};
    auto picture = NSBitmapImageRep::alphaFirstBitmap(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            std::copy(argb.begin(), argb.end(), picture->rowAt(y) + 4 * x);
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(picture));
    target->addTexture(std::make_shared<PMTexture>(picture));
    document.setRenderSize(NSSize{16, 16});
    VLDocumentFrameSource source(document);
    VLMainThreadQueue mainThread;
    for (const int32_t imageFormat : {1, 0}) {
        SCOPED_TRACE(imageFormat == 1 ? "PNG" : "TIFF");
        VLRenderSettings settings;
        settings.outputPath = folder.path() / "Clear.mov";
        settings.renderOutputFormat = 3;
        settings.renderImageFormat = imageFormat;
        settings.hasPartialRendering = true;
        settings.renderFrom = 1.0f;
        settings.renderTo = 1.0f + 1.0f / 24;
        {
            VLMovieExport output(document, settings, source);
            const auto result = VLMovieRenderJob(document, settings, output, mainThread).run();
            ASSERT_EQ(result.status, VLRenderJobResult::finished) << result.message;
        }
        const auto written = YKReadPictureFile(VLImageSequenceFilePath(settings.outputPath, 0, imageFormat));
        ASSERT_TRUE(written);
        ASSERT_EQ(written->pixelsWide(), 16);
        ASSERT_FALSE(written->isPremultiplied());
        ASSERT_EQ(written->bitsPerPixel(), 32);
        // As the reader lays the pixels out: alpha first or last.
        const std::array<uint8_t, 4> expected =
            written->isAlphaFirst() ? argb : std::array<uint8_t, 4>{argb[1], argb[2], argb[3], argb[0]};
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                differing += !std::equal(expected.begin(), expected.end(), written->rowAt(y) + 4 * x);
        const uint8_t* first = written->rowAt(0);
        EXPECT_EQ(differing, 0) << "first pixel " << int(first[0]) << " " << int(first[1]) << " " << int(first[2])
                                << " " << int(first[3]);
    }
}

} // namespace

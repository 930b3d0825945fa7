#include "DocumentExportFixture.h"
#include "MovieProbe.h"
#include "TestFolder.h"
#include "VLMainThreadQueue.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>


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

} // namespace

#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "PMTexture.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLMainThreadQueue.h"
#include "VLMorphTarget.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<NSBitmapImageRep> gradient(int w, int h, bool reversed) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255;
            p[1] = uint8_t(reversed ? 255 - x * 255 / w : x * 255 / w);
            p[2] = uint8_t(y * 255 / h);
            p[3] = uint8_t(reversed ? 40 : 200);
        }
    return rep;
}

_YKTimeValue at(double seconds) {
    return YKTimeValueMakeWithSeconds(24000, seconds);
}

// A document of one target morphing between two pictures over 5 s, with a square curve that moves between them.
struct MorphDocument {
    MorphDocument() {
        target = document.selectedMorphTarget();
        target->addTexture(std::make_shared<PMTexture>(gradient(40, 24, false)));
        target->addTexture(std::make_shared<PMTexture>(gradient(40, 24, true)));
        document.setRenderSize(NSSize{48, 32});
        target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4));
    }
    VLDocument document;
    VLMorphTarget* target = nullptr;
};

// The frames of the document at the given times, copied out of the renderer's reused bitmap.
std::vector<std::vector<uint8_t>> framesOf(VLDocument& document, const std::vector<double>& times) {
    VLDocumentFrameSource source(document);
    const NSSize size = source.renderSize(true);
    source.prepareFrames(int32_t(size.width), int32_t(size.height), true);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t i = 0; i < times.size(); ++i) {
        VLMorphTarget* target = document.morphTargetForTime(at(times[i]));
        const NSBitmapImageRep* frame = target ? source.renderFrame(*target, at(times[i]), int32_t(i)) : nullptr;
        frames.emplace_back(frame ? std::vector<uint8_t>(frame->bitmapData(), frame->bitmapData() + frame->byteCount())
                                  : std::vector<uint8_t>{});
    }
    source.finishFrames();
    return frames;
}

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

} // namespace

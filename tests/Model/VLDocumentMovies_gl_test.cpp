#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSColor.h"
#include "NSUndoManager.h"
#include "PMContextPool.h"
#include "PMMorpher.h"
#include "PMMovieTexture.h"
#include "PMTexture.h"
#include "QTMovie.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLDocumentRenderer.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lossless movies made once by FFmpeg's command-line tool, so that frames compare exactly: 7 frames at 10 fps and
// 12 frames at 24 fps (frames on the document's own 1/24 s grid), both 40 x 30.
class VLDocumentMoviesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("velora-document-movies-" + std::to_string(getpid()));
        fs::create_directories(folder);
        for (const auto& [name, rate, duration] :
             {std::tuple{"ten.mov", 10, "0.7"}, std::tuple{"twentyfour.mov", 24, "0.5"}}) {
            ASSERT_EQ(MakeLosslessPatternMovie(folder / name, "40x30", rate, duration), "") << name;
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static std::shared_ptr<PMMovieTexture> movieTexture(const std::string& name) {
        std::string error;
        auto movie = QTMovie::movieWithFile(folder / name, &error);
        EXPECT_TRUE(movie) << error;
        return movie ? std::make_shared<PMMovieTexture>(movie) : nullptr;
    }
    // The largest difference of any sample between a rendered A R G B frame and FFmpeg's R G B A frame `index`.
    static int differenceFromFFmpeg(const NSBitmapImageRep& frame, const std::vector<uint8_t>& rgba, size_t index) {
        const size_t frameBytes = 40 * 30 * 4;
        if (rgba.size() < (index + 1) * frameBytes || frame.pixelsWide() != 40 || frame.pixelsHigh() != 30)
            return 256;
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t* p = rgba.data() + index * frameBytes + (size_t(y) * 40 + x) * 4;
                const uint8_t* q = frame.rowAt(y) + 4 * x;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(q[c + 1]) - int(p[c])));
                worst = std::max(worst, std::abs(int(q[0]) - int(p[3])));
            }
        return worst;
    }
    static inline fs::path folder;
};

_YKTimeValue frameTime(int64_t frame) {
    return YKTimeValueMake(24000, frame * 1000);
}

} // namespace

TEST_F(VLDocumentMoviesTest, AMovieShowsTheFrameAPlayerShowsAtEachDocumentTime) {
    VLDocument document;
    document.setRenderSize(NSSize{40, 30});
    VLMorphTarget* first = document.selectedMorphTarget();
    first->replaceTextureAtIndex(0, movieTexture("ten.mov")); // in the placeholder's place, as an import does
    // The second target starts at 5 s: its movie's times count from there, frames fall on the document's grid.
    document.addMorphTarget();
    VLMorphTarget* second = document.selectedMorphTarget();
    second->replaceTextureAtIndex(0, movieTexture("twentyfour.mov"));
    ASSERT_EQ(first->textureCount(), 1u);
    ASSERT_EQ(second->textureCount(), 1u);

    const auto ten = DecodeMovieWithFFmpeg(folder / "ten.mov", "rgba");
    const auto twentyfour = DecodeMovieWithFFmpeg(folder / "twentyfour.mov", "rgba");
    VLDocumentRenderer renderer(document);
    struct Case {
        int64_t documentFrame; // in 1/24 s
        const std::vector<uint8_t>* movie;
        size_t movieFrame;
    };
    const Case cases[] = {
        {0, &ten, 0},            // the start
        {2, &ten, 0},            // between frames 0 and 1 (0.083 s)
        {3, &ten, 0},            // 0.125 s
        {12, &ten, 5},           // exactly on frame 5 (0.5 s)
        {16, &ten, 6},           // the last frame, 0.667 s
        {60, &ten, 6},           // past the movie's end, inside the target
        {200, &twentyfour, 11},  // past the second movie's end
    };
    for (const Case& c : cases) {
        const auto frame = renderer.renderFrameAtTime(frameTime(c.documentFrame), NSSize{40, 30});
        ASSERT_TRUE(frame) << c.documentFrame;
        EXPECT_LE(differenceFromFFmpeg(*frame, *c.movie, c.movieFrame), 1)
            << "document frame " << c.documentFrame << ", movie frame " << c.movieFrame;
    }

    // On each frame of a movie whose frames fall on the document's grid, from the second target's start.
    for (size_t movieFrame = 0; movieFrame < 12; ++movieFrame) {
        const auto frame = renderer.renderFrameAtTime(frameTime(120 + int64_t(movieFrame)), NSSize{40, 30});
        ASSERT_TRUE(frame);
        EXPECT_LE(differenceFromFFmpeg(*frame, twentyfour, movieFrame), 1) << "movie frame " << movieFrame;
    }

    // A stack offset delays the movie within its target: 0.25 s later, the frame of 0.5 s shows frame 2.
    first->stacks()[0]->setTimeOffset(YKTimeValueMake(24000, 6000));
    for (const auto& [documentFrame, movieFrame] : {std::pair{12, 2}, std::pair{3, 0}, std::pair{6, 0}}) {
        const auto frame = renderer.renderFrameAtTime(frameTime(documentFrame), NSSize{40, 30});
        ASSERT_TRUE(frame);
        EXPECT_LE(differenceFromFFmpeg(*frame, ten, size_t(movieFrame)), 1) << documentFrame;
    }
}

TEST_F(VLDocumentMoviesTest, TheWarpViewShowsTheMovieFrameOfTheEditingTime) {
    VLDocument document;
    document.setRenderSize(NSSize{40, 30});
    VLMorphTarget* target = document.selectedMorphTarget();
    target->replaceTextureAtIndex(0, movieTexture("ten.mov"));
    target->setChannelForEditor(0, 0);
    target->setChannelForEditor(VLWarpChannel, 1);
    // An editor pane's context, as the window makes it.
    auto pane = EGLOffscreenContext::create(document.hardwarePixelFormat(), document.hardwareContext().get());
    document.hardwarePool().addContext(pane);
    GLOffscreenBuffer buffer(pane, 40, 30);
    const auto ten = DecodeMovieWithFFmpeg(folder / "ten.mov", "rgba");
    for (const auto& [documentFrame, movieFrame] : {std::pair{12, 5}, std::pair{2, 0}, std::pair{16, 6}}) {
        document.setEditingTime(frameTime(documentFrame));
        {
            GLContextGuard guard(*pane);
            buffer.bind();
        }
        document.morpher()->setRenderSize(CGSize{40, 30});
        document.morpher()->prepareDefaultCoordinateSystem(true, *pane);
        document.renderWarpImageInContext(*pane);
        auto drawn = NSBitmapImageRep::alphaFirstBitmap(40, 30);
        {
            GLContextGuard guard(*pane);
            std::vector<uint8_t> rgba(40 * 30 * 4);
            glReadPixels(0, 0, 40, 30, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            // Rows come bottom-up from OpenGL; the frame is drawn with y downwards, so row 0 is the picture's top.
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const uint8_t* p = rgba.data() + (size_t(y) * 40 + x) * 4;
                    uint8_t* q = drawn->rowAt(y) + 4 * x;
                    q[0] = p[3], q[1] = p[0], q[2] = p[1], q[3] = p[2];
                }
        }
        EXPECT_LE(differenceFromFFmpeg(*drawn, ten, size_t(movieFrame)), 1) << documentFrame;
    }
}

TEST_F(VLDocumentMoviesTest, AMissingMovieIsFoundAgainOnlyInAFileThatOpens) {
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    auto texture = movieTexture("ten.mov");
    ASSERT_TRUE(texture);
    texture->unloadMovie();
    target->replaceTextureAtIndex(0, texture);
    document.missingTextures().push_back(texture);

    TestFolder scratch("velora-missing-movie");
    const fs::path garbage = scratch.path() / "broken.mov";
    std::ofstream(garbage) << "not a movie at all";
    std::string error;
    EXPECT_FALSE(document.relocateMissingTexture(texture, garbage, &error));
    EXPECT_EQ(error, VLLocalizedString("missing_movie_not_opened", "broken.mov"));
    EXPECT_FALSE(document.relocateMissingTexture(texture, scratch.path() / "absent.mov", &error));
    ASSERT_EQ(document.missingTextures().size(), 1u);
    EXPECT_EQ(texture->movie(), nullptr);

    // A texture that is not missing is refused.
    EXPECT_FALSE(document.relocateMissingTexture(movieTexture("ten.mov"), folder / "ten.mov", &error));

    // Found in its new place: attached at the texture's time, off the list.
    fs::copy_file(folder / "ten.mov", scratch.path() / "moved.mov");
    EXPECT_TRUE(document.relocateMissingTexture(texture, scratch.path() / "moved.mov", &error)) << error;
    EXPECT_TRUE(document.missingTextures().empty());
    ASSERT_TRUE(texture->movie());
    EXPECT_EQ(texture->absoluteMoviePath(), (scratch.path() / "moved.mov").string());
    texture->setTime(YKTimeValueMake(10, 4));
    EXPECT_EQ(texture->frameIndex(), 4u);
}

TEST_F(VLDocumentMoviesTest, GivingUpMissingMoviesRemovesThemWithoutAnUndoStep) {
    VLDocument document;
    VLMorphTarget* first = document.selectedMorphTarget();
    auto lost = movieTexture("ten.mov");
    auto kept = movieTexture("twentyfour.mov");
    ASSERT_TRUE(lost && kept);
    lost->unloadMovie();
    first->replaceTextureAtIndex(0, kept); // in the new target's placeholder's place, as an import does
    first->addTexture(lost);
    document.addMorphTarget();
    VLMorphTarget* second = document.selectedMorphTarget();
    auto alsoLost = movieTexture("twentyfour.mov");
    alsoLost->unloadMovie();
    second->replaceTextureAtIndex(0, alsoLost);
    second->addTexture(movieTexture("ten.mov"));
    document.missingTextures() = {lost, alsoLost};

    // An edit before the removal stays the one step to undo.
    document.undoManager()->removeAllActions();
    document.setUsesBackgroundColor(true);
    document.removeMissingTextures();
    EXPECT_TRUE(document.missingTextures().empty());
    ASSERT_EQ(first->textureCount(), 1u);
    EXPECT_EQ(first->textures()[0], kept);
    ASSERT_EQ(second->textureCount(), 1u);
    EXPECT_NE(second->textures()[0], alsoLost);
    EXPECT_TRUE(document.undoManager()->isUndoRegistrationEnabled());
    ASSERT_TRUE(document.undoManager()->canUndo());
    document.undoManager()->undo();
    EXPECT_FALSE(document.usesBackgroundColor());
    EXPECT_EQ(first->textureCount(), 1u);
    EXPECT_FALSE(document.undoManager()->canUndo());
}

namespace {

// An export drops its movies' frames from the context every sixteenth frame, so that they do not pile up, but
// keeps its still pictures: uploading the same pixels again would buy nothing.
TEST_F(VLDocumentMoviesTest, AnExportDropsMovieFramesButKeepsStillPicturesUploaded) {
    VLDocument document;
    document.setRenderSize(NSSize{40, 30});
    VLMorphTarget* target = document.selectedMorphTarget();
    target->replaceTextureAtIndex(0, movieTexture("ten.mov"));
    auto still = NSBitmapImageRep::alphaFirstBitmap(40, 30);
    target->addTexture(std::make_shared<PMTexture>(still));
    ASSERT_EQ(target->textureCount(), 2u);
    const auto& movie = target->textures()[0];
    const auto& picture = target->textures()[1];

    VLDocumentFrameSource source(document);
    source.prepareFrames(40, 30, true);
    const GLContext& context = *document.hardwareContext();
    for (const auto& [index, movieKept] : {std::pair{0, false}, std::pair{1, true}, std::pair{15, true},
                                           std::pair{16, false}, std::pair{17, true}}) {
        const _YKTimeValue time = frameTime(index);
        ASSERT_TRUE(source.renderFrame(*target, time, index)) << index;
        EXPECT_EQ(movie->textureIDForContext(context) != 0, movieKept) << "frame " << index;
        EXPECT_NE(picture->textureIDForContext(context), 0u) << "frame " << index;
    }
    source.finishFrames();
}

} // namespace

#include "ModelTestSupport.h"

#include "CapturedLog.h"
#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "PMMovieTexture.h"
#include "PVVideoEncoder.h"
#include "PictureTags.h"
#include "QTMovie.h"
#include "TestFolder.h"
#include "VLMainThreadQueue.h"
#include "VLModelStrings.h"
#include "VLMovieExport.h"
#include "VLRenderFrameSource.h"
#include "VLRenderOutputNames.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Frames of one opaque colour (given as R, G, B) in the layouts the renderer reads back: alpha-first for the
// morph, alpha-last for the matte. Records what it was asked for and can misbehave on a given frame.
class SolidFrames : public VLRenderFrameSource {
public:
    NSSize renderSize(bool) override { return size; }
    void prepareFrames(int32_t w, int32_t h, bool) override {
        ++prepares;
        if (failPrepare)
            NSException::raise("VLDocumentRendering: Could not create software buffer");
        width = w;
        height = h;
    }
    const NSBitmapImageRep* renderFrame(VLMorphTarget&, _YKTimeValue time, int32_t imageIndex) override {
        times.push_back(YKTimeValueGetSeconds(time));
        imageIndexes.push_back(imageIndex);
        if (int(times.size()) == stopOnFrame && job)
            job->stop();
        if (int(times.size()) == missingFrame)
            return nullptr;
        const int w = int(times.size()) == wrongSizeFrame ? width + 2 : width;
        if (!frame || frame->pixelsWide() != w)
            frame = std::make_shared<NSBitmapImageRep>(w, height, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                       NSAlphaFirstBitmapFormat,
                                                       NSBitmapImageRep::alphaFirstBytesPerRow(w));
        // One bitmap for every frame, as the renderer reads back: a frame kept past the next call shows wrong.
        const uint8_t red = redByFrame ? redOfFrame(int(times.size()) - 1) : rgb[0];
        fill(*frame, {255, red, rgb[1], rgb[2]});
        return frame.get();
    }
    const NSBitmapImageRep* renderMatte(_YKTimeValue time, int32_t stackIndex) override {
        times.push_back(YKTimeValueGetSeconds(time));
        matteStacks.push_back(stackIndex);
        matte = std::make_shared<NSBitmapImageRep>(width, height, 8, 4, true, false, NSCalibratedRGBColorSpace, 0);
        fill(*matte, {rgb[0], rgb[1], rgb[2], 255});
        return matte.get();
    }
    void finishFrames() override { ++finishes; }

    void startFrame(VLMorphTarget&, _YKTimeValue, int32_t) override { ++starts; }
    static uint8_t redOfFrame(int frameIndex) { return uint8_t(30 + 40 * frameIndex); }

    static void fill(NSBitmapImageRep& bitmap, std::array<uint8_t, 4> pixel) {
        for (int y = 0; y < bitmap.pixelsHigh(); ++y)
            for (int x = 0; x < bitmap.pixelsWide(); ++x)
                std::copy(pixel.begin(), pixel.end(), bitmap.rowAt(y) + 4 * x);
    }

    NSSize size{64, 48};
    std::array<uint8_t, 3> rgb{200, 40, 40};
    int width = 0, height = 0;
    int prepares = 0, finishes = 0, starts = 0;
    bool redByFrame = false; // frame i's red is redOfFrame(i)
    bool failPrepare = false;
    int stopOnFrame = -1, missingFrame = -1, wrongSizeFrame = -1;
    VLMovieRenderJob* job = nullptr;
    std::vector<double> times;
    std::vector<int32_t> imageIndexes, matteStacks;
    std::shared_ptr<NSBitmapImageRep> frame, matte;
};

class MovieExportTest : public ::testing::Test {
public:
    void emptyFolder() const {
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove_all(entry.path());
    }

    VLRenderJobResult exportWith(VLRenderSettings settings) {
        VLMovieExport output(document, settings, frames);
        VLMovieRenderJob job(document, settings, output, mainThread);
        frames.job = &job;
        const auto result = job.run();
        frames.job = nullptr;
        written = output.writtenFiles();
        return result;
    }
    VLRenderSettings movieSettings(int64_t format, const char* name = "Morph.mov") const {
        VLRenderSettings settings;
        settings.outputPath = folder / name;
        settings.renderOutputFormat = format;
        return settings;
    }
    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void writeText(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TestFolder scratch{"velora-export"};
    const fs::path& folder = scratch.path();
    VLDocument document;
    SolidFrames frames;
    VLMainThreadQueue mainThread;
    std::vector<fs::path> written;
};

TEST_F(MovieExportTest, AWholeProjectBecomesAnH264MovieOfOneFramePerPeriod) {
    const auto settings = movieSettings(0);
    const auto result = exportWith(settings);
    ASSERT_EQ(result.status, VLRenderJobResult::finished) << result.message;
    EXPECT_EQ(result.framesRendered, 120);
    EXPECT_EQ(written, std::vector<fs::path>{settings.outputPath});

    auto probe = ProbeMovie(settings.outputPath);
    EXPECT_EQ(probe["codec_name"], "h264");
    EXPECT_EQ(probe["width"], "64");
    EXPECT_EQ(probe["height"], "48");
    EXPECT_EQ(probe["nb_read_frames"], "120");
    EXPECT_NEAR(std::stod(probe["duration"]), 5.0, 1e-3);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"Morph.mov"}); // no temporary left behind
}

TEST_F(MovieExportTest, ProResKeepsAlphaAndMattesArriveInTheirOwnLayout) {
    auto settings = movieSettings(2);
    settings.hasPartialRendering = true;
    settings.renderFrom = 1.0f;
    settings.renderTo = 1.125f; // three frames
    ASSERT_EQ(exportWith(settings).status, VLRenderJobResult::finished);
    auto probe = ProbeMovie(settings.outputPath);
    EXPECT_EQ(probe["codec_name"], "prores");
    EXPECT_EQ(probe["pix_fmt"].rfind("yuva444p", 0), 0u) << probe["pix_fmt"];
    EXPECT_EQ(probe["nb_read_frames"], "3");
    EXPECT_NEAR(std::stod(probe["duration"]), 0.125, 1e-3);

    // A matte frame is R G B A; read as A R G B its red would come out blue.
    settings.hasMatteRendering = true;
    settings.matteStackIndex = 1;
    settings.outputPath = folder / "Matte.mov";
    frames.times.clear();
    ASSERT_EQ(exportWith(settings).status, VLRenderJobResult::finished);
    EXPECT_EQ(frames.matteStacks, (std::vector<int32_t>{1, 1, 1}));
    EXPECT_DOUBLE_EQ(frames.times.front(), 1.0);
    const auto pixels = DecodeMovieWithFFmpeg(settings.outputPath, "rgba");
    ASSERT_EQ(pixels.size(), size_t(3 * 64 * 48 * 4));
    const size_t middle = (24 * 64 + 32) * 4;
    EXPECT_NEAR(pixels[middle + 0], 200, 4);
    EXPECT_NEAR(pixels[middle + 1], 40, 4);
    EXPECT_NEAR(pixels[middle + 2], 40, 4);
}

TEST_F(MovieExportTest, APartialRangeWritesNumberedImagesFromZero) {
    auto settings = movieSettings(3);
    settings.renderImageFormat = 1;
    settings.hasPartialRendering = true;
    settings.renderFrom = 1.0f;
    settings.renderTo = 2.0f;
    ASSERT_EQ(exportWith(settings).status, VLRenderJobResult::finished);
    ASSERT_EQ(frames.times.size(), 24u);
    EXPECT_DOUBLE_EQ(frames.times.front(), 24.0 / 24);
    EXPECT_DOUBLE_EQ(frames.times.back(), 47.0 / 24);
    ASSERT_EQ(written.size(), 24u);
    EXPECT_EQ(written.front(), folder / "Morph-0000.png");
    EXPECT_EQ(written.back(), folder / "Morph-0023.png");
    EXPECT_FALSE(fs::exists(folder / "Morph-0024.png"));
    const auto image = YKReadPictureFile(written.back());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelsWide(), 64);
    EXPECT_EQ(image->pixelsHigh(), 48);
    EXPECT_EQ(image->rowAt(10)[0], 200);
    const auto chunks = PNGChunks(FileBytes(written.back()));
    EXPECT_TRUE(std::any_of(chunks.begin(), chunks.end(), [](const auto& c) { return c.first == "sRGB"; }));

    // TIFF, with an output name that has no extension.
    settings.renderImageFormat = 0;
    settings.outputPath = folder / "clip";
    settings.renderTo = 1.0f + 2.0f / 24;
    ASSERT_EQ(exportWith(settings).status, VLRenderJobResult::finished);
    EXPECT_EQ(written, (std::vector<fs::path>{folder / "clip-0000.tiff", folder / "clip-0001.tiff"}));
    EXPECT_TRUE(YKReadPictureFile(written.back()));
    EXPECT_TRUE(IsSRGBProfile(TIFFICCProfile(written.back())));
}

// The pictures of a sequence are written on other threads while the next frames are drawn into the same bitmap:
// each file must hold its own frame, and a stop must leave every frame drawn so far in its file.
TEST_F(MovieExportTest, EveryPictureOfASequenceHoldsItsOwnFrameAlsoAfterAStop) {
    frames.redByFrame = true;
    auto settings = movieSettings(3);
    settings.renderImageFormat = 1;
    settings.hasPartialRendering = true;
    settings.renderFrom = 1.0f;
    settings.renderTo = 1.25f; // six frames
    for (const int stopOnFrame : {-1, 4}) {
        SCOPED_TRACE(stopOnFrame);
        emptyFolder();
        frames.times.clear();
        frames.stopOnFrame = stopOnFrame;
        const auto result = exportWith(settings);
        const int expected = stopOnFrame < 0 ? 6 : stopOnFrame;
        EXPECT_EQ(result.status, stopOnFrame < 0 ? VLRenderJobResult::finished : VLRenderJobResult::stopped);
        ASSERT_EQ(written.size(), size_t(expected));
        EXPECT_EQ(filesInFolder().size(), size_t(expected));
        for (int i = 0; i < expected; ++i) {
            EXPECT_EQ(written[size_t(i)], VLImageSequenceFilePath(settings.outputPath, i, 1));
            const auto image = YKReadPictureFile(written[size_t(i)]);
            ASSERT_TRUE(image) << i;
            EXPECT_EQ(image->rowAt(3)[0], SolidFrames::redOfFrame(i)) << "frame " << i;
        }
    }
}

// A picture that cannot be written is found on another thread, after later frames were drawn: the export still
// fails, the log naming the file, and the pictures written before it are removed, hidden or not, as a failed movie
// leaves no file; a picture of an earlier export under one of their names keeps its content.
TEST_F(MovieExportTest, APictureThatCannotBeWrittenFailsTheSequenceAndRemovesIt) {
    auto settings = movieSettings(3);
    settings.renderImageFormat = 1;
    writeText(folder / "Morph-0001.png", "an earlier export");
    fs::create_directory(folder / "Morph-0003.png");
    auto log = CapturedLog::fresh();
    const auto result = exportWith(settings);
    EXPECT_EQ(result.status, VLRenderJobResult::failed);
    EXPECT_EQ(result.message, VLLocalizedString("render_images_not_written", folder.string()));
    const auto lines = log->takeLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Could not write the image") != std::string::npos &&
               line.find("Morph-0003.png") != std::string::npos;
    }));
    EXPECT_GE(frames.times.size(), 4u);
    EXPECT_LT(frames.times.size(), 120u);
    EXPECT_EQ(frames.finishes, 1);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Morph-0001.png", "Morph-0003.png"}));
    EXPECT_EQ(contents(folder / "Morph-0001.png"), "an earlier export");
    EXPECT_TRUE(written.empty());
}

TEST_F(MovieExportTest, AStoppedMovieIsFinishedWithTheFramesSoFarAndKept) {
    const auto settings = movieSettings(0);
    writeText(settings.outputPath, "an earlier export");
    frames.stopOnFrame = 3;
    const auto result = exportWith(settings);
    EXPECT_EQ(result.status, VLRenderJobResult::stopped);
    EXPECT_EQ(result.framesRendered, 3);
    EXPECT_EQ(frames.finishes, 1);
    EXPECT_EQ(ProbeMovie(settings.outputPath)["nb_read_frames"], "3");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"Morph.mov"});
}

// The encoder takes each frame while the next is drawn, so it holds on to the frame source's bitmap for a step:
// every frame must still land in its own place, the last one too, whether the export ends or is stopped.
TEST_F(MovieExportTest, EveryFrameLandsInItsPlaceWhileTheNextIsDrawn) {
    frames.redByFrame = true;
    auto settings = movieSettings(2);
    settings.hasPartialRendering = true;
    settings.renderFrom = 1.0f;
    settings.renderTo = 1.25f; // six frames
    for (const int stopOnFrame : {-1, 4, 1}) {
        SCOPED_TRACE(stopOnFrame);
        frames.times.clear();
        frames.starts = 0;
        frames.stopOnFrame = stopOnFrame;
        const auto result = exportWith(settings);
        const int expected = stopOnFrame < 0 ? 6 : stopOnFrame;
        EXPECT_EQ(result.status, stopOnFrame < 0 ? VLRenderJobResult::finished : VLRenderJobResult::stopped);
        EXPECT_EQ(result.framesRendered, expected);
        EXPECT_EQ(frames.starts, expected); // each frame was begun before it was asked for
        const auto pixels = DecodeMovieWithFFmpeg(settings.outputPath, "rgba");
        const size_t frameBytes = 64 * 48 * 4;
        ASSERT_EQ(pixels.size(), size_t(expected) * frameBytes);
        for (int i = 0; i < expected; ++i)
            EXPECT_NEAR(pixels[size_t(i) * frameBytes + (24 * 64 + 32) * 4], SolidFrames::redOfFrame(i), 4)
                << "frame " << i;
    }
}

TEST_F(MovieExportTest, FailuresAreReportedStopTheExportAndKeepTheEarlierFile) {
    // The user reads `message`, in the program's words; the log keeps what the encoder or the system said.
    struct Case {
        const char* what;
        std::function<void(MovieExportTest&, VLRenderSettings&)> setUp;
        std::string message;
        const char* logged; // nullptr for a failure without a reason beyond the message
        size_t framesAsked;
    } cases[] = {
        {"a refused frame", [](MovieExportTest& t, VLRenderSettings&) { t.frames.wrongSizeFrame = 2; },
         VLLocalizedString("render_movie_frame_refused", (folder / "Morph.mov").string()), "failed to append buffer",
         2},
        // A frame that cannot be drawn and an unforeseen error name what was being written, as every failure does.
        {"a frame not drawn", [](MovieExportTest& t, VLRenderSettings&) { t.frames.missingFrame = 4; },
         VLLocalizedString("render_movie_frame_not_drawn", (folder / "Morph.mov").string()),
         "Frame 4 could not be drawn", 4},
        {"a frame of images not drawn",
         [](MovieExportTest& t, VLRenderSettings& s) {
             t.frames.missingFrame = 4;
             s.renderOutputFormat = 3;
         },
         VLLocalizedString("render_images_frame_not_drawn", folder.string()), "Frame 4 could not be drawn", 4},
        {"no offscreen buffer", [](MovieExportTest& t, VLRenderSettings&) { t.frames.failPrepare = true; },
         VLLocalizedString("render_movie_unknown_failure", (folder / "Morph.mov").string()),
         "Could not create software buffer", 0},
        {"no offscreen buffer for images",
         [](MovieExportTest& t, VLRenderSettings& s) {
             t.frames.failPrepare = true;
             s.renderOutputFormat = 3;
         },
         VLLocalizedString("render_images_unknown_failure", folder.string()), "Could not create software buffer", 0},
        {"a movie that cannot start",
         [](MovieExportTest& t, VLRenderSettings& s) {
             writeText(t.folder / "file", "a file where a folder should be");
             s.outputPath = t.folder / "file" / "Morph.mov";
         },
         VLLocalizedString("render_movie_not_started", (folder / "file" / "Morph.mov").string()),
         "Could not start movie", 0},
        {"an image that cannot be written",
         [](MovieExportTest& t, VLRenderSettings& s) {
             s.renderOutputFormat = 3;
             s.outputPath = t.folder / "missing" / "Morph.mov";
         },
         VLLocalizedString("render_images_folder_missing", (folder / "missing").string()), "Could not write the image",
         0},
        {"no output path", [](MovieExportTest&, VLRenderSettings& s) { s.outputPath.clear(); },
         VLLocalizedString("render_no_output_path"), nullptr, 0},
    };
    for (const auto& c : cases) {
        emptyFolder();
        frames = SolidFrames();
        auto settings = movieSettings(0);
        writeText(settings.outputPath, "an earlier export");
        c.setUp(*this, settings);
        auto log = CapturedLog::fresh();
        const auto result = exportWith(settings);
        EXPECT_EQ(result.status, VLRenderJobResult::failed) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        const auto lines = log->takeLines();
        EXPECT_TRUE(!c.logged || std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(c.logged) != std::string::npos;
        })) << c.what;
        EXPECT_EQ(frames.times.size(), c.framesAsked) << c.what;
        EXPECT_EQ(frames.finishes, frames.prepares) << c.what; // what preparing took is given back
        EXPECT_EQ(contents(folder / "Morph.mov"), "an earlier export") << c.what;
        EXPECT_FALSE(fs::exists(folder / "missing")) << c.what;
        // Nothing of the export is left: no picture of the sequence, no hidden file of the movie's or a picture's.
        for (const std::string& name : filesInFolder())
            EXPECT_TRUE(name == "Morph.mov" || name == "file") << c.what << ": " << name;
    }
}

TEST_F(MovieExportTest, TheOutputIsNeverOneOfTheDocumentsOwnMovies) {
    // A two-frame movie the document shows.
    const fs::path source = folder / "source.mov";
    {
        PVVideoEncoder encoder;
        encoder.prepareForInputFormat(0, 16, 16, source, NSDictionary::make());
        ASSERT_TRUE(encoder.beginEncoding(nullptr));
        std::vector<uint8_t> black(16 * 16 * 4, 0);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(encoder.appendImage({black.data(), 16, 16, 64, PVPixelFormat32ARGB}, {1, 24}, nullptr));
        ASSERT_TRUE(encoder.endEncoding(nullptr));
    }
    std::string error;
    auto movie = QTMovie::movieWithFile(source, &error);
    ASSERT_TRUE(movie) << error;
    document.selectedMorphTarget()->replaceTextureAtIndex(0, std::make_shared<PMMovieTexture>(movie));
    const std::string before = contents(source);

    for (const fs::path& output : {source, folder / "." / "source.mov"}) {
        auto settings = movieSettings(2);
        settings.outputPath = output;
        const auto result = exportWith(settings);
        EXPECT_EQ(result.status, VLRenderJobResult::failed) << output;
        EXPECT_NE(result.message.find("source.mov"), std::string::npos) << result.message;
        EXPECT_TRUE(frames.times.empty());
    }
    EXPECT_EQ(contents(source), before);
    EXPECT_TRUE(VLPathsNameSameFile(folder / "sub" / ".." / "new.mov", folder / "new.mov"));
    EXPECT_FALSE(VLPathsNameSameFile(folder / "new.mov", source));
}

} // namespace

#include "QTMovie.h"

#include "MovieProbe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Small movies made once per test run by FFmpeg's command-line tool, so the reader is checked against files it
// did not write.
class QTMovieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("velora-movies-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // 12 frames at 24 fps of a moving pattern; H.264 stores frames out of order (B-frames).
        make("h264.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=0.5 -c:v libx264 -pix_fmt yuv420p");
        // Lossless RGB frames: decoded pixels can be compared exactly.
        make("png.mov", "-f lavfi -i testsrc2=size=40x30:rate=10:duration=0.7 -c:v png -pix_fmt rgb24");
        // Stored at 64 x 48, shown twice as wide.
        make("wide.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=0.2 -vf setsar=2/1 -c:v libx264 "
                         "-pix_fmt yuv420p");
        make("sound.mov", "-f lavfi -i sine=duration=0.2 -c:a pcm_s16le");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static void make(const std::string& name, const std::string& arguments) {
        ASSERT_EQ(MakeMovieWithFFmpeg(folder / name, arguments), "") << arguments;
        ASSERT_TRUE(fs::exists(folder / name)) << arguments;
    }
    static std::shared_ptr<QTMovie> open(const std::string& name) {
        std::string error;
        auto movie = QTMovie::movieWithFile(folder / name, &error);
        EXPECT_NE(movie, nullptr) << error;
        return movie;
    }

    // Frame `index` of FFmpeg's own decoding, as A R G B rows of the movie's width.
    static std::vector<uint8_t> referenceFrame(const std::string& name, size_t index, int w, int h) {
        const auto rgba = DecodeMovieWithFFmpeg(folder / name, "rgba");
        const size_t frameBytes = size_t(w) * h * 4;
        EXPECT_GE(rgba.size(), (index + 1) * frameBytes);
        std::vector<uint8_t> argb(frameBytes);
        for (size_t i = 0; i < frameBytes && (index + 1) * frameBytes <= rgba.size(); i += 4) {
            const uint8_t* p = rgba.data() + index * frameBytes + i;
            argb[i] = p[3], argb[i + 1] = p[0], argb[i + 2] = p[1], argb[i + 3] = p[2];
        }
        return argb;
    }

    // Mean absolute difference between the bitmap's pixels and packed A R G B reference pixels.
    static double meanDifference(const NSBitmapImageRep& rep, const std::vector<uint8_t>& argb) {
        double sum = 0;
        const int w = rep.pixelsWide(), h = rep.pixelsHigh();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
                sum += std::abs(int(rep.rowAt(y)[x]) - int(argb[size_t(y) * w * 4 + x]));
        return sum / (double(w) * h * 4);
    }

    static inline fs::path folder;
};

TEST_F(QTMovieTest, SizesFrameTimesAndDuration) {
    const auto movie = open("h264.mov");
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->naturalSize(), (CGSize{64, 48}));
    ASSERT_EQ(movie->frameTimes().size(), 12u);
    EXPECT_EQ(movie->fileName(), folder / "h264.mov");
    const int32_t scale = movie->timeScale();
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(movie->frameTimes()[i] * 24, int64_t(i) * scale) << i;
    EXPECT_EQ(movie->duration().value * 2, int64_t(scale)) << "12 frames of 1/24 s";

    const auto wide = open("wide.mov");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->naturalSize(), (CGSize{128, 48}));
    EXPECT_EQ(wide->posterImage()->pixelsWide(), 128) << "shown at its display shape";
    EXPECT_EQ(wide->storedSize(), (CGSize{64, 48}));
}

TEST_F(QTMovieTest, ThePlayersFrameBetweenOnAndPastFrameTimes) {
    const auto movie = open("png.mov"); // 7 frames of 0.1 s
    ASSERT_TRUE(movie);
    struct Case {
        QTTime time;
        size_t frame;
    };
    const Case cases[] = {
        {{0, 10}, 0},      {{-5, 10}, 0},    {{99, 1000}, 0}, {{1, 10}, 1},      {{15, 100}, 1},
        {{3, 10}, 3},      {{599, 1000}, 5}, {{6, 10}, 6},    {{7, 10}, 6},      {{100, 1}, 6},
        {{2, 10}, 2},      {{0, 1}, 0}, // backwards again: a seek
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.value << "/" << c.time.timeScale);
        EXPECT_EQ(movie->frameIndexAtTime(c.time), c.frame);
        std::string error;
        const auto rep = movie->frameImageAtTime(c.time, &error);
        ASSERT_TRUE(rep) << error;
        EXPECT_EQ(meanDifference(*rep, referenceFrame("png.mov", c.frame, 40, 30)), 0.0);
    }
}

TEST_F(QTMovieTest, FramesStoredOutOfOrderMatchFFmpegsDecoding) {
    const auto movie = open("h264.mov");
    ASSERT_TRUE(movie);
    std::shared_ptr<NSBitmapImageRep> reuse;
    // Forward, then a jump back, then forward again over several frames.
    for (size_t frame : {0u, 1u, 2u, 5u, 11u, 3u, 4u, 10u}) {
        SCOPED_TRACE(frame);
        std::string error;
        const auto rep = movie->frameImageAtTime({int64_t(frame), 24}, &error, reuse);
        ASSERT_TRUE(rep) << error;
        EXPECT_TRUE(rep->isAlphaFirst());
        EXPECT_EQ(rep->bytesPerRow() % 16, 0u);
        EXPECT_EQ(rep->rowAt(0)[0], 255) << "opaque";
        // Chroma interpolation differs a little between converters; the wrong frame differs a lot.
        EXPECT_LT(meanDifference(*rep, referenceFrame("h264.mov", frame, 64, 48)), 3.0);
        if (reuse) {
            EXPECT_EQ(rep, reuse) << "the given bitmap is written into";
        }
        reuse = rep;
    }
}

TEST_F(QTMovieTest, FilesThatAreNotMoviesAreRefusedWithTheTextCallersLog) {
    const fs::path text = folder / "notes.mov", truncated = folder / "truncated.mov", empty = folder / "empty.mov";
    std::ofstream(text) << "not a movie at all";
    std::ofstream(empty).close();
    {
        std::ifstream in(folder / "h264.mov", std::ios::binary);
        std::vector<char> head(600);
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(truncated, std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    for (const fs::path& path : {folder / "missing.mov", text, empty, truncated, folder / "sound.mov", folder}) {
        SCOPED_TRACE(path.filename().string());
        std::string error;
        EXPECT_EQ(QTMovie::movieWithFile(path, &error), nullptr);
        EXPECT_EQ(error.rfind("Could not open file: " + path.string(), 0), 0u) << error;
        EXPECT_FALSE(QTMovie::canInitWithFile(path));
    }
    EXPECT_TRUE(QTMovie::canInitWithFile(folder / "h264.mov"));
}

TEST_F(QTMovieTest, WhatIsNotAPlainFileIsNamedAndNeverRead) {
    // A pipe nobody writes to and a device without end would keep a reader waiting or reading forever.
    const fs::path pipe = folder / "pipe.mov", zero = folder / "zero.mov", dir = folder / "folder.mov";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    fs::create_directories(dir);
    const struct {
        fs::path path;
        const char* says;
    } cases[] = {
        {folder / "missing.mov", "(no such file)"},
        {dir, "(a folder, not a movie file)"},
        {pipe, "(a pipe, socket or device, not a movie file)"},
        {zero, "(a pipe, socket or device, not a movie file)"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(QTMovie::movieWithFile(c.path, &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(QTMovieTest, AFrameClaimingMoreThanItsTrackDeclaresIsRefusedBeforeItIsDecoded) {
    // A ProRes track of 4096 x 16 whose frame headers claim 4096 x 8192: decoded as claimed, each frame took
    // 256 MB and seconds of work on nothing. The frames must stay within what the track declares.
    make("prores.mov", "-f lavfi -i color=c=red:s=4096x16:d=0.2:r=10 -c:v prores_ks -profile:v 4444 "
                       "-pix_fmt yuva444p10le");
    std::vector<char> bytes;
    {
        std::ifstream in(folder / "prores.mov", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    int patched = 0;
    for (size_t at = 0; at + 16 < bytes.size(); ++at) {
        // Each frame: 'icpf', header size, version, creator, then width and height, big-endian.
        if (std::string_view(bytes.data() + at, 4) != "icpf")
            continue;
        ASSERT_EQ(uint8_t(bytes[at + 14]) << 8 | uint8_t(bytes[at + 15]), 16);
        bytes[at + 14] = char(8192 >> 8), bytes[at + 15] = char(8192 & 0xff);
        ++patched;
    }
    ASSERT_GT(patched, 0);
    std::ofstream(folder / "claims.mov", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    std::string error;
    const auto movie = QTMovie::movieWithFile(folder / "claims.mov", &error);
    if (movie) {
        EXPECT_EQ(movie->naturalSize(), (CGSize{4096, 16}));
        const auto poster = movie->posterImage(&error);
        if (poster) {
            EXPECT_EQ(poster->pixelsWide(), 4096);
            EXPECT_EQ(poster->pixelsHigh(), 16);
        }
    }
    // The intact movie of that size decodes as before.
    const auto intact = open("prores.mov");
    ASSERT_TRUE(intact);
    EXPECT_EQ(intact->naturalSize(), (CGSize{4096, 16}));
    EXPECT_TRUE(intact->posterImage());
}

} // namespace

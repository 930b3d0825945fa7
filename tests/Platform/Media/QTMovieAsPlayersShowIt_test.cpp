// Movies as cameras, editors and converters leave them, shown as a player shows them: H.264 in an AVI (decoding
// times only), an MP4 trimmed without re-encoding (an edit list cutting into a group of frames) and a display
// matrix that mirrors the picture.
#include "QTMovie.h"

#include "MovieProbe.h"
#include "ShapedMovies.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<QTMovie> opened(const fs::path& path) {
    std::string error;
    auto movie = QTMovie::movieWithFile(path, &error);
    EXPECT_NE(movie, nullptr) << error;
    return movie;
}

/// Frame `index` of FFmpeg's own decoding of `movie`, as A R G B rows of w x h.
std::vector<uint8_t> referenceFrame(const std::vector<uint8_t>& rgba, size_t index, int w, int h) {
    const size_t frameBytes = size_t(w) * h * 4;
    if (rgba.size() < (index + 1) * frameBytes)
        return {};
    std::vector<uint8_t> argb(frameBytes);
    for (size_t i = 0; i < frameBytes; i += 4) {
        const uint8_t* p = rgba.data() + index * frameBytes + i;
        argb[i] = p[3], argb[i + 1] = p[0], argb[i + 2] = p[1], argb[i + 3] = p[2];
    }
    return argb;
}

/// Mean absolute difference between the bitmap and packed A R G B pixels; infinite when the sizes differ.
double meanDifference(const NSBitmapImageRep& rep, const std::vector<uint8_t>& argb) {
    const int w = rep.pixelsWide(), h = rep.pixelsHigh();
    if (argb.size() != size_t(w) * h * 4)
        return INFINITY;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            sum += std::abs(int(rep.rowAt(y)[x]) - int(argb[size_t(y) * w * 4 + x]));
    return sum / (double(w) * h * 4);
}

/// The index of the frame of FFmpeg's decoding `rgba` (frames of w x h) closest to the bitmap.
size_t nearestFrame(const NSBitmapImageRep& rep, const std::vector<uint8_t>& rgba, int w, int h) {
    const size_t frames = rgba.size() / (size_t(w) * h * 4);
    size_t nearest = SIZE_MAX;
    double least = INFINITY;
    for (size_t i = 0; i < frames; ++i)
        if (const double difference = meanDifference(rep, referenceFrame(rgba, i, w, h)); difference < least)
            least = difference, nearest = i;
    return nearest;
}

// A pattern whose frames each have a brightness of their own, brighter by `step` from one frame to the next, so
// that any frame is told from its neighbours.
std::string steppedPattern(int frames, int step) {
    return "-f lavfi -i color=black:s=64x48:r=25:d=" + std::to_string(frames / 25.0) + ",format=yuv420p,geq=lum='16+N*" +
           std::to_string(step) + "+X/4':cb='128+Y':cr=128";
}

bool isRed(const NSBitmapImageRep& rep, int x, int y) {
    const uint8_t* p = rep.rowAt(y) + 4 * x; // A R G B
    return p[1] > 180 && p[2] < 80 && p[3] < 80;
}

} // namespace

TEST(QTMovieAsPlayersShowIt, H264InAnAviPlaysFrameForFrameInAnyOrder) {
    TestFolder folder("velora-avi");
    // B-frames and a key frame every 10 frames: the AVI stores decoding times only, and the frames come out of
    // the decoder in another order than the file holds them.
    const fs::path avi = folder.path() / "h264.avi";
    ASSERT_EQ(MakeMovieWithFFmpeg(avi, steppedPattern(25, 7) + " -c:v libx264 -g 10 -bf 2"), "");
    const fs::path mjpeg = folder.path() / "mjpeg.avi";
    ASSERT_EQ(MakeMovieWithFFmpeg(mjpeg, steppedPattern(25, 7) + " -c:v mjpeg -q:v 2"), "");
    for (const fs::path& path : {avi, mjpeg}) {
        SCOPED_TRACE(path.filename().string());
        const auto movie = opened(path);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->frameTimes().size(), 25u);
        EXPECT_EQ(movie->duration().value, int64_t(movie->timeScale())) << "25 frames of 1/25 s";
        const std::vector<uint8_t> reference = DecodeMovieWithFFmpeg(path, "rgba");
        std::shared_ptr<NSBitmapImageRep> reuse;
        // The poster first, then forward, past key frames, back into the middle of a group and to the end.
        for (size_t frame : {0u, 1u, 2u, 3u, 9u, 10u, 12u, 17u, 5u, 24u, 13u, 23u, 24u, 0u}) {
            SCOPED_TRACE(frame);
            std::string error;
            const auto rep = movie->frameImageAtTime({int64_t(frame), 25}, &error, reuse);
            ASSERT_TRUE(rep) << error;
            EXPECT_EQ(nearestFrame(*rep, reference, 64, 48), frame);
            // Chroma interpolation differs a little between converters.
            EXPECT_LT(meanDifference(*rep, referenceFrame(reference, frame, 64, 48)), 2.0);
            reuse = rep;
        }
    }
}

TEST(QTMovieAsPlayersShowIt, ATrimmedMovieStartsAtItsCut) {
    TestFolder folder("velora-trimmed");
    // One group of frames for the whole source: the cut at 0.52 s (frame 13) falls in its middle, and the trimmed
    // copy keeps the frames before the cut to decode from, marked not to be shown.
    const fs::path source = folder.path() / "source.mp4", trimmed = folder.path() / "trimmed.mp4";
    ASSERT_EQ(MakeMovieWithFFmpeg(source, steppedPattern(50, 4) + " -c:v libx264 -g 50"), "");
    ASSERT_EQ(MakeMovieWithFFmpeg(trimmed, "-ss 0.52 -i " + ShellQuoted(source) + " -c copy"), "");
    const std::vector<double> shownTimes = ProbeFrameTimes(trimmed);
    ASSERT_GT(shownTimes.size(), 30u);
    ASSERT_LT(shownTimes.size(), 40u);

    const auto movie = opened(trimmed);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->frameTimes().size(), shownTimes.size()) << "only the frames after the cut";
    EXPECT_EQ(movie->frameTimes().front(), 0);
    EXPECT_NEAR(double(movie->duration().value) / movie->timeScale(), double(shownTimes.size()) / 25, 1e-6);

    const std::vector<uint8_t> asPlayed = DecodeMovieWithFFmpeg(trimmed, "rgba");
    const std::vector<uint8_t> uncut = DecodeMovieWithFFmpeg(source, "rgba");
    const size_t cut = 50 - shownTimes.size(); // the source's frame shown first
    std::string error;
    const auto poster = movie->posterImage(&error);
    ASSERT_TRUE(poster) << error;
    EXPECT_EQ(nearestFrame(*poster, asPlayed, 64, 48), 0u);
    EXPECT_EQ(nearestFrame(*poster, uncut, 64, 48), cut) << "the first frame after the cut";
    for (size_t frame : {size_t(10), size_t(1), shownTimes.size() - 1}) {
        SCOPED_TRACE(frame);
        const auto rep = movie->frameImageAtTime({int64_t(frame), 25}, &error);
        ASSERT_TRUE(rep) << error;
        EXPECT_EQ(nearestFrame(*rep, asPlayed, 64, 48), frame);
    }
}

TEST(QTMovieAsPlayersShowIt, AMirroringDisplayMatrixMirrorsThePicture) {
    TestFolder folder("velora-mirrored");
    // 32 x 16 stored, the red corner top left.
    const fs::path stored = folder.path() / "stored.mov";
    ASSERT_EQ(MakeRedBoxMovie(stored, "32x16", "0:0:8:8"), "");
    constexpr int32_t one = 1 << 16;
    struct Case {
        const char* what;
        int32_t a, b, c, d; // x' = a x + c y, y' = b x + d y (y downwards)
        int rotation;
        CGSize shown;
        int cornerX, cornerY; // a pixel of the red corner as shown, top row first
    };
    const Case cases[] = {
        {"mirrored left to right", -one, 0, 0, one, 0, {32, 16}, 29, 2},
        {"mirrored top to bottom", one, 0, 0, -one, 180, {32, 16}, 2, 13},
        {"mirrored, then turned clockwise", 0, -one, -one, 0, 90, {16, 32}, 13, 29},
        {"mirrored, then turned counterclockwise", 0, one, one, 0, 270, {16, 32}, 2, 2},
        {"turned halfway, not mirrored", -one, 0, 0, -one, 180, {32, 16}, 29, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The translation puts the picture back in view, as the track header of a real file has it.
        const int32_t matrix[9] = {c.a, c.b, 0, c.c, c.d, 0, c.a < 0 || c.c < 0 ? 32 * one : 0,
                                   c.b < 0 || c.d < 0 ? 16 * one : 0, 1 << 30};
        const fs::path path = folder.path() / "shown.mov";
        ASSERT_EQ(CopyMovieWithDisplayMatrix(stored, path, matrix), "");
        const auto movie = opened(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->rotation(), c.rotation);
        EXPECT_EQ(movie->mirrored(), int64_t(c.a) * c.d - int64_t(c.b) * c.c < 0);
        EXPECT_EQ(movie->naturalSize(), c.shown);

        std::string error;
        const auto shown = movie->posterImage(&error);
        ASSERT_TRUE(shown) << error;
        ASSERT_EQ(shown->pixelsWide(), int(c.shown.width));
        ASSERT_EQ(shown->pixelsHigh(), int(c.shown.height));
        int red = 0;
        for (int y = 0; y < shown->pixelsHigh(); ++y)
            for (int x = 0; x < shown->pixelsWide(); ++x)
                red += isRed(*shown, x, y);
        EXPECT_TRUE(isRed(*shown, c.cornerX, c.cornerY));
        EXPECT_EQ(red, 64) << "the corner only, whole";
        const auto asStored = movie->frameImageAtTime({1, 10}, &error, nullptr, QTMovieShape::stored);
        ASSERT_TRUE(asStored) << error;
        EXPECT_TRUE(isRed(*asStored, 2, 2)) << "stored, the corner stays top left";
    }
}

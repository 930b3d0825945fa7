// Movies as phones and cameras write them come out as a player shows them: turned upright by the display matrix,
// widened by pixels that are not square; their sound is noticed, and a movie is told by its bytes, not its name.
#include "QTMovie.h"

#include "ShapedMovies.h"
#include "SolidBitmap.h"
#include "TestFolder.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Reads bytes 1 to 3 and leaves alpha, byte 0, unchecked. The limits allow for small coding errors
// yet keep blends out: a half-and-half 128, 0, 128 is neither red here nor blue in isBlue, since
// neither channel passes 180.
bool isRed(const NSBitmapImageRep& rep, int x, int y) {
    const uint8_t* p = rep.rowAt(y) + 4 * x; // A R G B
    return p[1] > 180 && p[2] < 80 && p[3] < 80;
}

bool isBlue(const NSBitmapImageRep& rep, int x, int y) {
    const uint8_t* p = rep.rowAt(y) + 4 * x;
    return p[1] < 80 && p[2] < 80 && p[3] > 180;
}

/// The first frame of FFmpeg's own decoding, turned as its command-line player turns it, as A R G B rows.
std::vector<uint8_t> frameAsFFmpegShowsIt(const fs::path& movie, int w, int h) {
    // The decoding holds the frames one after another from the start, so its first w * h * 4 bytes
    // are the first frame.
    const std::vector<uint8_t> rgba = DecodeMovieWithFFmpeg(movie, "rgba");
    std::vector<uint8_t> argb(size_t(w) * h * 4);
    // A failed or short decoding gives an empty vector, which samePixels refuses by its size, so
    // the caller's check fails instead of bytes being read past the end.
    if (rgba.size() < argb.size())
        return {};
    for (size_t i = 0; i < argb.size(); i += 4)
        argb[i] = rgba[i + 3], argb[i + 1] = rgba[i], argb[i + 2] = rgba[i + 1], argb[i + 3] = rgba[i + 2];
    return argb;
}

// Exact equality, alpha included. The size check counts bytes only: 32 x 16 and 16 x 32 both come
// to 2048, so callers must check width and height first.
bool samePixels(const NSBitmapImageRep& rep, const std::vector<uint8_t>& argb) {
    const int w = rep.pixelsWide(), h = rep.pixelsHigh();
    if (argb.size() != size_t(w) * h * 4)
        return false;
    // Row by row through rowAt, because the bitmap's rows may be padded while the reference is
    // packed.
    for (int y = 0; y < h; ++y)
        if (std::memcmp(rep.rowAt(y), argb.data() + size_t(y) * w * 4, size_t(w) * 4) != 0)
            return false;
    return true;
}

// A failure is recorded here but doesn't end the test, so callers must check the result for null
// before using it.
std::shared_ptr<QTMovie> opened(const fs::path& path) {
    std::string error;
    auto movie = QTMovie::movieWithFile(path, &error);
    EXPECT_NE(movie, nullptr) << error;
    return movie;
}

} // namespace

TEST(QTMovieDisplayShape, ATurnedMovieComesUprightWithItsCornerWhereAPlayerShowsIt) {
    TestFolder folder("velora-turned");
    // 32 x 16 stored, the red corner top left.
    const fs::path stored = folder.path() / "stored.mov";
    // The movie helpers return an error text, empty on success; comparing with "" prints that text
    // when making the file fails.
    ASSERT_EQ(MakeRedBoxMovie(stored, "32x16", "0:0:8:8"), "");
    struct Case {
        int clockwise; // as the display matrix records it
        int rotation;  // as the reader tells it
        CGSize shown;
        int cornerX, cornerY; // a pixel of the red corner as shown, top row first
    };
    // Pixel (2, 2) of the stored 32 x 16 lies inside the red box. A quarter turn clockwise takes
    // (x, y) to (15 - y, x), here (13, 2); a half turn to (31 - x, 15 - y), here (29, 13); three
    // quarters to (y, 31 - x), here (2, 29). Angles outside 0 to 359 come back within it: -90 as
    // 270, 450 as 90.
    const Case cases[] = {
        {0, 0, {32, 16}, 2, 2},     {90, 90, {16, 32}, 13, 2},  {180, 180, {32, 16}, 29, 13},
        {270, 270, {16, 32}, 2, 29}, {-90, 270, {16, 32}, 2, 29}, {450, 90, {16, 32}, 13, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clockwise);
        const fs::path path = folder.path() / ("turned" + std::to_string(c.clockwise) + ".mov");
        ASSERT_EQ(CopyMovieTurned(stored, path, c.clockwise), "");
        const auto movie = opened(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->rotation(), c.rotation);
        EXPECT_EQ(movie->naturalSize(), c.shown);
        // The stored size ignores the turn, even where the shown width and height change places.
        EXPECT_EQ(movie->storedSize(), (CGSize{32, 16}));

        std::string error;
        const auto shown = movie->posterImage(&error);
        ASSERT_TRUE(shown) << error;
        ASSERT_EQ(shown->pixelsWide(), int(c.shown.width));
        ASSERT_EQ(shown->pixelsHigh(), int(c.shown.height));
        EXPECT_TRUE(isRed(*shown, c.cornerX, c.cornerY));
        // The point diagonally opposite, for 90 degrees (2, 29), lies outside the box; it tells a
        // turned picture from one that is red all over.
        EXPECT_TRUE(isBlue(*shown, int(c.shown.width) - 1 - c.cornerX, int(c.shown.height) - 1 - c.cornerY));
        EXPECT_TRUE(samePixels(*shown, frameAsFFmpegShowsIt(path, int(c.shown.width), int(c.shown.height))))
            << "pixel for pixel as FFmpeg's player turns it";

        // Handing in `shown` lets its pixels be overwritten, so the checks on the poster have to
        // come before this call.
        const auto later = movie->frameImageAtTime({1, 10}, &error, shown);
        ASSERT_TRUE(later) << error;
        EXPECT_EQ(later, shown) << "the next frame is turned into the same bitmap";
        const auto asStored = movie->frameImageAtTime({0, 10}, &error, nullptr, QTMovieShape::stored);
        ASSERT_TRUE(asStored) << error;
        EXPECT_EQ(asStored->pixelsWide(), 32);
        EXPECT_EQ(asStored->pixelsHigh(), 16);
        EXPECT_TRUE(isRed(*asStored, 2, 2)) << "stored, the corner stays top left";
    }
}

TEST(QTMovieDisplayShape, PixelsThatAreNotSquareAreShownAtTheMoviesDisplayShape) {
    TestFolder folder("velora-aspect");
    struct Case {
        const char* what;
        std::string size, aspect;
        // The aspect is that of a single pixel, not of the picture.
        int clockwise;
        CGSize shown;
    };
    // Only the width is stretched: 720 * 64 / 45 = 1024 and 1440 * 4 / 3 = 1920. The stretch
    // follows the stored width, so the upright case is first widened to 1024 x 576 and then turned
    // to 576 x 1024.
    const Case cases[] = {
        {"PAL 16:9", "720x576", "64/45", 0, {1024, 576}},
        {"HDV 16:9", "1440x1080", "4/3", 0, {1920, 1080}},
        {"PAL 16:9 from a camera held upright", "720x576", "64/45", 90, {576, 1024}},
        {"square pixels", "64x48", "1/1", 0, {64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The left half of the stored frame red.
        const fs::path stored = folder.path() / "stored.mov", path = folder.path() / "movie.mov";
        ASSERT_EQ(MakeRedBoxMovie(stored, c.size, "0:0:iw/2:ih", c.aspect, 1), "");
        ASSERT_EQ(CopyMovieTurned(stored, path, c.clockwise), "");
        const auto movie = opened(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->naturalSize(), c.shown);

        std::string error;
        const auto shown = movie->posterImage(&error);
        ASSERT_TRUE(shown) << error;
        ASSERT_EQ(shown->pixelsWide(), int(c.shown.width));
        ASSERT_EQ(shown->pixelsHigh(), int(c.shown.height));
        // The red half is half of what is shown: the left half, or the top half once turned clockwise.
        const int w = shown->pixelsWide(), h = shown->pixelsHigh();
        // Three pixels either side of the middle, 509 and 515 of 1024, is close enough to catch a
        // picture widened unevenly or padded, yet clear of the columns where scaling may blend red
        // into blue.
        if (c.clockwise == 0) {
            EXPECT_TRUE(isRed(*shown, w / 2 - 3, h / 2));
            EXPECT_TRUE(isBlue(*shown, w / 2 + 3, h / 2));
        } else {
            // A clockwise turn brings the stored left edge to the top, so the colours now meet at
            // a row: 512 of 1024.
            EXPECT_TRUE(isRed(*shown, w / 2, h / 2 - 3));
            EXPECT_TRUE(isBlue(*shown, w / 2, h / 2 + 3));
        }
        const auto asStored = movie->frameImageAtTime({0, 10}, &error, nullptr, QTMovieShape::stored);
        ASSERT_TRUE(asStored) << error;
        EXPECT_EQ((CGSize{double(asStored->pixelsWide()), double(asStored->pixelsHigh())}), movie->storedSize());
    }
}

TEST(QTMovieDisplayShape, AMoviesSoundIsNoticed) {
    TestFolder folder("velora-sound");
    const fs::path withSound = folder.path() / "sound.mov", silent = folder.path() / "silent.mov";
    // Two generated inputs give one picture track and one sound track. The silent movie has
    // pictures too, so sound is the only difference being asked about.
    ASSERT_EQ(MakeMovieWithFFmpeg(withSound, "-f lavfi -i color=c=blue:s=16x16:r=10:d=0.3 -f lavfi -i "
                                             "sine=duration=0.3 -c:v png -c:a pcm_s16le"),
              "");
    ASSERT_EQ(MakeRedBoxMovie(silent, "16x16", "0:0:4:4"), "");
    const auto sounding = opened(withSound), quiet = opened(silent);
    ASSERT_TRUE(sounding && quiet);
    EXPECT_TRUE(sounding->hasSound());
    EXPECT_FALSE(quiet->hasSound());
}

TEST(QTMovieDisplayShape, AMovieIsToldByItsBytesWhateverItsName) {
    TestFolder folder("velora-looks");
    const fs::path movie = folder.path() / "IMG_0042.MOV";
    ASSERT_EQ(MakeRedBoxMovie(movie, "16x16", "0:0:4:4"), "");
    // The same bytes as the movie, once without an extension and once under a picture's.
    const fs::path noName = folder.path() / "clip", asPicture = folder.path() / "clip.jpg";
    fs::copy_file(movie, noName);
    fs::copy_file(movie, asPicture);
    const fs::path picture = folder.path() / "still.png", tiff = folder.path() / "still.tif";
    ASSERT_TRUE(YKWritePictureFile(*solidBitmap(16, 16, 0, 0, 255), picture));
    ASSERT_TRUE(YKWritePictureFile(*solidBitmap(16, 16, 0, 0, 255), tiff));
    // The reverse: names that promise a movie over contents that are none, including no bytes at
    // all.
    const fs::path text = folder.path() / "notes.mov", empty = folder.path() / "empty.mov";
    std::ofstream(text) << "not a movie at all";
    std::ofstream(empty).close();
    const fs::path pipe = folder.path() / "pipe.mov";
    // Opening a pipe for reading normally waits for a writer, so a check that opened it before
    // looking at the file's type would hang this test rather than fail it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    for (const fs::path& path : {movie, noName, asPicture})
        EXPECT_TRUE(QTMovie::fileLooksLikeMovie(path)) << path.filename();
    // A pipe is never read: nobody writes to it.
    for (const fs::path& path : {picture, tiff, text, empty, pipe, folder.path(), folder.path() / "missing.mov"})
        EXPECT_FALSE(QTMovie::fileLooksLikeMovie(path)) << path.filename();
}

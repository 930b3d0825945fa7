/*
 * Checks that a texture fed by a movie shows, for a given time, the frame a player would show. The
 * fixture writes one seven-frame movie into a temporary folder, and the tests compare the
 * texture's picture with frames read through a second movie object or decoded by FFmpeg. Times go
 * in through setTime, and the result is read back as frame index, picture, size and timebase. The
 * remaining tests detach and attach the movie again, and send textures through a keyed archive to
 * see whether a turned movie stays upright or as stored.
 */
#include "PMMovieTexture.h"

#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "QTMovie.h"
#include "ShapedMovies.h"
#include "YKTimebase.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A lossless movie made once by FFmpeg's command-line tool: 7 frames of 0.1 s, so frames compare exactly.
class PMMovieTextureTest : public ::testing::Test {
protected:
    // The process id in the folder name keeps test programs running at the same time out of each
    // other's files. Ten frames a second for 0.7 s give the 7 frames the tests count on. The movie
    // maker returns an error text, so an empty string means success.
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("velora-movie-textures-" + std::to_string(getpid()));
        fs::create_directories(folder);
        ASSERT_EQ(MakeLosslessPatternMovie(folder / "png.mov", "40x30", 10, "0.7"), "");
    }
    // The error_code overload reports a failed removal without throwing, so clean-up cannot upset
    // the run.
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A movie that does not open is recorded as a failure but still returned as null, so a caller
    // that uses it directly has to assert on it first.
    static std::shared_ptr<QTMovie> open(const fs::path& path) {
        std::string error;
        auto movie = QTMovie::movieWithFile(path, &error);
        EXPECT_NE(movie, nullptr) << error;
        return movie;
    }
    // The reader's own decoding of frame `index`, from a movie of its own.
    static std::shared_ptr<NSBitmapImageRep> readerFrame(size_t index) {
        auto movie = open(folder / "png.mov");
        // At ten frames a second frame `index` starts at index/10 s, so frame 3 is asked for at
        // 3/10.
        return movie ? movie->frameImageAtTime({int64_t(index), 10}) : nullptr;
    }
    static bool samePixels(const NSBitmapImageRep& a, const NSBitmapImageRep& b) {
        if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh())
            return false;
        // Rows are reached through rowAt and compared only over their pixels, 4 bytes each, so
        // padding at the end of a row cannot make equal pictures differ.
        for (int y = 0; y < a.pixelsHigh(); ++y)
            if (!std::equal(a.rowAt(y), a.rowAt(y) + a.pixelsWide() * 4, b.rowAt(y)))
                return false;
        return true;
    }
    static inline fs::path folder;
};

TEST_F(PMMovieTextureTest, ShowsTheFrameAPlayerShowsBetweenOnAndPastFrameTimes) {
    auto movie = open(folder / "png.mov");
    ASSERT_TRUE(movie);
    PMMovieTexture texture(movie);
    ASSERT_TRUE(texture.imageRep());
    EXPECT_EQ(texture.frameIndex(), 0u);

    // The first frame is FFmpeg's own first frame.
    const auto rgba = DecodeMovieWithFFmpeg(folder / "png.mov", "rgba");
    // One frame takes 40 * 30 * 4 = 4800 bytes; the loop below reads no further than that.
    ASSERT_GE(rgba.size(), 40u * 30 * 4);
    const NSBitmapImageRep& first = *texture.imageRep();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = rgba.data() + (size_t(y) * 40 + x) * 4;
            const uint8_t* q = first.rowAt(y) + x * 4;
            // FFmpeg was asked for red, green, blue, alpha, while the bitmap stores alpha first,
            // so byte 0 here matches byte 3 there and the colours move up by one.
            ASSERT_TRUE(q[0] == p[3] && q[1] == p[0] && q[2] == p[1] && q[3] == p[2]) << x << "," << y;
        }

    struct Case {
        _YKTimeValue time;
        size_t frame;
    };
    // YKTimeValueMake takes the scale first: (1000, 349) is 0.349 s, still frame 3, and (3, 1) is
    // a third of a second, also frame 3. Times before the start give frame 0 and times past the
    // end give frame 6. The order jumps back and forth on purpose of coverage, so a reader that
    // can only go forward would fail; the last entry leaves frame 2 showing for the checks after
    // the loop.
    const Case cases[] = {
        {YKTimeValueMake(10, 3), 3},    {YKTimeValueMake(1000, 349), 3}, {YKTimeValueMake(100, 35), 3},
        {YKTimeValueMake(600, 360), 6}, {YKTimeValueMake(10, 7), 6},     {YKTimeValueMake(1, 100), 6},
        {YKTimeValuePositiveInfinity, 6}, {YKTimeValueMake(1000, 99), 0}, {YKTimeValueMake(10, 1), 1},
        {YKTimeValueMake(10, -5), 0},   {YKTimeValueMake(10, 5), 5},      {YKTimeValueZero, 0},
        {YKTimeValueMake(3, 1), 3},     {YKTimeValueNegativeInfinity, 0}, {YKTimeValueMake(10, 2), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.timeValue << "/" << c.time.timeScale << " special "
                                        << c.time.special);
        texture.setTime(c.time);
        EXPECT_EQ(texture.frameIndex(), c.frame);
        const auto expected = readerFrame(c.frame);
        ASSERT_TRUE(expected && texture.imageRep());
        EXPECT_TRUE(samePixels(*texture.imageRep(), *expected));
    }

    // A time that names no instant leaves the picture as it is.
    const auto shown = texture.imageRep();
    texture.setTime(YKTimeValueUndefined);
    texture.setTime(_YKTimeValue{5, 0, YKTimeSpecialNone});
    // Comparing the pointers asks for more than equal pixels: the picture must not even have been
    // made anew.
    EXPECT_EQ(texture.imageRep(), shown);
    EXPECT_EQ(texture.frameIndex(), 2u);
}

TEST_F(PMMovieTextureTest, AnswersAsAMovieWithTheMoviesFrameTimes) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    auto movie = open("png.mov"); // opened by a relative name: the path is resolved when attached
    ASSERT_TRUE(movie);
    PMMovieTexture texture(movie);
    // The directory is changed back before the path is asked for, so a path resolved only at that
    // moment would come out in the wrong folder.
    fs::current_path(previous);

    EXPECT_TRUE(texture.isMovieTexture());
    EXPECT_FALSE(PMTexture().isMovieTexture());
    EXPECT_EQ(texture.absoluteMoviePath(), (folder / "png.mov").string());
    EXPECT_FLOAT_EQ(texture.frameRate(), 10.0f);
    EXPECT_EQ(texture.imageWidth(), 40);
    EXPECT_EQ(texture.imageHeight(), 30);

    const auto timebase = texture.timebase();
    ASSERT_EQ(timebase->timeCount(), 7u);
    for (uint64_t i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(YKTimeValueGetSeconds(timebase->timeAtIndex(i)), 0.1 * double(i)) << i;
    // 0.45 s lies between frame 4 at 0.4 s and frame 5 at 0.5 s; the lookup goes down to the
    // earlier one, not to the nearest.
    EXPECT_DOUBLE_EQ(YKTimeValueGetSeconds(timebase->timeLowerThanOrEqualToSeconds(0.45)), 0.4);
}

TEST_F(PMMovieTextureTest, ReleasingTheMovieKeepsPicturePathAndTimebaseUntilItIsAttachedAgain) {
    PMMovieTexture texture(open(folder / "png.mov"));
    texture.setTime(YKTimeValueMake(10, 4));
    const auto shown = texture.imageRep();

    texture.unloadMovie();
    EXPECT_EQ(texture.movie(), nullptr);
    texture.setTime(YKTimeValueMake(10, 1)); // nothing to read from
    EXPECT_EQ(texture.imageRep(), shown);
    EXPECT_EQ(texture.absoluteMoviePath(), (folder / "png.mov").string());
    EXPECT_EQ(texture.timebase()->timeCount(), 7u);

    // Attached again, the texture shows the frame at the last time it was given.
    texture.setQTMovie(open(folder / "png.mov"));
    // The time that counts is 0.4 s, the last one given while a movie was attached. The 0.1 s
    // given after unloadMovie was dropped and must not come back here as frame 1.
    EXPECT_EQ(texture.frameIndex(), 4u);
    EXPECT_TRUE(samePixels(*texture.imageRep(), *readerFrame(4)));

    const auto again = texture.imageRep();
    // Attaching null releases the movie just as unloadMovie does, and the picture stays.
    texture.setQTMovie(nullptr);
    EXPECT_EQ(texture.movie(), nullptr);
    EXPECT_EQ(texture.imageRep(), again);

    // A texture read from an archive has no movie yet: times change nothing, it is still a movie texture.
    PMMovieTexture empty;
    empty.setTime(YKTimeValueMake(10, 3));
    EXPECT_EQ(empty.imageRep(), nullptr);
    EXPECT_TRUE(empty.absoluteMoviePath().empty());
    EXPECT_TRUE(empty.isMovieTexture());
}

TEST_F(PMMovieTextureTest, ShowsAPhonesMovieUprightUnlessItsDocumentShowedItAsStored) {
    // 32 x 16 stored with a red top-left corner, recorded to be turned a quarter clockwise.
    const fs::path stored = folder / "stored.mov", turned = folder / "turned.mov";
    ASSERT_EQ(MakeRedBoxMovie(stored, "32x16", "0:0:8:8", "1/1", 3), "");
    ASSERT_EQ(CopyMovieTurned(stored, turned, 90), "");
    const auto redAt = [](const PMTexture& texture, int x, int y) {
        // The bitmap is alpha first, so bytes 1 to 3 are red, green and blue. Thresholds instead
        // of exact values leave room for small colour changes in encoding.
        const uint8_t* p = texture.imageRep()->rowAt(y) + 4 * x;
        return p[1] > 180 && p[2] < 80 && p[3] < 80;
    };

    PMMovieTexture upright(open(turned));
    EXPECT_EQ(upright.shape(), QTMovieShape::display);
    ASSERT_EQ(upright.imageWidth(), 16);
    ASSERT_EQ(upright.imageHeight(), 32);
    // A quarter turn clockwise takes stored pixel (x, y) to (15 - y, x). The 8 x 8 box at the
    // stored top left therefore lands on columns 8 to 15 of rows 0 to 7, and (13, 2) is stored
    // pixel (2, 2).
    EXPECT_TRUE(redAt(upright, 13, 2)) << "the corner top right, as a player shows it";
    upright.setTime(YKTimeValueMake(10, 2));
    EXPECT_EQ(upright.imageWidth(), 16) << "every frame upright";
    EXPECT_TRUE(redAt(upright, 13, 2));

    // The archive keeps how the texture shows its movie. One written before says nothing: it showed frames as
    // stored, and goes on doing so for the curves drawn on them.
    auto copy = std::dynamic_pointer_cast<PMMovieTexture>(
        NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(
            std::make_shared<PMMovieTexture>(open(turned)))));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->shape(), QTMovieShape::display);
    NSKeyedArchiver archiver;
    // A plain PMTexture is written under the movie class's name, which gives an archive that reads
    // as a movie texture but holds none of the keys that class adds.
    archiver.setClassNameForClass("PMMovieTexture", "PMTexture");
    archiver.encodeObject(std::make_shared<PMTexture>(), "root");
    auto before = std::dynamic_pointer_cast<PMMovieTexture>(
        NSKeyedUnarchiver::unarchiveObjectWithData(archiver.finishEncoding()));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->shape(), QTMovieShape::stored);
    // Attaching a movie must leave the shape alone: the size stays 32 x 16 although the movie is
    // marked as turned.
    before->setQTMovie(open(turned));
    ASSERT_EQ(before->imageWidth(), 32);
    ASSERT_EQ(before->imageHeight(), 16);
    EXPECT_TRUE(redAt(*before, 2, 2));
    auto again = std::dynamic_pointer_cast<PMMovieTexture>(
        NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(before)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->shape(), QTMovieShape::stored) << "and keeps doing so once saved again";
}

} // namespace

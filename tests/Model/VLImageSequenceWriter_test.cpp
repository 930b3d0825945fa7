#include "VLImageSequenceWriter.h"

#include "NSBitmapImageRep.h"
#include "PictureTags.h"
#include "TestFolder.h"
#include "VLRenderOutputNames.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Frame i of a sequence: opaque, its red telling which frame it is, drawn into the one bitmap a renderer reuses.
uint8_t redOf(int frame) {
    return uint8_t(10 + 17 * frame);
}

void drawFrame(NSBitmapImageRep& bitmap, int frame) {
    for (int y = 0; y < bitmap.pixelsHigh(); ++y)
        for (int x = 0; x < bitmap.pixelsWide(); ++x) {
            uint8_t* p = bitmap.rowAt(y) + 4 * x;
            p[0] = 255, p[1] = redOf(frame), p[2] = uint8_t(x), p[3] = uint8_t(y);
        }
}

class ImageSequenceWriterTest : public ::testing::Test {
protected:
    fs::path fileOf(int frame, int32_t format) const {
        return VLImageSequenceFilePath(folder / "Morph.mov", frame, format);
    }
    std::vector<std::string> namesOf(int count, int32_t format) const {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(fileOf(i, format).filename().string());
        return names;
    }

    TestFolder scratch{"velora-sequence"};
    const fs::path& folder = scratch.path();
    std::shared_ptr<NSBitmapImageRep> bitmap = NSBitmapImageRep::alphaFirstBitmap(24, 16);
};

// Frames are encoded several at a time from copies, while the caller draws the next into the same bitmap: each
// file must still hold its own frame, every file must be there, tagged as sRGB, and nothing hidden left behind.
TEST_F(ImageSequenceWriterTest, EveryFrameReachesItsOwnFileTaggedAsSRGB) {
    constexpr int frames = 14;
    for (const int32_t format : {1, 0}) {
        SCOPED_TRACE(format == 0 ? "TIFF" : "PNG");
        std::vector<fs::path> expected;
        {
            VLImageSequenceWriter writer(format, 3, 2);
            EXPECT_EQ(writer.workers(), 3u);
            EXPECT_EQ(writer.capacity(), 2u);
            for (int i = 0; i < frames; ++i) {
                drawFrame(*bitmap, i);
                std::string error;
                ASSERT_TRUE(writer.write(*bitmap, fileOf(i, format), &error)) << error;
                expected.push_back(fileOf(i, format));
            }
            std::string error;
            ASSERT_TRUE(writer.finish(&error)) << error;
            EXPECT_EQ(writer.writtenFiles(), expected);
        }
        for (int i = 0; i < frames; ++i) {
            const auto picture = YKReadPictureFile(fileOf(i, format));
            ASSERT_TRUE(picture) << i;
            EXPECT_EQ(picture->pixelsWide(), 24);
            EXPECT_EQ(picture->rowAt(5)[4 * 7 + 0], redOf(i)) << "frame " << i;
            EXPECT_EQ(picture->rowAt(5)[4 * 7 + 1], 7) << "frame " << i;
        }
        if (format == 0) {
            EXPECT_TRUE(IsSRGBProfile(TIFFICCProfile(fileOf(0, format))));
        } else {
            const auto chunks = PNGChunks(FileBytes(fileOf(frames - 1, format)));
            EXPECT_TRUE(std::any_of(chunks.begin(), chunks.end(), [](const auto& c) { return c.first == "sRGB"; }));
        }
    }
    auto all = namesOf(frames, 0);
    const auto png = namesOf(frames, 1);
    all.insert(all.end(), png.begin(), png.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(namesIn(folder), all);
}

// A frame that cannot be written fails the sequence: the failure names the file, later frames are refused, and
// the sequence leaves nothing of itself (the frames before it, written under hidden names, are removed), while
// files of an earlier export under the frames' names keep their content. A sequence discarded (its export failed
// elsewhere) leaves nothing either.
TEST_F(ImageSequenceWriterTest, AFailedOrDiscardedSequenceLeavesOnlyWhatWasThereBefore) {
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "a frame that cannot be written" : "discarded");
        fs::remove_all(folder);
        fs::create_directories(folder);
        { std::ofstream(fileOf(1, 1)) << "an earlier export"; }
        { std::ofstream(fileOf(45, 1)) << "an earlier export"; }
        if (failing)
            fs::create_directory(fileOf(3, 1)); // a folder where frame 3's file should go
        VLImageSequenceWriter writer(1, 4, 4);
        std::string error;
        int accepted = 0;
        for (int i = 0; i < 40 && writer.write(*bitmap, fileOf(i, 1), &error); ++i)
            ++accepted;
        std::string failure;
        if (failing) {
            EXPECT_GE(accepted, 4);
            EXPECT_FALSE(writer.finish(&failure));
            EXPECT_NE(failure.find(fileOf(3, 1).filename().string()), std::string::npos) << failure;
            if (accepted < 40) {
                EXPECT_EQ(error, failure);
            }
            EXPECT_FALSE(writer.write(*bitmap, fileOf(50, 1), &error));
            EXPECT_FALSE(writer.finish(nullptr)) << "the failure stays";
        } else {
            EXPECT_EQ(accepted, 40);
            writer.discard();
            EXPECT_GE(writer.removedFiles(), 40u);
        }
        EXPECT_TRUE(writer.writtenFiles().empty());
        auto expected = std::vector<std::string>{fileOf(1, 1).filename().string(), fileOf(45, 1).filename().string()};
        if (failing)
            expected.push_back(fileOf(3, 1).filename().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(folder), expected) << "no frame of the sequence, hidden or named";
        for (const int earlier : {1, 45}) {
            std::ifstream in(fileOf(earlier, 1));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier export");
        }
    }
}

// Nothing handed over is lost: a writer that goes away without being asked to finish still writes every frame.
TEST_F(ImageSequenceWriterTest, FramesQueuedWhenTheWriterGoesAreStillWritten) {
    {
        VLImageSequenceWriter writer(1, 1, 3);
        for (int i = 0; i < 6; ++i) {
            drawFrame(*bitmap, i);
            ASSERT_TRUE(writer.write(*bitmap, fileOf(i, 1), nullptr));
        }
    }
    EXPECT_EQ(namesIn(folder), namesOf(6, 1));
    const auto last = YKReadPictureFile(fileOf(5, 1));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->rowAt(0)[0], redOf(5));
}

// A file already in a frame's place is replaced, and the new one keeps the permissions the user gave the old.
TEST_F(ImageSequenceWriterTest, AFileReplacedKeepsItsPermissions) {
    { std::ofstream(fileOf(0, 1)) << "an earlier export"; }
    fs::permissions(fileOf(0, 1), fs::perms(0640));
    VLImageSequenceWriter writer(1);
    ASSERT_TRUE(writer.write(*bitmap, fileOf(0, 1), nullptr));
    ASSERT_TRUE(writer.write(*bitmap, fileOf(1, 1), nullptr));
    ASSERT_TRUE(writer.finish(nullptr));
    EXPECT_TRUE(YKReadPictureFile(fileOf(0, 1)));
    EXPECT_EQ(fs::status(fileOf(0, 1)).permissions(), fs::perms(0640));
    EXPECT_EQ(fs::status(fileOf(1, 1)).permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

} // namespace

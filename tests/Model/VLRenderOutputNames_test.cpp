/*
 * Checks two small rules for exports: how the path of a numbered image is built from the output
 * path, and which codec number an output format selects.
 */
#include "VLRenderOutputNames.h"

#include <gtest/gtest.h>

TEST(VLRenderOutputNames, ImageSequenceFilesAreNumberedBesideTheOutputPath) {
    struct Case {
        const char* outputPath;
        int32_t index, imageFormat;
        const char* expected;
    };
    // Image format 0 gives .tiff, while both 1 and 7 give .png. Four digits are a minimum width,
    // so index 10000 takes five instead of being cut.
    const Case cases[] = {
        {"/movies/Morph.mov", 0, 1, "/movies/Morph-0000.png"},
        {"/movies/Morph.mov", 1, 7, "/movies/Morph-0001.png"},
        {"/movies/Morph.mov", 0, 0, "/movies/Morph-0000.tiff"},
        {"/movies/clip", 0, 0, "/movies/clip-0000.tiff"},
        {"/movies/Morph.mov", 47, 1, "/movies/Morph-0047.png"},
        {"/movies/Morph.mov", 9999, 1, "/movies/Morph-9999.png"},
        {"/movies/Morph.mov", 10000, 1, "/movies/Morph-10000.png"},
        // Only the last extension goes, and a dot in a folder name is not one.
        {"/my.movies/take.2.mov", 3, 1, "/my.movies/take.2-0003.png"},
        {"/my.movies/clip", 3, 1, "/my.movies/clip-0003.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VLImageSequenceFilePath(c.outputPath, c.index, c.imageFormat).string(), c.expected)
            << c.outputPath << " " << c.index;
}

TEST(VLRenderOutputNames, OnlyOutputFormatTwoIsProRes) {
    // Both neighbours of 2, and a negative number, fall back to codec 0 instead of failing.
    for (int64_t format : {0, 1, 3, 4, -1})
        EXPECT_EQ(VLVideoEncoderCodecForOutputFormat(format), 0) << format;
    EXPECT_EQ(VLVideoEncoderCodecForOutputFormat(2), 1);
}

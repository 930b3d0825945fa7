/*
 * Feeds argument lists to VLParseRenderCommand, which gives either a command with its document and
 * render settings, or nothing and a reason in the error string. Tables of cases cover output
 * formats, ranges and mistakes. The tests of valid lists assert that a command came back before
 * reading its settings, since a refused list leaves nothing to read.
 */
#include "VLRenderCommandLine.h"

#include <gtest/gtest.h>

namespace {

// The extension decides without regard to case (.PNG gives 3), while .mov or no extension gives 0.
// An explicit --format wins over the name: Morph.mov with prores gives 2. The image format is 1
// unless TIFF is asked for, by extension or by option, which gives 0. Options may also stand
// before the paths.
TEST(RenderCommandLine, TheOutputNamesTheFormatUnlessTold) {
    struct Case {
        std::vector<std::string> arguments;
        int64_t outputFormat;
        int32_t imageFormat;
    } cases[] = {
        {{"a.velora", "out/Morph.mov"}, 0, 1},
        {{"a.velora", "Morph"}, 0, 1},
        {{"a.velora", "Morph.PNG"}, 3, 1},
        {{"a.velora", "Morph.tif"}, 3, 0},
        {{"a.velora", "Morph.mov", "--format", "prores"}, 2, 1},
        {{"--format", "tiff", "a.velora", "clip"}, 3, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto command = VLParseRenderCommand(c.arguments, &error);
        ASSERT_TRUE(command) << c.arguments[1] << ": " << error;
        EXPECT_EQ(command->settings.renderOutputFormat, c.outputFormat) << c.arguments[1];
        EXPECT_EQ(command->settings.renderImageFormat, c.imageFormat) << c.arguments[1];
        EXPECT_FALSE(command->settings.hasPartialRendering);
        EXPECT_TRUE(command->settings.useHardware);
    }
}

TEST(RenderCommandLine, RangesMattesAndContexts) {
    std::string error;
    const auto command = VLParseRenderCommand(
        {"doc.velora", "Morph.mov", "--from", "1", "--to", "2.5", "--back-and-forth", "--matte", "1", "--software"},
        &error);
    ASSERT_TRUE(command) << error;
    EXPECT_EQ(command->document, "doc.velora");
    EXPECT_EQ(command->settings.outputPath, "Morph.mov");
    EXPECT_TRUE(command->settings.hasPartialRendering);
    EXPECT_FLOAT_EQ(command->settings.renderFrom, 1.0f);
    EXPECT_FLOAT_EQ(command->settings.renderTo, 2.5f);
    EXPECT_TRUE(command->settings.rendersBackAndForth);
    EXPECT_TRUE(command->settings.hasMatteRendering);
    EXPECT_EQ(command->settings.matteStackIndex, 1);
    // Hardware is the default, as the first test shows; --software is what clears it.
    EXPECT_FALSE(command->settings.useHardware);
}

TEST(RenderCommandLine, EitherEndOfTheRangeMayBeLeftOut) {
    struct Case {
        std::vector<std::string> arguments;
        float from, to;
        bool toTheEnd;
    } cases[] = {
        {{"doc.velora", "a.mov", "--to", "1"}, 0, 1, false},
        {{"doc.velora", "a.mov", "--from", "4.5"}, 4.5f, 0, true},
        {{"doc.velora", "a.mov", "--to", "2", "--from", "1"}, 1, 2, false},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto command = VLParseRenderCommand(c.arguments, &error);
        ASSERT_TRUE(command) << c.arguments[2] << ": " << error;
        EXPECT_TRUE(command->settings.hasPartialRendering) << c.arguments[2];
        EXPECT_FLOAT_EQ(command->settings.renderFrom, c.from) << c.arguments[2];
        EXPECT_EQ(command->rendersToEnd, c.toTheEnd) << c.arguments[2];
        // When --to is left out, rendersToEnd carries the meaning and renderTo is not compared;
        // the 0 in that row only fills the field.
        if (!c.toTheEnd)
            EXPECT_FLOAT_EQ(command->settings.renderTo, c.to) << c.arguments[2];
    }
    std::string error;
    const auto whole = VLParseRenderCommand({"doc.velora", "a.mov"}, &error);
    ASSERT_TRUE(whole) << error;
    EXPECT_FALSE(whole->rendersToEnd) << "no range, the whole";
}

// Numbers are read strictly: inf is a float to the usual parsers but no usable end, 2x has a
// trailing character, and a matte index cannot be negative. An option that ends the list without
// its value gets the same kind of reason as one with a bad value.
TEST(RenderCommandLine, MistakesAreExplained) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reasonPart;
    } cases[] = {
        {{"doc.velora"}, "the document and the output"},
        {{"doc.velora", "a.mov", "b.mov"}, "the document and the output"},
        {{"doc.velora", "a.mov", "--fast"}, "unknown option --fast"},
        {{"doc.velora", "a.mov", "--format", "gif"}, "unknown format gif"},
        {{"doc.velora", "a.mov", "--format"}, "--format needs"},
        {{"doc.velora", "a.mov", "--from", "one", "--to", "2"}, "--from needs"},
        {{"doc.velora", "a.mov", "--from", "1", "--to", "inf"}, "--to needs"},
        {{"doc.velora", "a.mov", "--to"}, "--to needs"},
        {{"doc.velora", "a.mov", "--matte", "-1"}, "--matte needs"},
        {{"doc.velora", "a.mov", "--matte", "2x"}, "--matte needs"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(VLParseRenderCommand(c.arguments, &error)) << c.reasonPart;
        // Only part of the message is matched, so the wording around it can change without
        // breaking the test.
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

} // namespace

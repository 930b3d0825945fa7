/*
 * Exercises the filter's state and its effect on raw pixels. The first tests change the type, the
 * selected effect and the composition file through the setters, then follow the same state through
 * undo, redo and the file browser. The fixture tests need real files: they save and load the
 * choice, feed in damaged property lists, and run built-in, user and unusable compositions on
 * frames that are changed in place. Type, effect index and composition path are kept separately,
 * so much of the checking is about which of them survives when another changes.
 */
#include "VLImageFilter.h"

#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLModelStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One user gesture: one undo group.
template <class F> void gesture(VLDocument& document, F edit) {
    // Whatever edit registers between these two calls is taken back by a single undo(), which the
    // tests rely on when they count undo steps.
    document.undoManager()->beginUndoGrouping();
    edit();
    document.undoManager()->endUndoGrouping();
}

TEST(VLImageFilter, ANewFilterIsOffWithTheFirstEffectReadyAndTheDefaultComposition) {
    VLDocument document;
    VLImageFilter filter(document);
    EXPECT_TRUE(filter.isDisabledType());
    EXPECT_EQ(filter.selectedBuiltins(), std::vector<int32_t>{0});
    EXPECT_FALSE(filter.composition().empty());
    EXPECT_EQ(filter.composition(), VLImageFilter::defaultCompositionPath());
    // With the type off there is still a path to render, the default composition, so callers need
    // no special case for a disabled filter.
    EXPECT_EQ(filter.compositionPathToRender(), fs::path(VLImageFilter::defaultCompositionPath()));

    // The effects are compositions of our own in the resources, named after their files.
    ASSERT_GE(VLImageFilter::builtinEffectNames().size(), 3u);
    EXPECT_EQ(VLImageFilter::builtinEffectNames().size(), VLImageFilter::builtinEffectPaths().size());
    EXPECT_EQ(VLImageFilter::builtinEffectNames()[0], "Black and White");

    filter.setIsBuiltinType(true);
    EXPECT_TRUE(filter.isBuiltinType());
    EXPECT_EQ(filter.compositionPathToRender(), VLImageFilter::builtinEffectPaths()[0]);
    // The type setters act like radio buttons: true selects a type and false is ignored. Neither
    // call here moves the filter away from built-in.
    filter.setIsBuiltinType(false); // false never chooses anything
    filter.setIsDisabledType(false);
    EXPECT_TRUE(filter.isBuiltinType());
}

TEST(VLImageFilter, EachChoiceIsOneUndoStepThatRedraws) {
    VLDocument document;
    VLImageFilter filter(document);
    // Clears the edited mark first, so that the check below can only be satisfied by the gesture
    // that follows.
    document.updateChangeCountCleared();

    // One selection changes both the type and the index, and both must come back together in one
    // undo step.
    gesture(document, [&] { filter.setSelectedBuiltins({2}); });
    EXPECT_TRUE(filter.isBuiltinType());
    EXPECT_EQ(filter.builtinIndex(), 2);
    EXPECT_TRUE(document.isDocumentEdited());

    // An empty or multiple selection selects nothing but still chooses the built-in type.
    gesture(document, [&] { filter.setIsDisabledType(true); });
    // Disabling kept effect 2 selected, so this step starts from type off with index 2. The undo
    // steps below return to that pair.
    gesture(document, [&] { filter.setSelectedBuiltins({}); });
    EXPECT_TRUE(filter.isBuiltinType());
    EXPECT_EQ(filter.builtinIndex(), -1);
    EXPECT_TRUE(filter.selectedBuiltins().empty());
    // builtinIndex holds a single effect, so two selected rows give -1, just as none do.
    gesture(document, [&] { filter.setSelectedBuiltins({0, 1}); });
    EXPECT_EQ(filter.builtinIndex(), -1);
    EXPECT_EQ(filter.compositionPathToRender(), fs::path(VLImageFilter::defaultCompositionPath()))
        << "no effect selected: the picture as it is";

    // Four gestures are on the stack: select 2, disable, select none, select two. The walk back
    // must restore type and index at each stop, ending at off with effect 0, the state of a new
    // filter.
    document.undoManager()->undo(); // the multiple selection
    document.undoManager()->undo(); // the empty selection: back to disabled with effect 2
    EXPECT_TRUE(filter.isDisabledType());
    EXPECT_EQ(filter.builtinIndex(), 2);
    document.undoManager()->undo(); // disabling
    EXPECT_TRUE(filter.isBuiltinType());
    document.undoManager()->undo(); // the first selection
    EXPECT_TRUE(filter.isDisabledType());
    EXPECT_EQ(filter.builtinIndex(), 0);
    // Redo brings back the first gesture as a whole, the built-in type together with effect 2.
    document.undoManager()->redo();
    EXPECT_EQ(filter.builtinIndex(), 2);
    EXPECT_TRUE(filter.isBuiltinType());
}

TEST(VLImageFilter, TheUserCompositionTypeAsksForAFileOnlyUntilOneIsChosen) {
    VLDocument document;
    VLImageFilter filter(document);
    int asked = 0;
    std::optional<std::string> answer; // cancelled first
    // The lambda captures by reference, so assigning answer later changes what the next call
    // returns without setting a new browser.
    filter.setCompositionBrowser([&] {
        ++asked;
        return answer;
    });
    filter.setIsQuartzType(true);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(filter.isQuartzType());
    // Cancelling still leaves the type switched. The path stays at the default, and that is what
    // makes the next request ask again.
    EXPECT_EQ(filter.composition(), VLImageFilter::defaultCompositionPath());

    answer = "/nowhere/effect.qtz";
    // The type is already the user's composition, yet the browser is asked once more because no
    // file has been chosen.
    filter.setIsQuartzType(true);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(filter.composition(), "/nowhere/effect.qtz");
    // A chosen file that has gone falls back to the default composition.
    EXPECT_EQ(filter.compositionPathToRender(), fs::path(VLImageFilter::defaultCompositionPath()));

    // Turning the filter off keeps the chosen path, so coming back to this type does not ask. The
    // file need not exist for that: this one does not.
    filter.setIsDisabledType(true);
    filter.setIsQuartzType(true);
    EXPECT_EQ(asked, 2) << "a file was chosen before";
    filter.setIsQuartzType(false);
    EXPECT_TRUE(filter.isQuartzType());
}

// Gives each test a scratch folder. The process id in its name keeps test programs running at the
// same time apart, and TearDown empties the place for the next test of the same process.
class VLImageFilterFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("velora-filter-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form reports a failure without throwing, so a problem while cleaning up
        // does not fail a test.
        fs::remove_all(folder, ec);
    }
    fs::path write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the path is returned. Writing to the same name again replaces the content.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    fs::path folder;
};

TEST_F(VLImageFilterFile, WritingThenReadingRestoresTheChoiceWithoutUndoAndRedraws) {
    VLDocument document;
    VLImageFilter written(document);
    // Effect 1 differs from the 0 a new filter starts with, so finding 1 after the read proves
    // that it came from the file.
    written.setSelectedBuiltins({1});
    ASSERT_TRUE(written.writeToFile(folder / "filter"));

    VLDocument other;
    VLImageFilter read(other);
    other.updateChangeCountCleared();
    ASSERT_TRUE(read.readFromFile(folder / "filter"));
    EXPECT_TRUE(read.isBuiltinType());
    EXPECT_EQ(read.builtinIndex(), 1);
    EXPECT_TRUE(other.isDocumentEdited()) << "the document redraws";
    EXPECT_FALSE(other.undoManager()->canUndo());
    // If registration were left switched off after a read, later edits would silently have no
    // undo.
    EXPECT_TRUE(other.undoManager()->isUndoRegistrationEnabled());

    // Writing does not create folders in the path; it answers false.
    EXPECT_FALSE(written.writeToFile(folder / "missing-folder" / "filter"));
}

TEST_F(VLImageFilterFile, BadFilesChangeNothingOrTurnTheEffectOff) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    struct Case {
        const char* name;
        std::string text;
        // The expected answer of readFromFile, followed by the type and index the filter should
        // hold afterwards.
        bool read;
        int32_t type, index;
    };
    // Each row is judged against a start of type 1 and index 3. A refused file leaves both. In an
    // accepted one a missing type means 0, but a missing index keeps 3. The value 4294967297 is
    // 2^32 + 1: cut to 32 bits it would become 1 and wrongly turn the built-in type on, so 0 is
    // expected. Its index is a string, not a number, so 3 stays.
    const Case cases[] = {
        {"not a property list", "filterType=1", false, 1, 3},
        {"empty", "", false, 1, 3},
        {"an array", head + "<array><integer>2</integer></array></plist>", false, 1, 3},
        {"no index: kept", head + "<dict><key>filterType</key><integer>2</integer></dict></plist>", true, 2, 3},
        {"no type: off", head + "<dict><key>builtinIndex</key><integer>0</integer></dict></plist>", true, 0, 0},
        {"type beyond 32 bits: off",
         head + "<dict><key>filterType</key><integer>4294967297</integer><key>builtinIndex</key>"
                "<string>2</string></dict></plist>",
         true, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VLDocument document;
        VLImageFilter filter(document);
        // Sets type 1 and index 3, values unlike a new filter's, so that "kept" and "reset" can be
        // told apart.
        filter.setSelectedBuiltins({3});
        EXPECT_EQ(filter.readFromFile(write("filter", c.text)), c.read);
        EXPECT_EQ(filter.type(), c.type);
        EXPECT_EQ(filter.builtinIndex(), c.index);
    }
    VLDocument document;
    VLImageFilter filter(document);
    EXPECT_FALSE(filter.readFromFile(folder / "absent"));
    // A folder can exist at the path and still not be readable as a file.
    EXPECT_FALSE(filter.readFromFile(folder));
    EXPECT_FALSE(filter.readFromFile(write("huge", std::string(1 << 20, ' '))));
    EXPECT_TRUE(filter.isDisabledType());
}

// A frame as the export hands it: alpha first, premultiplied; opaque pure colours, grey, and a translucent red.
std::shared_ptr<NSBitmapImageRep> colourFrame() {
    // Bytes run alpha, red, green, blue. The last pixel is premultiplied, so its red of 100 may
    // not exceed its alpha of 128; undivided it stands for about 100 * 255 / 128 = 199.
    const uint8_t pixels[][4] = {{255, 255, 0, 0},     {255, 0, 255, 0}, {255, 0, 0, 255},
                                 {255, 255, 255, 255}, {255, 0, 0, 0},   {128, 100, 0, 0}};
    auto frame = std::make_shared<NSBitmapImageRep>(6, 2, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                    NSAlphaFirstBitmapFormat);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            std::copy(pixels[x], pixels[x] + 4, frame->rowAt(y) + 4 * x);
    return frame;
}

std::vector<uint8_t> bytesOf(const NSBitmapImageRep& frame) {
    return {frame.bitmapData(), frame.bitmapData() + frame.byteCount()};
}

// Gives the position used as the built-in index, or -1 when no effect has that name, which is also
// the value for no selection.
int32_t builtinNamed(const std::string& name) {
    const auto& names = VLImageFilter::builtinEffectNames();
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int32_t(it - names.begin());
}

TEST_F(VLImageFilterFile, OnlyAChosenEffectChangesAFrame) {
    const fs::path negativeCopy = folder / "my negative.qtz";
    // If the effect were missing, -1 would become a huge size_t and at() would throw instead of
    // reading outside the list.
    fs::copy_file(VLImageFilter::builtinEffectPaths().at(size_t(builtinNamed("Negative"))), negativeCopy);
    const fs::path foreign = write("foreign.qtz", "bplist00\xd1\x01\x02Tpatch\x10\x01\x08\x0b\x10");
    // The outer dict is left open here; each file below adds its own keys and closes it.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>"
                             "CompositionFormat</key><integer>1</integer>";
    const std::string imageInput = "<key>PublishedInputs</key><array><dict><key>Key</key><string>inputImage</string>"
                                   "<key>Type</key><string>image</string></dict></array>";
    // Well-formed, but it publishes no inputs, so there is nowhere to hand it the frame.
    const fs::path noPicture = write("no picture.qtz", head + "<key>PublishedInputs</key><array/><key>Steps</key>"
                                                              "<array/><key>Output</key><string>x</string></dict></plist>");
    // Read, but its one step is given no picture to blur, so it gives nothing when run.
    const fs::path failing =
        write("failing.qtz", head + imageInput +
                                 "<key>Steps</key><array><dict><key>Name</key><string>blur</string><key>Filter</key>"
                                 "<string>CIGaussianBlur</string><key>Inputs</key><dict/></dict></array>"
                                 "<key>Output</key><string>blur</string></dict></plist>");
    enum Outcome { untouched, grey, inverted, brighter };
    struct Case {
        const char* name;
        int32_t type, index;
        fs::path composition;
        // What choosesEffect should answer. It can be true while the frame stays untouched, as for
        // a file that exists but cannot be run.
        bool chosen;
        Outcome outcome;
        /// The choice names an effect that cannot change the pictures, and the window says so.
        bool told;
    };
    // The index counts only for the built-in type, so naming Negative under another type does
    // nothing. Being chosen and being told are separate: a file that is gone is not chosen but is
    // reported, while the default composition is neither.
    const Case cases[] = {
        {"none", VLImageFilter::disabledType, builtinNamed("Negative"), {}, false, untouched, false},
        {"built-in type, no effect selected", VLImageFilter::builtinType, -1, {}, false, untouched, false},
        {"built-in type, an index past the effects", VLImageFilter::builtinType, 99, {}, false, untouched, false},
        {"a type nobody knows", 7, builtinNamed("Negative"), {}, false, untouched, false},
        {"Black and White", VLImageFilter::builtinType, builtinNamed("Black and White"), {}, true, grey, false},
        {"Negative", VLImageFilter::builtinType, builtinNamed("Negative"), {}, true, inverted, false},
        {"Brighter", VLImageFilter::builtinType, builtinNamed("Brighter"), {}, true, brighter, false},
        {"a composition of the user's", VLImageFilter::compositionType, 0, negativeCopy, true, inverted, false},
        {"the default composition", VLImageFilter::compositionType, 0, VLImageFilter::defaultCompositionPath(), false,
         untouched, false},
        {"a composition file that is gone", VLImageFilter::compositionType, 0, folder / "gone.qtz", false, untouched,
         true},
        // Kept in the document, not run.
        {"another program's composition", VLImageFilter::compositionType, 0, foreign, true, untouched, true},
        {"a composition that takes no picture", VLImageFilter::compositionType, 0, noPicture, true, untouched, true},
        {"a composition that fails when run", VLImageFilter::compositionType, 0, failing, true, untouched, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VLDocument document;
        VLImageFilter& filter = document.filter();
        // Type and index are set directly rather than through a selection, which is how odd pairs
        // such as type 7 or index 99 can be reached.
        filter.setType(c.type);
        filter.setBuiltinIndex(c.index);
        // An empty path in a row means the filter keeps the default composition it started with.
        if (!c.composition.empty())
            filter.setQuartzComposition(c.composition.string());
        EXPECT_EQ(filter.choosesEffect(), c.chosen);
        // Known before any frame is drawn.
        EXPECT_EQ(!filter.effectProblem().empty(), c.told) << filter.effectProblem();
        EXPECT_EQ(filter.effectProblemSentence(), c.told ? VLLocalizedString("effect_unusable_file_message") : "");
        // applyToFrame works in place, so a second, identical frame is built to compare with.
        const auto original = colourFrame();
        const auto frame = colourFrame();
        // The answer tells whether the frame was changed, so a composition that fails must give
        // false and leave the bytes alone.
        EXPECT_EQ(filter.applyToFrame(*frame, 1.5), c.outcome != untouched);
        const uint8_t* before = original->rowAt(1);
        const uint8_t* p = frame->rowAt(1);
        switch (c.outcome) {
        case untouched:
            EXPECT_EQ(bytesOf(*frame), bytesOf(*original)) << "byte for byte";
            break;
        case grey:
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(p[4 * x], before[4 * x]) << "alpha kept";
                EXPECT_NEAR(p[4 * x + 1], p[4 * x + 2], 1) << x;
                EXPECT_NEAR(p[4 * x + 2], p[4 * x + 3], 1) << x;
            }
            // Pixel 1 is pure green and pixel 2 pure blue; an even average of the channels would
            // make them equal.
            EXPECT_GT(p[4 * 1 + 1], p[4 * 2 + 1]) << "green is lighter than blue";
            break;
        case inverted:
            // Subtracting from 255 is exact only because these channels are 0 or 255, the two ends
            // that swap whether or not the inversion works in linear light. The translucent pixel
            // is left out, since its premultiplied colours are bounded by 128, not 255.
            for (int x = 0; x < 5; ++x) // the opaque pure colours, exactly
                for (int channel = 1; channel < 4; ++channel)
                    EXPECT_EQ(p[4 * x + channel], 255 - before[4 * x + channel]) << x;
            EXPECT_EQ(p[4 * 5], 128);
            break;
        case brighter:
            // Pixel 3 is already white, so brightening must stop at 255 and not wrap round.
            EXPECT_EQ(p[4 * 3 + 1], 255);
            EXPECT_EQ(p[4 * 4 + 1], 0) << "black stays black";
            EXPECT_GT(p[4 * 5 + 1], before[4 * 5 + 1]) << "translucent red is brighter";
            // Premultiplied red may rise from 100 to at most the alpha, 128.
            EXPECT_LE(p[4 * 5 + 1], p[4 * 5]) << "within its alpha";
            break;
        }
    }
}

TEST_F(VLImageFilterFile, ACompositionThatPlacesPixelsSeesTheFrameTheRightWayUp) {
    // The top half of the picture, cropped (its coordinates grow upwards): the rows below become transparent.
    const fs::path topHalf =
        write("top half.qtz",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CompositionFormat</key>"
              "<integer>1</integer><key>PublishedInputs</key><array><dict><key>Key</key><string>Image</string><key>Type"
              "</key><string>image</string></dict></array><key>Steps</key><array><dict><key>Name</key><string>top"
              "</string><key>Filter</key><string>CICrop</string><key>Inputs</key><dict><key>inputImage</key><dict><key>"
              "Input</key><string>Image</string></dict><key>inputRectangle</key><dict><key>Vector</key><array><real>0"
              "</real><real>2</real><real>4</real><real>2</real></array></dict></dict></dict></array><key>Output</key>"
              "<string>top</string></dict></plist>");
    VLDocument document;
    document.filter().setType(VLImageFilter::compositionType);
    document.filter().setQuartzComposition(topHalf.string());
    // Alpha is the fourth byte in these pixels, unlike in the alpha-first frames above, hence the
    // + 3 in the check below.
    const YKPixelLayout rgba{4, 8, 0, 1, 2, 3, true};
    for (const bool bottomRowFirst : {false, true}) {
        SCOPED_TRACE(bottomRowFirst ? "bottom row first" : "top row first");
        // Starts fully opaque, so an alpha of 0 afterwards can only come from the crop.
        std::vector<uint8_t> pixels(4 * 4 * 4, 255);
        ASSERT_TRUE(document.filter().applyToPixels(pixels.data(), 16, 4, 4, rgba, bottomRowFirst, 0));
        for (int row = 0; row < 4; ++row) {
            // The crop keeps heights 2 to 4 counted from the bottom. That is rows 0 and 1 when the
            // top row is stored first, and rows 2 and 3 when the bottom row is. Ignoring the flag
            // would keep the wrong half in one of the two runs.
            const bool top = bottomRowFirst ? row >= 2 : row < 2;
            EXPECT_EQ(pixels[size_t(row) * 16 + 3], top ? 255 : 0) << "row " << row;
        }
    }
}

} // namespace

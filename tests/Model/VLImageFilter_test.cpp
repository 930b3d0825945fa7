#include "VLImageFilter.h"

#include "NSUndoManager.h"
#include "VLDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One user gesture: one undo group.
template <class F> void gesture(VLDocument& document, F edit) {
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
    EXPECT_EQ(filter.compositionPathToRender(), fs::path(VLImageFilter::defaultCompositionPath()));

    // The effects are compositions of our own in the resources, named after their files.
    ASSERT_GE(VLImageFilter::builtinEffectNames().size(), 3u);
    EXPECT_EQ(VLImageFilter::builtinEffectNames().size(), VLImageFilter::builtinEffectPaths().size());
    EXPECT_EQ(VLImageFilter::builtinEffectNames()[0], "Black and White");

    filter.setIsBuiltinType(true);
    EXPECT_TRUE(filter.isBuiltinType());
    EXPECT_EQ(filter.compositionPathToRender(), VLImageFilter::builtinEffectPaths()[0]);
    filter.setIsBuiltinType(false); // false never chooses anything
    filter.setIsDisabledType(false);
    EXPECT_TRUE(filter.isBuiltinType());
}

TEST(VLImageFilter, EachChoiceIsOneUndoStepThatRedraws) {
    VLDocument document;
    VLImageFilter filter(document);
    document.updateChangeCountCleared();

    gesture(document, [&] { filter.setSelectedBuiltins({2}); });
    EXPECT_TRUE(filter.isBuiltinType());
    EXPECT_EQ(filter.builtinIndex(), 2);
    EXPECT_TRUE(document.isDocumentEdited());

    // An empty or multiple selection selects nothing but still chooses the built-in type.
    gesture(document, [&] { filter.setIsDisabledType(true); });
    gesture(document, [&] { filter.setSelectedBuiltins({}); });
    EXPECT_TRUE(filter.isBuiltinType());
    EXPECT_EQ(filter.builtinIndex(), -1);
    EXPECT_TRUE(filter.selectedBuiltins().empty());
    gesture(document, [&] { filter.setSelectedBuiltins({0, 1}); });
    EXPECT_EQ(filter.builtinIndex(), -1);
    EXPECT_EQ(filter.compositionPathToRender(), fs::path(VLImageFilter::defaultCompositionPath()))
        << "no effect selected: the picture as it is";

    document.undoManager()->undo(); // the multiple selection
    document.undoManager()->undo(); // the empty selection: back to disabled with effect 2
    EXPECT_TRUE(filter.isDisabledType());
    EXPECT_EQ(filter.builtinIndex(), 2);
    document.undoManager()->undo(); // disabling
    EXPECT_TRUE(filter.isBuiltinType());
    document.undoManager()->undo(); // the first selection
    EXPECT_TRUE(filter.isDisabledType());
    EXPECT_EQ(filter.builtinIndex(), 0);
    document.undoManager()->redo();
    EXPECT_EQ(filter.builtinIndex(), 2);
    EXPECT_TRUE(filter.isBuiltinType());
}

TEST(VLImageFilter, TheUserCompositionTypeAsksForAFileOnlyUntilOneIsChosen) {
    VLDocument document;
    VLImageFilter filter(document);
    int asked = 0;
    std::optional<std::string> answer; // cancelled first
    filter.setCompositionBrowser([&] {
        ++asked;
        return answer;
    });
    filter.setIsQuartzType(true);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(filter.isQuartzType());
    EXPECT_EQ(filter.composition(), VLImageFilter::defaultCompositionPath());

    answer = "/nowhere/effect.qtz";
    filter.setIsQuartzType(true);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(filter.composition(), "/nowhere/effect.qtz");
    // A chosen file that has gone falls back to the default composition.
    EXPECT_EQ(filter.compositionPathToRender(), fs::path(VLImageFilter::defaultCompositionPath()));

    filter.setIsDisabledType(true);
    filter.setIsQuartzType(true);
    EXPECT_EQ(asked, 2) << "a file was chosen before";
    filter.setIsQuartzType(false);
    EXPECT_TRUE(filter.isQuartzType());
}

class VLImageFilterFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("velora-filter-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    fs::path folder;
};

TEST_F(VLImageFilterFile, WritingThenReadingRestoresTheChoiceWithoutUndoAndRedraws) {
    VLDocument document;
    VLImageFilter written(document);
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
    EXPECT_TRUE(other.undoManager()->isUndoRegistrationEnabled());

    EXPECT_FALSE(written.writeToFile(folder / "missing-folder" / "filter"));
}

TEST_F(VLImageFilterFile, BadFilesChangeNothingOrTurnTheEffectOff) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    struct Case {
        const char* name;
        std::string text;
        bool read;
        int32_t type, index;
    };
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
        filter.setSelectedBuiltins({3});
        EXPECT_EQ(filter.readFromFile(write("filter", c.text)), c.read);
        EXPECT_EQ(filter.type(), c.type);
        EXPECT_EQ(filter.builtinIndex(), c.index);
    }
    VLDocument document;
    VLImageFilter filter(document);
    EXPECT_FALSE(filter.readFromFile(folder / "absent"));
    EXPECT_FALSE(filter.readFromFile(folder));
    EXPECT_FALSE(filter.readFromFile(write("huge", std::string(1 << 20, ' '))));
    EXPECT_TRUE(filter.isDisabledType());
}

} // namespace

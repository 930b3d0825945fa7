/*
 * Checks a defaults store that answers each key from three layers: command line arguments first,
 * then the values saved in a property list file, then the registered fallbacks. Each test gives
 * the store its own file and argument list, so the layers can be filled separately; a second store
 * opened on the same file shows what was really saved. The typed getters convert between kinds on
 * reading. The last test goes below the store, to the parser, and feeds it input it must reject.
 */
#include "NSUserDefaults.h"

#include "NSException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {
// Names the store file and removes what an earlier run left there; removing a file that does not
// exist is no error. XDG_CONFIG_HOME must be set, since a path cannot be built from a null
// pointer. Each caller needs a name of its own.
std::filesystem::path freshStore(const std::string& name) {
    auto folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "defaults-tests";
    std::filesystem::create_directories(folder);
    auto file = folder / (name + ".plist");
    std::filesystem::remove(file);
    return file;
}
} // namespace

TEST(NSUserDefaults, ArgumentsBeatPersistentValuesWhichBeatRegisteredOnes) {
    auto store = freshStore("precedence");
    // A word with a leading dash takes the next word as its value. The word "stray" belongs to no
    // key and is passed over, and the last key has nothing after it.
    NSUserDefaults defaults(store, {"-Shared", "argument", "-OnlyArgument", "7", "stray", "-Dangling"});
    defaults.registerDefaults({{"Shared", "registered"}, {"OnlyRegistered", 3}, {"Stored", "registered"}});
    // This write is hidden from reads, because an argument holds the same key.
    defaults.setObject(NSPropertyListValue("persistent"), "Shared");
    defaults.setObject(NSPropertyListValue("persistent"), "Stored");

    EXPECT_EQ(defaults.stringForKey("Shared"), "argument");
    EXPECT_EQ(defaults.stringForKey("Stored"), "persistent");
    EXPECT_EQ(defaults.integerForKey("OnlyRegistered"), 3);
    // Arguments arrive as text, so the integer getter has to parse "7".
    EXPECT_EQ(defaults.integerForKey("OnlyArgument"), 7);
    EXPECT_FALSE(defaults.objectForKey("Dangling")); // no value followed it
    EXPECT_FALSE(defaults.objectForKey("Missing"));

    // Removes only the saved value, which uncovers the registered one beneath it.
    defaults.removeObjectForKey("Stored");
    EXPECT_EQ(defaults.stringForKey("Stored"), "registered");
}

TEST(NSUserDefaults, PersistentValuesSurviveARestart) {
    auto store = freshStore("roundtrip");
    // Whole seconds, because dates in an XML property list carry no fractions and the comparison
    // below is exact.
    const auto date = NSPropertyListDate(std::chrono::seconds(1700000000));
    {
        // The inner scope ends this store before the file is read, and no call to save is made in
        // between.
        NSUserDefaults defaults(store, {});
        defaults.setBool(true, "Flag");
        defaults.setInteger(-42, "Negative");
        defaults.setDouble(0.25, "Ratio");
        defaults.setObject(NSPropertyListValue("Café"), "Name");
        // Bytes that are not text, zero among them, must come back unchanged from a text format.
        defaults.setObject(NSPropertyListValue(NSPropertyListData{0, 1, 255}), "Bytes");
        defaults.setObject(NSPropertyListValue(date), "When");
        defaults.setObject(NSPropertyListValue(NSPropertyListArray{1, "two", NSPropertyListDictionary{{"k", 2.5}}}),
                           "List");
    }
    std::ifstream file(store);
    std::string firstLine;
    std::getline(file, firstLine);
    EXPECT_NE(firstLine.find("<?xml"), std::string::npos) << "stored as an XML property list";

    // No arguments and no registered values here, so whatever is found must come from the file.
    NSUserDefaults reread(store, {});
    EXPECT_TRUE(reread.boolForKey("Flag"));
    EXPECT_EQ(reread.integerForKey("Negative"), -42);
    EXPECT_DOUBLE_EQ(reread.doubleForKey("Ratio"), 0.25);
    EXPECT_EQ(reread.stringForKey("Name"), "Café");
    EXPECT_EQ(reread.dataForKey("Bytes"), (NSPropertyListData{0, 1, 255}));
    EXPECT_EQ(reread.dateForKey("When"), date);
    auto list = reread.objectForKey("List");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, NSPropertyListValue(NSPropertyListArray{1, "two", NSPropertyListDictionary{{"k", 2.5}}}));
}

TEST(NSUserDefaults, TypedGettersConvertLikeTheSettingsTools) {
    auto store = freshStore("conversions");
    // All of these are strings. "YES", "true" and the nonzero "5.5" read as true, "NO" and "0" as
    // false; as an integer "5.5" loses its fraction and gives 5.
    NSUserDefaults defaults(store, {"-Yes", "YES", "-No", "NO", "-True", "true", "-Zero", "0", "-Five", "5.5"});
    EXPECT_TRUE(defaults.boolForKey("Yes"));
    EXPECT_FALSE(defaults.boolForKey("No"));
    EXPECT_TRUE(defaults.boolForKey("True"));
    EXPECT_FALSE(defaults.boolForKey("Zero"));
    EXPECT_TRUE(defaults.boolForKey("Five"));
    EXPECT_EQ(defaults.integerForKey("Five"), 5);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("Five"), 5.5);
    EXPECT_FALSE(defaults.boolForKey("Missing"));

    defaults.registerDefaults({{"Number", 12}, {"Real", 1e300}, {"Blob", NSPropertyListData{1}}});
    EXPECT_EQ(defaults.stringForKey("Number"), "12");
    EXPECT_TRUE(defaults.boolForKey("Number"));
    // 1e300 is far beyond the integer range, where a plain cast is undefined in C++, so the getter
    // stops at the largest value.
    EXPECT_EQ(defaults.integerForKey("Real"), std::numeric_limits<long long>::max());
    // Where no conversion makes sense the getter returns nothing, rather than an empty string or
    // some date.
    EXPECT_FALSE(defaults.stringForKey("Blob"));
    EXPECT_FALSE(defaults.dateForKey("Number"));
}

TEST(NSUserDefaults, UnreadableStoreIsKeptAsideAndTheDefaultsUsed) {
    // Two ways to be unusable: text that does not parse, and a valid property list whose root is
    // an array where keys and values are needed.
    for (const std::string& content : {std::string("not a plist at all"), std::string("<?xml version=\"1.0\"?>"
                                                                                      "<plist><array/></plist>")}) {
        auto store = freshStore("broken");
        // Copies set aside by an earlier run or by the previous round would spoil the count of one
        // below.
        for (const auto& entry : std::filesystem::directory_iterator(store.parent_path()))
            if (entry.path().filename().string().starts_with("broken.plist.unreadable-"))
                std::filesystem::remove(entry.path());
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the store opens it.
        std::ofstream(store) << content;
        NSUserDefaults defaults(store, {});
        EXPECT_FALSE(defaults.objectForKey("Anything"));
        defaults.setBool(true, "Repaired");
        // The first store still exists here, so setBool must have written the value out by the
        // time it returned.
        EXPECT_TRUE(NSUserDefaults(store, {}).boolForKey("Repaired"));

        // The user's unreadable file survives the change, byte for byte, under a dated name.
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(store.parent_path()))
            if (entry.path().filename().string().starts_with("broken.plist.unreadable-"))
                kept.push_back(entry.path());
        // Asserted, not merely expected, because the next line uses the first entry.
        ASSERT_EQ(kept.size(), 1u);
        std::ifstream file(kept[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), content);
    }
}

TEST(NSUserDefaults, StandardDefaultsLiveInTheConfigurationFolder) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // Looks only at where the shared store would live and changes nothing in it.
    EXPECT_EQ(defaults.storeFile().parent_path(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "velora");
}

TEST(NSPropertyListValue, RejectsWhatIsNoPropertyList) {
    // Nothing at all, a binary list's opening mark with nothing after it, XML that breaks off
    // inside a key, and a long run of opening brackets.
    for (const std::string& bytes :
         {std::string(), std::string("bplist00"), std::string("<plist><dict><key>a"), std::string(3000, '[')}) {
        EXPECT_THROW(NSPropertyListValueFromData(bytes), NSException) << bytes.substr(0, 20);
    }
    // A thousand arrays inside one another, each properly closed, so depth is the only ground for
    // refusing them.
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<array>";
    for (int i = 0; i < 1000; ++i)
        deep += "</array>";
    EXPECT_THROW(NSPropertyListValueFromData("<plist>" + deep + "</plist>"), NSException);
}

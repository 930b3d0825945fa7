/*
 * Checks how bundles are found, how they look up resources and translated strings, and how the
 * environment decides the language. The main bundle is tested as built, while the other lookups
 * run on small bundles that makeBundle writes below HOME. Tests set the language variables before
 * they ask, because a bundle follows the environment as it is at each lookup, although it lists
 * its folder only once.
 */
#include "NSBundle.h"

#include "NSStringsTable.h"
#include "ScopedEnvironment.h"
#include "VeloraBuildInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Writes a fresh bundle whose identifier is "test." followed by the name. Each caller uses a name
// of its own: a folder has one bundle object, which keeps its listing, so a second test with the
// same name could see the state left by the first.
fs::path makeBundle(const std::string& name) {
    const fs::path folder = fs::path(std::getenv("HOME")) / "bundles" / name;
    fs::remove_all(folder);
    fs::create_directories(folder / "en.lproj");
    fs::create_directories(folder / "fr.lproj");
    fs::create_directories(folder / "Examples");
    // "only_en" is missing from the French table and the picture exists only in French, so a test
    // can tell which language answered.
    std::ofstream(folder / "en.lproj" / "translate.strings") << "\"hello\" = \"Hello\";\n\"only_en\" = \"English\";";
    std::ofstream(folder / "fr.lproj" / "translate.strings") << "\"hello\" = \"Bonjour\";";
    std::ofstream(folder / "fr.lproj" / "picture.png") << "fr";
    // Written before a.velora, so a result that begins with "a" does not simply follow the order
    // of creation.
    std::ofstream(folder / "Examples" / "b.velora") << "";
    std::ofstream(folder / "Examples" / "a.velora") << "";
    std::ofstream(folder / "Examples" / "notes.txt") << "";
    std::ofstream(folder / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>test.)"
                                         << name << R"(</string></dict></plist>)";
    return folder;
}
} // namespace

TEST(NSBundle, MainBundleHasTheBuildInformationAndTheResources) {
    auto main = NSBundle::mainBundle();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleName"), VELORA_BUNDLE_NAME);
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleExecutable"), "velora");
    EXPECT_EQ(main->bundleIdentifier(), VELORA_BUNDLE_IDENTIFIER);
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleVersion"), VELORA_BUNDLE_VERSION);
    EXPECT_FALSE(main->objectForInfoDictionaryKey("NoSuchKey"));
    EXPECT_TRUE(fs::is_directory(main->resourcePath() / "en.lproj"));
    EXPECT_EQ(NSBundle::mainBundle(), main);
    // Opening the folder by its path must lead to the same object as mainBundle, not to a second
    // one.
    EXPECT_EQ(NSBundle::bundleWithPath(main->bundlePath()), main);
}

TEST(NSBundle, EveryShippedStringsTableParses) {
    const fs::path resources = NSBundle::mainBundle()->resourcePath();
    int tables = 0;
    for (const auto& entry : fs::recursive_directory_iterator(resources)) {
        if (entry.path().extension() != ".strings")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NO_THROW(NSParseStringsTable(text.str())) << entry.path();
        ++tables;
    }
    // Without a minimum the test would also pass if the walk found no tables at all.
    EXPECT_GE(tables, 3);
}

TEST(NSBundle, FindsResourcesOutsideAndInsideTheLocalizationWithoutLeavingTheBundle) {
    ScopedEnvironment environment;
    environment.set("LANGUAGE", "fr");
    auto bundle = NSBundle::bundleWithPath(makeBundle("Resources"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(NSBundle::bundleWithPath(bundle->bundlePath() / "."), bundle) << "one object per folder";
    EXPECT_EQ(NSBundle::bundleWithIdentifier("test.Resources"), bundle);
    EXPECT_FALSE(NSBundle::bundleWithIdentifier("test.Nothing"));

    // The picture lies only in fr.lproj, so it is found without a folder being named only because
    // French is preferred.
    EXPECT_EQ(bundle->pathForResource("picture", "png"), bundle->bundlePath() / "fr.lproj" / "picture.png");
    EXPECT_EQ(bundle->pathForResource("a", "velora", "Examples"), bundle->bundlePath() / "Examples" / "a.velora");
    EXPECT_EQ(bundle->pathForResource("en", "lproj"), bundle->bundlePath() / "en.lproj");
    EXPECT_FALSE(bundle->pathForResource("missing", "png"));
    // "../Resources" leads back to this very bundle, where Info.plist does exist, so the refusal
    // comes from the way out of the folder and not from a missing file.
    EXPECT_FALSE(bundle->pathForResource("Info", "plist", "../Resources"));
    EXPECT_FALSE(bundle->pathForResource("../Resources/Info", "plist"));
    // An absolute folder would replace the bundle's path when the two are joined, so it has to be
    // refused as well.
    EXPECT_FALSE(bundle->pathForResource("passwd", "", "/etc"));

    const auto examples = bundle->pathsForResourcesOfType("velora", "Examples");
    ASSERT_EQ(examples.size(), 2u);
    EXPECT_EQ(examples[0].filename(), "a.velora");
    EXPECT_TRUE(bundle->pathsForResourcesOfType("velora", "../..").empty());
    EXPECT_FALSE(NSBundle::bundleWithPath(bundle->bundlePath() / "Info.plist")) << "a file is no bundle";
}

TEST(NSBundle, LooksUpStringsInThePreferredLocalization) {
    ScopedEnvironment environment;
    auto bundle = NSBundle::bundleWithPath(makeBundle("Strings"));
    EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"en", "fr"}));

    environment.set("LANGUAGE", "fr_CA:en");
    // There is no fr_CA folder, so that wish is met by "fr"; "en" follows as the second choice.
    EXPECT_EQ(bundle->preferredLocalizations(), (std::vector<std::string>{"fr", "en"}));
    EXPECT_EQ(bundle->localizedStringForKey("hello", "", "translate"), "Bonjour");
    // No per-key fallback at this level: a key missing from the French table comes back as the default.
    EXPECT_EQ(bundle->localizedStringForKey("only_en", "", "translate"), "only_en");
    // A missing key gives the default passed in, and the key itself only when that default is
    // empty, as above.
    EXPECT_EQ(bundle->localizedStringForKey("only_en", "default", "translate"), "default");

    environment.set("LANGUAGE", "de");
    // No German folder exists, so the list falls back to English instead of being empty.
    EXPECT_EQ(bundle->preferredLocalizations(), (std::vector<std::string>{"en"}));
    EXPECT_EQ(bundle->localizedStringForKey("only_en", "", "translate"), "English");

    // The table of a language folder opened as a bundle of its own.
    auto english = NSBundle::bundleWithPath(bundle->bundlePath() / "en.lproj");
    // The folder has no language folders inside, so the table is taken directly from it.
    EXPECT_TRUE(english->preferredLocalizations().empty());
    EXPECT_EQ(english->localizedStringForKey("hello", "", "translate"), "Hello");
}

// The folder does not change while the program runs: it is listed once, however many texts and resources are
// looked up, in whichever language.
TEST(NSBundle, ListsItsFolderOnceHoweverManyLookupsFollow) {
    ScopedEnvironment environment;
    environment.set("LANGUAGE", "fr");
    auto bundle = NSBundle::bundleWithPath(makeBundle("Listed"));
    // The counter covers all bundles of the process, so only the difference counts. It is read
    // after the bundle was opened: the next lookup must add exactly one, which shows that opening
    // alone does not list the folder.
    const uint64_t before = NSBundle::folderListingCount();
    EXPECT_EQ(bundle->localizedStringForKey("hello", "", "translate"), "Bonjour");
    EXPECT_EQ(NSBundle::folderListingCount(), before + 1);
    for (int i = 0; i < 100; ++i) {
        // Switches the language on each pass, with "de" answered by English. A listing kept per
        // language or made again after a change would raise the counter.
        environment.set("LANGUAGE", i % 2 ? "fr" : "de");
        EXPECT_EQ(bundle->localizedStringForKey("hello", "", "translate"), i % 2 ? "Bonjour" : "Hello");
        EXPECT_EQ(bundle->localizedStringForKey("missing", "", "translate"), "missing");
        EXPECT_TRUE(bundle->pathForResource("a", "velora", "Examples"));
        EXPECT_EQ(bundle->preferredLocalizations().size(), 1u);
    }
    EXPECT_EQ(NSBundle::folderListingCount(), before + 1);
}

TEST(NSBundle, PreferredLanguagesFromTheEnvironment) {
    // The rows show the order of precedence: LANGUAGE beats LANG, LC_ALL beats LANG, and an empty
    // LANGUAGE counts as unset. A region also brings its plain language, so "de_AT:fr" gives
    // de_AT, de, fr; the encoding and the part after "@" are dropped, and "C" or nothing gives
    // "en".
    const struct {
        const char* language;
        const char* lcAll;
        const char* lang;
        std::vector<std::string> expected;
    } cases[] = {
        {"de_AT:fr", nullptr, "en_US.UTF-8", {"de_AT", "de", "fr"}},
        {nullptr, "fr_FR.UTF-8@euro", "de_DE.UTF-8", {"fr_FR", "fr"}},
        {"", nullptr, "pt_BR.UTF-8", {"pt_BR", "pt"}},
        {nullptr, nullptr, "C.UTF-8", {"en"}},
        {nullptr, nullptr, nullptr, {"en"}},
    };
    for (const auto& c : cases) {
        ScopedEnvironment environment;
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.lcAll);
        // Cleared in each case, so that a value from the machine running the tests cannot change
        // the result.
        environment.set("LC_MESSAGES", nullptr);
        environment.set("LANG", c.lang);
        // The language may be null here, and a null character pointer must not be written to a
        // stream.
        EXPECT_EQ(NSBundle::preferredLanguages(), c.expected) << (c.language ? c.language : "(unset)");
    }
}

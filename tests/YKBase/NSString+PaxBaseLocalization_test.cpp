/*
 * Checks looking up translated strings, finding bundles by name and reading version details. The
 * localization tests write a small bundle with English, French and German tables, choose the
 * user's language through LANGUAGE, and compare both the returned text and the captured warnings.
 * The bundle tests cover caching, repeated misses and a bundle that becomes findable once it has
 * been opened.
 */
#include "NSString+PaxBaseLocalization.h"

#include "CapturedLog.h"
#include "NSBundle+PaxBase.h"
#include "ScopedEnvironment.h"
#include "VeloraBuildInfo.h"
#include "YKDebug.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {
// Builds the bundle afresh under HOME, which must be set, and opens it after its tables are
// written. The gaps are deliberate test data: French lacks "only_english", and the English "On"
// differs from its key so that an unwanted fallback would show.
std::shared_ptr<NSBundle> languagesBundle() {
    const fs::path folder = fs::path(std::getenv("HOME")) / "bundles" / "Languages";
    fs::remove_all(folder);
    fs::create_directories(folder / "en.lproj");
    fs::create_directories(folder / "fr.lproj");
    fs::create_directories(folder / "de.lproj");
    std::ofstream(folder / "en.lproj" / "translate.strings") << R"x("greeting" = "Hello";
"only_english" = "English only";
"On" = "On (en)";)x";
    std::ofstream(folder / "de.lproj" / "translate.strings") << R"("only_english" = "Nur Deutsch";)";
    std::ofstream(folder / "fr.lproj" / "translate.strings") << R"("greeting" = "Bonjour";)";
    std::ofstream(folder / "fr.lproj" / "other.strings") << R"("greeting" = "Salut";)";
    return NSBundle::bundleWithPath(folder);
}
} // namespace

TEST(yk_localizedStringFrom, TranslationFallbackAndExemptKeys) {
    auto log = CapturedLog::fresh();
    auto bundle = languagesBundle();
    ScopedEnvironment environment;
    environment.set("LANGUAGE", "fr");

    EXPECT_EQ(yk_localizedStringFrom("greeting", bundle), "Bonjour") << "an empty table means translate";
    // The French "other" table has the key, so the English fallback is not used.
    EXPECT_EQ(yk_localizedStringFrom("greeting", bundle, "other", "en"), "Salut");
    EXPECT_TRUE(log->takeLines().empty());

    EXPECT_EQ(yk_localizedStringFrom("only_english", bundle, "translate", "en"), "English only");
    const auto lines = log->takeLines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches at the start alone, making this a prefix test; the text after
    // the @ is left unchecked.
    EXPECT_EQ(lines[0].rfind(
                  R"(WARNING: Missing translation for language "fr" for key "only_english", fallback to "en" @ )", 0),
              0u)
        << lines[0];

    EXPECT_EQ(yk_localizedStringFrom("only_english", bundle, "translate", "de"), "Nur Deutsch");
    // takeLines also empties the log, so this counts the German lookup's warning and not the
    // earlier one.
    EXPECT_EQ(log->takeLines().size(), 1u) << "the warning names en whatever the fallback";

    // When the fallback language lacks the key too, the key itself is returned.
    EXPECT_EQ(yk_localizedStringFrom("nowhere", bundle, "translate", "en"), "nowhere");
    EXPECT_EQ(yk_localizedStringFrom("only_english", bundle, "translate", "xx"), "only_english")
        << "no such language folder";
    // Drops the warnings of the lookups above, so that the empty check below concerns the exempt
    // keys alone.
    log->takeLines();

    // Exempt keys read the same everywhere: no warning and no fallback.
    for (const char* key : {"OK", "On", "Off", "Auto"})
        EXPECT_EQ(yk_localizedStringFrom(key, bundle, "translate", "en"), key);
    EXPECT_TRUE(log->takeLines().empty());

    // Without a bundle there is nothing to look in, and the key comes back.
    EXPECT_EQ(yk_localizedStringFrom("anything", nullptr), "anything");
}

TEST(yk_localizedStringFrom, EnglishUserGetsTheKeyWithoutWarning) {
    auto log = CapturedLog::fresh();
    auto bundle = languagesBundle();
    ScopedEnvironment environment;
    environment.set("LANGUAGE", "en_GB");
    // There is no en_GB folder; the text comes from en.lproj.
    EXPECT_EQ(yk_localizedStringFrom("greeting", bundle), "Hello");
    EXPECT_EQ(yk_localizedStringFrom("untranslated", bundle), "untranslated");
    EXPECT_TRUE(log->takeLines().empty());
}

TEST(yk_bundleNamed, FindsCachesAndRetriesMisses) {
    auto resources = yk_bundleNamed("YKBaseResources");
    ASSERT_TRUE(resources);
    // Compares pointers, so the second lookup must return the bundle already found.
    EXPECT_EQ(yk_bundleNamed("YKBaseResources"), resources);
    EXPECT_EQ(resources->bundleIdentifier(), std::string(YKBundleIdentifierPrefix) + ".YKBaseResources");
    EXPECT_TRUE(yk_bundleNamed("PaxMorphResources"));
    EXPECT_FALSE(yk_bundleNamed("NoSuchResources"));
    EXPECT_FALSE(yk_bundleNamed("NoSuchResources"));

    ScopedEnvironment environment;
    environment.set("LANGUAGE", "en");
    EXPECT_EQ(yk_localizedStringFrom("meter-unit", resources, "translate", "en"), "m");

    // A bundle opened elsewhere is found by its identifier.
    const fs::path elsewhere = fs::path(std::getenv("HOME")) / "bundles" / "Loaded";
    fs::create_directories(elsewhere);
    // The identifier must equal YKBundleIdentifierPrefix, a dot and the name looked up, so it has
    // to change along with that prefix.
    std::ofstream(elsewhere / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>org.velora.LoadedElsewhere</string></dict></plist>)";
    // This miss comes first on purpose: if misses were remembered, the lookup after opening the
    // bundle would fail as well.
    EXPECT_FALSE(yk_bundleNamed("LoadedElsewhere"));
    auto loaded = NSBundle::bundleWithPath(elsewhere);
    EXPECT_EQ(yk_bundleNamed("LoadedElsewhere"), loaded);
}

TEST(NSBundlePaxBase, VersionsAndName) {
    EXPECT_EQ(yk_marketingVersion(), VELORA_SHORT_VERSION);
    EXPECT_EQ(yk_buildVersion(), VELORA_BUNDLE_VERSION);
    EXPECT_EQ(yk_name(), VELORA_BUNDLE_NAME);
    // A bundle without a marketing version gives an empty string, not the application's version.
    EXPECT_EQ(yk_marketingVersion(*yk_bundleNamed("YKBaseResources")), "");
}

/*
 * Checks relative paths, the creation of temporary files and the lookup of the user's folders. The
 * path table is pure text work, while the other tests touch the file system and read the
 * environment. The folder tests go through the UserDirsFile fixture, which writes and removes a
 * user-dirs.dirs file under the configuration folder.
 */
#include "NSString+PaxBase.h"
#include "YKStandardFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

TEST(NSStringPaths, relativePathTable) {
    struct Case {
        std::string path, base, expected;
    };
    // In the first row only "a" is shared: "b" and "Doc.pkg" each cost one "..", and "x/c.mov"
    // follows. The last component of the base counts as a folder even when it looks like a file.
    const Case cases[] = {
        {"/a/x/c.mov", "/a/b/Doc.pkg", "../../x/c.mov"},
        {"/a/b/c.mov", "/a/b", "c.mov"},
        {"/a/b", "/a/b", "../b"}, // the last component never counts as shared
        {"/a/b/c/d.png", "/a", "b/c/d.png"},
        {"/x.png", "/a/b", "../../x.png"},
        {"/a/b/c.mov", "/a/b/", "c.mov"},       // a trailing slash names the same folder
        {"/a//b/c.mov", "/a/b", "c.mov"},       // and so does a doubled one
        {"/ab/c.mov", "/a", "../ab/c.mov"},     // components compare whole, not as text prefixes
        {"/A/c.mov", "/a", "../A/c.mov"},       // and exactly, case included
        {"docs/c.txt", "docs", "c.txt"},        // two relative paths
        {"/abs/c.txt", "rel/folder", "/abs/c.txt"}, // no way from a relative folder to an absolute path
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yk_relativePathFrom(c.path, c.base), c.expected) << c.path << " from " << c.base;
        // The name without the prefix has to give the same answers.
        EXPECT_EQ(relativePathFrom(c.path, c.base), c.expected);
    }
}

TEST(NSStringPaths, temporaryPathRefusesOverlongNamesAndMakesUniqueFiles) {
    EXPECT_EQ(yk_temporaryDir(), "/var/tmp/");
    EXPECT_FALSE(yk_temporaryPathWithPrefix(std::string(238, 'p'), "tif").has_value()); // 238 + 3 + 9 = 250

    // One character less gives 237 + 3 + 9 = 249, the longest name accepted.
    const auto longest = yk_temporaryPathWithPrefix(std::string(237, 'p'), "tif");
    ASSERT_TRUE(longest.has_value());
    // The file already exists when the path is returned, so the name is taken at once and the
    // caller has to remove the file.
    EXPECT_TRUE(std::filesystem::is_regular_file(*longest));
    std::filesystem::remove(*longest);

    const auto first = yk_temporaryPathWithPrefix("velora-test-", "png");
    const auto second = yk_temporaryPathWithPrefix("velora-test-", "png");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const std::string name = first->filename().string();
    EXPECT_EQ(first->parent_path(), "/var/tmp");
    // Seven generated characters and ".png" follow the prefix: 12 + 7 + 4 = 23.
    EXPECT_EQ(name.size(), std::string("velora-test-").size() + 7 + 4);
    EXPECT_TRUE(name.starts_with("velora-test-") && name.ends_with(".png")) << name;
    EXPECT_EQ(std::filesystem::file_size(*first), 0u);
    std::filesystem::remove(*first);
    std::filesystem::remove(*second);

    // A slash in the prefix leads into a folder that does not exist, and the call does not create
    // it.
    EXPECT_FALSE(yk_temporaryPathWithPrefix("no-such-folder/x", "png").has_value());
}

namespace {
// Writes a user-dirs.dirs into the test's private configuration folder for one test, and removes it after.
class UserDirsFile : public ::testing::Test {
protected:
    // Replaces any file already there, and TearDown deletes it, so XDG_CONFIG_HOME must point to a
    // folder kept for tests. The temporary stream is closed at the end of its statement, which
    // puts the text on disk before the code under test reads it.
    void write(const std::string& contents) {
        std::filesystem::create_directories(configFolder());
        std::ofstream(path()) << contents;
    }
    // Removing a file that is already gone is no error, which the test without a file relies on.
    void TearDown() override { std::filesystem::remove(path()); }
    static std::filesystem::path configFolder() { return *YKXDGBaseDirectory("XDG_CONFIG_HOME", ".config"); }
    static std::filesystem::path path() { return configFolder() / "user-dirs.dirs"; }
    static std::filesystem::path home() { return *YKHomeDirectory(); }
};
} // namespace

TEST_F(UserDirsFile, foldersComeFromTheUserDirsFile) {
    // Indentation and spaces inside a path are legal. The last entry begins with the name of a
    // real one and would redirect the movies folder if names were compared by prefix.
    write("# written by xdg-user-dirs-update\n"
          "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
          "  XDG_PICTURES_DIR=\"/srv/shared pictures\"\n"
          "XDG_DESKTOP_DIR=\"$HOME/\"\n"
          "XDG_DOCUMENTS_DIR=\"relative/not/allowed\"\n"
          "XDG_VIDEOS_DIR_EXTRA=\"$HOME/wrong\"\n");
    EXPECT_EQ(yk_pathToMoviesFolder(), home() / "Filme");
    EXPECT_EQ(yk_pathToPicturesFolder(), std::filesystem::path("/srv/shared pictures"));
    // "$HOME/" must come back without its final slash, since paths with and without one compare
    // unequal.
    EXPECT_EQ(yk_pathToDesktopFolder(), home());
    EXPECT_EQ(yk_documentsFolderPath(), home() / "Documents"); // an invalid entry falls back
}

TEST_F(UserDirsFile, withoutTheFileFoldersFallBackUnderHome) {
    // When both tests run in one process, this also shows that folders from an earlier file are
    // not remembered.
    std::filesystem::remove(path());
    EXPECT_EQ(yk_pathToMoviesFolder(), home() / "Videos");
    EXPECT_EQ(yk_pathToPicturesFolder(), home() / "Pictures");
    EXPECT_EQ(yk_pathToDesktopFolder(), home() / "Desktop");
}

TEST(NSStringPaths, baseDirectoriesFollowTheXdgVariables) {
    // This variable and XDG_DATA_HOME must be set for the test run, because a path cannot be built
    // from the null pointer getenv returns otherwise.
    EXPECT_EQ(yk_cachesFolderPath(), std::filesystem::path(std::getenv("XDG_CACHE_HOME")));
    EXPECT_EQ(yk_applicationSupportFolderPath(), std::filesystem::path(std::getenv("XDG_DATA_HOME")));
    EXPECT_EQ(YKXDGBaseDirectory("VELORA_TEST_UNSET_VARIABLE", ".local/state"), *YKHomeDirectory() / ".local/state");
}

/*
 * Checks that a file is replaced as a whole or not at all. New content goes to a temporary file
 * beside the target, which is renamed over it only when the writing succeeded. The tests therefore
 * look at three things after each call: the target's content, its permissions, and the number of
 * entries in its folder, which betrays a forgotten temporary.
 */
#include "YKFileReplacement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// Empties the folder first, since entriesIn would also count what an earlier run left. HOME must
// be set.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(std::getenv("HOME")) / "file-replacement" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Opened as binary so that every byte counts. A file that cannot be opened gives an empty string,
// not an error.
std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Counts direct children only, hidden ones included, so a temporary shows up whatever its name.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
} // namespace

TEST(YKFileReplacement, ReplacesTheTargetAndKeepsItsPermissions) {
    const fs::path folder = freshFolder("replace");
    const fs::path target = folder / "settings.plist";
    ASSERT_TRUE(YKReplaceFileWithBytes(target, "first"));
    ::chmod(target.c_str(), 0640);
    std::string error;
    // The length is given because a string built from the literal alone would stop at the NUL: 6 +
    // 1 + 10 = 17 bytes.
    ASSERT_TRUE(YKReplaceFileWithBytes(target, std::string("second\0with a NUL", 17), &error)) << error;
    EXPECT_EQ(contentOf(target), std::string("second\0with a NUL", 17));
    // The renamed file is a different one from the old target, so the 0640 set above survives only
    // if it is carried over.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entriesIn(folder), 1u); // no temporary left behind
}

// A new file written through a temporary must not stay private to its owner: exported pictures and movies are
// renamed into place as they are.
TEST(YKFileReplacement, ANewFileGetsTheModeOfTheFileCreationMask) {
    const fs::path folder = freshFolder("new-file-mode");
    // The mask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test. New files ask for 0666, and 0666 without the bits of 027 is 0640.
    const mode_t previous = ::umask(027);
    const bool written = YKReplaceFileWithBytes(folder / "picture.png", "bytes");
    // The temporary already exists when its path is returned, and its mode must be right by then.
    const fs::path temporary = YKTemporaryFileBeside(folder / "movie.mov");
    ::umask(previous);
    ASSERT_TRUE(written);
    ASSERT_FALSE(temporary.empty());
    const auto expected = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    EXPECT_EQ(fs::status(folder / "picture.png").permissions() & fs::perms::all, expected);
    EXPECT_EQ(fs::status(temporary).permissions() & fs::perms::all, expected);
}

TEST(YKFileReplacement, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const fs::path folder = freshFolder("failure");
    const fs::path target = folder / "picture.png";
    ASSERT_TRUE(YKReplaceFileWithBytes(target, "good copy"));

    std::string error;
    // The callback writes to the temporary, never to the target, so giving up halfway costs only
    // the temporary.
    EXPECT_FALSE(YKReplaceFile(target, [](const fs::path& temporary, std::string* reason) {
        std::ofstream(temporary) << "half written";
        *reason = "the encoder gave up";
        return false;
    }, &error));
    EXPECT_EQ(error, "the encoder gave up");
    // An exception from the callback does not reach the caller: it becomes a false result with the
    // exception's text as the reason.
    EXPECT_FALSE(YKReplaceFile(target, [](const fs::path&, std::string*) -> bool {
        throw std::runtime_error("out of disk");
    }, &error));
    EXPECT_EQ(error, "out of disk");
    EXPECT_EQ(contentOf(target), "good copy");
    EXPECT_EQ(entriesIn(folder), 1u);
}

TEST(YKFileReplacement, AFolderThatCannotBeWrittenIsReported) {
    std::string error;
    EXPECT_FALSE(YKReplaceFileWithBytes("/nonexistent-folder/file", "bytes", &error));
    EXPECT_NE(error.find("/nonexistent-folder"), std::string::npos) << error;
    // A target that is a folder cannot be replaced by a file: the rename fails and is reported.
    const fs::path folder = freshFolder("folder-target");
    fs::create_directory(folder / "taken");
    EXPECT_FALSE(YKReplaceFileWithBytes(folder / "taken", "bytes", &error));
    // Only the folder "taken" remains, so the temporary was removed although the failure came as
    // late as the rename.
    EXPECT_EQ(entriesIn(folder), 1u);
}

// Copying a file's bytes and nothing else: what a save copies onto a disk that keeps no mode per file.
#include "FileBytes.h"
#include "TestFolder.h"
#include "YKFileCopy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
std::string contentOf(const fs::path& path) {
    const std::vector<uint8_t> bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}
} // namespace

TEST(YKFileCopy, CopiesTheBytesWithTheModeOfANewFileNotTheSources) {
    const TestFolder scratch("file-copy");
    const fs::path& folder = scratch.path();
    const mode_t previous = ::umask(022);
    // Empty, small, and larger than one pass of the copy, with bytes that are no text.
    std::string large(size_t(3) << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 131 % 251);
    for (const std::string& content : {std::string(), std::string("a\0b", 3), large}) {
        SCOPED_TRACE(content.size());
        const fs::path from = folder / "from", to = folder / "to";
        std::ofstream(from, std::ios::binary).write(content.data(), std::streamsize(content.size()));
        ASSERT_EQ(::chmod(from.c_str(), 0700), 0);
        std::error_code error;
        ASSERT_TRUE(YKCopyFileContents(from, to, error)) << error.message();
        EXPECT_EQ(contentOf(to), content);
        EXPECT_EQ(modeOf(to), 0644u) << "the mode of any new file, not the source's";
        fs::remove(to);
    }
    ::umask(previous);

    // An existing file is emptied and filled, and keeps its own mode.
    const fs::path existing = folder / "existing";
    std::ofstream(existing) << "a much longer content than the copy's";
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    std::ofstream(folder / "short") << "short";
    std::error_code error;
    ASSERT_TRUE(YKCopyFileContents(folder / "short", existing, error)) << error.message();
    EXPECT_EQ(contentOf(existing), "short");
    EXPECT_EQ(modeOf(existing), 0640u);
}

TEST(YKFileCopy, AFailureGivesTheSystemsReasonAndLeavesNoPartialCopy) {
    const TestFolder scratch("file-copy");
    const fs::path& folder = scratch.path();
    std::ofstream(folder / "file") << "bytes";
    std::ofstream(folder / "kept") << "kept as it was";
    std::error_code error;
    // No source: the destination is not touched.
    EXPECT_FALSE(YKCopyFileContents(folder / "missing", folder / "kept", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(contentOf(folder / "kept"), "kept as it was");
    // A folder is no file to copy, and no file to copy into.
    fs::create_directory(folder / "folder");
    EXPECT_FALSE(YKCopyFileContents(folder / "folder", folder / "copy", error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(fs::exists(folder / "copy"));
    EXPECT_FALSE(YKCopyFileContents(folder / "file", folder / "folder", error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
    // Into a folder that is not there.
    EXPECT_FALSE(YKCopyFileContents(folder / "file", folder / "nowhere" / "copy", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

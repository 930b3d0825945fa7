/*
 * Runs the file URL helpers against the real file system: choosing unused names, building
 * temporary paths, walking folders, sorting by date and reading attributes. Tests that need files
 * use the ScratchFolder fixture, which gives each one a new folder, so leftovers of one test
 * cannot take a name or change a count in another. Several out-parameters are preset to the
 * opposite of the expected result, which proves that the call wrote them.
 */
#include "NSString+PaxBase.h"
#include "NSURL+PaxBase.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {
// A fresh folder in the temporary directory, removed with its contents after the test.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("urls-" + yk_stringWithNewUUID());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    // Creates missing parent folders first, so "sub/deeper/c.txt" works in one call. The stream is
    // a temporary that closes at the end of its statement, so the contents are written before the
    // path is returned.
    fs::path touch(const std::string& name, const std::string& contents = "") {
        const fs::path path = folder_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << contents;
        return path;
    }
    fs::path folder_;
};
} // namespace

TEST_F(ScratchFolder, nonExistingNamesCountUpFromTwo) {
    bool added = true;
    EXPECT_EQ(yk_nonExistingURLForFileURL(folder_ / "Free.txt", false, &added), folder_ / "Free.txt");
    EXPECT_FALSE(added);

    touch("Report.txt");
    touch("Report 2.txt");
    // The plain name and 2 are taken, so 3 is the first free number; it goes before the extension.
    EXPECT_EQ(yk_nonExistingURLForFileURL(folder_ / "Report.txt", false, &added), folder_ / "Report 3.txt");
    EXPECT_TRUE(added);

    touch("README");
    EXPECT_EQ(yk_nonExistingURLForFileURL(folder_ / "README", false), folder_ / "README 2");

    fs::create_directory(folder_ / "Shots.v1");
    // With the directory flag set, ".v1" belongs to the name, so the number follows it instead of
    // giving "Shots 2.v1".
    EXPECT_EQ(yk_nonExistingURLForFileURL(folder_ / "Shots.v1", true, &added), folder_ / "Shots.v1 2");
    EXPECT_TRUE(added);
    // A path ending in a slash has an empty filename() in std::filesystem, so the slash must go
    // before numbering.
    EXPECT_EQ(yk_nonExistingURLForFileURL(folder_.string() + "/Shots.v1/", true), folder_ / "Shots.v1 2");

    // A dangling symbolic link still takes the name.
    fs::create_symlink(folder_ / "nowhere", folder_ / "link.png");
    // fs::exists follows links and would call this name free, so the check has to see the link
    // itself.
    EXPECT_EQ(yk_nonExistingURLForFileURL(folder_ / "link.png", false), folder_ / "link 2.png");
}

TEST(NSURLFiles, temporaryNamesAndTrailingSlashes) {
    const fs::path temporary = *yk_temporaryDirectoryURL();
    const fs::path named = yk_temporaryFileURLWithPrefix("shot-", "png");
    EXPECT_EQ(named.parent_path(), temporary);
    // 5 characters of prefix, 4 generated ones and 4 for ".png" make 13.
    EXPECT_EQ(named.filename().string().size(), std::string("shot-").size() + 4 + 4);
    EXPECT_TRUE(named.filename().string().starts_with("shot-"));
    EXPECT_EQ(named.extension(), ".png");
    EXPECT_FALSE(fs::exists(named));
    EXPECT_EQ(yk_temporaryFileURLWithPrefix("", "").filename().string().size(), 4u); // no dot without extension
    EXPECT_EQ(yk_temporaryFileURLWithName("kernel.bin"), temporary / "kernel.bin");

    EXPECT_EQ(yk_URLByDeletingTrailingSlash("/a/b///"), fs::path("/a/b"));
    EXPECT_EQ(yk_URLByDeletingTrailingSlash("/a/b"), fs::path("/a/b"));
    // The root keeps one slash, since stripping them all would leave an empty path.
    EXPECT_EQ(yk_URLByDeletingTrailingSlash("///"), fs::path("/"));
}

TEST_F(ScratchFolder, enumerationVisitsEverythingAndStopsOnRequest) {
    touch("a.txt");
    touch("sub/b.txt");
    touch("sub/deeper/c.txt");
    std::vector<fs::path> seen;
    yk_enumerateDirectoryContentsRecursively(folder_, [&](const fs::path& path, bool&) { seen.push_back(path); });
    EXPECT_EQ(seen.size(), 5u); // three files and two folders

    int visits = 0;
    // The flag is false on the first visit and true on the second, so a count of 2 proves that no
    // call follows the stop.
    yk_enumerateDirectoryContentsRecursively(folder_, [&](const fs::path&, bool& stop) { stop = ++visits == 2; });
    EXPECT_EQ(visits, 2);

    visits = 0;
    yk_enumerateDirectoryContentsRecursively(folder_ / "missing", [&](const fs::path&, bool&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST_F(ScratchFolder, sortingByDateOldestFirstWithUnreadableDatesAsNow) {
    const auto now = fs::file_time_type::clock::now();
    const fs::path recent = touch("recent"), old = touch("old"), middle = touch("middle");
    fs::last_write_time(recent, now - std::chrono::hours(1));
    fs::last_write_time(old, now - std::chrono::hours(72));
    fs::last_write_time(middle, now - std::chrono::hours(5));
    const fs::path missing = folder_ / "missing";
    // The missing file has no date and counts as now, which puts it after the file that is one
    // hour old. It is passed in first, so leaving the input order alone would fail.
    EXPECT_EQ(yk_sortedURLsFromURLs({missing, recent, old, middle}, YKURLResourceKey::contentModificationDate),
              (std::vector<fs::path>{old, middle, recent, missing}));
}

TEST_F(ScratchFolder, typeIdentifiersAndAttributes) {
    const fs::path picture = touch("Picture.JPG", "12345");
    // The type follows the extension without regard to case; the contents "12345" are no JPEG
    // data.
    EXPECT_EQ(yk_getUTI(picture), "public.jpeg");
    EXPECT_EQ(yk_getUTI(folder_), "public.folder");
    EXPECT_EQ(yk_getUTI(touch("notes.unknownext")), "public.data");
    std::optional<YKError> error;
    // A known extension is not enough: the file has to exist, otherwise the error is filled in.
    EXPECT_FALSE(yk_getUTI(folder_ / "missing.png", &error).has_value());
    EXPECT_TRUE(error.has_value());

    fs::create_symlink(picture, folder_ / "alias.jpg");
    EXPECT_TRUE(yk_isSymlink(folder_ / "alias.jpg"));
    EXPECT_FALSE(yk_isSymlink(picture));
    EXPECT_FALSE(yk_isSymlink(folder_ / "missing"));

    // Without a cloud store nothing is ubiquitous; the flags only a cloud store knows stay as the caller set them.
    bool ubiquitous = true, exists = false, downloaded = true, uploaded = true, conflict = true;
    std::int64_t size = -1;
    yk_getAttributesIsUbiquitous(picture, &ubiquitous, &exists, &downloaded, &uploaded, &conflict, &size);
    EXPECT_TRUE(exists && downloaded && uploaded && conflict);
    EXPECT_FALSE(ubiquitous);
    EXPECT_EQ(size, 5);
    size = -1;
    yk_getAttributesIsUbiquitous(picture, nullptr, nullptr, nullptr, nullptr, nullptr, &size);
    EXPECT_EQ(size, -1); // the size comes only with the existence flag
    // Asking for existence does not touch the size when the file is missing, so the preset -1
    // remains.
    yk_getAttributesIsUbiquitous(folder_ / "missing", nullptr, &exists, nullptr, nullptr, nullptr, &size);
    EXPECT_FALSE(exists);
    EXPECT_EQ(size, -1);
}

TEST_F(ScratchFolder, backupExclusionIsReportedUnsupported) {
    std::optional<YKError> error;
    EXPECT_FALSE(yk_setExcludedFromBackup(folder_, false, &error));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "NSCocoaErrorDomain");
    EXPECT_EQ(error->code, 3328);
    EXPECT_EQ(error->localizedDescription, "The API is not supported on this version of OSX.");
    EXPECT_FALSE(yk_excludeFromBackup(folder_, nullptr));
    EXPECT_FALSE(yk_isExcludedFromBackup(folder_));
}

TEST(NSURLFiles, foldersAndDiskSpace) {
    // weakly_canonical also accepts a path whose last parts do not exist yet.
    EXPECT_EQ(yk_cachesDirectoryURL(), fs::weakly_canonical(*yk_cachesFolderPath()));
    EXPECT_EQ(yk_documentsInboxDirectoryURL(), *yk_documentsDirectoryURL() / "Inbox");
    EXPECT_GT(yk_availableDiskSpace(), 0u);
}

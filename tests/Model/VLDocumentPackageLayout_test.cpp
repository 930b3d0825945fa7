/*
 * Checks how a document package names its members and records its version, mostly through pure
 * functions and, for reading the version, through real files. Numbers become file names, archive
 * names become paths that must stay under the package, and a version goes through an archived
 * NSNumber and back. Refusals arrive as exceptions, so one helper runs a call, checks the
 * exception's name and hands back its reason for the test to search. The tests that need a disk
 * use a fixture with a fresh folder, which stands in for the package.
 */
#include "VLDocumentPackageLayout.h"

#include "NSArchiver.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
namespace pkg = VLDocumentPackage;

namespace {

/// The reason of the package error `read` raises; fails the test when it raises nothing or something else.
template <class F> std::string packageError(F read) {
    try {
        read();
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), VLDocumentPackageException) << e.what();
        return e.reason();
    }
    // ADD_FAILURE records the failure and carries on, so the empty reason returned next also fails
    // the caller's search for its words.
    ADD_FAILURE() << "no error raised";
    return {};
}

// Each test gets an empty folder of its own, so a version file written by one test cannot turn up
// in another.
struct PackageFolder : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velora-layout-XXXXXX").string();
        // mkdtemp replaces the six X's in the string's own buffer, so the folder's path may be
        // taken only after this call.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary: it closes at the end of this statement, so the bytes are in
        // the file before the test reads it.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST(VLDocumentPackageLayout, TexturesAreNumberedAcrossTargetsWithMoviesCounted) {
    EXPECT_EQ(pkg::pictureFileName(1), "Image1.tiff");
    EXPECT_EQ(pkg::pictureFileName(3), "Image3.tiff");
    EXPECT_EQ(pkg::movieFileName(2, "mov"), "Movie2.mov");
    EXPECT_EQ(pkg::movieFileName(7, ""), "Movie7");
}

TEST(VLDocumentPackageLayout, NamesFromAnArchiveNeverLeaveThePackage) {
    const fs::path package = "/docs/A.morph";
    struct Case {
        const char* name;
        bool inside;
    } cases[] = {
        {"Image1.tiff", true},       {"Pictures/Image1.tiff", true}, {"", false},
        {"../Image1.tiff", false},   {"a/../../etc/passwd", false},  {"/etc/passwd", false},
        {".", false},                {"..", false},                  {"a/./b", false},
        {"Image1.tiff/..", false},
    };
    // Names with a dot component are refused even where the path would stay inside: "a/./b" would
    // normalise to "a/b".
    for (const Case& c : cases) {
        auto path = pkg::memberPath(package, c.name);
        EXPECT_EQ(path.has_value(), c.inside) << c.name;
        if (path) {
            // rfind from position 0 is a prefix test. The slash after "A.morph" matters: without
            // it a sibling such as "/docs/A.morph2" would pass.
            EXPECT_EQ(path->lexically_normal().string().rfind("/docs/A.morph/", 0), 0u) << c.name;
        }
    }
    // The length 3 keeps the zero byte in the string; built from the bare literal it would end at
    // "a", an ordinary name.
    EXPECT_FALSE(pkg::memberPath(package, std::string("a\0b", 3)));
}

TEST(VLDocumentPackageLayout, VersionFileRoundTripsEveryVersionWeRead) {
    for (int32_t version = pkg::oldestVersion; version <= pkg::currentVersion; ++version) {
        EXPECT_EQ(pkg::versionFromData(pkg::versionData(version)), version);
        // A whole version another writer stored as a real number is the same version.
        EXPECT_EQ(pkg::versionFromData(NSArchiver::archivedDataWithRootObject(NSNumber::numberWithDouble(version))),
                  version);
    }
}

TEST(VLDocumentPackageLayout, VersionFilesOutsideTheRangeOrUnreadableAreRefusedWithAReason) {
    auto archived = [](NSObjectPtr object) { return NSArchiver::archivedDataWithRootObject(object); };
    // Each row pairs a stored value with words its refusal must contain, so a refusal for the
    // wrong reason fails too. The real 9223372036854775808.0 is 2 to the power 63, one past the
    // largest 64-bit integer, and must still be reported as newer.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reasonPart;
    } cases[] = {
        {"a newer version", archived(NSNumber::numberWithInt(6)), "newer version"},
        {"version zero", archived(NSNumber::numberWithInt(0)), "not a valid version"},
        {"a negative version", archived(NSNumber::numberWithInt(-3)), "not a valid version"},
        {"the largest version", archived(NSNumber::numberWithInt(INT32_MAX)), "newer version"},
        {"a fraction", archived(NSNumber::numberWithDouble(4.5)), "not a whole number"},
        {"not a number", archived(NSNumber::numberWithDouble(std::nan(""))), "not a whole number"},
        {"infinity", archived(NSNumber::numberWithDouble(INFINITY)), "not a whole number"},
        {"a real beyond every integer", archived(NSNumber::numberWithDouble(1e300)), "newer version"},
        {"a real below every integer", archived(NSNumber::numberWithDouble(-1e300)), "not a valid version"},
        {"a real just past the integers", archived(NSNumber::numberWithDouble(9223372036854775808.0)), "newer version"},
        {"a real version six", archived(NSNumber::numberWithFloat(6)), "version 6)"},
        {"a string", archived(NSString::make("5")), "no version number"},
        {"nothing", {}, "cannot be read"},
        {"garbage", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "cannot be read"},
    };
    for (const Case& c : cases) {
        const std::string reason = packageError([&] { pkg::versionFromData(c.bytes); });
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.what << ": " << reason;
    }
}

TEST_F(PackageFolder, AMissingVersionFileMeansTheFirstVersion) {
    EXPECT_EQ(pkg::readVersion(folder), 1);
    // Version 4 differs from the 1 given for a missing file, so the answer must come from the
    // file.
    write("version", pkg::versionData(4));
    EXPECT_EQ(pkg::readVersion(folder), 4);
}

TEST_F(PackageFolder, AnUnreadableOrOversizedVersionFileIsRefusedNotTakenAsTheFirstVersion) {
    write("version", {0xde, 0xad});
    EXPECT_NE(packageError([&] { pkg::readVersion(folder); }).find("cannot be read"), std::string::npos);

    // One byte over the limit, and no archive either: the reason must name the size, not the
    // unreadable content.
    write("version", std::vector<uint8_t>(pkg::maximumVersionFileSize + 1, 4));
    EXPECT_NE(packageError([&] { pkg::readVersion(folder); }).find("too large"), std::string::npos);

    // The file has to go first, since a directory cannot be created under a name already in use.
    fs::remove(folder / "version");
    fs::create_directory(folder / "version");
    EXPECT_NE(packageError([&] { pkg::readVersion(folder); }).find("not a file"), std::string::npos);
}

} // namespace

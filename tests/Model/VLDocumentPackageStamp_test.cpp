// The stamp a window keeps of the package it read or wrote tells a write by another program from a disk that merely
// numbered its files anew: FAT and exFAT renumber after a remount or when their cache lets a file go, and a stick
// plugged in again gets another device number. Sizes, times and bytes still tell every real write, also one within
// the two seconds a FAT time cannot tell apart.
#include "TestFolder.h"

#include "VLDocumentPackageStamp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

timespec modifiedTime(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mtim;
}

void setModifiedTime(const fs::path& file, timespec time) {
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

/// `bytes` written over `file` in place, `seconds` after the time it had: 0, as two writes within one FAT time
/// step leave it.
void writeLater(const fs::path& file, const std::string& bytes, int seconds) {
    timespec time = modifiedTime(file);
    time.tv_sec += seconds;
    write(file, bytes);
    setModifiedTime(file, time);
}

/// A package folder at `package` holding an archive and a version file, as a save leaves it.
void writePackage(const fs::path& package, const std::string& archive = "archive one") {
    fs::create_directory(package);
    write(package / "data.archive", archive);
    write(package / "version", "v5");
}
} // namespace

TEST(PackageStamp, AWriteByAnotherProgramIsToldFromFilesMerelyNumberedAnew) {
    const struct {
        const char* event;
        std::function<void(const fs::path& package)> happen;
        bool sameWhereNumbersAreKept;
        bool sameOnFat; // a file system that numbers its files anew
    } cases[] = {
        {"nothing", [](const fs::path&) {}, true, true},
        {"the package and its files numbered anew, bytes and times as they were",
         [](const fs::path& package) {
             // What a remount of a FAT disk shows; elsewhere, another package put in the place of this one.
             const fs::path copy = package.string() + ".copy";
             fs::create_directory(copy);
             for (const char* name : {"data.archive", "version"}) {
                 fs::copy_file(package / name, copy / name);
                 setModifiedTime(copy / name, modifiedTime(package / name));
             }
             fs::remove_all(package);
             fs::rename(copy, package);
         },
         false, true},
        {"the archive rewritten to the same size, later",
         [](const fs::path& package) { writeLater(package / "data.archive", "archive TWO", 3); }, false, false},
        {"the archive rewritten to the same size within the same time step",
         [](const fs::path& package) { writeLater(package / "data.archive", "archive TWO", 0); }, false, false},
        {"the version rewritten with the same bytes, later",
         [](const fs::path& package) { writeLater(package / "version", "v5", 2); }, false, false},
        {"the archive grown within the same time step",
         [](const fs::path& package) { writeLater(package / "data.archive", "archive one and more", 0); }, false,
         false},
        {"the version file removed", [](const fs::path& package) { fs::remove(package / "version"); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        TestFolder folder("velora-package-stamp");
        const fs::path package = folder.path() / "Trip.velora";
        writePackage(package);
        const auto before = VLDocumentPackageStampOf(package);
        ASSERT_TRUE(before);
        ASSERT_FALSE(before->archive.digest.empty());

        c.happen(package);
        auto after = VLDocumentPackageStampOf(package);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after == *before, c.sameWhereNumbersAreKept) << "where file numbers last";
        VLDocumentPackageStamp onFat = *before;
        onFat.fileNumbersKept = false;
        after->fileNumbersKept = false;
        EXPECT_EQ(*after == onFat, c.sameOnFat) << "where a remount numbers files anew";
    }
}

TEST(PackageStamp, OnlyFileSystemsThatKeepTheirFileNumbersAreComparedByThem) {
    const struct {
        const char* fileSystem;
        uint32_t type; // as statfs gives it
        bool kept;
    } cases[] = {
        {"ext4", 0xEF53, true},       {"btrfs", 0x9123683E, true},    {"xfs", 0x58465342, true},
        {"tmpfs", 0x01021994, true},  {"nfs", 0x6969, true},          {"vfat", 0x4d44, false},
        {"exfat", 0x2011BAB0, false}, {"fuse", 0x65735546, false},    {"cifs", 0xFF534D42, false},
        {"smb2", 0xFE534D42, false},  {"overlay", 0x794c7630, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLFileSystemKeepsFileNumbers(c.type), c.kept) << c.fileSystem;
}

TEST(PackageStamp, APackageNoLongerWhereAWindowReadItIsMissingNotUnchanged) {
    using State = VLDocumentPackageState;
    const struct {
        const char* event;
        std::function<void(const fs::path& package, const fs::path& elsewhere)> happen;
        State state;
    } cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, State::unchanged},
        {"rewritten by another program",
         [](const fs::path& package, const fs::path&) { writeLater(package / "data.archive", "archive two", 2); },
         State::changed},
        {"renamed", [](const fs::path& package, const fs::path&) { fs::rename(package, package.string() + " old"); },
         State::missing},
        {"moved to another disk, which copies it there and deletes it here",
         [](const fs::path& package, const fs::path& elsewhere) {
             fs::copy(package, elsewhere / package.filename(), fs::copy_options::recursive);
             fs::remove_all(package);
         },
         State::missing},
        {"put in the trash",
         [](const fs::path& package, const fs::path& elsewhere) {
             fs::create_directories(elsewhere / "Trash" / "files");
             fs::rename(package, elsewhere / "Trash" / "files" / package.filename());
         },
         State::missing},
        {"deleted", [](const fs::path& package, const fs::path&) { fs::remove_all(package); }, State::missing},
        {"moved away, and another package put in its place",
         [](const fs::path& package, const fs::path& elsewhere) {
             fs::rename(package, elsewhere / package.filename());
             writePackage(package, "another archive");
         },
         State::changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        TestFolder folder("velora-package-state");
        const fs::path package = folder.path() / "Trip.velora", elsewhere = folder.path() / "Elsewhere";
        fs::create_directories(elsewhere);
        writePackage(package);
        const auto read = VLDocumentPackageStampOf(package);
        ASSERT_TRUE(read);

        c.happen(package, elsewhere);
        EXPECT_EQ(VLDocumentPackageStateAt(package, read), c.state);
        // A window that knew no stamp takes what stands there as it is, but never a package that is not there.
        EXPECT_EQ(VLDocumentPackageStateAt(package, std::nullopt),
                  c.state == State::missing ? State::missing : State::unchanged);
    }
}

TEST(PackageStamp, ACopyElsewhereHoldsTheSameDocumentAndAnotherSaveDoesNot) {
    TestFolder folder("velora-package-same-document");
    const fs::path package = folder.path() / "Trip.velora";
    writePackage(package);
    const auto read = VLDocumentPackageStampOf(package);
    ASSERT_TRUE(read);

    // Copied to another disk by a file manager: other files, other times, the same bytes.
    const fs::path copy = folder.path() / "Stick" / "Trip.velora";
    fs::create_directories(copy.parent_path());
    fs::copy(package, copy, fs::copy_options::recursive);
    writeLater(copy / "data.archive", "archive one", 5);
    const auto copied = VLDocumentPackageStampOf(copy);
    ASSERT_TRUE(copied);
    EXPECT_FALSE(*copied == *read);
    EXPECT_TRUE(copied->holdsSameDocument(*read));

    // Saved since, or without its version file: another document.
    writeLater(copy / "data.archive", "archive two", 5);
    EXPECT_FALSE(VLDocumentPackageStampOf(copy)->holdsSameDocument(*read));
    write(copy / "data.archive", "archive one");
    fs::remove(copy / "version");
    EXPECT_FALSE(VLDocumentPackageStampOf(copy)->holdsSameDocument(*read));
}

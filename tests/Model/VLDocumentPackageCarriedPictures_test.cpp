// A save carries the picture files that did not change into the new package instead of encoding them again: the
// package comes out as a save that encodes every picture writes it, a picture that changed (or whose file did) is
// encoded anew, and the files of the package being replaced, or of another document, are never written through.
#include "FileBytes.h"
#include "SolidBitmap.h"
#include "TestFolder.h"

#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentPackageMove.h"
#include "VLDocumentPackagePictureCarry.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLMorphTarget.h"
#include "VLPoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int pictureCount = 4;

/// A picture of its own: a gradient tinted by `tint`, so that a file shows which picture it holds.
std::shared_ptr<NSBitmapImageRep> tintedPicture(int width, int height, uint8_t tint) {
    auto picture = NSBitmapImageRep::alphaFirstBitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = tint, p[2] = uint8_t(x * 5), p[3] = uint8_t(y * 7 + tint);
        }
    return picture;
}

/// Every file of a package (relative name -> bytes).
std::map<std::string, std::vector<uint8_t>> packageContents(const fs::path& package) {
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const auto& entry : fs::recursive_directory_iterator(package))
        if (entry.is_regular_file())
            contents[fs::relative(entry.path(), package).string()] = FileBytes(entry.path());
    return contents;
}

uint64_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

fs::path pictureFile(const fs::path& package, int n) {
    return package / ("Image" + std::to_string(n) + ".tiff");
}

struct CarriedPictures : ::testing::Test {
    TestFolder folder{"velora-carried-pictures"};
    fs::path package = folder.path() / "Doc.velora";

    /// One target of `pictureCount` pictures of 40 x 30 and a curve of two points, saved at `package`.
    void SetUp() override {
        VLDocument document;
        VLMorphTarget& target = *document.selectedMorphTarget();
        for (int i = 0; i < pictureCount; ++i)
            document.setImageWithImage(tintedPicture(40, 30, uint8_t(20 + 40 * i)), "");
        ASSERT_EQ(target.textureCount(), uint64_t(pictureCount));
        const uint64_t index = target.addBezierCurve();
        const float a[2] = {0.25f, 0.5f}, b[2] = {0.75f, 0.25f};
        target.curveAtIndex(int64_t(index))->addPointWithCoords(a);
        target.curveAtIndex(int64_t(index))->addPointWithCoords(b);
        save(document, package);
    }

    std::unique_ptr<VLDocument> open(const fs::path& path) {
        auto document = std::make_unique<VLDocument>();
        std::string error;
        EXPECT_TRUE(VLReadDocumentPackage(*document, path, nullptr, &error)) << error;
        return document;
    }

    static void save(VLDocument& document, const fs::path& path, bool carries = true) {
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        options.carriesUnchangedPictures = carries;
        std::string error;
        ASSERT_TRUE(VLWriteDocumentPackage(document, path, options, &error)) << error;
    }

    /// A one-point edit, as a drag in an editor pane makes it.
    static void movePoint(VLDocument& document) {
        const float to[2] = {0.5f, 0.625f};
        document.selectedMorphTarget()->curves().front()->points().front()->setCoords(to, 0);
    }

    /// The same document saved as a save that encodes every picture writes it, beside the package. The document
    /// goes on carrying from its own package, as if it had not been saved there.
    std::map<std::string, std::vector<uint8_t>> fullSaveOf(VLDocument& document) {
        const fs::path full = folder.path() / "Full.velora";
        fs::remove_all(full);
        const auto ownPictures = document.packagePictureFiles();
        save(document, full, false);
        document.packagePictureFiles() = ownPictures;
        return packageContents(full);
    }
};

} // namespace

TEST_F(CarriedPictures, ASaveAfterAnEditCarriesEveryPictureAndWritesWhatAFullSaveWrites) {
    auto document = open(package);
    std::vector<uint64_t> inodes;
    for (int n = 1; n <= pictureCount; ++n)
        inodes.push_back(inodeOf(pictureFile(package, n)));
    movePoint(*document);
    const std::vector<uint8_t> archiveBefore = FileBytes(package / "data.archive");
    save(*document, package);

    for (int n = 1; n <= pictureCount; ++n)
        EXPECT_EQ(inodeOf(pictureFile(package, n)), inodes[size_t(n - 1)]) << "Image" << n << " was linked over";
    EXPECT_NE(FileBytes(package / "data.archive"), archiveBefore) << "the edit was saved";
    EXPECT_EQ(packageContents(package), fullSaveOf(*document));

    // Opened again, the pictures are the ones shown, and the next save carries them again.
    auto reopened = open(package);
    const auto& shown = document->selectedMorphTarget()->textures();
    const auto& read = reopened->selectedMorphTarget()->textures();
    ASSERT_EQ(read.size(), shown.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(samePixels(*read[i]->imageRep(), *shown[i]->imageRep())) << i;
    movePoint(*document);
    save(*document, package);
    EXPECT_EQ(inodeOf(pictureFile(package, 1)), inodes[0]) << "a document saved twice carries from its own save";
}

// Each case changes the second picture, or its file in the package, before a save; the other pictures are carried,
// the second is encoded from what the texture shows, and the file the old package held is left as it was.
TEST_F(CarriedPictures, APictureThatChangedOrWhoseFileChangedIsEncodedAnew) {
    struct Case {
        const char* what;
        bool carried;
        std::function<void(VLDocument&, const fs::path& file)> change;
    };
    const Case cases[] = {
        {"unchanged", true, [](VLDocument&, const fs::path&) {}},
        {"cropped and placed otherwise, the picture itself unchanged", true,
         [](VLDocument& document, const fs::path&) {
             PMTexture& texture = *document.selectedMorphTarget()->textures()[1];
             texture.setRoi(CGRectMake(0.25, 0.25, 0.5, 0.5));
             texture.setUseRoi(true);
             texture.setResizeMode(2);
         }},
        {"replaced by another picture", false,
         [](VLDocument& document, const fs::path&) {
             document.selectedMorphTarget()->replaceTextureAtIndex(
                 1, std::make_shared<PMTexture>(tintedPicture(40, 30, 250)));
         }},
        {"resized", false,
         [](VLDocument& document, const fs::path&) {
             document.selectedMorphTarget()->textures()[1]->setImageRep(tintedPicture(20, 15, 60));
         }},
        {"its file missing", false, [](VLDocument&, const fs::path& file) { fs::remove(file); }},
        {"its file altered, its size the same", false,
         [](VLDocument&, const fs::path& file) {
             std::vector<uint8_t> bytes = FileBytes(file);
             bytes[bytes.size() / 2] ^= 0x5a;
             fs::remove(file); // a new file: the one the case keeps aside stays as it was
             std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
         }},
        {"its file replaced by another picture's", false,
         [](VLDocument&, const fs::path& file) {
             fs::remove(file);
             ASSERT_TRUE(VLDocumentPackageWritePicture(*tintedPicture(40, 30, 99), file));
         }},
        {"its file a link to the same bytes elsewhere", false,
         [this](VLDocument&, const fs::path& file) {
             const fs::path elsewhere = folder.path() / "elsewhere.tiff";
             fs::copy_file(file, elsewhere);
             fs::remove(file);
             fs::create_symlink(elsewhere, file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path place = folder.path() / "Case.velora";
        fs::remove_all(place);
        fs::remove(folder.path() / "elsewhere.tiff");
        fs::copy(package, place, fs::copy_options::recursive);
        auto document = open(place);
        // The old package's file, kept under another name: nothing of the save may write into it.
        const fs::path kept = folder.path() / "kept.tiff";
        fs::remove(kept);
        ASSERT_EQ(::link(pictureFile(place, 2).c_str(), kept.c_str()), 0);
        const std::vector<uint8_t> keptBytes = FileBytes(kept);
        const uint64_t firstInode = inodeOf(pictureFile(place, 1));

        movePoint(*document);
        c.change(*document, pictureFile(place, 2));
        const uint64_t secondInode = inodeOf(pictureFile(place, 2));
        save(*document, place);

        EXPECT_EQ(inodeOf(pictureFile(place, 1)), firstInode) << "an unchanged picture is carried";
        EXPECT_EQ(inodeOf(pictureFile(place, 2)) == secondInode, c.carried);
        EXPECT_EQ(FileBytes(kept), keptBytes) << "the old package's file was written through";
        EXPECT_EQ(packageContents(place), fullSaveOf(*document));
        auto reopened = open(place);
        EXPECT_TRUE(samePixels(*reopened->selectedMorphTarget()->textures()[1]->imageRep(),
                               *document->selectedMorphTarget()->textures()[1]->imageRep()));
    }
}

TEST_F(CarriedPictures, SavedElsewhereThePicturesAreCopiedNotShared) {
    auto document = open(package);
    const auto before = packageContents(package);
    const fs::path other = folder.path() / "Other.velora";
    save(*document, other);
    for (int n = 1; n <= pictureCount; ++n)
        EXPECT_NE(inodeOf(pictureFile(other, n)), inodeOf(pictureFile(package, n))) << n;
    EXPECT_EQ(packageContents(other), fullSaveOf(*document));
    EXPECT_EQ(packageContents(package), before);
    // The document lives at the new place now: saved there, it links from there.
    const uint64_t inode = inodeOf(pictureFile(other, 1));
    movePoint(*document);
    save(*document, other);
    EXPECT_EQ(inodeOf(pictureFile(other, 1)), inode);
}

TEST_F(CarriedPictures, APackageRenamedWhileOpenIsCarriedFromWhereItWent) {
    auto document = open(package);
    const uint64_t inode = inodeOf(pictureFile(package, 1));
    const fs::path renamed = folder.path() / "Renamed.velora";
    fs::rename(package, renamed);
    VLDocumentPackageMoved(*document, package, renamed);
    movePoint(*document);
    save(*document, renamed);
    EXPECT_EQ(inodeOf(pictureFile(renamed, 1)), inode);
    EXPECT_EQ(packageContents(renamed), fullSaveOf(*document));
}

TEST_F(CarriedPictures, AFailedSaveLeavesTheOldPackageToCarryFromNextTime) {
    auto document = open(package);
    const auto before = packageContents(package);
    const uint64_t inode = inodeOf(pictureFile(package, 1));
    movePoint(*document);
    VLDocumentPackageWriteOptions interrupted;
    interrupted.writesPreviews = false;
    interrupted.allowStep = [](const std::string& step) { return step != "data.archive"; };
    EXPECT_FALSE(VLWriteDocumentPackage(*document, package, interrupted));
    EXPECT_EQ(packageContents(package), before);
    save(*document, package);
    EXPECT_EQ(inodeOf(pictureFile(package, 1)), inode);
    EXPECT_EQ(packageContents(package), fullSaveOf(*document));
}

TEST(VLCarryPackagePictureFile, CarriesOnlyTheBytesRecordedAndCopiesWhereItMayNotLink) {
    TestFolder folder("velora-carry-file");
    const fs::path file = folder.path() / "Image1.tiff";
    auto picture = tintedPicture(16, 8, 7);
    ASSERT_TRUE(VLDocumentPackageWritePicture(*picture, file));
    auto texture = std::make_shared<PMTexture>(picture);
    const auto record = VLPackagePictureFileAt(texture, picture, file);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size, fs::file_size(file));

    EXPECT_EQ(VLCarryPackagePictureFile(*record, folder.path() / "linked.tiff", true), VLPictureCarry::linked);
    EXPECT_EQ(inodeOf(folder.path() / "linked.tiff"), inodeOf(file));
    EXPECT_EQ(VLCarryPackagePictureFile(*record, folder.path() / "copied.tiff", false), VLPictureCarry::copied);
    EXPECT_NE(inodeOf(folder.path() / "copied.tiff"), inodeOf(file));
    EXPECT_EQ(FileBytes(folder.path() / "copied.tiff"), FileBytes(file));

    // Other bytes of the recorded size, or another size: nothing is left at the destination.
    auto altered = *record;
    altered.digest[0] ^= 1;
    std::string why;
    for (bool mayLink : {true, false}) {
        EXPECT_EQ(VLCarryPackagePictureFile(altered, folder.path() / "no.tiff", mayLink, &why),
                  VLPictureCarry::notCarried);
        EXPECT_FALSE(fs::exists(folder.path() / "no.tiff")) << mayLink;
        EXPECT_FALSE(why.empty());
    }
    altered = *record;
    altered.size += 1;
    EXPECT_EQ(VLCarryPackagePictureFile(altered, folder.path() / "no.tiff", false), VLPictureCarry::notCarried);
    EXPECT_FALSE(fs::exists(folder.path() / "no.tiff"));

    // A file that changed between two looks is not recorded.
    const auto mark = VLFileChangeMarkOf(file);
    ASSERT_TRUE(mark);
    ASSERT_TRUE(VLDocumentPackageWritePicture(*tintedPicture(16, 8, 8), folder.path() / "new.tiff"));
    fs::rename(folder.path() / "new.tiff", file);
    EXPECT_FALSE(VLPackagePictureFileAt(texture, picture, file, &*mark));
}

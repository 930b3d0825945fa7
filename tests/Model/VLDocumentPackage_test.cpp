// Saving and opening document packages: the layout the writer leaves, the save that never destroys the last
// good document, and the reader of every version, with the files it cannot find or must not follow.
#include "CapturedLog.h"
#include "CommandOutput.h"
#include "LegacyDocumentArchive.h"
#include "ModelFuzzSeeds.h"
#include "MovieProbe.h"
#include "PackageArchiveEdit.h"
#include "RefusedFileModes.h"
#include "TestFolder.h"

#include "NSBitmapImageRep.h"
#include "NSArray.h"
#include "NSColor.h"
#include "NSDictionary.h"
#include "NSKeyedArchiver.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSUndoManager.h"
#include "PMMorpher.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackageMove.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLImageFilter.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "VLModelStrings.h"
#include "VLMorphTransition.h"
#include "VLPoint.h"
#include "VLStack.h"
#include "VLTextureNames.h"
#include "YKKeyFramedChannel.h"
#include "YKDecodedSizeLimit.h"
#include "YKPictureFile.h"
#include "YKResource.h"
#include "YKTimebase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

_YKTimeValue seconds(double s) {
    return YKTimeValueMakeWithSeconds(24000, s);
}

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// A picture file holding `text` instead of a picture; answers its bytes, which every save must keep.
std::vector<uint8_t> writeDamagedPicture(const fs::path& path, const std::string& text) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    writeFile(path, bytes);
    return bytes;
}

/// Every file of a folder (relative name -> bytes): what a save may not change when it fails.
std::map<std::string, std::vector<uint8_t>> folderContents(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            contents[fs::relative(entry.path(), folder).string()] = fileBytes(entry.path());
    return contents;
}

std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// A picture of one flat colour, so that pictures can be told apart after a round trip.
std::shared_ptr<NSBitmapImageRep> flatPicture(int width, int height, uint8_t red) {
    auto picture = NSBitmapImageRep::alphaFirstBitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = red, p[2] = static_cast<uint8_t>(x), p[3] = static_cast<uint8_t>(y);
        }
    return picture;
}

uint8_t redOf(const PMTexture& texture) {
    return texture.imageRep() ? texture.imageRep()->rowAt(0)[1] : 0;
}

struct PackageTest : ::testing::Test {
    TestFolder folder{"velora-package"};
    fs::path moviePath;
    fs::path package;

    void SetUp() override {
        fs::create_directories(folder.path() / "Movies");
        fs::create_directories(folder.path() / "Documents");
        moviePath = folder.path() / "Movies" / "a.mov";
        ASSERT_EQ(MakeLosslessPatternMovie(moviePath, "32x24", 10, "0.5"), "");
        package = folder.path() / "Documents" / "A.morph";
    }

    /// Target 1 shows [picture, movie, picture] with a curve keyed on two images, target 2 one picture; a
    /// background colour in use, a 1/30 s render timebase.
    std::unique_ptr<VLDocument> makeDocument() {
        auto document = std::make_unique<VLDocument>();
        NSUndoManager* undo = document->undoManager();
        undo->disableUndoRegistration();
        document->setRenderTimebase(YKTimebase::timebaseWithPeriod(YKTimeValueMake(30000, 1000)));
        VLMorphTarget* first = document->morphTargets().front().get();
        while (first->textureCount() > 0)
            first->removeLastTexture();
        first->addTexture(std::make_shared<PMTexture>(flatPicture(32, 24, 10)));
        first->addTexture(std::make_shared<PMMovieTexture>(QTMovie::movieWithFile(moviePath)));
        first->addTexture(std::make_shared<PMTexture>(flatPicture(32, 24, 30)));
        first->setDuration(seconds(6));
        first->createTransitionsFromTextures();
        first->morphTransitions()[0]->blendChannel()->setKeyFrameChannelMode(0);

        auto curve = std::make_shared<VLCurve>();
        first->mutableCurves().push_back(curve);
        curve->setMorphTarget(first);
        const float a[2] = {0.25f, 0.5f}, b[2] = {0.75f, 0.25f}, moved[2] = {0.5f, 0.125f};
        curve->addPointWithCoords(a);
        curve->addPointWithCoords(b);
        curve->points()[1]->setCoords(moved, 2, seconds(1));
        curve->points()[0]->setCoords(moved, 1, seconds(2));

        auto second = VLMorphTarget::targetWithDocument(document.get());
        while (second->textureCount() > 0)
            second->removeLastTexture();
        second->addTexture(std::make_shared<PMTexture>(flatPicture(32, 24, 40)));
        document->insertObjectInMorphTargetsAtIndex(second, 1);

        document->setRenderSizeIgnoringProportion(32, 24);
        document->setBackgroundColor(NSColor::colorWithCalibratedRed(0.5, 0.25, 0.125, 1));
        document->setUsesBackgroundColor(true);
        undo->enableUndoRegistration();
        undo->removeAllActions();
        return document;
    }

    /// Saves at `package` a document whose save copies files in: the composition at `composition` (holding
    /// `effect`), a movie copied into the package, and a damaged picture kept as the package held it. Answers that
    /// picture's bytes.
    std::vector<uint8_t> saveDocumentUsingPackageFiles(const fs::path& composition, const std::string& effect) {
        std::ofstream(composition) << effect;
        auto document = makeDocument();
        document->setCopyMoviesIntoDocument(true);
        document->filter().setIsQuartzType(true);
        document->filter().setQuartzComposition(composition.string());
        save(*document, package);
        return writeDamagedPicture(package / "Image3.tiff", "not a picture");
    }

    std::unique_ptr<VLDocument> open(const fs::path& path, VLDocumentPackageReadReport* report = nullptr) {
        auto document = std::make_unique<VLDocument>();
        std::string error;
        EXPECT_TRUE(VLReadDocumentPackage(*document, path, report, &error)) << error;
        return document;
    }

    void save(VLDocument& document, const fs::path& path, VLDocumentPackageWriteOptions options = {}) {
        options.writesPreviews = false; // the previews have their own test, with an OpenGL context
        std::string error;
        ASSERT_TRUE(VLWriteDocumentPackage(document, path, options, &error)) << error;
    }

    /// Rewrites the package's data archive (read as version 5) through `edit`, and its version file.
    void rewriteArchive(int32_t version, const std::function<void(VLDocumentArchiveContents&)>& edit) {
        rewritePackageArchive(package, version, edit);
    }
};

TEST_F(PackageTest, TheSavedPackageHoldsEveryPartUnderItsName) {
    auto document = makeDocument();
    save(*document, package);

    // One counter over every texture of every target, movies counted: pictures 1, 3 and 4, no movie copied.
    EXPECT_EQ(fileNames(package), (std::set<std::string>{"Contents", "Image1.tiff", "Image3.tiff", "Image4.tiff",
                                                         "data.archive", "filter", "version", "Composition.qtz"}));
    EXPECT_TRUE(fs::is_regular_file(package / "Contents" / "PkgInfo"));
    EXPECT_EQ(fileNames(package.parent_path()), std::set<std::string>{"A.morph"}) << "nothing left beside it";
    EXPECT_EQ(VLDocumentPackage::readVersion(package), 5);

    const auto& textures = document->morphTargets()[0]->textures();
    EXPECT_EQ(textures[0]->filename(), "Image1.tiff");
    EXPECT_EQ(textures[0]->resourceKey(), "Image1.tiff");
    EXPECT_EQ(textures[2]->filename(), "Image3.tiff");
    EXPECT_EQ(document->morphTargets()[1]->textures()[0]->filename(), "Image4.tiff");
    // The movie stays where the user keeps it, named by its absolute path and by its path from the package.
    EXPECT_EQ(textures[1]->resourceKey(), moviePath.string());
    EXPECT_EQ(textures[1]->filename(), "../../Movies/a.mov");

    const auto contents = VLDecodeDocumentArchive(fileBytes(package / "data.archive"), 5);
    auto movie = contents.resourceForKey(moviePath.string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->storageType(), YKResource::YKResourceStorageExternal);
    EXPECT_EQ(movie->externalRelativeFilename(), "../../Movies/a.mov");
    EXPECT_EQ(contents.resourceForKey("Image3.tiff")->internalFilename(), "Image3.tiff");
    EXPECT_FALSE(contents.resourceForKey("Image2.tiff"));
    EXPECT_EQ(contents.renderWidth, 32);

    // Any reader of property lists sees the keyed-archive structure with the document's keys in their order.
    const std::string script = std::string(std::getenv("VELORA_TEST_DATA")) + "/document_archive_check.py";
    EXPECT_EQ(CommandOutput("python3 " + ShellQuoted(script) + " " + ShellQuoted(package / "data.archive") + " 2>&1"),
              "MorphTargets BackgroundColor Morpher RenderWidth RenderHeight UsesBackgroundColor Resources "
              "CopyMoviesIntoDocument PictureLettering RenderTimebaseData\n2 VLMorphTarget\n");
}

TEST_F(PackageTest, ThePackagePathMayBeRelativeOrEndInASlashButNotBeEmpty) {
    auto document = makeDocument();
    std::string error;
    EXPECT_FALSE(VLWriteDocumentPackage(*document, "", {}, &error));
    EXPECT_NE(error.find("no name"), std::string::npos);
    const fs::path current = fs::current_path();
    fs::current_path(folder.path() / "Documents");
    save(*document, "B.morph/");
    fs::current_path(current);
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "Documents" / "B.morph" / "data.archive"));
    EXPECT_EQ(document->morphTargets()[0]->textures()[1]->filename(), "../../Movies/a.mov");
}

TEST_F(PackageTest, ADocumentComesBackObjectByObjectAndRendersTheSame) {
    auto document = makeDocument();
    save(*document, package);
    VLDocumentPackageReadReport report;
    auto reopened = open(package, &report);
    EXPECT_EQ(report.version, 5);
    EXPECT_EQ(report.missingResourceCount, 0);
    EXPECT_TRUE(report.missingMovies.empty());
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_FALSE(reopened->undoManager()->canUndo());

    EXPECT_EQ(reopened->renderWidth(), 32);
    EXPECT_EQ(reopened->renderHeight(), 24);
    EXPECT_TRUE(reopened->usesBackgroundColor());
    EXPECT_DOUBLE_EQ(reopened->backgroundColor()->greenComponent(), 0.25);
    EXPECT_TRUE(YKT_EQ(reopened->renderTimebase()->period(), YKTimeValueMake(30000, 1000)));
    EXPECT_NE(reopened->morpher(), nullptr);
    ASSERT_EQ(reopened->morphTargets().size(), 2u);
    EXPECT_EQ(reopened->selectedMorphTarget(), reopened->morphTargets()[0].get());

    for (std::size_t t = 0; t < 2; ++t) {
        const auto& before = document->morphTargets()[t];
        const auto& after = reopened->morphTargets()[t];
        // Every object the target holds, compared through its archived form.
        EXPECT_EQ(NSKeyedArchiver::archivedDataWithRootObject(after),
                  NSKeyedArchiver::archivedDataWithRootObject(before))
            << "target " << t;
        ASSERT_EQ(after->textureCount(), before->textureCount());
        for (std::size_t i = 0; i < before->textureCount(); ++i) {
            EXPECT_EQ(after->textures()[i]->isMovieTexture(), before->textures()[i]->isMovieTexture());
            if (!before->textures()[i]->isMovieTexture()) {
                EXPECT_EQ(redOf(*after->textures()[i]), redOf(*before->textures()[i]));
            }
        }
    }
    auto movie = std::dynamic_pointer_cast<PMMovieTexture>(reopened->morphTargets()[0]->textures()[1]);
    ASSERT_TRUE(movie && movie->movie());
    EXPECT_EQ(fs::path(movie->absoluteMoviePath()), moviePath);

    // The render data (images, weights, landmarks) at several times, before and after.
    for (double t : {0.0, 0.5, 1.0, 2.5, 4.0, 5.9}) {
        auto want = document->morphTargets()[0]->getRenderDataForTime(seconds(t), nullptr);
        auto got = reopened->morphTargets()[0]->getRenderDataForTime(seconds(t), nullptr);
        EXPECT_EQ(got.alphas, want.alphas) << t << " s";
        ASSERT_EQ(got.textures.size(), want.textures.size()) << t << " s";
        for (std::size_t i = 0; i < want.textures.size(); ++i)
            EXPECT_EQ(got.textures[i]->filename(), want.textures[i]->filename()) << t << " s";
        ASSERT_EQ(got.landmarks.size(), want.landmarks.size()) << t << " s";
        for (std::size_t l = 0; l < want.landmarks.size(); ++l) {
            ASSERT_EQ(got.landmarks[l].size(), want.landmarks[l].size()) << t << " s";
            for (std::size_t k = 0; k < want.landmarks[l].size(); ++k) {
                EXPECT_EQ(got.landmarks[l][k]->x(), want.landmarks[l][k]->x()) << t << " s";
                EXPECT_EQ(got.landmarks[l][k]->y(), want.landmarks[l][k]->y()) << t << " s";
            }
        }
    }
}

TEST_F(PackageTest, CopiedMoviesLiveInThePackageAndSurviveASaveInPlace) {
    auto document = makeDocument();
    document->setCopyMoviesIntoDocument(true);
    save(*document, package);
    EXPECT_TRUE(fs::is_regular_file(package / "Movie2.mov"));
    EXPECT_EQ(fileBytes(package / "Movie2.mov"), fileBytes(moviePath));

    fs::remove(moviePath); // the package's copy is all there is now
    auto reopened = open(package);
    auto movie = std::dynamic_pointer_cast<PMMovieTexture>(reopened->morphTargets()[0]->textures()[1]);
    ASSERT_TRUE(movie && movie->movie());
    EXPECT_TRUE(reopened->copyMoviesIntoDocument());

    // Saved again in place, the copy comes from the old package into the new one before the swap.
    save(*reopened, package);
    EXPECT_TRUE(fs::is_regular_file(package / "Movie2.mov"));
    auto third = open(package);
    EXPECT_TRUE(std::dynamic_pointer_cast<PMMovieTexture>(third->morphTargets()[0]->textures()[1])->movie());
}

TEST_F(PackageTest, AMovieOnlyThePackageHoldsStaysInItWhenCopyingIsTurnedOff) {
    auto document = makeDocument();
    document->setCopyMoviesIntoDocument(true);
    save(*document, package);
    fs::remove(moviePath); // the package's copy is all there is now

    // Referencing the movie where it lies would point into the old package, which the save replaces.
    auto reopened = open(package);
    reopened->setCopyMoviesIntoDocument(false);
    save(*reopened, package);
    EXPECT_TRUE(fs::is_regular_file(package / "Movie2.mov"));

    VLDocumentPackageReadReport report;
    auto third = open(package, &report);
    EXPECT_TRUE(report.missingMovies.empty());
    EXPECT_EQ(report.missingResourceCount, 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<PMMovieTexture>(third->morphTargets()[0]->textures()[1])->movie());
}

TEST_F(PackageTest, ADiskThatKeepsNoModePerFileTakesEveryFileASaveCopiesIn) {
    // A document whose save copies files in: its composition (the user's, readable by the user alone), a movie
    // copied into the package, and a damaged picture kept as the package it was read from held it.
    const fs::path composition = folder.path() / "Effect.qtz";
    std::ofstream(composition) << "";
    ASSERT_EQ(::chmod(composition.c_str(), 0600), 0);
    const std::vector<uint8_t> damaged = saveDocumentUsingPackageFiles(composition, "a composition of the user's");
    ASSERT_EQ(::chmod((package / "Movie2.mov").c_str(), 0600), 0);
    auto reopened = open(package);

    const struct {
        const char* disk;
        int refusal;
    } disks[] = {{"FAT in the kernel, which refuses modes it cannot store", EPERM},
                 {"FAT through FUSE, which refuses every mode", ENOSYS}};
    for (const auto& disk : disks) {
        SCOPED_TRACE(disk.disk);
        const fs::path stick = folder.path() / ("Stick " + std::to_string(disk.refusal));
        fs::create_directories(stick);
        RefusedFileModes refused(stick, disk.refusal);
        // What a copy that carries the mode along meets there.
        std::error_code carried;
        EXPECT_FALSE(fs::copy_file(composition, stick / "probe.qtz", carried));
        EXPECT_EQ(carried.value(), disk.refusal) << carried.message();
        fs::remove(stick / "probe.qtz");

        // Saved there as a new document (Save As), then in place (Save).
        const fs::path onStick = stick / "A.morph";
        for (int save = 0; save < 2; ++save) {
            VLDocumentPackageWriteOptions options;
            options.writesPreviews = false;
            std::string error;
            ASSERT_TRUE(VLWriteDocumentPackage(*reopened, onStick, options, &error)) << error;
            EXPECT_EQ(fileBytes(onStick / "Composition.qtz"), fileBytes(composition));
            EXPECT_EQ(fileBytes(onStick / "Movie2.mov"), fileBytes(moviePath));
            EXPECT_EQ(fileBytes(onStick / "Image3.tiff"), damaged);
        }
        EXPECT_GT(refused.refusals(), 0) << "the disk was never asked to take a mode";
        auto fromStick = open(onStick);
        EXPECT_EQ(fromStick->filter().composition(), (onStick / "Composition.qtz").string());
        EXPECT_TRUE(std::dynamic_pointer_cast<PMMovieTexture>(fromStick->morphTargets()[0]->textures()[1])->movie());
    }
}

TEST_F(PackageTest, APackageMovedWhileOpenGivesItsFilesToTheSaveAndNoSaveDependsOnAnOldPackage) {
    // A document that uses files of its package: the composition, a copied movie and a damaged picture kept.
    const fs::path composition = folder.path() / "Effect.qtz";
    const std::string effect = "a composition of the user's";
    const std::vector<uint8_t> damaged = saveDocumentUsingPackageFiles(composition, effect);
    fs::remove(composition);
    fs::remove(moviePath); // the package's copies are all there are now
    auto reopened = open(package);
    ASSERT_EQ(reopened->filter().composition(), (package / "Composition.qtz").string());
    const auto expectWhole = [&](const fs::path& saved) {
        EXPECT_EQ(fileBytes(saved / "Composition.qtz"), std::vector<uint8_t>(effect.begin(), effect.end()));
        EXPECT_TRUE(fs::is_regular_file(saved / "Movie2.mov"));
        EXPECT_EQ(fileBytes(saved / "Image3.tiff"), damaged);
        VLDocumentPackageReadReport report;
        auto again = open(saved, &report);
        EXPECT_TRUE(again->filter().isQuartzType());
        EXPECT_EQ(again->filter().composition(), (saved / "Composition.qtz").string());
        EXPECT_TRUE(report.missingMovies.empty());
    };

    // Renamed in a file manager while open, then saved where it is now.
    const fs::path renamed = folder.path() / "Documents" / "A renamed.morph";
    fs::rename(package, renamed);
    EXPECT_EQ(reopened->filter().compositionNow(), renamed / "Composition.qtz") << "the effect follows its package";
    VLDocumentPackageMoved(*reopened, package, renamed);
    EXPECT_EQ(reopened->filter().composition(), (renamed / "Composition.qtz").string());
    save(*reopened, renamed);
    expectWhole(renamed);

    // Saved as another document, whose composition is its own from then on: the one it came from may go.
    const fs::path other = folder.path() / "Documents" / "B.morph";
    save(*reopened, other);
    fs::remove_all(renamed);
    save(*reopened, other);
    expectWhole(other);
}

TEST_F(PackageTest, AnEffectWhoseCompositionThePackageLacksIsSaidToBeMissing) {
    // A package an earlier save wrote without the composition its effect names.
    const fs::path composition = folder.path() / "Effect.qtz";
    std::ofstream(composition) << "a composition of the user's";
    auto document = makeDocument();
    document->filter().setIsQuartzType(true);
    document->filter().setQuartzComposition(composition.string());
    save(*document, package);
    fs::remove(package / "Composition.qtz");

    auto reopened = open(package);
    EXPECT_TRUE(reopened->filter().isQuartzType());
    EXPECT_NE(reopened->filter().effectProblem(), "");
    EXPECT_EQ(reopened->filter().effectProblemSentence(), VLLocalizedString("effect_unusable_file_message"));

    // Saved again, the document is said at the save to lack its effect's file, once; the save itself succeeds.
    std::vector<std::string> told;
    VLDocumentPackageWriteOptions telling;
    telling.tellLeftOut = [&](const std::string& sentence) { told.push_back(sentence); };
    save(*reopened, package, telling);
    EXPECT_EQ(told, std::vector<std::string>{VLLocalizedString("save_composition_missing", "Composition.qtz")});

    // Without an effect from a file, nothing is said of a composition that is not there.
    told.clear();
    document->filter().setIsBuiltinType(true);
    save(*document, package, telling);
    EXPECT_TRUE(told.empty());
    fs::remove(package / "Composition.qtz");
    EXPECT_EQ(open(package)->filter().effectProblemSentence(), "");
}

TEST_F(PackageTest, AnInterruptedSaveLeavesThePreviousDocumentAsItWas) {
    auto document = makeDocument();
    save(*document, package);
    const auto good = folderContents(package);

    // The document changes: a picture less, another size.
    document->morphTargets()[1]->removeLastTexture();
    document->setRenderSizeIgnoringProportion(64, 48);
    std::vector<std::string> steps;
    {
        TestFolder other("velora-package-steps");
        VLDocumentPackageWriteOptions recording;
        recording.allowStep = [&](const std::string& step) {
            steps.push_back(step);
            return true;
        };
        save(*document, other.path() / "B.morph", recording);
    }
    ASSERT_GE(steps.size(), 8u);
    for (const std::string& failing : steps) {
        if (failing == "flush folder")
            continue; // after the swap: the new package is in place, and the save has succeeded
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        options.allowStep = [&](const std::string& step) { return step != failing; };
        std::string error;
        auto log = CapturedLog::fresh();
        EXPECT_FALSE(VLWriteDocumentPackage(*document, package, options, &error)) << failing;
        // The user hears that nothing saved before changed; the log says which step failed.
        EXPECT_EQ(error, VLLocalizedString("save_document_not_written", package.filename().string())) << failing;
        const auto lines = log->takeLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(failing) != std::string::npos;
        })) << failing;
        EXPECT_EQ(folderContents(package), good) << "interrupted at " << failing;
        EXPECT_EQ(fileNames(package.parent_path()), std::set<std::string>{"A.morph"}) << failing;
        // The textures keep the names of the package on disk.
        EXPECT_EQ(document->morphTargets()[0]->textures()[2]->filename(), "Image3.tiff") << failing;
        auto reopened = open(package);
        EXPECT_EQ(reopened->renderWidth(), 32) << failing;
        EXPECT_EQ(reopened->morphTargets()[1]->textureCount(), 1u) << failing;
    }
}

TEST_F(PackageTest, ASaveTheDiskDidNotKeepFailsAndPutsThePreviousDocumentBack) {
    auto document = makeDocument();
    save(*document, package);
    const auto good = folderContents(package);
    document->morphTargets()[1]->textures()[0]->setImageRep(flatPicture(32, 24, 77));
    document->setRenderSizeIgnoringProportion(64, 48);
    document->didChange();

    // What a disk may lose of a folder renamed on it, as the new package arrives in place.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> losses = {
        {"everything", [](const fs::path& p) { for (const auto& e : fs::directory_iterator(p)) fs::remove_all(e); }},
        {"a picture", [](const fs::path& p) { fs::remove(p / "Image4.tiff"); }},
        {"the end of the archive", [](const fs::path& p) { fs::resize_file(p / "data.archive", 10); }},
        {"the version's bytes",
         [](const fs::path& p) {
             auto bytes = fileBytes(p / "version");
             ASSERT_FALSE(bytes.empty());
             bytes.back() ^= 0x01;
             writeFile(p / "version", bytes);
         }},
        {"the package folder", [](const fs::path& p) { fs::remove_all(p); }},
    };
    for (const auto& [lost, lose] : losses) {
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        options.afterSwap = lose;
        std::string error;
        auto log = CapturedLog::fresh();
        EXPECT_FALSE(VLWriteDocumentPackage(*document, package, options, &error)) << lost;
        EXPECT_EQ(error, VLLocalizedString("save_not_kept_by_disk", "A.morph")) << lost;
        // The document saved before is back as it was, nothing else is left beside it, and the window's document
        // still has its changes to save.
        EXPECT_EQ(folderContents(package), good) << lost;
        EXPECT_EQ(fileNames(package.parent_path()), std::set<std::string>{"A.morph"}) << lost;
        EXPECT_TRUE(document->isDocumentEdited()) << lost;
        EXPECT_EQ(document->morphTargets()[0]->textures()[2]->filename(), "Image3.tiff") << lost;
        const auto lines = log->takeLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("did not keep") != std::string::npos;
        })) << lost;
    }

    // A new package the disk did not keep is not left behind empty.
    const fs::path fresh = folder.path() / "Documents" / "New.morph";
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    options.afterSwap = losses.front().second;
    std::string error;
    EXPECT_FALSE(VLWriteDocumentPackage(*document, fresh, options, &error));
    EXPECT_EQ(error, VLLocalizedString("save_not_kept_by_disk", "New.morph"));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(fileNames(package.parent_path()), std::set<std::string>{"A.morph"});

    // A disk that keeps what it is given: the same save succeeds.
    save(*document, package);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(open(package)->renderWidth(), 64);
}

TEST_F(PackageTest, ASaveReplacesStalePicturesAndKeepsAForeignCompositionUntouched) {
    // A composition the user chose, in a format this program cannot run: it must come back byte for byte.
    const fs::path composition = folder.path() / "Effect.qtz";
    std::vector<uint8_t> foreign = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xd0, 0x01, 0x02, 0xff, 0x00, 0x7f};
    writeFile(composition, foreign);
    auto document = makeDocument();
    document->filter().setQuartzComposition(composition.string());
    save(*document, package);
    EXPECT_EQ(fileBytes(package / "Composition.qtz"), foreign);

    auto reopened = open(package);
    EXPECT_EQ(fs::path(reopened->filter().composition()), package / "Composition.qtz");
    auto& first = *reopened->morphTargets()[0];
    first.removeLastTexture(); // Image3.tiff goes
    reopened->morphTargets()[1]->textures()[0]->setImageRep(flatPicture(32, 24, 99));
    save(*reopened, package);
    const auto names = fileNames(package);
    EXPECT_EQ(names.count("Image3.tiff"), 1u) << "the second target's picture takes number 3 now";
    EXPECT_EQ(names.count("Image4.tiff"), 0u) << "the stale picture is gone";
    EXPECT_EQ(fileBytes(package / "Composition.qtz"), foreign);
    auto third = open(package);
    EXPECT_EQ(redOf(*third->morphTargets()[1]->textures()[0]), 99);
}

TEST_F(PackageTest, PackagesThatCannotBeReadAreRefusedAndTheDocumentStaysAsItWas) {
    auto document = makeDocument();
    save(*document, package);
    // Each is told in the sentence for what the user can do about it; what exactly broke is for the log.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        const char* sentenceKey;
    } cases[] = {
        {"a file, not a folder",
         [](const fs::path& p) {
             fs::remove_all(p);
             std::ofstream(p) << "x";
         },
         "open_document_not_a_package"},
        {"no data archive", [](const fs::path& p) { fs::remove(p / "data.archive"); }, "open_document_no_data"},
        {"a newer version", [](const fs::path& p) { writeFile(p / "version", VLDocumentPackage::versionData(6)); },
         "open_document_newer"},
        {"a version file that cannot be read",
         [](const fs::path& p) {
             writeFile(p / "version", {4, 11, 's'});
         },
         "open_document_damaged"},
        {"a damaged data archive",
         [](const fs::path& p) {
             auto bytes = fileBytes(p / "data.archive");
             bytes.resize(bytes.size() / 2);
             writeFile(p / "data.archive", bytes);
         },
         "open_document_damaged"},
        {"a data archive that links out",
         [this](const fs::path& p) {
             fs::rename(p / "data.archive", folder.path() / "elsewhere.archive");
             fs::create_symlink(folder.path() / "elsewhere.archive", p / "data.archive");
         },
         "open_document_links_out"},
    };
    for (const Case& c : cases) {
        const fs::path copy = folder.path() / "Damaged.morph";
        fs::remove_all(copy);
        fs::copy(package, copy, fs::copy_options::recursive);
        c.damage(copy);
        VLDocument fresh;
        const VLMorphTarget* before = fresh.morphTargets().front().get();
        std::string error;
        EXPECT_FALSE(VLReadDocumentPackage(fresh, copy, nullptr, &error)) << c.what;
        EXPECT_EQ(error, VLLocalizedString(c.sentenceKey, "Damaged.morph")) << c.what;
        ASSERT_EQ(fresh.morphTargets().size(), 1u) << c.what;
        EXPECT_EQ(fresh.morphTargets().front().get(), before) << c.what;
        EXPECT_FALSE(fresh.isDocumentEdited()) << c.what;
    }
    // Nothing there at all (a command line or a list of recent documents named it): said so, with the whole path,
    // for a document and for a folder that are gone alike.
    for (const fs::path& nowhere : {folder.path() / "Gone.morph", folder.path() / "Gone" / "Damaged.morph"}) {
        VLDocument fresh;
        std::string error;
        EXPECT_FALSE(VLReadDocumentPackage(fresh, nowhere, nullptr, &error)) << nowhere;
        EXPECT_EQ(error, VLLocalizedString("open_document_missing", nowhere.string()));
    }
}

TEST_F(PackageTest, MissingPicturesGetThePlaceholderAndMissingMoviesAreListed) {
    auto document = makeDocument();
    save(*document, package);
    fs::remove(package / "Image3.tiff");
    fs::rename(moviePath, folder.path() / "elsewhere.mov");

    VLDocumentPackageReadReport report;
    auto reopened = open(package, &report);
    EXPECT_EQ(report.missingResourceCount, 2);
    EXPECT_TRUE(report.showsMissingResourcesWarning());
    EXPECT_EQ(report.replacedPictures, std::vector<std::string>{"Image3.tiff"});
    // Told apart: the picture is to be replaced by hand, the movie is offered to be found again.
    EXPECT_EQ(report.missingPictures, std::vector<std::string>{"Image3.tiff"});
    ASSERT_EQ(report.missingMovies.size(), 1u);
    ASSERT_EQ(reopened->missingTextures().size(), 1u);
    const auto& textures = reopened->morphTargets()[0]->textures();
    EXPECT_EQ(reopened->missingTextures()[0], textures[1]);
    const auto placeholder = VLDocumentPackagePlaceholderPicture();
    EXPECT_EQ(textures[2]->imageWidth(), placeholder->pixelsWide());
    // The missing movie is drawn as the placeholder until it is found again.
    ASSERT_NE(textures[1]->imageRep(), nullptr);
    EXPECT_EQ(textures[1]->imageWidth(), placeholder->pixelsWide());
    EXPECT_EQ(redOf(*textures[0]), 10) << "the pictures that are there still load";

    // Saved again, the missing movie keeps its reference: the user may bring it back.
    save(*reopened, package);
    fs::rename(folder.path() / "elsewhere.mov", moviePath);
    auto third = open(package);
    EXPECT_TRUE(third->missingTextures().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<PMMovieTexture>(third->morphTargets()[0]->textures()[1])->movie());
}

TEST_F(PackageTest, ArchivedNamesAreCheckedBeforeAnyFileIsOpened) {
    auto document = makeDocument();
    save(*document, package);
    // A picture outside the package, where a crafted archive might point.
    ASSERT_TRUE(VLDocumentPackageWritePicture(*flatPicture(32, 24, 77), package.parent_path() / "secret.tiff"));
    const auto placeholderWidth = VLDocumentPackagePlaceholderPicture()->pixelsWide();

    struct Case {
        const char* what;
        int32_t version;
        std::function<void(VLDocumentArchiveContents&)> edit;
    } cases[] = {
        {"a resource key without a resource", 5,
         [](VLDocumentArchiveContents& c) {
             std::erase_if(c.resources, [](const auto& entry) { return entry.first == "Image3.tiff"; });
         }},
        {"a resource leading out of the package", 5,
         [](VLDocumentArchiveContents& c) { c.resourceForKey("Image3.tiff")->setInternalFilename("../secret.tiff"); }},
        {"a resource in a subfolder leading out", 5,
         [](VLDocumentArchiveContents& c) { c.resourceForKey("Image3.tiff")->setInternalSubpath(".."); }},
        {"an external resource for a picture", 5,
         [this](VLDocumentArchiveContents& c) {
             auto resource = c.resourceForKey("Image3.tiff");
             resource->setStorageType(YKResource::YKResourceStorageExternal);
             resource->setSourceFilename(package.parent_path() / "secret.tiff");
             resource->updateExternalReferences();
         }},
        {"an older file name leading out of the package", 4,
         [](VLDocumentArchiveContents& c) { c.morphTargets[0]->textures()[2]->setFilename("../secret.tiff"); }},
        {"an older absolute file name", 4,
         [this](VLDocumentArchiveContents& c) {
             c.morphTargets[0]->textures()[2]->setFilename((package.parent_path() / "secret.tiff").string());
         }},
    };
    const auto saved = fileBytes(package / "data.archive");
    for (const Case& c : cases) {
        writeFile(package / "data.archive", saved);
        rewriteArchive(c.version, c.edit);
        VLDocumentPackageReadReport report;
        auto reopened = open(package, &report);
        const auto& texture = *reopened->morphTargets()[0]->textures()[2];
        EXPECT_NE(redOf(texture), 77) << c.what;
        EXPECT_EQ(texture.imageWidth(), placeholderWidth) << c.what;
        EXPECT_EQ(report.replacedPictures.size(), 1u) << c.what;
    }

    // Nor does a link inside the package lead out of it.
    writeFile(package / "data.archive", saved);
    writeFile(package / "version", VLDocumentPackage::versionData(5));
    fs::remove(package / "Image3.tiff");
    fs::create_symlink("../secret.tiff", package / "Image3.tiff");
    auto linked = open(package);
    EXPECT_NE(redOf(*linked->morphTargets()[0]->textures()[2]), 77);

    // A movie, though, may be referenced outside the package by a path relative to it.
    writeFile(package / "data.archive", saved);
    rewriteArchive(4, [](VLDocumentArchiveContents&) {});
    VLDocumentPackageReadReport report;
    auto older = open(package, &report);
    EXPECT_TRUE(std::dynamic_pointer_cast<PMMovieTexture>(older->morphTargets()[0]->textures()[1])->movie());
    EXPECT_TRUE(report.missingMovies.empty());
}

// The package names a picture after its place in it; the name of the user's file stays with the picture through
// saves and reads, as a stored attachment that the texture carries. A name read back is shown only as the last
// part of a path, on one line.
TEST_F(PackageTest, APictureKeepsTheNameOfTheUsersFileThroughSavesAndReads) {
    VLDocument document;
    const fs::path picture = folder.path() / "Grand Canyon – Sunset.png";
    ASSERT_TRUE(YKWritePictureFile(*flatPicture(32, 24, 90), picture, {}, nullptr));
    ASSERT_EQ(document.importMediaFile(picture), VLMediaImport::added);
    ASSERT_EQ(document.importMediaFile(moviePath), VLMediaImport::added);
    const auto names = [](VLDocument& d) {
        std::vector<std::string> shown;
        for (const auto& texture : d.morphTargets()[0]->textures())
            shown.push_back(VLTextureDisplayName(*texture));
        return shown;
    };
    const std::vector<std::string> expected = {picture.filename().string(), "a.mov"};
    EXPECT_EQ(names(document), expected);
    save(document, package);
    ASSERT_EQ(document.morphTargets()[0]->textures()[0]->filename(), "Image1.tiff");
    EXPECT_EQ(names(document), expected) << "after the save";
    auto reopened = open(package);
    EXPECT_EQ(names(*reopened), expected) << "read back";
    save(*reopened, package);
    EXPECT_EQ(names(*open(package)), expected) << "saved again by a reader of the package";

    // What a stored document may hold in its place.
    const auto saved = fileBytes(package / "data.archive");
    const struct Case {
        const char* what;
        NSObjectPtr stored;
        std::string shown;
    } cases[] = {
        {"a path", NSString::make("/home/someone/../../etc/beach.png"), "beach.png"},
        {"a name over lines", NSString::make("beach\n.png"), "Image1.tiff"},
        {"a name over lines by a Unicode separator", NSString::make("beach\u2028.png"), "Image1.tiff"},
        {"no name", NSString::make(""), "Image1.tiff"},
        {"a number", NSNumber::numberWithInt(7), "Image1.tiff"},
        {"a very long name", NSString::make(std::string(300, 'a') + ".png"), std::string(255, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(package / "data.archive", saved);
        rewriteArchive(5, [&](VLDocumentArchiveContents& contents) {
            contents.morphTargets[0]->textures()[0]->setAttachment(c.stored, "VLSourceFileName");
        });
        EXPECT_EQ(VLTextureDisplayName(*open(package)->morphTargets()[0]->textures()[0]), c.shown);
    }
}

TEST_F(PackageTest, ADamagedPictureIsNamedAndItsFileSurvivesEverySaveUntilItsImageIsReplaced) {
    auto document = makeDocument();
    save(*document, package);
    const std::vector<uint8_t> damaged =
        writeDamagedPicture(package / "Image3.tiff", std::string("II*\0 not a picture", 18));

    VLDocumentPackageReadReport report;
    auto reopened = open(package, &report);
    ASSERT_EQ(report.unreadablePictures.size(), 1u);
    EXPECT_EQ(report.unreadablePictures[0].fileName, "Image3.tiff");
    EXPECT_FALSE(report.unreadablePictures[0].reason.empty());
    EXPECT_TRUE(report.missingPictures.empty()) << "it is there, only unreadable";
    EXPECT_FALSE(report.showsMissingResourcesWarning()) << "it is there, only unreadable";
    VLMorphTarget& first = *reopened->morphTargets()[0];
    EXPECT_EQ(first.textures()[2]->imageRep(), VLDocumentPackagePlaceholderPicture());

    // Saved in place, as another document, and after the pictures before it moved: the user's file goes along
    // byte for byte under the name its texture now has.
    save(*reopened, package);
    EXPECT_EQ(fileBytes(package / "Image3.tiff"), damaged);
    const fs::path other = folder.path() / "Documents" / "B.morph";
    save(*reopened, other);
    EXPECT_EQ(fileBytes(other / "Image3.tiff"), damaged);
    reopened->undoManager()->disableUndoRegistration();
    first.removeObjectFromTexturesAtIndex(0);
    reopened->undoManager()->enableUndoRegistration();
    save(*reopened, package);
    EXPECT_EQ(fileBytes(package / "Image2.tiff"), damaged);
    VLDocumentPackageReadReport again;
    open(package, &again);
    ASSERT_EQ(again.unreadablePictures.size(), 1u);
    EXPECT_EQ(again.unreadablePictures[0].fileName, "Image2.tiff");

    // Once the image is replaced, the new picture is saved in its place.
    first.replaceTextureAtIndex(1, std::make_shared<PMTexture>(flatPicture(32, 24, 55)));
    save(*reopened, package);
    EXPECT_NE(fileBytes(package / "Image2.tiff"), damaged);
    auto replaced = open(package, &again);
    EXPECT_TRUE(again.unreadablePictures.empty());
    EXPECT_EQ(redOf(*replaced->morphTargets()[0]->textures()[1]), 55);
}

TEST_F(PackageTest, PicturesTogetherStayWithinTheDocumentsLimitAndAFileNamedTwiceIsDecodedOnce) {
    struct LimitGuard {
        ~LimitGuard() {
            YKSetDecodedSizeLimit(0);
            YKSetDecodedTotalSizeLimit(0);
        }
    } guard;
    // Eight pictures of 400 x 400, 625 KiB each once decoded.
    auto document = std::make_unique<VLDocument>();
    document->undoManager()->disableUndoRegistration();
    VLMorphTarget* target = document->morphTargets().front().get();
    while (target->textureCount() > 0)
        target->removeLastTexture();
    for (uint8_t i = 0; i < 8; ++i)
        target->addTexture(std::make_shared<PMTexture>(flatPicture(400, 400, uint8_t(10 + i))));
    document->setRenderSizeIgnoringProportion(400, 400);
    document->undoManager()->enableUndoRegistration();
    save(*document, package);
    const auto saved = fileBytes(package / "data.archive");

    // One picture may take 1 MiB, all of a document's together 2 MiB: room for three.
    YKSetDecodedSizeLimit(uint64_t(1) << 20);
    YKSetDecodedTotalSizeLimit(uint64_t(2) << 20);

    // Eight images of one file: one decode, shared, within the limit.
    rewriteArchive(5, [](VLDocumentArchiveContents& c) {
        for (int n = 2; n <= 8; ++n)
            c.resourceForKey(VLDocumentPackage::pictureFileName(uint64_t(n)))->setInternalFilename("Image1.tiff");
    });
    VLDocumentPackageReadReport report;
    auto shared = open(package, &report);
    const auto& textures = shared->morphTargets()[0]->textures();
    ASSERT_EQ(textures.size(), 8u);
    for (const auto& texture : textures) {
        EXPECT_EQ(texture->imageRep(), textures[0]->imageRep());
        EXPECT_EQ(redOf(*texture), 10);
    }
    EXPECT_TRUE(report.unreadablePictures.empty());

    // Eight files of their own: three are read, the others are refused with the limit named, and the document
    // still opens.
    writeFile(package / "data.archive", saved);
    auto bounded = open(package, &report);
    ASSERT_EQ(report.unreadablePictures.size(), 5u);
    for (const auto& picture : report.unreadablePictures)
        EXPECT_NE(picture.reason.find("limit of 2.0 MiB for all pictures of a document"), std::string::npos)
            << picture.reason;
    const auto placeholder = VLDocumentPackagePlaceholderPicture();
    for (size_t i = 0; i < 8; ++i) {
        const auto& texture = *bounded->morphTargets()[0]->textures()[i];
        if (i < 3)
            EXPECT_EQ(redOf(texture), 10 + i) << i;
        else
            EXPECT_EQ(texture.imageRep(), placeholder) << i;
    }
    // What could not be decoded is still the user's: a save keeps the files.
    const auto sixth = fileBytes(package / "Image6.tiff");
    save(*bounded, package);
    EXPECT_EQ(fileBytes(package / "Image6.tiff"), sixth);
}

TEST_F(PackageTest, MoviesThatAreNotMovieFilesAreNamedAndAMovieShownTwiceIsOpenedOnce) {
    auto document = makeDocument();
    document->undoManager()->disableUndoRegistration();
    document->morphTargets()[1]->addTexture(std::make_shared<PMMovieTexture>(QTMovie::movieWithFile(moviePath)));
    document->undoManager()->enableUndoRegistration();
    save(*document, package);

    auto reopened = open(package);
    const auto first = std::dynamic_pointer_cast<PMMovieTexture>(reopened->morphTargets()[0]->textures()[1]);
    const auto second = std::dynamic_pointer_cast<PMMovieTexture>(reopened->morphTargets()[1]->textures()[1]);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->movie());
    EXPECT_EQ(first->movie(), second->movie()) << "one movie file, opened once";
    EXPECT_EQ(redOf(*first), redOf(*second));

    // The movie's place taken by things that are not movie files: each is named for what it is.
    const auto text = [](const char* key) { return VLLocalizedString(key, "a.mov"); };
    const struct {
        const char* what;
        std::function<void()> make;
        std::string says;
    } cases[] = {
        {"nothing", [] {}, text("media_file_missing")},
        {"a folder", [this] { fs::create_directory(moviePath); }, text("media_file_is_folder")},
        {"a pipe", [this] { ASSERT_EQ(::mkfifo(moviePath.c_str(), 0600), 0); }, text("media_file_is_device")},
        {"a device", [this] { fs::create_symlink("/dev/zero", moviePath); }, text("media_file_is_device")},
    };
    const fs::path kept = folder.path() / "kept.mov";
    fs::rename(moviePath, kept);
    for (const auto& c : cases) {
        c.make();
        VLDocumentPackageReadReport report;
        auto missing = open(package, &report);
        ASSERT_EQ(report.missingMovies.size(), 2u) << c.what;
        ASSERT_EQ(report.missingMovieReasons.size(), 2u) << c.what;
        EXPECT_EQ(report.missingMovieReasons[0], c.says) << c.what;
        EXPECT_EQ(report.missingMovieReasons[1], c.says) << c.what;
        fs::remove(moviePath);
    }
}

TEST_F(PackageTest, TheWholePackageFuzzSeedsReachThePicturesOfTheScratchPackage) {
    // The fuzz target's package: three pictures of 64 x 64 and a damaged one, room for two pictures.
    struct LimitGuard {
        ~LimitGuard() { YKSetDecodedTotalSizeLimit(0); }
    } guard;
    YKSetDecodedTotalSizeLimit(40 << 10);
    fs::create_directories(package);
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(VLDocumentPackageWritePicture(*flatPicture(64, 64, uint8_t(60 * n)),
                                                  package / VLDocumentPackage::pictureFileName(uint64_t(n))));
    std::ofstream(package / "Image4.tiff", std::ios::binary) << "II*\0 a damaged picture";

    const auto seeds = [] {
        // One target showing Image1 twice (under two keys), Image2 (keeping the name of the user's file it came
        // from), Image3, the damaged Image4, and a movie that is a device.
        VLDocumentArchiveContents contents;
        contents.hasMorphTargets = true;
        contents.renderWidth = contents.renderHeight = 64;
        VLDocument document;
        document.undoManager()->disableUndoRegistration();
        VLMorphTarget& target = *document.morphTargets().front();
        while (target.textureCount() > 0)
            target.removeLastTexture();
        const std::pair<const char*, const char*> pictures[] = {{"Image1.tiff", "Image1.tiff"},
                                                                {"Shared", "Image1.tiff"},
                                                                {"Image2.tiff", "Image2.tiff"},
                                                                {"Image3.tiff", "Image3.tiff"},
                                                                {"Image4.tiff", "Image4.tiff"}};
        for (const auto& [key, file] : pictures) {
            auto texture = std::make_shared<PMTexture>();
            texture->setFilename(file);
            texture->setResourceKey(key);
            if (std::string(file) == "Image2.tiff")
                VLSetTextureSourceName(*texture, "Beach at dusk.jpg");
            target.addTexture(texture);
            auto resource = YKResource::resource();
            resource->setStorageType(YKResource::YKResourceStorageInternal);
            resource->setInternalFilename(file);
            contents.resources.emplace_back(key, resource);
        }
        auto movie = std::make_shared<PMMovieTexture>();
        movie->setFilename("zero.mov");
        movie->setResourceKey("/dev/zero");
        target.addTexture(movie);
        auto device = YKResource::resource();
        device->setStorageType(YKResource::YKResourceStorageExternal);
        device->setSourceFilename("/dev/zero");
        device->updateExternalReferences();
        contents.resources.emplace_back("/dev/zero", device);
        contents.morphTargets = document.morphTargets();
        std::vector<uint8_t> bytes = VLEncodeDocumentArchive(contents);
        bytes.insert(bytes.begin(), 4); // version 5
        return ModelFuzzSeedList{{"pictures-v5.archive", bytes}};
    };
    bool sawPictureSeed = false;
    forEachFuzzSeed("document_package", seeds, [&](const fs::path& path, const std::vector<uint8_t>& seed) {
        ASSERT_FALSE(seed.empty()) << path;
        const int32_t version = 1 + seed[0] % VLDocumentPackage::currentVersion;
        writeFile(package / "version", VLDocumentPackage::versionData(version));
        writeFile(package / "data.archive", std::vector<uint8_t>(seed.begin() + 1, seed.end()));
        VLDocument document;
        VLDocumentPackageReadReport report;
        std::string error;
        const bool read = VLReadDocumentPackage(document, package, &report, &error);
        if (path.filename() != "pictures-v5.archive")
            return;
        sawPictureSeed = true;
        ASSERT_TRUE(read) << error;
        const auto& textures = document.morphTargets()[0]->textures();
        ASSERT_EQ(textures.size(), 6u);
        EXPECT_EQ(textures[0]->imageRep(), textures[1]->imageRep()) << "one file, one decode";
        EXPECT_EQ(redOf(*textures[2]), 120);
        EXPECT_EQ(VLTextureDisplayName(*textures[2]), "Beach at dusk.jpg");
        // Image3 is refused for the limit, Image4 for its damage; both are named.
        ASSERT_EQ(report.unreadablePictures.size(), 2u);
        EXPECT_EQ(report.unreadablePictures[0].fileName, "Image3.tiff");
        EXPECT_NE(report.unreadablePictures[0].reason.find("for all pictures of a document"), std::string::npos);
        EXPECT_EQ(report.unreadablePictures[1].fileName, "Image4.tiff");
        ASSERT_EQ(report.missingMovieReasons.size(), 1u);
        EXPECT_NE(report.missingMovieReasons[0].find("zero"), std::string::npos) << report.missingMovieReasons[0];
    });
    EXPECT_TRUE(sawPictureSeed);
}

TEST_F(PackageTest, OlderVersionsKeepOrTakeTheMorpherAndReadTheFilter) {
    auto document = makeDocument();
    document->filter().setType(VLImageFilter::builtinType);
    save(*document, package);
    for (int32_t version : {2, 3, 4}) {
        writeFile(package / "version", VLDocumentPackage::versionData(version));
        VLDocument fresh;
        const auto ownMorpher = fresh.morpher();
        std::string error;
        ASSERT_TRUE(VLReadDocumentPackage(fresh, package, nullptr, &error)) << error;
        EXPECT_EQ(fresh.morpher() == ownMorpher, version < 4) << version;
        EXPECT_EQ(fresh.filter().isBuiltinType(), version >= 3) << version;
        EXPECT_EQ(fresh.morphTargets()[0]->morphTransitions().size(), 2u) << version;
        if (version <= 3) {
            EXPECT_TRUE(fresh.morphTargets()[0]->warpStack()->animated()) << version;
        }
        // Without the timebase data the render timebase stays 1/24 s.
        EXPECT_TRUE(YKT_EQ(fresh.renderTimebase()->period(), YKTimeValueMake(24000, 1000))) << version;
    }
}

TEST_F(PackageTest, FirstVersionDocumentsOpenTheirPicturesAndLayersAndSayWhatWasSkipped) {
    fs::create_directories(package);
    writeFile(package / "data.archive", legacyDocumentArchive(true));
    ASSERT_TRUE(VLDocumentPackageWritePicture(*flatPicture(40, 30, 11), package / "Image.tiff"));
    ASSERT_TRUE(VLDocumentPackageWritePicture(*flatPicture(40, 30, 22), package / "Image2.tiff"));

    VLDocumentPackageReadReport report;
    auto document = open(package, &report);
    EXPECT_EQ(report.version, 1) << "no version file: the first version";
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_NE(report.skipped[0].find("curves"), std::string::npos);
    ASSERT_EQ(document->morphTargets().size(), 1u);
    const VLMorphTarget& target = *document->morphTargets()[0];
    ASSERT_EQ(target.textureCount(), 2u);
    EXPECT_EQ(redOf(*target.textures()[0]), 11);
    EXPECT_EQ(redOf(*target.textures()[1]), 22);
    EXPECT_EQ(target.curveCount(), 0u);
    ASSERT_EQ(target.layers().size(), 2u);
    EXPECT_EQ(target.layers()[1]->name(), "Eyes");
    EXPECT_EQ(document->renderWidth(), 40);
    EXPECT_EQ(document->renderHeight(), 30);
    EXPECT_TRUE(document->srcImageSet());

    // Only the second picture left: it alone replaces the placeholder, and gives the render size.
    fs::remove(package / "Image.tiff");
    ASSERT_TRUE(VLDocumentPackageWritePicture(*flatPicture(20, 10, 33), package / "Image2.tiff"));
    auto second = open(package);
    ASSERT_EQ(second->morphTargets()[0]->textureCount(), 1u);
    EXPECT_EQ(redOf(*second->morphTargets()[0]->textures()[0]), 33);
    EXPECT_EQ(second->renderWidth(), 20);
    EXPECT_EQ(second->renderHeight(), 10);
}

TEST_F(PackageTest, AFirstVersionDocumentsDamagedPictureSurvivesASaveInPlace) {
    fs::create_directories(package);
    writeFile(package / "data.archive", legacyDocumentArchive(true));
    ASSERT_TRUE(VLDocumentPackageWritePicture(*flatPicture(40, 30, 11), package / "Image.tiff"));
    const std::vector<uint8_t> damaged = writeDamagedPicture(package / "Image2.tiff", "not a tiff");

    VLDocumentPackageReadReport report;
    auto document = open(package, &report);
    ASSERT_EQ(report.unreadablePictures.size(), 1u);
    EXPECT_EQ(report.unreadablePictures[0].fileName, "Image2.tiff");
    const VLMorphTarget& target = *document->morphTargets()[0];
    ASSERT_EQ(target.textureCount(), 2u);
    EXPECT_EQ(redOf(*target.textures()[0]), 11);
    EXPECT_EQ(target.textures()[1]->imageRep(), VLDocumentPackagePlaceholderPicture());
    EXPECT_EQ(document->renderWidth(), 40) << "the picture that could be read gives the render size";
    EXPECT_EQ(document->renderHeight(), 30);

    // The save converts the document to the current version and renames its pictures; the damaged file goes
    // along byte for byte under the name the saved archive gives its image.
    save(*document, package);
    const std::string savedName = target.textures()[1]->filename();
    ASSERT_FALSE(savedName.empty());
    EXPECT_EQ(fileBytes(package / savedName), damaged);
    VLDocumentPackageReadReport again;
    auto reopened = open(package, &again);
    EXPECT_GT(again.version, 1);
    ASSERT_EQ(again.unreadablePictures.size(), 1u);
    EXPECT_EQ(again.unreadablePictures[0].fileName, savedName);
    ASSERT_EQ(reopened->morphTargets()[0]->textureCount(), 2u);
    EXPECT_EQ(redOf(*reopened->morphTargets()[0]->textures()[0]), 11);
    EXPECT_EQ(reopened->morphTargets()[0]->textures()[1]->imageRep(), VLDocumentPackagePlaceholderPicture());
}

} // namespace

TEST_F(PackageTest, AReadTellsItsProgressBeforeEachPictureOrMovieWithHowManyAreReadOfHowMany) {
    auto document = makeDocument();
    save(*document, package);
    std::vector<std::tuple<std::string, uint64_t, uint64_t>> steps;
    VLDocument reopened;
    std::string error;
    ASSERT_TRUE(VLReadDocumentPackage(
        reopened, package, nullptr, &error,
        [&](const std::string& file, uint64_t done, uint64_t count) { steps.emplace_back(file, done, count); }))
        << error;
    EXPECT_EQ(steps, (std::vector<std::tuple<std::string, uint64_t, uint64_t>>{
                         {"Image1.tiff", 0, 4}, {"a.mov", 1, 4}, {"Image3.tiff", 2, 4}, {"Image4.tiff", 3, 4}}));
}

TEST_F(PackageTest, PicturesPastZKeepTheNamesTheirDocumentGaveThem) {
    // A new document names its 27th picture "Image AA"; one made before that naming, "Image BA".
    const auto twentySevenPictures = [] {
        auto document = std::make_unique<VLDocument>();
        VLMorphTarget& target = *document->selectedMorphTarget();
        document->undoManager()->disableUndoRegistration();
        target.removeLastTexture();
        for (int i = 0; i < 27; ++i)
            target.addTexture(std::make_shared<PMTexture>(flatPicture(4, 4, uint8_t(i))));
        document->undoManager()->enableUndoRegistration();
        return document;
    };
    const auto names = [](const VLDocument& document) {
        const VLMorphTarget& target = *document.morphTargets().front();
        return std::pair{target.stackAtIndex(26)->name(), target.morphTransitions().at(25)->name()};
    };
    const auto named = [](const char* letters) {
        return std::pair{VLLocalizedString("channel_image") + " " + letters,
                         VLLocalizedString("morph") + " Z" + VLLocalizedString("blend_to") + letters};
    };
    auto document = twentySevenPictures();
    EXPECT_EQ(names(*document), named("AA"));
    save(*document, package);
    EXPECT_EQ(names(*open(package)), named("AA"));

    // An archive that does not say how its pictures are named is one of a document made before.
    rewriteArchive(VLDocumentPackage::currentVersion, [](VLDocumentArchiveContents& contents) {
        contents.pictureLettering = VLPictureLettering::afterZComesBA;
    });
    auto older = open(package);
    EXPECT_EQ(names(*older), named("BA"));
    save(*older, package);
    EXPECT_EQ(names(*open(package)), named("BA")) << "saved again, it keeps its names";
    auto root = NSDictionary::make();
    root->setObject(NSArray::make({}), "MorphTargets");
    EXPECT_EQ(VLDecodeDocumentArchive(NSKeyedArchiver::archivedDataWithRootObject(root), 5).pictureLettering,
              VLPictureLettering::afterZComesBA);
}

// A document package is a folder anyone can hand the user. Opening it reads only what it holds, and saving it
// copies in only what it holds or what the user chose: never a file it names or links outside itself.
#include "LegacyDocumentArchive.h"
#include "MovieProbe.h"
#include "PackageArchiveEdit.h"
#include "SolidBitmap.h"
#include "TestFolder.h"

#include "NSUndoManager.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "VLDocument.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLImageFilter.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "YKResource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint8_t redOf(const PMTexture& texture) {
    return texture.imageRep() ? texture.imageRep()->rowAt(0)[1] : 0;
}

/// The files a saved package holds whose names start with "Movie".
std::set<std::string> movieFiles(const fs::path& package) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(package))
        if (entry.path().filename().string().rfind("Movie", 0) == 0)
            names.insert(entry.path().filename().string());
    return names;
}

/// Whether any file of the package holds `secret`: what a save must never copy in.
bool packageHolds(const fs::path& package, const std::string& secret) {
    for (const auto& entry : fs::recursive_directory_iterator(package)) {
        if (!entry.is_regular_file())
            continue;
        const auto bytes = fileBytes(entry.path());
        if (std::search(bytes.begin(), bytes.end(), secret.begin(), secret.end()) != bytes.end())
            return true;
    }
    return false;
}

struct ContainmentTest : ::testing::Test {
    TestFolder folder{"velora-containment"};
    fs::path package;
    fs::path outside; // the user's own files, beside the received document
    const std::string secret = "the user's private notes";

    void SetUp() override {
        package = folder.path() / "Received.morph";
        outside = folder.path() / "Private";
        fs::create_directories(outside);
        writeFile(outside / "notes.txt", secret);
        ASSERT_TRUE(VLDocumentPackageWritePicture(*solidBitmap(16, 12, 77, 0, 0), outside / "photo.tiff"));
    }

    /// A document of one target showing a picture (red 10) and then `second`.
    static std::unique_ptr<VLDocument> documentShowing(const std::shared_ptr<PMTexture>& second) {
        auto document = std::make_unique<VLDocument>();
        document->undoManager()->disableUndoRegistration();
        VLMorphTarget* target = document->morphTargets().front().get();
        while (target->textureCount() > 0)
            target->removeLastTexture();
        target->addTexture(std::make_shared<PMTexture>(solidBitmap(16, 12, 10, 0, 0)));
        if (second)
            target->addTexture(second);
        target->createTransitionsFromTextures();
        document->setRenderSizeIgnoringProportion(16, 12);
        document->undoManager()->enableUndoRegistration();
        return document;
    }

    static std::shared_ptr<PMMovieTexture> movieNamed(const fs::path& path) {
        auto texture = std::make_shared<PMMovieTexture>();
        texture->setAbsoluteMoviePath(path);
        return texture;
    }

    std::unique_ptr<VLDocument> open(VLDocumentPackageReadReport* report = nullptr) {
        auto document = std::make_unique<VLDocument>();
        std::string error;
        EXPECT_TRUE(VLReadDocumentPackage(*document, package, report, &error)) << error;
        return document;
    }

    void save(VLDocument& document, const fs::path& path) {
        VLDocumentPackageWriteOptions options;
        options.writesPreviews = false;
        std::string error;
        ASSERT_TRUE(VLWriteDocumentPackage(document, path, options, &error)) << error;
    }

    void rewriteArchive(int32_t version, const std::function<void(VLDocumentArchiveContents&)>& edit) {
        rewritePackageArchive(package, version, edit);
    }

    /// Replaces a file of the package by a symbolic link to `target`.
    void linkEntry(const std::string& name, const fs::path& target) {
        fs::remove(package / name);
        fs::create_symlink(target, package / name);
    }
};

TEST_F(ContainmentTest, ALinkedCompositionIsNeitherTakenNorCopiedIn) {
    auto document = documentShowing(nullptr);
    save(*document, package);
    writeFile(outside / "Effect.qtz", secret);
    for (const fs::path& target : {fs::path("../Private/Effect.qtz"), outside / "Effect.qtz"}) {
        linkEntry("Composition.qtz", target);
        VLDocumentPackageReadReport report;
        auto received = open(&report);
        EXPECT_NE(fs::path(received->filter().composition()), package / "Composition.qtz") << target;
        ASSERT_EQ(report.skipped.size(), 1u) << target;
        EXPECT_NE(report.skipped[0].find("composition"), std::string::npos) << report.skipped[0];

        save(*received, package);
        EXPECT_FALSE(fs::is_symlink(package / "Composition.qtz")) << target;
        EXPECT_FALSE(packageHolds(package, secret)) << target;
    }

    // Even a document whose filter still names the link (it was made after the document was opened) leaves it
    // out, whether it is saved under the package's name or through a link to the package.
    const fs::path linkToPackage = folder.path() / "Link.morph";
    fs::create_directory_symlink(package, linkToPackage);
    auto reopened = open();
    for (const fs::path& named : {package, linkToPackage}) {
        linkEntry("Composition.qtz", outside / "Effect.qtz");
        reopened->filter().setCompositionDontNotify((named / "Composition.qtz").string());
        save(*reopened, named);
        EXPECT_FALSE(packageHolds(package, secret)) << named;
    }

    // A composition the user chose is theirs to copy in, wherever it lies.
    reopened->filter().setQuartzComposition((outside / "Effect.qtz").string());
    save(*reopened, package);
    EXPECT_EQ(fileBytes(package / "Composition.qtz"), fileBytes(outside / "Effect.qtz"));
}

TEST_F(ContainmentTest, EntriesThatLinkOutOfThePackageAreNotRead) {
    auto document = documentShowing(nullptr);
    document->filter().setType(VLImageFilter::builtinType);
    save(*document, package);
    const auto saved = [&] {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const char* name : {"data.archive", "version", "filter"})
            files[name] = fileBytes(package / name);
        return files;
    }();
    // The user's own copies of such files, which a link might reach.
    for (const auto& [name, bytes] : saved)
        writeFile(outside / name, bytes);

    struct Case {
        const char* entry;
        bool refused;
    } cases[] = {
        {"data.archive", true},
        {"version", true},
        {"filter", false},
    };
    for (const Case& c : cases) {
        for (const auto& [name, bytes] : saved) {
            fs::remove(package / name);
            writeFile(package / name, bytes);
        }
        linkEntry(c.entry, fs::path("../Private") / c.entry);
        VLDocument received;
        VLDocumentPackageReadReport report;
        std::string error;
        const bool opened = VLReadDocumentPackage(received, package, &report, &error);
        EXPECT_EQ(opened, !c.refused) << c.entry;
        if (c.refused) {
            EXPECT_EQ(error, VLLocalizedString("open_document_links_out", package.filename().string())) << c.entry;
            continue;
        }
        EXPECT_FALSE(received.filter().isBuiltinType()) << "the linked settings were read";
        ASSERT_EQ(report.skipped.size(), 1u);
        EXPECT_NE(report.skipped[0].find("effect settings"), std::string::npos) << report.skipped[0];
    }
}

TEST_F(ContainmentTest, FirstVersionPicturesThatLinkOutOfThePackageAreLeftOut) {
    fs::create_directories(package);
    writeFile(package / "data.archive", legacyDocumentArchive(false));
    ASSERT_TRUE(VLDocumentPackageWritePicture(*solidBitmap(20, 10, 11, 0, 0), package / "Image.tiff"));
    fs::create_symlink("../Private/photo.tiff", package / "Image2.tiff");

    VLDocumentPackageReadReport report;
    auto document = open(&report);
    const VLMorphTarget& target = *document->morphTargets()[0];
    ASSERT_EQ(target.textureCount(), 1u);
    EXPECT_EQ(redOf(*target.textures()[0]), 11);
    EXPECT_EQ(report.replacedPictures, std::vector<std::string>{"Image2.tiff"});

    // The first picture linked out: the document opens with the placeholder alone, and the render size does not
    // come from the linked picture.
    fs::remove(package / "Image.tiff");
    fs::create_symlink(outside / "photo.tiff", package / "Image.tiff");
    fs::remove(package / "Image2.tiff");
    auto second = open();
    ASSERT_EQ(second->morphTargets()[0]->textureCount(), 1u);
    EXPECT_NE(redOf(*second->morphTargets()[0]->textures()[0]), 77);
    EXPECT_NE(second->renderWidth(), 16);

    // A first-version data archive reached through a link is refused like any other.
    fs::remove(package / "Image.tiff");
    writeFile(outside / "legacy.archive", legacyDocumentArchive(false));
    linkEntry("data.archive", outside / "legacy.archive");
    VLDocument refused;
    std::string error;
    EXPECT_FALSE(VLReadDocumentPackage(refused, package, nullptr, &error));
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
}

TEST_F(ContainmentTest, AMovieThePackageNamesOutsideItselfIsNeverCopiedIn) {
    // A movie image naming a file that is no movie at all, and the document asking for its movies to be copied in.
    auto document = documentShowing(movieNamed(outside / "notes.txt"));
    save(*document, package);
    rewriteArchive(5, [](VLDocumentArchiveContents& contents) { contents.copyMoviesIntoDocument = true; });

    VLDocumentPackageReadReport report;
    auto received = open(&report);
    EXPECT_TRUE(received->copyMoviesIntoDocument());
    ASSERT_EQ(report.missingMovies.size(), 1u) << "a text file is not a movie";
    save(*received, package);
    EXPECT_TRUE(movieFiles(package).empty());
    EXPECT_FALSE(packageHolds(package, secret));
    // It stays referenced where the document said, so a later save names it the same way.
    auto contents = VLDecodeDocumentArchive(fileBytes(package / "data.archive"), 5);
    auto resource = contents.resourceForKey((outside / "notes.txt").string());
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->storageType(), YKResource::YKResourceStorageExternal);

    // The same with a real movie of the user's, which opens and plays but stays where it is.
    const fs::path movie = outside / "holiday.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "16x12", 10, "0.3"), "");
    rewriteArchive(5, [&](VLDocumentArchiveContents& contents) {
        for (auto& [key, resource] : contents.resources)
            if (resource->storageType() == YKResource::YKResourceStorageExternal) {
                resource->setSourceFilename(movie);
                resource->updateExternalReferences();
            }
    });
    auto playing = open();
    auto texture = std::dynamic_pointer_cast<PMMovieTexture>(playing->morphTargets()[0]->textures()[1]);
    ASSERT_TRUE(texture && texture->movie());
    save(*playing, package);
    EXPECT_TRUE(movieFiles(package).empty()) << "the package named the movie; the user never chose it";

    // Once the user adds that movie themselves, it is theirs to copy in: one copy for both images.
    ASSERT_EQ(playing->importMediaFile(movie), VLMediaImport::added);
    save(*playing, package);
    EXPECT_EQ(movieFiles(package), std::set<std::string>{"Movie2.mov"});
    EXPECT_EQ(fileBytes(package / "Movie2.mov"), fileBytes(movie));
}

TEST_F(ContainmentTest, AMovieTheUserFindsAgainIsTheirsToCopyIn) {
    auto document = documentShowing(movieNamed(outside / "notes.txt"));
    save(*document, package);
    rewriteArchive(5, [](VLDocumentArchiveContents& contents) { contents.copyMoviesIntoDocument = true; });
    auto received = open();
    ASSERT_EQ(received->missingTextures().size(), 1u);

    const fs::path movie = folder.path() / "found.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "16x12", 10, "0.3"), "");
    std::string error;
    ASSERT_TRUE(received->relocateMissingTexture(received->missingTextures()[0], movie, &error)) << error;
    save(*received, package);
    EXPECT_EQ(movieFiles(package), std::set<std::string>{"Movie2.mov"});
    EXPECT_EQ(fileBytes(package / "Movie2.mov"), fileBytes(movie));
}

TEST_F(ContainmentTest, AMovieLinkInsideThePackageIsNotFollowedOutOfIt) {
    const fs::path movie = outside / "holiday.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "16x12", 10, "0.3"), "");
    auto document = documentShowing(std::make_shared<PMMovieTexture>(QTMovie::movieWithFile(movie)));
    document->setCopyMoviesIntoDocument(true);
    save(*document, package);
    ASSERT_EQ(movieFiles(package), std::set<std::string>{"Movie2.mov"});

    // The copy in the package becomes a link to a movie of the user's, in the form each version names movies.
    for (int32_t version : {5, 4}) {
        linkEntry("Movie2.mov", movie);
        if (version == 4)
            rewriteArchive(4, [](VLDocumentArchiveContents& contents) {
                contents.morphTargets[0]->textures()[1]->setFilename("Movie2.mov");
            });
        VLDocumentPackageReadReport report;
        auto received = open(&report);
        EXPECT_EQ(report.missingMovies.size(), 1u) << version << ": the movie was opened through the link";
        EXPECT_EQ(report.missingResourceCount, version == 5 ? 1 : 0) << version;
        save(*received, package);
        EXPECT_TRUE(movieFiles(package).empty()) << version;
    }
}

TEST_F(ContainmentTest, TwoImagesOfOneMovieKeepOneCopy) {
    const fs::path movie = folder.path() / "shared.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "16x12", 10, "0.3"), "");
    auto document = documentShowing(std::make_shared<PMMovieTexture>(QTMovie::movieWithFile(movie)));
    document->undoManager()->disableUndoRegistration();
    document->morphTargets()[0]->addTexture(std::make_shared<PMMovieTexture>(QTMovie::movieWithFile(movie)));
    document->undoManager()->enableUndoRegistration();
    document->setCopyMoviesIntoDocument(true);
    save(*document, package);

    EXPECT_EQ(movieFiles(package), std::set<std::string>{"Movie2.mov"}) << "no orphaned second copy";
    const auto& textures = document->morphTargets()[0]->textures();
    EXPECT_EQ(textures[1]->resourceKey(), textures[2]->resourceKey());
    auto contents = VLDecodeDocumentArchive(fileBytes(package / "data.archive"), 5);
    EXPECT_EQ(contents.resources.size(), 2u) << "the picture and the one movie";

    // Both images play the one copy, also after a second save and with the original gone.
    fs::remove(movie);
    save(*open(), package);
    EXPECT_EQ(movieFiles(package), std::set<std::string>{"Movie2.mov"});
    VLDocumentPackageReadReport report;
    auto reopened = open(&report);
    EXPECT_TRUE(report.missingMovies.empty());
    for (int i : {1, 2})
        EXPECT_TRUE(std::dynamic_pointer_cast<PMMovieTexture>(reopened->morphTargets()[0]->textures()[i])->movie())
            << i;
}

TEST_F(ContainmentTest, SaveAsCarriesTheMoviesThePackageHolds) {
    const fs::path movie = folder.path() / "own.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "16x12", 10, "0.3"), "");
    auto document = documentShowing(std::make_shared<PMMovieTexture>(QTMovie::movieWithFile(movie)));
    document->setCopyMoviesIntoDocument(true);
    save(*document, package);
    fs::remove(movie); // the package's copy is all there is now

    // The movie is the package's own, so a copy elsewhere takes it along.
    auto reopened = open();
    const fs::path copy = folder.path() / "Copy.morph";
    save(*reopened, copy);
    EXPECT_EQ(movieFiles(copy), std::set<std::string>{"Movie2.mov"});
    fs::remove_all(package);
    package = copy;
    VLDocumentPackageReadReport report;
    auto fromCopy = open(&report);
    EXPECT_TRUE(report.missingMovies.empty());
}

} // namespace

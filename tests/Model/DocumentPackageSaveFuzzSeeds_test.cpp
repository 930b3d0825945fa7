// The seeds of the document_package_save fuzz target: packages of the first, the fourth and the current version,
// written by the program's own writers and then given pictures, movies, settings and compositions that link to
// the user's files beside the package (the fuzz target keeps such files in "Private"). With
// VELORA_WRITE_FUZZ_SEEDS set the test writes them afresh (after a change of the package layout).
#include "../../fuzz/package_image.h"
#include "LegacyDocumentArchive.h"
#include "ModelFuzzSeeds.h"
#include "PackageArchiveEdit.h"
#include "SolidBitmap.h"
#include "TestFolder.h"

#include "NSUndoManager.h"
#include "PMMovieTexture.h"
#include "VLDocument.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageWriter.h"
#include "VLImageFilter.h"
#include "VLMorphTarget.h"
#include "YKResource.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

/// A file of the user's, as the fuzz target names it from inside the package: by a path relative to the package
/// or by its absolute path (whose folder the target puts in place of the stand-in).
fs::path relativeToPrivate(const std::string& name) {
    return fs::path("../Private") / name;
}
fs::path absolutePrivate(const std::string& name) {
    return fs::path(std::string(PackageImage::rootStandIn)) / "Private" / name;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void linkOut(const fs::path& package, const std::string& name, const fs::path& target) {
    fs::remove(package / name);
    fs::create_symlink(target, package / name);
}

/// Saves a document of one target showing two pictures and then `movies` (movie images without a movie, naming
/// those files), with a composition of its own.
void saveDocument(const fs::path& package, const fs::path& composition, const std::vector<fs::path>& movies) {
    VLDocument document;
    document.undoManager()->disableUndoRegistration();
    VLMorphTarget& target = *document.morphTargets().front();
    target.replaceTextureAtIndex(0, std::make_shared<PMTexture>(solidBitmap(12, 8, 10, 20, 30)));
    target.addTexture(std::make_shared<PMTexture>(solidBitmap(12, 8, 40, 50, 60)));
    for (const fs::path& movie : movies) {
        auto texture = std::make_shared<PMMovieTexture>();
        texture->setAbsoluteMoviePath(movie);
        target.addTexture(texture);
    }
    target.createTransitionsFromTextures();
    document.setRenderSizeIgnoringProportion(12, 8);
    document.filter().setType(VLImageFilter::builtinType);
    std::ofstream(composition) << "a composition of the document's own";
    document.filter().setCompositionDontNotify(composition.string());
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    ASSERT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
}

ModelFuzzSeedList seeds() {
    TestFolder folder("velora-package-save-seeds");
    const fs::path composition = folder.path() / "Effect.qtz";
    ModelFuzzSeedList list;
    auto add = [&](const std::string& name, const std::function<void(const fs::path&)>& make) {
        const fs::path package = folder.path() / name / "Doc.velora";
        fs::create_directories(package.parent_path());
        make(package);
        list[name + ".package"] = PackageImage::encode(PackageImage::entriesOf(package));
    };

    // The first version: two pictures without a version file, the second a link to a picture of the user's.
    add("v1-linked-picture", [](const fs::path& package) {
        fs::create_directories(package);
        writeBytes(package / "data.archive", legacyDocumentArchive(false));
        ASSERT_TRUE(VLDocumentPackageWritePicture(*solidBitmap(12, 8, 10, 20, 30), package / "Image.tiff"));
        fs::create_symlink(relativeToPrivate("photo.tiff"), package / "Image2.tiff");
        fs::create_symlink(absolutePrivate("filter"), package / "filter");
    });
    // The fourth: a picture, a movie and the composition linked out, by relative and absolute paths.
    add("v4-links", [&](const fs::path& package) {
        saveDocument(package, composition, {absolutePrivate("movie.mov")});
        rewritePackageArchive(package, 4, [](VLDocumentArchiveContents& contents) {
            contents.morphTargets[0]->textures()[2]->setFilename("Movie3.mov");
        });
        linkOut(package, "Image2.tiff", absolutePrivate("photo.tiff"));
        linkOut(package, "Movie3.mov", relativeToPrivate("movie.mov"));
        linkOut(package, "Composition.qtz", relativeToPrivate("Effect.qtz"));
    });
    // The current one, copying movies in: a picture in a linked folder, a copied movie that is a link, a movie
    // referenced outside that is no movie at all, and linked settings and composition.
    add("v5-links", [&](const fs::path& package) {
        saveDocument(package, composition, {absolutePrivate("movie.mov"), absolutePrivate("notes.txt")});
        rewritePackageArchive(package, 5, [](VLDocumentArchiveContents& contents) {
            contents.copyMoviesIntoDocument = true;
            auto movie = contents.resourceForKey(absolutePrivate("movie.mov").string());
            movie->setStorageType(YKResource::YKResourceStorageInternal);
            movie->setInternalFilename("Movie3.mov");
            auto picture = contents.resourceForKey("Image2.tiff");
            picture->setInternalSubpath("Pictures");
            picture->setInternalFilename("photo.tiff");
        });
        fs::remove(package / "Image2.tiff");
        linkOut(package, "Pictures", relativeToPrivate("Folder"));
        linkOut(package, "Movie3.mov", absolutePrivate("movie.mov"));
        linkOut(package, "Composition.qtz", absolutePrivate("Effect.qtz"));
        linkOut(package, "filter", relativeToPrivate("filter"));
    });
    // The current one with its data archive and version file linked out.
    add("v5-linked-archive", [&](const fs::path& package) {
        saveDocument(package, composition, {});
        linkOut(package, "data.archive", relativeToPrivate("data.archive"));
        linkOut(package, "version", absolutePrivate("version"));
    });
    // And one without links, which opens and saves as a user's own document does.
    add("v5-plain", [&](const fs::path& package) { saveDocument(package, composition, {}); });
    return list;
}

TEST(DocumentPackageSaveFuzzSeeds, SeedsAreWholePackagesWithLinksOutOfThem) {
    const int count = forEachFuzzSeed("document_package_save", seeds, [](const fs::path& path, const auto& bytes) {
        const auto entries = PackageImage::decode(bytes.data(), bytes.size());
        EXPECT_EQ(PackageImage::encode(entries), bytes) << path << ": every byte is part of an entry";
        const auto has = [&](const std::string& name, PackageImage::Kind kind) {
            return std::any_of(entries.begin(), entries.end(),
                               [&](const auto& entry) { return entry.name == name && entry.kind == kind; });
        };
        EXPECT_TRUE(has("data.archive", PackageImage::Kind::file) || has("data.archive", PackageImage::Kind::link))
            << path;
        const bool links = std::any_of(entries.begin(), entries.end(),
                                       [](const auto& entry) { return entry.kind == PackageImage::Kind::link; });
        EXPECT_EQ(links, path.stem() != "v5-plain") << path;
        EXPECT_TRUE(has("Image.tiff", PackageImage::Kind::file) || has("Image1.tiff", PackageImage::Kind::file))
            << path << ": a picture of its own";
    });
    EXPECT_EQ(count, 5);
}

} // namespace

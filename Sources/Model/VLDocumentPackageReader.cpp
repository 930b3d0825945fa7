/*
 * Opens a document package in two stages. The first checks the folder, decodes the data archive
 * for its format version and loads pictures and movies into a PackageRead, without access to the
 * document. The second applies that result to the document with undo registration paused, in an
 * order that depends on the version. Missing media do not stop the opening: they are replaced by a
 * placeholder and noted in the report, while damaged archives raise an exception that the entry
 * function turns into an error text and false.
 */
#include "VLDocumentPackageReader.h"

#include "NSBitmapImageRep.h"
#include "NSColor.h"
#include "NSException.h"
#include "NSUndoManager.h"
#include "PMMorpher.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictures.h"
#include "VLImageFilter.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "VLUndoRegistrationPause.h"
#include "YKDebug.h"
#include "YKResource.h"
#include "YKTimebase.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The error_code form reports an unreadable path as false instead of throwing. Symbolic links are
// followed, so a link to a regular file counts as a file.
bool isFile(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

/// Everything read from the package before the document is touched.
struct PackageRead {
    // Selects the decoding and nearly every branch further down, so it is set before the archive
    // is decoded.
    int32_t version = 1;
    VLDocumentArchiveContents contents;
    // version 1
    std::vector<std::shared_ptr<NSBitmapImageRep>> legacyPictures;
    VLDocumentPackageReadReport report;
    // Borrowed from the caller of the entry function, which keeps it alive for the whole read; the
    // function it points to may be empty.
    const VLDocumentPackageReadProgress* progress = nullptr;
};

/// The picture file of a texture: always inside the package.
fs::path picturePathForTexture(const fs::path& package, int32_t version, const PMTexture& texture,
                               const VLDocumentArchiveContents& contents, PackageRead& read) {
    // Before version 5 the texture itself names its file in the package; from 5 on it only holds a
    // key into the archive's resources. Either way an empty result sends the caller to the
    // placeholder.
    if (version < 5) {
        auto inside = VLDocumentPackage::memberPath(package, texture.filename());
        if (inside && VLDocumentPackage::resolvesInside(package, *inside))
            return *inside;
        if (!texture.filename().empty())
            YKLogError("Picture name leads out of the document: {}", texture.filename());
        return {};
    }
    auto resource = contents.resourceForKey(texture.resourceKey());
    // A picture whose resource is stored externally is treated like a missing one, since pictures
    // are read only from within the package.
    if (!resource || resource->storageType() != YKResource::YKResourceStorageInternal) {
        ++read.report.missingResourceCount;
        YKLogWarning("Resource file could not be found: {}", texture.resourceKey());
        return {};
    }
    // The resource holds just a name relative to the package, so it needs the package's present
    // place before it can give an absolute path.
    resource->setDocumentPath(package);
    fs::path path = resource->absoluteInternalFilename(); // empty for names that would leave the package
    if (!isFile(path) || !VLDocumentPackage::resolvesInside(package, path)) {
        ++read.report.missingResourceCount;
        YKLogWarning("Resource file could not be found: {}", resource->internalFilename().string());
        return {};
    }
    return path;
}

/// The movie file of a movie texture; it may lie outside the package, where the user keeps it.
fs::path moviePathForTexture(const fs::path& package, int32_t version, const PMTexture& texture,
                             const VLDocumentArchiveContents& contents, PackageRead& read) {
    // The stored name is relative to the package: "../clip.mov" in /p/A.morph becomes /p/clip.mov.
    // Normalising works on the text alone and does not touch the disk, so the file need not exist.
    if (version < 5)
        return texture.filename().empty() ? fs::path() : (package / texture.filename()).lexically_normal();
    auto resource = contents.resourceForKey(texture.resourceKey());
    if (!resource) {
        ++read.report.missingResourceCount;
        YKLogWarning("Resource file could not be found: {}", texture.resourceKey());
        return {};
    }
    resource->setDocumentPath(package);
    // A failure is counted, but the path is still returned: attachMovie then records where the
    // movie was expected.
    if (!resource->reanchorSource()) {
        ++read.report.missingResourceCount;
        YKLogWarning("Resource file could not be found: {}", texture.resourceKey());
    }
    return resource->absoluteFilename();
}

// Both texture arguments are the same object: the reference has the movie type, the shared pointer
// goes into the list of missing movies. That list must hold this very pointer, because
// VLDocument::missingCancel finds the textures to remove by comparing pointers.
void attachMovie(PMMovieTexture& texture, const std::shared_ptr<PMTexture>& shared, const fs::path& path,
                 PackageRead& read) {
    std::string error;
    // An empty path skips the load and leaves the error empty, so nothing more is logged here; the
    // path lookup has already warned about a missing resource.
    std::shared_ptr<QTMovie> movie = path.empty() ? nullptr : QTMovie::movieWithFile(path, &error);
    if (movie) {
        try {
            texture.setQTMovie(movie);
            return;
        } catch (const NSException& e) {
            // A movie that opens but is refused by the texture takes the same road as one that
            // could not be opened.
            error = e.what();
        }
    }
    if (!error.empty())
        YKLogWarning("{}", error);
    // Keep where the movie was expected, so that a later save still names it.
    if (texture.absoluteMoviePath().empty())
        texture.setAbsoluteMoviePath(!path.empty() ? path : fs::path(texture.resourceKey()));
    // Until the movie is found again it is drawn as the placeholder, as a missing picture is: a texture without
    // a picture cannot be drawn at all, and a render of the document would fail on it.
    if (!texture.imageRep())
        texture.setImageRep(VLDocumentPackagePlaceholderPicture());
    read.report.missingMovies.push_back(shared);
}

// Gives each texture of each decoded target its movie or picture. A file that cannot be used costs
// only its own texture the real image; the loop goes on with the next.
void loadTexturePictures(const fs::path& package, PackageRead& read) {
    for (const auto& target : read.contents.morphTargets) {
        for (const auto& texture : target->textures()) {
            // Called before the loading, with the last part of the stored name: "media/a.png" is
            // passed on as "a.png".
            if (read.progress && *read.progress)
                (*read.progress)(fs::path(texture->filename()).filename().string());
            // Movies have their own search and their own placeholder handling, so they must not
            // fall through to the picture code.
            if (auto* movieTexture = dynamic_cast<PMMovieTexture*>(texture.get())) {
                attachMovie(*movieTexture, texture,
                            moviePathForTexture(package, read.version, *texture, read.contents, read), read);
                continue;
            }
            const fs::path path = picturePathForTexture(package, read.version, *texture, read.contents, read);
            std::shared_ptr<NSBitmapImageRep> picture;
            if (path.empty()) {
                YKLogWarning("Texture filename could not be retrieved");
            } else {
                std::string error;
                picture = VLDocumentPackageLoadPicture(path, &error);
                if (!picture)
                    YKLogError("Could not read image ({}), reverting to default image. {}", path.string(), error);
            }
            // Reached both for an empty path and for a file that failed to load. The report keeps
            // the stored name, so the caller can tell which pictures were replaced.
            if (!picture) {
                read.report.replacedPictures.push_back(texture->filename());
                picture = VLDocumentPackagePlaceholderPicture();
            }
            if (!picture) {
                YKLogError("Critical error: no image / no placeholder.");
                continue;
            }
            texture->setImageRep(picture);
        }
    }
}

// Version 1 has no texture list, just two fixed picture names in the package. An absent file is
// passed over silently, an unreadable one is reported. The result closes up: if only the second
// picture loads, it becomes the first entry, and applyLegacy takes the render size from it.
void loadLegacyPictures(const fs::path& package, PackageRead& read) {
    const char* names[] = {VLDocumentPackage::legacyFirstPictureName, VLDocumentPackage::legacySecondPictureName};
    for (int i = 0; i < 2; ++i) {
        const fs::path path = package / names[i];
        if (!isFile(path))
            continue;
        std::string error;
        auto picture = VLDocumentPackageLoadPicture(path, &error);
        if (!picture) {
            YKLogError("Could not read image ({}), {}", path.string(), error);
            read.report.replacedPictures.push_back(names[i]);
            continue;
        }
        read.legacyPictures.push_back(std::move(picture));
    }
}

[[noreturn]] void raiseDamaged(const fs::path& package) {
    NSException::raise(VLDocumentPackageException,
                       VLLocalizedStringWith("open_document_damaged", package.filename().string()));
}

// Performs the whole first stage and raises on anything that makes the package unusable. The
// folder and archive checks come first, so that something that is not a document is named as such
// and not as damaged.
PackageRead readPackage(const fs::path& package, const VLDocumentPackageReadProgress& progress) {
    std::error_code error;
    if (!fs::is_directory(package, error))
        NSException::raise(VLDocumentPackageException, "\"" + package.filename().string() + "\" is not a document.");
    const fs::path archive = package / VLDocumentPackage::dataArchiveName;
    if (!isFile(archive))
        NSException::raise(VLDocumentPackageException,
                           "\"" + package.filename().string() + "\" is not a document: it has no data archive.");
    PackageRead read;
    read.progress = &progress;
    read.version = VLDocumentPackage::readVersion(package);
    read.report.version = read.version;
    // The size limit is handed to the read itself, so it applies before decoding starts.
    const auto bytes = VLDocumentPackage::readWholeFile(archive, VLDocumentPackage::maximumDataArchiveSize);
    try {
        read.contents = VLDecodeDocumentArchive(bytes, read.version);
    } catch (const NSException& e) {
        // What exactly broke is for the log; the user hears which document cannot be read.
        YKLogError("The data archive of {} is damaged: {}", package.string(), e.what());
        raiseDamaged(package);
    }
    read.report.skipped = read.contents.skipped;
    // Only version 1 keeps its pictures apart from the targets; later versions have textures in
    // the decoded targets, which are filled in place.
    if (read.version == 1)
        loadLegacyPictures(package, read);
    else
        loadTexturePictures(package, read);
    return read;
}

// Puts version 1 contents into the target the document already has, instead of replacing the list
// as applyKeyed does. Layers and curves are set only if the archive held them, so otherwise the
// target keeps its own.
void applyLegacy(VLDocument& document, PackageRead& read) {
    VLMorphTarget* target = document.morphTargets().empty() ? nullptr : document.morphTargets().front().get();
    if (!target)
        return;
    if (read.contents.hasLayers)
        target->setLayers(read.contents.layers);
    if (read.contents.hasCurves)
        target->setCurves(read.contents.curves);
    if (!read.legacyPictures.empty()) {
        // Done only once a real picture is at hand; with none, the target keeps the placeholder
        // and still has something to draw.
        if (target->textureCount() > 0)
            target->removeLastTexture(); // the placeholder
        for (const auto& picture : read.legacyPictures)
            target->addTexture(std::make_shared<PMTexture>(picture));
        // The render size follows the first picture that could be read.
        const auto& first = read.legacyPictures.front();
        document.setRenderSizeIgnoringProportion(first->pixelsWide(), first->pixelsHigh());
        // Runs after the pictures and the render size are set, and only if a picture was read.
        for (const auto& curve : target->curves())
            curve->updateToSmartPoints();
    }
    document.setSrcImageSet(true);
}

void applyKeyed(VLDocument& document, PackageRead& read) {
    VLDocumentArchiveContents& contents = read.contents;
    document.setRenderSizeIgnoringProportion(contents.renderWidth, contents.renderHeight);
    if (contents.usesBackgroundColor)
        document.setUsesBackgroundColor(*contents.usesBackgroundColor);
    // Older archives do not carry this setting, so the document's own value stays.
    if (read.version >= 5)
        document.setCopyMoviesIntoDocument(contents.copyMoviesIntoDocument);
    if (contents.hasMorphTargets) {
        document.setMorphTargets(contents.morphTargets);
        document.setSrcImageSet(true);
    }
    if (contents.backgroundColor)
        document.setBackgroundColor(contents.backgroundColor);
    // Replaces the whole list, even with an empty one, so no entry of an earlier read survives.
    // The same textures are now in the document's targets.
    document.missingTextures() = read.report.missingMovies;
    if (!read.report.missingMovies.empty())
        YKLogWarning("There are missing movies");
}

// Second stage. The targets go in first because the later steps walk through them: a version 2
// package gets transitions built and times converted but no filter, version 3 gets all three, and
// version 5 brings its own render timebase.
void apply(VLDocument& document, const fs::path& package, PackageRead& read) {
    // Keeps registration off until the function returns, also when a step raises.
    VLUndoRegistrationPause pause(document.undoManager());
    const int32_t v = read.version;
    if (v == 1)
        applyLegacy(document, read);
    else
        applyKeyed(document, read);

    if (v >= 3) {
        document.filter().readFromFile(package / VLDocumentPackage::filterFileName);
        const fs::path composition = package / VLDocumentPackage::compositionFileName;
        if (isFile(composition))
            document.filter().setCompositionDontNotify(composition.string());
    }
    if (v >= 4 && read.contents.morpher)
        document.setMorpher(read.contents.morpher);
    // Transitions are derived from the textures here, so the targets must already hold them.
    if (v <= 3)
        for (const auto& target : document.morphTargets())
            target->createTransitionsFromTextures();
    // Must come before the time conversion below, which carries the targets over to the document's
    // render timebase.
    if (v >= 5 && read.contents.renderTimebase)
        document.setRenderTimebase(read.contents.renderTimebase);
    // The document's selection is a plain pointer, so it is set to a target of the list now in
    // place.
    if (!document.morphTargets().empty())
        document.selectMorphTarget(document.morphTargets().front().get());
    if (v <= 3) {
        document.setNeedsTimebaseUpdate(true);
        for (const auto& target : document.morphTargets())
            for (const auto& stack : target->stacks())
                if (stack->isWarp())
                    stack->setAnimated(true);
    }
    // The flag is tested instead of the version, so a document marked for the update in another
    // way is converted too. Clearing it afterwards keeps the times from being converted twice.
    if (document.needsTimebaseUpdate()) {
        // Older documents counted time in milliseconds: carry every target over to the render timebase.
        auto milliseconds = YKTimebase::timebaseWithPeriod(YKTimeValueMake(1000, 1));
        for (const auto& target : document.morphTargets())
            target->renderTimebaseChanged(milliseconds);
        document.setNeedsTimebaseUpdate(false);
    }
    // Comes last, so each target finishes with its transitions, timebase and stack states settled.
    for (const auto& target : document.morphTargets())
        target->finishedReadingDocument();
}

} // namespace

// Returns false with a text in error, if given, when the package cannot be opened. The report is
// filled only on success.
bool VLReadDocumentPackage(VLDocument& document, const fs::path& package, VLDocumentPackageReadReport* report,
                           std::string* error, const VLDocumentPackageReadProgress& progress) {
    PackageRead read;
    try {
        // The document is not passed in here, so a failure in this stage leaves it as it was.
        read = readPackage(package, progress);
    } catch (const NSException& e) {
        // The package's own reasons are sentences for the user; any other exception is a damage we did not
        // foresee, and its name means nothing to the user.
        if (error)
            *error = e.name() == VLDocumentPackageException
                         ? e.reason()
                         : VLLocalizedStringWith("open_document_damaged", package.filename().string());
        YKLogError("The document {} cannot be opened: {}", package.string(), e.what());
        return false;
    }
    try {
        apply(document, package, read);
    } catch (const NSException& e) {
        // Everything was checked while reading; a model that still refuses what it was given is reported, not
        // thrown at the document machinery.
        if (error)
            *error = VLLocalizedStringWith("open_document_damaged", package.filename().string());
        YKLogError("The document {} cannot be opened: {}", package.string(), e.what());
        document.undoManager()->removeAllActions();
        return false;
    }
    // Setting up the model counts as changes, so both the undo actions and the change count are
    // cleared; a document just opened then asks for no saving.
    document.undoManager()->removeAllActions();
    document.updateChangeCountCleared();
    if (read.report.missingResourceCount > 0)
        YKLogWarning("{} resources of {} could not be found", read.report.missingResourceCount, package.string());
    // Moved out last, after its counts have been used for the log.
    if (report)
        *report = std::move(read.report);
    return true;
}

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
#include "VLDocumentPackageFailure.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictureCarry.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageStaging.h"
#include "VLImageFilter.h"
#include "VLMediaFileProblem.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "VLUndoRegistrationPause.h"
#include "YKDebug.h"
#include "YKDecodedSizeLimit.h"
#include "YKResource.h"
#include "YKTimebase.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

/// The same file, however the package names it (several resources, links inside the package).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const fs::path& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

/// A picture file as the read decoded it, once for every texture that names it.
struct DecodedPicture {
    std::shared_ptr<NSBitmapImageRep> picture;
    std::string error;
};

/// A movie file as the read opened it, once for every texture that shows it.
struct OpenedMovie {
    std::shared_ptr<QTMovie> movie;
    std::string error;
};

/// A picture of a version-1 package: decoded, or the placeholder shown for a file that is there but could not be
/// read (`kept` names that file, so that saves carry it along).
struct LegacyPicture {
    std::shared_ptr<NSBitmapImageRep> picture;
    fs::path kept;
};

/// Everything read from the package before the document is touched.
struct PackageRead {
    int32_t version = 1;
    VLDocumentArchiveContents contents;
    // version 1
    std::vector<LegacyPicture> legacyPictures;
    fs::path legacyPackage;
    VLDocumentPackageReadReport report;
    const VLDocumentPackageReadProgress* progress = nullptr;
    /// The filter settings and the composition to take; empty when the package has none, or when they lead out
    /// of it.
    fs::path filter;
    fs::path composition;
    /// The composition's place when the package has none: a filter that chose one says it is missing.
    fs::path missingComposition;
    /// Movie textures whose movie lies outside the package (or could not be found): never copied in by a save
    /// unless the user chooses them again.
    std::vector<std::shared_ptr<PMTexture>> moviesNamedOutside;
    /// What every picture and movie frame kept may take together.
    YKDecodedSizeBudget budget{YKDecodedTotalSizeLimit(), "for all pictures of a document"};
    std::map<FileIdentity, DecodedPicture> pictures;
    std::map<FileIdentity, OpenedMovie> movies;
    std::shared_ptr<NSBitmapImageRep> placeholder;
    std::vector<VLKeptPictureFile> keptPictures;
    /// The files the pictures were decoded from, which saves carry over while the pictures stay.
    std::vector<VLPackagePictureFile> pictureFiles;
};

uint64_t bytesOf(const NSBitmapImageRep& picture) {
    return uint64_t(picture.bytesPerRow()) * uint64_t(std::max(picture.pixelsHigh(), 0));
}

/// The picture file decoded within the document's budget, or the reason it cannot be.
DecodedPicture decodePicture(const fs::path& path, PackageRead& read) {
    DecodedPicture decoded;
    {
        YKDecodedSizeBudget::Scope scope(read.budget);
        decoded.picture = VLDocumentPackageLoadPicture(path, &decoded.error);
    }
    if (decoded.picture && !read.budget.charge(bytesOf(*decoded.picture), &decoded.error))
        decoded.picture.reset();
    return decoded;
}

DecodedPicture decodePictureOnce(const fs::path& path, PackageRead& read) {
    const auto identity = identityOf(path);
    if (!identity)
        return decodePicture(path, read);
    auto found = read.pictures.find(*identity);
    if (found == read.pictures.end())
        found = read.pictures.emplace(*identity, decodePicture(path, read)).first;
    return found->second;
}

/// The picture file of a texture: always inside the package.
fs::path picturePathForTexture(const fs::path& package, int32_t version, const PMTexture& texture,
                               const VLDocumentArchiveContents& contents, PackageRead& read) {
    if (version < 5) {
        auto inside = VLDocumentPackage::memberPath(package, texture.filename());
        if (inside && VLDocumentPackage::resolvesInside(package, *inside))
            return *inside;
        if (!texture.filename().empty())
            YKLogError("Picture name leads out of the document: {}", texture.filename());
        return {};
    }
    auto resource = contents.resourceForKey(texture.resourceKey());
    if (!resource || resource->storageType() != YKResource::YKResourceStorageInternal) {
        ++read.report.missingResourceCount;
        YKLogWarning("Resource file could not be found: {}", texture.resourceKey());
        return {};
    }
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
    fs::path path;
    if (version < 5) {
        path = texture.filename().empty() ? fs::path() : (package / texture.filename()).lexically_normal();
    } else {
        auto resource = contents.resourceForKey(texture.resourceKey());
        if (!resource) {
            ++read.report.missingResourceCount;
            YKLogWarning("Resource file could not be found: {}", texture.resourceKey());
            return {};
        }
        resource->setDocumentPath(package);
        if (!resource->reanchorSource()) {
            ++read.report.missingResourceCount;
            YKLogWarning("Resource file could not be found: {}", texture.resourceKey());
        }
        path = resource->absoluteFilename();
    }
    // A movie the package holds is read from the package; a link there does not lead the reader out of it.
    if (VLDocumentPackage::leadsOut(package, path)) {
        YKLogError("Movie name leads out of the document: {}", path.string());
        if (version >= 5)
            ++read.report.missingResourceCount;
        return {};
    }
    return path;
}

/// The movie file opened within the document's budget (its frame size counts against it), once per file.
OpenedMovie openMovieOnce(const fs::path& path, PackageRead& read) {
    const auto identity = identityOf(path);
    if (identity) {
        const auto found = read.movies.find(*identity);
        if (found != read.movies.end())
            return found->second;
    }
    OpenedMovie opened;
    try {
        YKDecodedSizeBudget::Scope scope(read.budget);
        opened.movie = QTMovie::movieWithFile(path, &opened.error);
    } catch (const std::bad_alloc&) {
        opened.movie.reset();
        opened.error = std::string(QTMovieOpenFailureText) + ": " + path.string() + " (not enough memory)";
    }
    if (identity)
        read.movies.emplace(*identity, opened);
    return opened;
}

void attachMovie(PMMovieTexture& texture, const std::shared_ptr<PMTexture>& shared, const fs::path& path,
                 PackageRead& read) {
    const OpenedMovie opened = path.empty() ? OpenedMovie{} : openMovieOnce(path, read);
    std::string detail = opened.error; // the reader's own words, for the log
    std::string reason;                // the program's, for the user
    if (opened.movie) {
        try {
            {
                YKDecodedSizeBudget::Scope scope(read.budget);
                texture.setQTMovie(opened.movie);
            }
            if (read.budget.charge(texture.imageRep() ? bytesOf(*texture.imageRep()) : 0, &reason))
                return;
            texture.unloadMovie();
            texture.setImageRep(read.placeholder);
        } catch (const NSException& e) {
            detail = e.what();
        } catch (const std::bad_alloc&) {
            detail = std::string(QTMovieOpenFailureText) + ": " + path.string() + " (not enough memory)";
        }
    }
    if (!detail.empty() || !reason.empty())
        YKLogWarning("{}", detail.empty() ? reason : detail);
    // Keep where the movie was expected, so that a later save still names it.
    if (texture.absoluteMoviePath().empty())
        texture.setAbsoluteMoviePath(!path.empty() ? path : fs::path(texture.resourceKey()));
    // Until the movie is found again it is drawn as the placeholder, as a missing picture is: a texture without
    // a picture cannot be drawn at all, and a render of the document would fail on it.
    if (!texture.imageRep())
        texture.setImageRep(read.placeholder);
    read.report.missingMovies.push_back(shared);
    read.report.missingMovieReasons.push_back(
        reason.empty() ? VLMovieOpenFailureReason(!path.empty() ? path : fs::path(texture.absoluteMoviePath()))
                       : reason);
}

/// Notes the file a texture's picture was decoded from, so that saves carry the file over rather than encode the
/// picture again: only a file named as saves name theirs (the picture readers go by a file's name before its
/// bytes), and only when it did not change while it was decoded.
void notePictureFile(PackageRead& read, const std::shared_ptr<PMTexture>& texture,
                     const std::shared_ptr<NSBitmapImageRep>& picture, const fs::path& path,
                     const std::optional<VLFileChangeMark>& before) {
    static const fs::path savedExtension = fs::path(VLDocumentPackage::pictureFileName(1)).extension();
    if (!before || path.extension() != savedExtension)
        return;
    if (auto record = VLPackagePictureFileAt(texture, picture, path, &*before))
        read.pictureFiles.push_back(std::move(*record));
}

void loadTexturePictures(const fs::path& package, PackageRead& read) {
    uint64_t count = 0, loaded = 0;
    for (const auto& target : read.contents.morphTargets)
        count += target->textureCount();
    for (const auto& target : read.contents.morphTargets) {
        for (const auto& texture : target->textures()) {
            if (read.progress && *read.progress)
                (*read.progress)(fs::path(texture->filename()).filename().string(), loaded, count);
            ++loaded;
            if (auto* movieTexture = dynamic_cast<PMMovieTexture*>(texture.get())) {
                const fs::path path = moviePathForTexture(package, read.version, *texture, read.contents, read);
                if (path.empty() || !VLDocumentPackage::resolvesInside(package, path))
                    read.moviesNamedOutside.push_back(texture);
                attachMovie(*movieTexture, texture, path, read);
                continue;
            }
            const fs::path path = picturePathForTexture(package, read.version, *texture, read.contents, read);
            std::shared_ptr<NSBitmapImageRep> picture;
            if (path.empty()) {
                YKLogWarning("Texture filename could not be retrieved");
            } else {
                const auto before = VLFileChangeMarkOf(path);
                const DecodedPicture decoded = decodePictureOnce(path, read);
                picture = decoded.picture;
                if (picture)
                    notePictureFile(read, texture, picture, path, before);
                if (!picture) {
                    YKLogError("Could not read image ({}), reverting to default image. {}", path.string(),
                               decoded.error);
                    // A file that is there but cannot be read is the user's picture all the same: it is named
                    // to the user, and kept as it is by the next save.
                    if (isFile(path)) {
                        read.report.unreadablePictures.push_back({texture->filename(), decoded.error});
                        if (read.placeholder)
                            read.keptPictures.push_back({texture, read.placeholder, package, path});
                    }
                }
            }
            if (!picture) {
                read.report.replacedPictures.push_back(texture->filename());
                if (!isFile(path))
                    read.report.missingPictures.push_back(texture->filename());
                picture = read.placeholder;
            }
            if (!picture) {
                YKLogError("Critical error: no image / no placeholder.");
                continue;
            }
            texture->setImageRep(picture);
        }
    }
}

void loadLegacyPictures(const fs::path& package, PackageRead& read) {
    const char* names[] = {VLDocumentPackage::legacyFirstPictureName, VLDocumentPackage::legacySecondPictureName};
    for (int i = 0; i < 2; ++i) {
        const fs::path path = package / names[i];
        if (!isFile(path))
            continue;
        if (VLDocumentPackage::leadsOut(package, path)) {
            YKLogError("Picture name leads out of the document: {}", names[i]);
            read.report.replacedPictures.push_back(names[i]);
            continue;
        }
        const DecodedPicture decoded = decodePictureOnce(path, read);
        if (!decoded.picture) {
            YKLogError("Could not read image ({}), {}", path.string(), decoded.error);
            read.report.replacedPictures.push_back(names[i]);
            read.report.unreadablePictures.push_back({names[i], decoded.error});
            // Still the user's picture: its image shows the placeholder, and saves keep the file as it is.
            if (read.placeholder)
                read.legacyPictures.push_back({read.placeholder, path});
            continue;
        }
        read.legacyPictures.push_back({decoded.picture, {}});
    }
    read.legacyPackage = package;
}

/// The image effect's settings and composition, when they are files of the package.
void findFilterFiles(const fs::path& package, PackageRead& read) {
    const fs::path filter = package / VLDocumentPackage::filterFileName;
    if (VLDocumentPackage::leadsOut(package, filter))
        read.report.skipped.push_back("The image effect settings link to a file outside the document and were "
                                      "left out.");
    else
        read.filter = filter;
    const fs::path composition = package / VLDocumentPackage::compositionFileName;
    if (!isFile(composition)) {
        read.missingComposition = composition;
        return;
    }
    if (VLDocumentPackage::leadsOut(package, composition))
        read.report.skipped.push_back("The image effect's composition links to a file outside the document and was "
                                      "left out.");
    else
        read.composition = composition;
}

void readPackage(const fs::path& package, const VLDocumentPackageReadProgress& progress, PackageRead& read) {
    std::error_code error;
    // Named by the whole path: the user (or a list of recent documents) names a place where nothing is.
    if (fs::status(package, error).type() == fs::file_type::not_found)
        VLDocumentPackageFailure::raise("open_document_missing", "nothing is there", package.string());
    if (!fs::is_directory(package, error))
        VLDocumentPackageFailure::raise("open_document_not_a_package", "not a folder");
    const fs::path archive = package / VLDocumentPackage::dataArchiveName;
    if (!isFile(archive))
        VLDocumentPackageFailure::raise("open_document_no_data", "it has no data archive");
    // Everything the package holds is read from the package: a link in it may lead anywhere.
    for (const char* name : {VLDocumentPackage::dataArchiveName, VLDocumentPackage::versionFileName})
        if (VLDocumentPackage::leadsOut(package, package / name))
            VLDocumentPackageFailure::raise("open_document_links_out",
                                            std::string("its \"") + name + "\" links to a file outside the document");
    read.progress = &progress;
    // Made before any budget counts: it is shared by every document, not one of this document's pictures.
    read.placeholder = VLDocumentPackagePlaceholderPicture();
    read.version = VLDocumentPackage::readVersion(package);
    read.report.version = read.version;
    const auto bytes = VLDocumentPackage::readWholeFile(archive, VLDocumentPackage::maximumDataArchiveSize);
    // A damaged archive raises: what exactly broke is for the log, the user hears which document cannot be read.
    read.contents = VLDecodeDocumentArchive(bytes, read.version);
    read.report.skipped = read.contents.skipped;
    // Kept files are found again through the package's absolute path wherever the program runs from later.
    const fs::path absolute = fs::absolute(package, error);
    if (read.version == 1)
        loadLegacyPictures(error ? package : absolute, read);
    else
        loadTexturePictures(error ? package : absolute, read);
    if (read.version >= 3)
        findFilterFiles(error ? package : absolute, read);
}

void applyLegacy(VLDocument& document, PackageRead& read) {
    VLMorphTarget* target = document.morphTargets().empty() ? nullptr : document.morphTargets().front().get();
    if (!target)
        return;
    if (read.contents.hasLayers)
        target->setLayers(read.contents.layers);
    if (read.contents.hasCurves)
        target->setCurves(read.contents.curves);
    if (!read.legacyPictures.empty()) {
        if (target->textureCount() > 0)
            target->removeLastTexture(); // the placeholder
        for (const auto& legacy : read.legacyPictures) {
            auto texture = std::make_shared<PMTexture>(legacy.picture);
            target->addTexture(texture);
            if (!legacy.kept.empty())
                read.keptPictures.push_back({texture, legacy.picture, read.legacyPackage, legacy.kept});
        }
        // The render size follows the first picture that could be read; the placeholder gives none.
        const auto first = std::find_if(read.legacyPictures.begin(), read.legacyPictures.end(),
                                        [](const LegacyPicture& legacy) { return legacy.kept.empty(); });
        if (first != read.legacyPictures.end())
            document.setRenderSizeIgnoringProportion(first->picture->pixelsWide(), first->picture->pixelsHigh());
        for (const auto& curve : target->curves())
            curve->updateToSmartPoints();
    }
    document.keptPictureFiles() = read.keptPictures;
    document.packagePictureFiles().clear();
    document.setSrcImageSet(true);
}

void applyKeyed(VLDocument& document, PackageRead& read) {
    VLDocumentArchiveContents& contents = read.contents;
    document.setRenderSizeIgnoringProportion(contents.renderWidth, contents.renderHeight);
    if (contents.usesBackgroundColor)
        document.setUsesBackgroundColor(*contents.usesBackgroundColor);
    if (read.version >= 5)
        document.setCopyMoviesIntoDocument(contents.copyMoviesIntoDocument);
    if (contents.hasMorphTargets) {
        document.setMorphTargets(contents.morphTargets);
        document.setSrcImageSet(true);
    }
    if (contents.backgroundColor)
        document.setBackgroundColor(contents.backgroundColor);
    for (const auto& texture : read.moviesNamedOutside)
        document.noteMovieNamedOutsidePackage(texture);
    document.missingTextures() = read.report.missingMovies;
    document.keptPictureFiles() = read.keptPictures;
    document.packagePictureFiles() = read.pictureFiles;
    if (!read.report.missingMovies.empty())
        YKLogWarning("There are missing movies");
}

void apply(VLDocument& document, PackageRead& read) {
    VLUndoRegistrationPause pause(document.undoManager());
    const int32_t v = read.version;
    if (v == 1)
        applyLegacy(document, read);
    else
        applyKeyed(document, read);

    if (v >= 3) {
        if (!read.filter.empty())
            document.filter().readFromFile(read.filter);
        if (!read.composition.empty())
            document.filter().setCompositionDontNotify(read.composition.string());
        // An effect chosen from a composition the package lacks (lost by an earlier save) is named as missing, so
        // that the window says the effect cannot be applied instead of showing the pictures without a word.
        else if (document.filter().isQuartzType() && !read.missingComposition.empty())
            document.filter().setCompositionDontNotify(read.missingComposition.string());
    }
    if (v >= 4 && read.contents.morpher)
        document.setMorpher(read.contents.morpher);
    if (v <= 3)
        for (const auto& target : document.morphTargets())
            target->createTransitionsFromTextures();
    if (v >= 5 && read.contents.renderTimebase)
        document.setRenderTimebase(read.contents.renderTimebase);
    if (!document.morphTargets().empty())
        document.selectMorphTarget(document.morphTargets().front().get());
    if (v <= 3) {
        document.setNeedsTimebaseUpdate(true);
        for (const auto& target : document.morphTargets())
            for (const auto& stack : target->stacks())
                if (stack->isWarp())
                    stack->setAnimated(true);
    }
    if (document.needsTimebaseUpdate()) {
        // Older documents counted time in milliseconds: carry every target over to the render timebase.
        auto milliseconds = YKTimebase::timebaseWithPeriod(YKTimeValueMake(1000, 1));
        for (const auto& target : document.morphTargets())
            target->renderTimebaseChanged(milliseconds);
        document.setNeedsTimebaseUpdate(false);
    }
    // The pictures keep the names the user knows them by: a package that does not say is named the older way.
    document.setPictureLettering(read.contents.pictureLettering);
    for (const auto& target : document.morphTargets())
        target->finishedReadingDocument();
}

// What the user reads when a read fails, naming the package; the log keeps what went wrong in full.
void refuse(const fs::path& package, const std::string& reason, const std::string& sentence, std::string* error) {
    YKLogError("The document {} cannot be opened: {}", package.string(), reason);
    if (error)
        *error = sentence;
}

} // namespace

bool VLReadDocumentPackage(VLDocument& document, const fs::path& package, VLDocumentPackageReadReport* report,
                           std::string* error, const VLDocumentPackageReadProgress& progress) {
    PackageRead read;
    const auto notEnoughMemory = [&] {
        return VLLocalizedString("open_document_not_enough_memory", package.filename().string());
    };
    try {
        readPackage(package, progress, read);
    } catch (const NSException& e) {
        // Damage we did not foresee reads as any other damage.
        refuse(package, e.what(), VLDocumentPackageFailureSentence(e, "open_document_damaged", package), error);
        return false;
    } catch (const std::bad_alloc&) {
        // Nothing of the document changed yet: the other open documents and their unsaved work go on.
        refuse(package, "not enough memory", notEnoughMemory(), error);
        return false;
    }
    try {
        apply(document, read);
    } catch (const NSException& e) {
        // Everything was checked while reading; a model that still refuses what it was given is reported, not
        // thrown at the document machinery.
        refuse(package, e.what(), VLLocalizedString("open_document_damaged", package.filename().string()), error);
        document.undoManager()->removeAllActions();
        return false;
    } catch (const std::bad_alloc&) {
        refuse(package, "not enough memory", notEnoughMemory(), error);
        document.undoManager()->removeAllActions();
        return false;
    }
    document.undoManager()->removeAllActions();
    document.updateChangeCountCleared();
    if (read.report.missingResourceCount > 0)
        YKLogWarning("{} resources of {} could not be found", read.report.missingResourceCount, package.string());
    // Copies of the document that saves killed half-way left beside it are of no use to anyone.
    VLRemoveAbandonedSaves(package);
    if (report)
        *report = std::move(read.report);
    return true;
}

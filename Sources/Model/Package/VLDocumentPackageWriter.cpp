#include "VLDocumentPackageWriter.h"

#include "NSBitmapImageRep.h"
#include "NSBundle.h"
#include "NSException.h"
#include "NSImage.h"
#include "NSString+PaxBase.h"
#include "PMMovieTexture.h"
#include "VLDocument.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageFailure.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictureCarry.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageStaging.h"
#include "VLDocumentPackageStamp.h"
#include "VLWrittenPackageCheck.h"
#include "VLImageFilter.h"
#include "VLImageTool.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "YKCompositionRenderer.h"
#include "YKDebug.h"
#include "YKFileCopy.h"
#include "YKFileReplacement.h"
#include "YKPictureFile.h"
#include "YKResource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double previewSide = 512;
constexpr int32_t thumbnailSide = 128;
/// What a package-info file holds when the resources lack the template: a package of unknown creator.
constexpr const char* defaultPkgInfo = "BNDL????";

// `reason` is for the log; the user reads that the document could not be written, and the system's words for why
// when it refused with `systemError` (an errno value).
[[noreturn]] void fail(const std::string& reason, int systemError = 0) {
    VLDocumentPackageFailure::raiseWriteFailure(reason, systemError);
}

/// Copies a file into the new package, its bytes only: a FAT stick, or a disk reached through FUSE, refuses to take
/// the mode the file had where it came from.
void copyIntoPackage(const fs::path& from, const fs::path& to, const std::string& what) {
    std::error_code error;
    if (!YKCopyFileContents(from, to, error))
        fail("The document could not be saved: " + what + " cannot be copied (" + error.message() + ").",
             error.value());
}

/// Runs one step of the save, unless the options interrupt it there.
void step(const VLDocumentPackageWriteOptions& options, const std::string& name) {
    if (options.allowStep && !options.allowStep(name))
        fail("The document could not be saved: writing " + name + " failed.");
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

/// Flushes a file or a folder to the disk, so that the swap publishes complete contents.
void syncPath(const fs::path& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        fail("The document could not be saved: " + path.filename().string() + " cannot be opened (" +
                 std::strerror(reason) + ").",
             reason);
    }
    const bool synced = ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!synced)
        fail("The document could not be saved: " + path.filename().string() + " cannot be flushed (" +
                 std::strerror(savedErrno) + ").",
             savedErrno);
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        const int reason = errno;
        fail("The document could not be saved: " + path.filename().string() + " cannot be created (" +
                 std::strerror(reason) + ").",
             reason);
    }
    // The first refusal is the one to tell: a failed write leaves the flush and the close failing after it.
    int reason = 0;
    const auto noted = [&reason](bool done) {
        if (!done && reason == 0)
            reason = errno ? errno : EIO;
        return done;
    };
    const bool written = noted(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    const bool flushed = noted(std::fflush(file) == 0) && noted(::fsync(::fileno(file)) == 0);
    const bool closed = noted(std::fclose(file) == 0);
    if (!written || !flushed || !closed)
        fail("The document could not be saved: " + path.filename().string() + " cannot be written (" +
                 std::strerror(reason) + ").",
             reason);
}

void makeFolder(const fs::path& path) {
    std::error_code error;
    std::error_code ignored;
    if (!fs::create_directory(path, error) && !fs::is_directory(path, ignored))
        fail("The document could not be saved: the folder " + path.filename().string() + " cannot be created (" +
                 error.message() + ").",
             error.value());
}

/// The new package gets the permissions of the one it replaces (and its group, where the user may give it),
/// so that a save never changes who may read the document; a new package gets what any new folder of the
/// user's gets. The staging folder was made private by mkdtemp.
void takePermissions(const fs::path& staging, const fs::path& package) {
    struct stat old {};
    mode_t mode = 0777 & ~YKFileCreationMask();
    if (::stat(package.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
        // Before the mode: a change of group may clear the set-group-ID bit.
        if (::chown(staging.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0)
            YKLogWarning("The saved document keeps the user's group, not the group of the one it replaces ({})",
                         std::strerror(errno));
        mode = old.st_mode & 07777;
    }
    // A disk that keeps no mode per file (FAT, exFAT, most FUSE file systems) refuses to be given one: the package
    // then has the mode that disk gives every folder, as the one it replaces had.
    if (::chmod(staging.c_str(), mode) != 0)
        YKLogWarning("The saved document has the mode its disk gives it, not {:o} ({})", mode, std::strerror(errno));
}

/// Flushes every file and folder of the new package, the deepest first, so that the swap publishes contents the
/// disk holds: after a crash just after the swap the package must be whole, the copied files included. Files in
/// `onDisk` are links to files of the package being replaced, which were flushed when they were written: their
/// names are flushed with their folder.
void syncTree(const VLDocumentPackageWriteOptions& options, const fs::path& root, const fs::path& folder,
              const std::set<fs::path>& onDisk) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::file_status status = entry->symlink_status(error);
        if (error)
            break;
        const std::string name = entry->path().lexically_relative(root).string();
        if (status.type() == fs::file_type::directory) {
            syncTree(options, root, entry->path(), onDisk);
        } else if (status.type() == fs::file_type::regular) {
            step(options, "flush " + name);
            if (!onDisk.count(entry->path()))
                syncPath(entry->path(), false);
        }
    }
    if (error)
        fail("The document could not be saved: its files cannot be listed (" + error.message() + ").", error.value());
    step(options,
         folder == root ? std::string("flush package") : "flush " + folder.lexically_relative(root).string() + "/");
    syncPath(folder, true);
}

/// Puts the new package in place of the old one in one step where the file system can exchange two names,
/// else by renaming the old one aside first and back again should the second rename fail. Afterwards the
/// staging path holds the old package (or nothing), which the staging folder removes as it goes.
void swapIntoPlace(VLDocumentPackageStagingFolder& stagingFolder, const fs::path& package) {
    const fs::path& staging = stagingFolder.path();
    std::error_code error;
    const fs::file_status status = fs::symlink_status(package, error);
    // The system's reason for a rename it refused.
    const auto refused = [](const char* what) {
        const int reason = errno;
        fail(std::string("The document could not be saved: ") + what + " (" + std::strerror(reason) + ").", reason);
    };
    if (status.type() == fs::file_type::not_found) {
        if (std::rename(staging.c_str(), package.c_str()) != 0)
            refused("it cannot be moved into place");
        return;
    }
    if (status.type() != fs::file_type::directory)
        VLDocumentPackageFailure::raise("save_place_taken",
                                        "\"" + package.filename().string() + "\" exists and is not a document");
    // Once swapped out, the old package lies under a staging name until this save removes it.
    stagingFolder.lockReplacedPackage(package);
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, package.c_str(), RENAME_EXCHANGE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        refused("it cannot be moved into place");
#endif
    const fs::path aside = staging.string() + ".old";
    if (std::rename(package.c_str(), aside.c_str()) != 0)
        refused("the old document cannot be moved aside");
    if (std::rename(staging.c_str(), package.c_str()) != 0) {
        const int reason = errno;
        std::rename(aside.c_str(), package.c_str());
        errno = reason;
        refused("it cannot be moved into place");
    }
    if (std::rename(aside.c_str(), staging.c_str()) != 0)
        fs::remove_all(aside, error); // the new package is in place: the old one only takes room
}

/// The package put in place at `package` lacks what was written (`lacking`): the disk lost it. The package it replaced
/// (`replaced`, whose stamp was `previous`) goes back to its place, and the save fails; a new package that replaced
/// nothing goes with the staging folder. Where the one replaced cannot be put back, it stays on the disk under its
/// staging name, named in the log.
[[noreturn]] void failNotKept(VLDocumentPackageStagingFolder& stagingFolder, const fs::path& package, bool replaced,
                              const std::optional<VLDocumentPackageStamp>& previous, const std::string& lacking) {
    const std::string reason =
        "The document could not be saved: the disk did not keep what was written to " + package.string() + " (" +
        lacking + ").";
    try {
        if (replaced) {
            swapIntoPlace(stagingFolder, package);
            const auto now = VLDocumentPackageStampOf(package);
            if (!previous || !now || !now->holdsSameDocument(*previous))
                YKLogError("The document {} was put back after a save its disk did not keep, but it does not hold what "
                           "it held before",
                           package.string());
        } else if (std::rename(package.c_str(), stagingFolder.path().c_str()) != 0) {
            YKLogWarning("The incomplete package {} stays where it was written ({})", package.string(),
                         std::strerror(errno));
        }
    } catch (const NSException& e) {
        stagingFolder.keepOnDisk();
        YKLogError("The document {} could not be put back after a save its disk did not keep; it stays at {}: {}",
                   package.string(), stagingFolder.path().string(), e.reason());
    }
    VLDocumentPackageFailure::raise("save_not_kept_by_disk", reason);
}

/// A texture's names before the save, to give back when it fails.
struct TextureNames {
    std::shared_ptr<PMTexture> texture;
    std::string filename;
    std::string resourceKey;
};

/// The resources of copied movies, whose package path becomes the final one after the swap.
struct CopiedMovie {
    std::shared_ptr<YKResource> resource;
    std::shared_ptr<PMMovieTexture> texture;
};

struct Save {
    VLDocument& document;
    fs::path package; // the final place
    fs::path staging;
    const VLDocumentPackageWriteOptions& options;
    VLDocumentArchiveContents contents;
    std::vector<TextureNames> previousNames;
    std::vector<CopiedMovie> copiedMovies;
    /// The resource of each movie file written so far: images showing the same movie share one copy.
    std::map<std::string, std::shared_ptr<YKResource>> movieResources;
    /// The package as the save was asked for it: a link to the final place, perhaps.
    fs::path named;
    /// Kept picture files copied in, with their names in the new package.
    std::vector<std::pair<VLKeptPictureFile*, std::string>> keptPictures;
    /// Whether the composition copied in was a package's own (the one the document was read from or last saved).
    bool copiedPackagesComposition = false;
    /// The document's package files of its pictures as the read or the last save left them, by texture.
    std::unordered_map<const PMTexture*, const VLPackagePictureFile*> packagedPictures;
    /// The picture files of the new package, with their names in it: the package files once it is in place.
    std::vector<std::pair<VLPackagePictureFile, std::string>> newPictureFiles;
    /// The pictures linked in from the package being replaced.
    std::set<fs::path> linkedPictures;

    /// Whether an image shows the movie at `moviePath` by the user's choice, not because the opened package named
    /// it outside itself.
    bool userChose(const std::string& moviePath) const {
        for (const auto& target : document.morphTargets())
            for (const auto& texture : target->textures())
                if (auto movie = std::dynamic_pointer_cast<PMMovieTexture>(texture);
                    movie && !document.isMovieNamedOutsidePackage(*movie) &&
                    (movie->absoluteMoviePath().empty() ? movie->resourceKey() : movie->absoluteMoviePath()) ==
                        moviePath)
                    return true;
        return false;
    }

    void writeMovie(const std::shared_ptr<PMMovieTexture>& texture, uint64_t n) {
        std::string moviePath = texture->absoluteMoviePath();
        if (moviePath.empty())
            moviePath = texture->resourceKey();
        const std::string relative = moviePath.empty() ? std::string() : yk_relativePathFrom(moviePath, package.string());
        texture->setResourceKey(moviePath);
        texture->setFilename(relative);
        if (auto written = movieResources.find(moviePath); written != movieResources.end()) {
            if (written->second->storageType() == YKResource::YKResourceStorageInternal)
                copiedMovies.push_back({written->second, texture});
            return;
        }
        auto resource = YKResource::resource();
        resource->setSourceFilename(moviePath);
        movieResources.emplace(moviePath, resource);
        // A movie copied in by an earlier save lies in the package this save replaces: referenced there, it would
        // go with the old package. It is carried into the new one whatever the setting. A movie from anywhere
        // else is copied in only when the user chose it; one the opened package named stays where it is, so that
        // a document received from someone never carries the user's own files away with it.
        const bool inOldPackage = !moviePath.empty() && VLDocumentPackage::resolvesInside(package, moviePath);
        const bool chosenByUser = userChose(moviePath);
        if (document.copyMoviesIntoDocument() && !inOldPackage && !chosenByUser)
            YKLogWarning("The movie {} stays where it is: the document named it, and only movies the user chose are "
                         "copied in",
                         moviePath);
        if (inOldPackage || (document.copyMoviesIntoDocument() && chosenByUser)) {
            std::string extension = fs::path(moviePath).extension().string();
            if (!extension.empty())
                extension.erase(0, 1); // the dot
            const std::string name = VLDocumentPackage::movieFileName(n, extension);
            resource->setStorageType(YKResource::YKResourceStorageInternal);
            resource->setDocumentPath(staging);
            resource->setInternalFilename(name);
            if (isFile(moviePath)) {
                step(options, "movie " + name);
                std::error_code error;
                if (!resource->writeInternalResourceFileToDocument(&error))
                    fail("The document could not be saved: the movie " + moviePath + " cannot be copied into it (" +
                             error.message() + ").",
                         error.value());
            } else {
                YKLogWarning("The movie {} is missing and cannot be copied into the document", moviePath);
            }
            copiedMovies.push_back({resource, texture});
        } else {
            resource->setStorageType(YKResource::YKResourceStorageExternal);
            resource->setDocumentPath(package);
            resource->updateExternalReferences();
        }
        contents.resources.emplace_back(moviePath, resource);
    }

    /// A picture file that could not be read when the document was opened goes into the new package as it was,
    /// instead of the placeholder its texture shows: the user's picture is not lost by saving. Only a file that
    /// still lies inside the package it came from is copied; else the placeholder is written after all.
    bool copyKeptPicture(const PMTexture& texture, const std::string& name) {
        VLKeptPictureFile* kept = document.keptPictureFileFor(texture);
        if (!kept)
            return false;
        if (!isFile(kept->file) || !VLDocumentPackage::resolvesInside(kept->package, kept->file)) {
            YKLogWarning("The unreadable picture {} is gone; the placeholder is saved in its place",
                         kept->file.string());
            return false;
        }
        step(options, "picture " + name);
        copyIntoPackage(kept->file, staging / name, "the picture " + name);
        keptPictures.push_back({kept, name}); // flushed with the whole package before the swap
        return true;
    }

    void indexPackagedPictures() {
        if (!options.carriesUnchangedPictures)
            return;
        for (const auto& record : document.packagePictureFiles())
            if (const auto texture = record.texture.lock())
                packagedPictures.emplace(texture.get(), &record);
    }

    /// Puts the file that holds the texture's picture into the new package without encoding it, when the texture
    /// still shows the bitmap that file was read from or written from, and the file still holds the same bytes.
    bool carryPicture(const PMTexture& texture, const std::string& name) {
        const auto found = packagedPictures.find(&texture);
        if (found == packagedPictures.end())
            return false;
        const VLPackagePictureFile& from = *found->second;
        // Another picture now (replaced, or reduced): encoded.
        if (!texture.imageRep() || from.picture.lock() != texture.imageRep())
            return false;
        // Linked only out of the package this save replaces, which goes with the swap: two documents that both
        // stay never share a file that a program editing one in place would change in the other.
        std::error_code error;
        const bool mayLink = fs::equivalent(from.file.parent_path(), package, error);
        std::string why;
        const VLPictureCarry carried = VLCarryPackagePictureFile(from, staging / name, mayLink, &why);
        if (carried == VLPictureCarry::notCarried) {
            YKLogWarning("The picture {} is encoded anew instead of taken from {}: {}", name, from.file.string(), why);
            return false;
        }
        if (carried == VLPictureCarry::linked)
            linkedPictures.insert(staging / name);
        newPictureFiles.emplace_back(from, name);
        return true;
    }

    void encodePicture(const std::shared_ptr<PMTexture>& texture, const std::string& name) {
        const fs::path file = staging / name;
        // A new file: what a failed carry left there is never written through.
        std::error_code ignored;
        fs::remove(file, ignored);
        std::string error;
        if (!VLDocumentPackageWritePicture(*texture->imageRep(), file, &error))
            fail("The document could not be saved: the picture " + name + " cannot be written (" + error + ").");
        if (auto record = VLPackagePictureFileAt(texture, texture->imageRep(), file))
            newPictureFiles.emplace_back(std::move(*record), name);
    }

    void writePicture(const std::shared_ptr<PMTexture>& texture, uint64_t n) {
        const std::string name = VLDocumentPackage::pictureFileName(n);
        if (!copyKeptPicture(*texture, name)) {
            if (texture->imageRep()) {
                step(options, "picture " + name);
                if (!carryPicture(*texture, name))
                    encodePicture(texture, name);
            } else {
                YKLogWarning("A texture without a picture is saved without its file {}", name);
            }
        }
        auto resource = YKResource::resource();
        resource->setStorageType(YKResource::YKResourceStorageInternal);
        resource->setInternalFilename(name);
        contents.resources.emplace_back(name, resource);
        texture->setResourceKey(name);
        texture->setFilename(name);
    }

    void writeTextures() {
        uint64_t n = 1;
        for (const auto& target : document.morphTargets()) {
            for (const auto& texture : target->textures()) {
                previousNames.push_back({texture, texture->filename(), texture->resourceKey()});
                if (auto movie = std::dynamic_pointer_cast<PMMovieTexture>(texture))
                    writeMovie(movie, n);
                else
                    writePicture(texture, n);
                ++n;
            }
        }
    }

    void writeArchive() {
        contents.hasMorphTargets = true;
        contents.morphTargets = document.morphTargets();
        contents.backgroundColor = document.backgroundColor();
        contents.morpher = document.morpher();
        contents.renderWidth = document.renderWidth();
        contents.renderHeight = document.renderHeight();
        contents.usesBackgroundColor = document.usesBackgroundColor();
        contents.copyMoviesIntoDocument = document.copyMoviesIntoDocument();
        contents.pictureLettering = document.pictureLettering();
        contents.renderTimebase = document.renderTimebase();
        step(options, "version");
        writeBytes(staging / VLDocumentPackage::versionFileName,
                   VLDocumentPackage::versionData(VLDocumentPackage::currentVersion));
        step(options, "data.archive");
        writeBytes(staging / VLDocumentPackage::dataArchiveName, VLEncodeDocumentArchive(contents));
    }

    void writeFilter() {
        step(options, "filter");
        if (!document.filter().writeToFile(staging / VLDocumentPackage::filterFileName))
            fail("The document could not be saved: the filter settings cannot be written.");
        // Where the file is now: the package it came from may have been renamed since it was read.
        const fs::path composition = document.filter().compositionNow();
        // The package's own composition is copied only when it is a file of the package: a link in it that leads
        // elsewhere would copy any file of the user's into the document.
        const bool packages = VLDocumentPackage::namesInside(package, composition) ||
                              VLDocumentPackage::namesInside(named, composition);
        if (isFile(composition) && packages && !VLDocumentPackage::resolvesInside(package, composition)) {
            YKLogWarning("The composition {} leads out of the document and is left out", composition.string());
        } else if (isFile(composition)) {
            // Copied byte for byte: a composition of another program's format is kept as it came.
            step(options, "composition");
            copyIntoPackage(composition, staging / VLDocumentPackage::compositionFileName, "the composition");
            copiedPackagesComposition = composition.filename() == VLDocumentPackage::compositionFileName &&
                                        isFile(composition.parent_path() / VLDocumentPackage::dataArchiveName);
        } else if (document.filter().isQuartzType() && !composition.empty()) {
            YKLogWarning("The image effect's composition {} is missing and is saved without it", composition.string());
            if (options.tellLeftOut)
                options.tellLeftOut(VLLocalizedString("save_composition_missing", composition.filename().string()));
        }
    }

    void writePkgInfo() {
        const fs::path folder = staging / VLDocumentPackage::contentsFolderName;
        makeFolder(folder);
        step(options, "PkgInfo");
        const fs::path destination = folder / VLDocument::pkgInfoName();
        if (auto template_ = NSBundle::mainBundle()->pathForResource(VLDocument::pkgInfoName(), "template")) {
            copyIntoPackage(*template_, destination, "the package information");
        } else {
            const std::string bytes = defaultPkgInfo;
            writeBytes(destination, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
    }

    void writePng(const NSBitmapImageRep& picture, const fs::path& path, const std::string& name) {
        step(options, name);
        YKPictureWriteOptions png;
        png.format = "png";
        std::string error;
        if (!YKWritePictureFile(picture, path, png, &error))
            fail("The document could not be saved: the " + name + " cannot be written (" + error + ").");
    }

    void writePreviews() {
        const double w = document.renderWidth(), h = document.renderHeight();
        const double m = static_cast<float>(std::max(w, h));
        if (!options.writesPreviews || !(m > 0))
            return;
        const double width = w / m * previewSide, height = h / m * previewSide;
        const auto composition = NSBundle::mainBundle()->pathForResource("quicklook", "qtz");
        auto renderer = composition ? YKCompositionRenderer::rendererWithCompositionPath(
                                          *composition, static_cast<uint32_t>(width), static_cast<uint32_t>(height))
                                    : nullptr;
        if (!renderer) {
            YKLogWarning("The document is saved without a preview: the preview composition cannot be rendered");
            return;
        }
        std::shared_ptr<NSImage> a = std::make_shared<NSImage>(CGSize{width, height});
        std::shared_ptr<NSImage> b = std::make_shared<NSImage>(CGSize{width, height});
        if (!document.morphTargets().empty()) {
            const auto& textures = document.morphTargets().front()->textures();
            if (textures.size() >= 1 && textures[0]->previewImage())
                a = textures[0]->previewImage();
            if (textures.size() >= 2 && textures[1]->previewImage())
                b = textures[1]->previewImage();
        }
        renderer->setValueForInputKey(a, "imageA");
        renderer->setValueForInputKey(b, "imageB");
        renderer->setValueForInputKey(a, "previewImage");
        auto preview = renderer->bitmapImageForTime(0);
        if (!preview) {
            YKLogWarning("The document is saved without a preview: the preview composition gave no picture");
            return;
        }
        const fs::path folder = staging / VLDocumentPackage::quicklookFolderName;
        makeFolder(folder);
        writePng(*preview, folder / VLDocumentPackage::previewFileName, "preview");
        if (auto thumbnail = VLImageTool::repFromRep(preview, thumbnailSide))
            writePng(*thumbnail, folder / VLDocumentPackage::thumbnailFileName, "thumbnail");
    }

    void restoreNames() {
        for (const auto& names : previousNames) {
            names.texture->setFilename(names.filename);
            names.texture->setResourceKey(names.resourceKey);
        }
    }

    void adoptFinalPlace() {
        // The document stands for the new package now; the one its composition came from may be moved or deleted.
        if (copiedPackagesComposition)
            document.filter().setCompositionDontNotify((package / VLDocumentPackage::compositionFileName).string());
        std::vector<VLPackagePictureFile> pictureFiles;
        pictureFiles.reserve(newPictureFiles.size());
        for (auto& [record, name] : newPictureFiles) {
            record.file = package / name;
            pictureFiles.push_back(std::move(record));
        }
        document.packagePictureFiles() = std::move(pictureFiles);
        for (const auto& [kept, name] : keptPictures) {
            kept->package = package;
            kept->file = package / name;
        }
        for (const auto& copied : copiedMovies) {
            copied.resource->setDocumentPath(package);
            if (isFile(copied.resource->absoluteInternalFilename()))
                copied.texture->setAbsoluteMoviePath(copied.resource->absoluteInternalFilename());
        }
    }
};

} // namespace

bool VLWriteDocumentPackage(VLDocument& document, const fs::path& path, const VLDocumentPackageWriteOptions& options,
                            std::string* error, VLDocumentPackageStamp* written) {
    // Absolute, so that the movies' relative paths start from the package wherever the program runs from.
    fs::path package = VLDocumentPackageAbsolutePath(path);
    if (package.empty()) {
        if (error)
            *error = VLLocalizedString("save_document_no_name");
        return false;
    }
    Save save{document, package, {}, options, {}, {}, {}, {}, package, {}, false, {}, {}, {}};
    try {
        const fs::path place = VLDocumentPackageSavePlace(package);
        if (place.empty())
            VLDocumentPackageFailure::raise("save_link_broken", "\"" + package.filename().string() +
                                                                    "\" is a link to a place that does not exist");
        package = save.package = place;
        // Copies left by saves that were killed go first: they take the room this one needs.
        VLRemoveAbandonedSaves(package);
        VLDocumentPackageStagingFolder staging(package);
        save.staging = staging.path();
        save.indexPackagedPictures();
        save.writeTextures();
        save.writeArchive();
        save.writeFilter();
        save.writePkgInfo();
        save.writePreviews();
        takePermissions(staging.path(), package);
        syncTree(options, staging.path(), staging.path(), save.linkedPictures);
        // Taken before the swap, which keeps every file as it is: the package this save put in place, even should
        // another save replace it at once.
        const auto stamp = VLDocumentPackageStampOf(staging.path());
        const auto writtenFiles = VLWrittenPackage::of(staging.path());
        if (!writtenFiles)
            fail("The document could not be saved: its new files cannot be listed.");
        const auto previous = VLDocumentPackageStampOf(package);
        std::error_code ignored;
        const bool replaces = fs::is_directory(package, ignored);
        step(options, "swap");
        swapIntoPlace(staging, package);
        if (options.afterSwap)
            options.afterSwap(package);
        if (const std::string lacking = writtenFiles->whatIsLackingAt(package); !lacking.empty())
            failNotKept(staging, package, replaces, previous, lacking);
        if (written && stamp)
            *written = *stamp;
        // The new package is in place, whole, from here on: nothing after this fails the save.
        save.adoptFinalPlace();
        try {
            step(options, "flush folder");
            syncPath(package.parent_path(), true);
        } catch (const NSException& e) {
            YKLogWarning("The saved document {} is in place, but its folder could not be flushed: {}", package.string(),
                         e.reason());
        }
    } catch (const NSException& e) {
        save.restoreNames();
        if (error)
            *error = VLDocumentPackageFailureSentence(e, "save_document_not_written", package);
        YKLogError("Saving {} failed: {}", package.string(), e.what());
        return false;
    }
    document.updateChangeCountCleared();
    return true;
}

bool VLDocumentPackageCanBeSavedInPlace(const fs::path& path, fs::path* unwritableFolder) {
    const fs::path package = VLDocumentPackageSavePlace(VLDocumentPackageAbsolutePath(path));
    if (package.empty())
        return true; // the save itself says what is wrong with the path
    const fs::path folder = package.parent_path();
    std::error_code error;
    fs::path unwritable;
    // A folder that is not there (moved away with the package, say) is no folder the user may not write: the save
    // itself says that it is missing.
    if (::access(folder.c_str(), W_OK) != 0 && errno != ENOENT && errno != ENOTDIR)
        unwritable = folder;
    else if (fs::exists(package, error) && ::access(package.c_str(), W_OK) != 0)
        unwritable = package;
    if (unwritable.empty())
        return true;
    if (unwritableFolder)
        *unwritableFolder = unwritable;
    return false;
}

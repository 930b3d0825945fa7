/*
 * Saves a document as a package by writing a complete new folder beside the final place and then
 * swapping the two. Textures are written first, since this fills the resource list and gives the
 * textures the names that the archive then encodes; filter, package information and previews
 * follow. Each failure is raised as an exception to the entry function, which gives the textures
 * their old names back and reports the reason. The staging folder is removed at the end in either
 * case, and by then holds the unfinished or the replaced package.
 */
#include "VLDocumentPackageWriter.h"

#include "NSBitmapImageRep.h"
#include "NSBundle.h"
#include "NSException.h"
#include "NSImage.h"
#include "NSString+PaxBase.h"
#include "PMMovieTexture.h"
#include "VLDocument.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictures.h"
#include "VLImageFilter.h"
#include "VLImageTool.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "YKCompositionRenderer.h"
#include "YKDebug.h"
#include "YKPictureFile.h"
#include "YKResource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Length of the preview's longer side in pixels; the shorter one follows the render proportions.
constexpr double previewSide = 512;
constexpr int32_t thumbnailSide = 128;
/// What a package-info file holds when the resources lack the template: a package of unknown creator.
constexpr const char* defaultPkgInfo = "BNDL????";

// The exception name marks the reason as a sentence for the user: the entry function passes such
// reasons on unchanged and replaces others with a general text.
[[noreturn]] void fail(const std::string& reason) {
    NSException::raise(VLDocumentPackageException, reason);
}

/// Runs one step of the save, unless the options interrupt it there.
void step(const VLDocumentPackageWriteOptions& options, const std::string& name) {
    // A refused step raises the same exception as a real write failure and so takes the same way
    // out. Without the callback every step runs.
    if (options.allowStep && !options.allowStep(name))
        fail("The document could not be saved: writing " + name + " failed.");
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

/// Flushes a file or a folder to the disk, so that the swap publishes complete contents.
void syncPath(const fs::path& path, bool directory) {
    // Reading rights are enough to flush a descriptor, and O_DIRECTORY makes the open fail if the
    // path is not a folder.
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        fail("The document could not be saved: " + path.filename().string() + " cannot be opened (" +
             std::strerror(errno) + ").");
    const bool synced = ::fsync(fd) == 0;
    // Kept because close may overwrite errno before the message is built.
    const int savedErrno = errno;
    ::close(fd);
    if (!synced)
        fail("The document could not be saved: " + path.filename().string() + " cannot be flushed (" +
             std::strerror(savedErrno) + ").");
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        fail("The document could not be saved: " + path.filename().string() + " cannot be created (" +
             std::strerror(errno) + ").");
    // The three results are collected and tested only after fclose, so the file is closed even
    // when writing failed. An empty vector is a valid, empty file.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fflush hands the stream's buffer to the system and fsync sends it to the disk; the other way
    // round the last bytes could be missed.
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed)
        fail("The document could not be saved: " + path.filename().string() + " cannot be written.");
}

void makeFolder(const fs::path& path) {
    // create_directory returns false for a folder that already exists, so the second test accepts
    // that case and fails only if there is no folder.
    std::error_code error;
    if (!fs::create_directory(path, error) && !fs::is_directory(path, error))
        fail("The document could not be saved: the folder " + path.filename().string() + " cannot be created.");
}

/// The folder the new package is written into: beside the final one, so the swap stays on one file system.
class StagingFolder {
public:
    // Creates the folder or raises. On a raise the destructor does not run, and nothing has been
    // made that it would have to remove.
    explicit StagingFolder(const fs::path& package) {
        // A bare name has no parent path, and its neighbour then belongs in the current folder.
        const fs::path parent = package.has_parent_path() ? package.parent_path() : fs::path(".");
        // For /p/A.morph the pattern is /p/.A.morph.saving-XXXXXX. mkdtemp replaces the six X in
        // the string itself, which is why it is a writable string and becomes the path afterwards.
        std::string pattern = (parent / ("." + package.filename().string() + ".saving-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            fail("The document could not be saved: no folder can be made beside it (" +
                 std::string(std::strerror(errno)) + ").");
        path_ = pattern;
    }
    // Removes whatever lies at the path by then. The error_code form matters because this also
    // runs while an exception is passing through, and a leftover folder does not fail the save.
    ~StagingFolder() {
        std::error_code error;
        if (!path_.empty())
            fs::remove_all(path_, error);
    }
    // A copy would delete the same folder a second time, possibly while the other still uses it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// Puts the new package in place of the old one in one step where the file system can exchange two names,
/// else by renaming the old one aside first and back again should the second rename fail. Afterwards the
/// staging path holds the old package (or nothing), which the caller removes.
void swapIntoPlace(const fs::path& staging, const fs::path& package) {
    std::error_code error;
    // Does not follow links, so a symbolic link at the destination is refused below as not being a
    // folder, even if it leads to one.
    const fs::file_status status = fs::symlink_status(package, error);
    if (status.type() == fs::file_type::not_found) {
        if (std::rename(staging.c_str(), package.c_str()) != 0)
            fail("The document could not be saved: it cannot be moved into place (" +
                 std::string(std::strerror(errno)) + ").");
        return;
    }
    if (status.type() != fs::file_type::directory)
        fail("The document could not be saved: \"" + package.filename().string() +
             "\" exists and is not a document.");
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, package.c_str(), RENAME_EXCHANGE) == 0)
        return;
    // These codes mean that the system or file system cannot exchange names, and lead on to the
    // renames below. Any other error is a real failure.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        fail("The document could not be saved: it cannot be moved into place (" +
             std::string(std::strerror(errno)) + ").");
#endif
    // Derived from the unique staging name, so it also lies in the same parent folder.
    const fs::path aside = staging.string() + ".old";
    if (std::rename(package.c_str(), aside.c_str()) != 0)
        fail("The document could not be saved: the old document cannot be moved aside (" +
             std::string(std::strerror(errno)) + ").");
    if (std::rename(staging.c_str(), package.c_str()) != 0) {
        // Taken before the rename back, which may change errno.
        const std::string reason = std::strerror(errno);
        std::rename(aside.c_str(), package.c_str());
        fail("The document could not be saved: it cannot be moved into place (" + reason + ").");
    }
    // The staging name became free with the rename before, so the old package moves there and is
    // deleted with the staging folder.
    std::rename(aside.c_str(), staging.c_str());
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

// State shared by the steps of one save. The document and the options are references and must
// outlive it. The steps run in the order used by the entry function: contents collects the
// resources until writeArchive encodes it, and the two lists serve the way back after a failure
// and the final step after the swap.
struct Save {
    VLDocument& document;
    fs::path package; // the final place
    fs::path staging;
    const VLDocumentPackageWriteOptions& options;
    VLDocumentArchiveContents contents;
    std::vector<TextureNames> previousNames;
    std::vector<CopiedMovie> copiedMovies;

    // Records one movie texture, either copied into the package or referenced where it lies. The
    // number n is used just for the name of a copy.
    void writeMovie(const std::shared_ptr<PMMovieTexture>& texture, uint64_t n) {
        std::string moviePath = texture->absoluteMoviePath();
        if (moviePath.empty())
            moviePath = texture->resourceKey();
        // Measured from the final package, not from the staging folder, whose name is gone after
        // the save.
        const std::string relative = moviePath.empty() ? std::string() : yk_relativePathFrom(moviePath, package.string());
        auto resource = YKResource::resource();
        resource->setSourceFilename(moviePath);
        // A movie copied in by an earlier save lies in the package this save replaces: referenced there, it would
        // go with the old package. It is carried into the new one whatever the setting.
        const bool inOldPackage = !moviePath.empty() && VLDocumentPackage::resolvesInside(package, moviePath);
        if (document.copyMoviesIntoDocument() || inOldPackage) {
            // For "clip.mov" the library returns ".mov", while the name function is given "mov".
            std::string extension = fs::path(moviePath).extension().string();
            if (!extension.empty())
                extension.erase(0, 1); // the dot
            const std::string name = VLDocumentPackage::movieFileName(n, extension);
            resource->setStorageType(YKResource::YKResourceStorageInternal);
            // The copy must land in the new package, so the resource points at the staging folder
            // for now; adoptFinalPlace sets the final one after the swap.
            resource->setDocumentPath(staging);
            resource->setInternalFilename(name);
            // A missing movie does not stop the save: the resource is recorded under its new name,
            // just without a file, and the texture keeps its key.
            if (isFile(moviePath)) {
                step(options, "movie " + name);
                if (!resource->writeInternalResourceFileToDocument())
                    fail("The document could not be saved: the movie " + moviePath + " cannot be copied into it.");
            } else {
                YKLogWarning("The movie {} is missing and cannot be copied into the document", moviePath);
            }
            copiedMovies.push_back({resource, texture});
        } else {
            resource->setStorageType(YKResource::YKResourceStorageExternal);
            // External references are worked out from the place the package will have, so the
            // final path is set before they are updated.
            resource->setDocumentPath(package);
            resource->updateExternalReferences();
        }
        contents.resources.emplace_back(moviePath, resource);
        // Must equal the key the resource was stored under just above, since the reader finds the
        // resource through it.
        texture->setResourceKey(moviePath);
        texture->setFilename(relative);
    }

    // Writes the picture under a numbered name that serves as file name, resource key and texture
    // name at once. A texture without a picture still gets its entry; on opening, the reader finds
    // no file and puts in the placeholder.
    void writePicture(const std::shared_ptr<PMTexture>& texture, uint64_t n) {
        const std::string name = VLDocumentPackage::pictureFileName(n);
        if (texture->imageRep()) {
            step(options, "picture " + name);
            std::string error;
            if (!VLDocumentPackageWritePicture(*texture->imageRep(), staging / name, &error))
                fail("The document could not be saved: the picture " + name + " cannot be written (" + error + ").");
        } else {
            YKLogWarning("A texture without a picture is saved without its file {}", name);
        }
        auto resource = YKResource::resource();
        resource->setStorageType(YKResource::YKResourceStorageInternal);
        resource->setInternalFilename(name);
        contents.resources.emplace_back(name, resource);
        texture->setResourceKey(name);
        texture->setFilename(name);
    }

    void writeTextures() {
        // Runs on through all targets and counts movies and pictures alike, so numbers never
        // repeat: a picture and a movie in the first target get 1 and 2, a picture in the second
        // gets 3.
        uint64_t n = 1;
        for (const auto& target : document.morphTargets()) {
            for (const auto& texture : target->textures()) {
                // Noted before the texture is written, so that restoreNames also covers the one
                // whose writing fails halfway.
                previousNames.push_back({texture, texture->filename(), texture->resourceKey()});
                if (auto movie = std::dynamic_pointer_cast<PMMovieTexture>(texture))
                    writeMovie(movie, n);
                else
                    writePicture(texture, n);
                ++n;
            }
        }
    }

    // Collects the remaining document settings and encodes everything. It has to follow
    // writeTextures, because the encoded targets must carry the new resource keys.
    void writeArchive() {
        contents.hasMorphTargets = true;
        contents.morphTargets = document.morphTargets();
        contents.backgroundColor = document.backgroundColor();
        contents.morpher = document.morpher();
        contents.renderWidth = document.renderWidth();
        contents.renderHeight = document.renderHeight();
        contents.usesBackgroundColor = document.usesBackgroundColor();
        contents.copyMoviesIntoDocument = document.copyMoviesIntoDocument();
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
        // The composition is optional; without a file at that path the package simply has none,
        // and the reader tests for it in the same way.
        const fs::path composition = document.filter().composition();
        if (isFile(composition)) {
            // Copied byte for byte: a composition of another program's format is kept as it came.
            step(options, "composition");
            std::error_code error;
            if (!fs::copy_file(composition, staging / VLDocumentPackage::compositionFileName, error))
                fail("The document could not be saved: the composition cannot be copied (" + error.message() + ").");
        }
    }

    void writePkgInfo() {
        const fs::path folder = staging / VLDocumentPackage::contentsFolderName;
        makeFolder(folder);
        step(options, "PkgInfo");
        const fs::path destination = folder / VLDocument::pkgInfoName();
        // The template from the program's resources is preferred; the built-in text is written
        // only if the bundle has none.
        if (auto template_ = NSBundle::mainBundle()->pathForResource(VLDocument::pkgInfoName(), "template")) {
            std::error_code error;
            if (!fs::copy_file(*template_, destination, error))
                fail("The document could not be saved: the package information cannot be written (" +
                     error.message() + ").");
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

    // Renders the preview and its thumbnail from the first two textures of the first target. No
    // composition, renderer or rendered picture means a save without preview and a warning, but a
    // picture that exists and cannot be written fails the save.
    void writePreviews() {
        const double w = document.renderWidth(), h = document.renderHeight();
        const double m = static_cast<float>(std::max(w, h));
        // Written as a negation so that a size that is not a number is turned away along with 0 x
        // 0; the division below needs a positive value.
        if (!options.writesPreviews || !(m > 0))
            return;
        // A 1920 x 1080 document has m = 1920 and gives 512 x 288.
        const double width = w / m * previewSide, height = h / m * previewSide;
        const auto composition = NSBundle::mainBundle()->pathForResource("quicklook", "qtz");
        auto renderer = composition ? YKCompositionRenderer::rendererWithCompositionPath(
                                          *composition, static_cast<uint32_t>(width), static_cast<uint32_t>(height))
                                    : nullptr;
        if (!renderer) {
            YKLogWarning("The document is saved without a preview: the preview composition cannot be rendered");
            return;
        }
        // Empty images of the preview's size stand in where the target has fewer than two textures
        // or one has no preview image.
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

    // Undoes what writeMovie and writePicture changed in the textures, so that after a failed save
    // the model again names the files it had before.
    void restoreNames() {
        for (const auto& names : previousNames) {
            names.texture->setFilename(names.filename);
            names.texture->setResourceKey(names.resourceKey);
        }
    }

    // Valid only after the swap, when the copies lie under the final path. Movies that were
    // missing have no file there and keep the path they had.
    void adoptFinalPlace() {
        for (const auto& copied : copiedMovies) {
            copied.resource->setDocumentPath(package);
            if (isFile(copied.resource->absoluteInternalFilename()))
                copied.texture->setAbsoluteMoviePath(copied.resource->absoluteInternalFilename());
        }
    }
};

} // namespace

// Returns true once the new package is in place. On failure it returns false, with the reason in
// error if given; up to the swap the package already on disk is not altered.
bool VLWriteDocumentPackage(VLDocument& document, const fs::path& path, const VLDocumentPackageWriteOptions& options,
                            std::string* error) {
    // Absolute, so that the movies' relative paths start from the package wherever the program runs from.
    std::error_code absoluteError;
    fs::path package = path.empty() ? path : fs::absolute(path, absoluteError).lexically_normal();
    // A trailing slash leaves the last part empty, so "/p/A.morph/" is cut to "/p/A.morph";
    // otherwise the staging folder would be made inside the package.
    if (!package.empty() && package.filename().empty())
        package = package.parent_path(); // "A.morph/"
    if (package.empty() || package.filename().empty() || package == package.root_path()) {
        if (error)
            *error = "The document could not be saved: it has no name.";
        return false;
    }
    Save save{document, package, {}, options, {}, {}, {}};
    try {
        // Declared inside the try block, so the folder is removed before the handler runs.
        StagingFolder staging(package);
        save.staging = staging.path();
        save.writeTextures();
        save.writeArchive();
        save.writeFilter();
        save.writePkgInfo();
        save.writePreviews();
        // Flushes the folder's own entries before the swap makes them the document.
        syncPath(staging.path(), true);
        step(options, "swap");
        swapIntoPlace(staging.path(), package);
        // The swap changes names in the parent folder, so that folder needs a flush of its own for
        // the exchange to last.
        if (package.has_parent_path())
            syncPath(package.parent_path(), true);
        save.adoptFinalPlace();
    } catch (const NSException& e) {
        save.restoreNames();
        if (error)
            *error = e.name() == VLDocumentPackageException
                         ? e.reason()
                         : VLLocalizedStringWith("save_document_not_written", package.filename().string());
        YKLogError("Saving {} failed: {}", package.string(), e.what());
        return false;
    }
    // Reached only after success, so a failed save leaves the document marked as edited.
    document.updateChangeCountCleared();
    return true;
}

#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PMTexture;
class VLDocument;

/// What opening a package found that the user should hear of. The document itself keeps the movie textures
/// whose movie could not be opened (`missingTextures`), to offer them for replacement when its window opens.
struct VLDocumentPackageReadReport {
    int32_t version = 0;
    /// Pictures and movies the package names but that could not be found (a resource key without a resource
    /// counts too). The user is told once, however many there are.
    int32_t missingResourceCount = 0;
    /// Pictures that could not be found or read, by their file name: the placeholder took their place.
    std::vector<std::string> replacedPictures;
    /// The pictures among them that could not be found at all (the others are in `unreadablePictures`). Missing
    /// movies are not pictures: they are in `missingMovies`, offered to be found again.
    std::vector<std::string> missingPictures;
    /// The pictures among them that the package holds but that could not be read (damaged, of a kind no reader
    /// takes, or beyond the memory a document's pictures may take), each with the reason as the reader gave it
    /// (for the log: it may be a library's words). The user is told which; their files stay in the package
    /// through later saves until the image is replaced.
    struct UnreadablePicture {
        std::string fileName;
        std::string reason;
    };
    std::vector<UnreadablePicture> unreadablePictures;
    /// Movie textures whose movie could not be opened; they stay in the model, showing their last picture.
    std::vector<std::shared_ptr<PMTexture>> missingMovies;
    /// Why each of them could not be opened, in the same order (a text for the user).
    std::vector<std::string> missingMovieReasons;
    /// What an old document held that this program cannot read and left out, one sentence each.
    std::vector<std::string> skipped;

    /// Whether anything the package names, picture or movie, could not be found.
    bool showsMissingResourcesWarning() const { return missingResourceCount > 0; }
};

/// What the command-line renderer says after opening a document with missing pictures or movies.
inline constexpr const char* VLMissingResourcesWarningTitle = "Some Resources (Image/Videos) could not be found";

/// Opens a document package of version 1 to 5 into a freshly made document.
///
/// Everything is read and checked before the document changes: nothing at `package` (the sentence names the whole
/// path then, and says that it does not exist), a folder that is not a package, a version file
/// that cannot be read or names a version outside 1 ... 5, or a damaged data archive answer false, and the
/// document stays as it was. `error` then holds one sentence for the user that names the package and says what
/// to do; what went wrong in full (the system's or a library's words) goes to the log. Missing or unreadable pictures
/// never fail the read (the placeholder takes their place); nor do movies that cannot be opened (they are listed).
/// Picture file names from the archive never lead out of the package; a movie the user keeps elsewhere may.
///
/// The decoded pictures and movie frames together may take at most YKDecodedTotalSizeLimit() bytes: a picture
/// beyond it is replaced as an unreadable one, its reason naming the limit. Pictures or movies the package names
/// more than once are decoded once. Running out of memory is answered like any other failure.
///
/// The read registers no undo and leaves the document unchanged in the eyes of the save machinery. Once it has
/// read the package, it removes what saves killed half-way left beside it (see VLRemoveAbandonedSaves).
///
/// `progress`, when given, is told the file name of each picture or movie before it is loaded (the slow part of
/// a read), with how many of them are loaded already and how many there are in all, so that a caller on the main
/// thread can keep a progress dialog alive and show how far the read is.
using VLDocumentPackageReadProgress =
    std::function<void(const std::string& fileName, uint64_t loaded, uint64_t count)>;
bool VLReadDocumentPackage(VLDocument& document, const std::filesystem::path& package,
                           VLDocumentPackageReadReport* report = nullptr, std::string* error = nullptr,
                           const VLDocumentPackageReadProgress& progress = {});

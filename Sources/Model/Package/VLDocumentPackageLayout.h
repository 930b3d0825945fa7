#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// The names inside a document package and the rules for paths read from one.
///
/// A package is a folder: "version" (a sequential archive of one number, missing in the oldest documents),
/// "data.archive" (the model), one TIFF file per picture, copied movies, "filter" (the image effect settings),
/// an optional "Composition.qtz", "Contents/PkgInfo" and "Quicklook/Preview.png" and "Thumbnail.png".
namespace VLDocumentPackage {

/// The version every save writes, and the range a reader accepts.
inline constexpr int32_t currentVersion = 5;
inline constexpr int32_t oldestVersion = 1;

inline constexpr const char* versionFileName = "version";
inline constexpr const char* dataArchiveName = "data.archive";
inline constexpr const char* filterFileName = "filter";
inline constexpr const char* compositionFileName = "Composition.qtz";
inline constexpr const char* contentsFolderName = "Contents";
inline constexpr const char* quicklookFolderName = "Quicklook";
inline constexpr const char* previewFileName = "Preview.png";
inline constexpr const char* thumbnailFileName = "Thumbnail.png";
/// The two pictures of a version-1 document.
inline constexpr const char* legacyFirstPictureName = "Image.tiff";
inline constexpr const char* legacySecondPictureName = "Image2.tiff";

/// The version file and the data archive are read whole; anything larger is not one of ours.
inline constexpr std::uintmax_t maximumVersionFileSize = 4096;
inline constexpr std::uintmax_t maximumDataArchiveSize = 256u << 20;

/// The name of the n-th texture's picture: "Image<n>.tiff". n counts every texture of every target from 1,
/// movies included, so the numbers of pictures may skip.
std::string pictureFileName(uint64_t n);
/// The name of the n-th texture's movie when it is copied in: "Movie<n>.<extension>" ("Movie<n>" without one).
std::string movieFileName(uint64_t n, const std::string& extension);

/// `name` (from an archive) as a file of the package: a relative path without "..", "." or an empty part, so
/// it can only lead inside. nullopt for anything else (absolute paths, escapes, empty names).
std::optional<std::filesystem::path> memberPath(const std::filesystem::path& package, const std::string& name);

/// Whether `path`, with every link followed, lies inside `package` (which must exist): a package is a folder
/// anyone can hand us, and a link in it may point anywhere.
bool resolvesInside(const std::filesystem::path& package, const std::filesystem::path& path);

/// Whether `path`, taken as it is written (no link followed), names the package or something in it, by the path
/// the package was opened with or by its real one. Such a path must also `resolvesInside` before it is read or
/// copied: only paths that name places outside the package (a movie the user keeps elsewhere) may lead out.
bool namesInside(const std::filesystem::path& package, const std::filesystem::path& path);

/// Whether `path` names something in the package that, following links, lies outside it.
bool leadsOut(const std::filesystem::path& package, const std::filesystem::path& path);

/// The bytes of the version file for `version`.
std::vector<uint8_t> versionData(int32_t version);
/// The version a version file holds. Raises a VLDocumentPackageFailure when the bytes are not a sequential
/// archive of one number, or the number lies outside 1 ... 5 (its sentence says a newer program saved it).
int32_t versionFromData(const std::vector<uint8_t>& bytes);
/// The package's version: 1 when it has no version file, else versionFromData of that file (an unreadable or
/// oversized file raises).
int32_t readVersion(const std::filesystem::path& package);

/// The whole file, at most `limit` bytes; raises a VLDocumentPackageFailure when it cannot be read or is
/// larger.
std::vector<uint8_t> readWholeFile(const std::filesystem::path& path, std::uintmax_t limit);

} // namespace VLDocumentPackage

/// The name of the exceptions the package reader and writer raise (VLDocumentPackageFailure among them); the
/// reason says what went wrong, for the log.
inline constexpr const char* VLDocumentPackageException = "VLDocumentPackageException";

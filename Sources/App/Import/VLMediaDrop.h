#pragma once
#include <filesystem>
#include <string>
#include <vector>

class QMimeData;

/// What a drop of pictures or movies from outside offers, judged before anything is read: picture data or picture
/// files are copied in, movie files linked; anything else is refused.
enum class VLMediaDropKind { none, picture, movie };

/// The local files a drop names, in order (other URLs are left out).
std::vector<std::filesystem::path> VLDroppedFiles(const QMimeData& data);

/// The picture file extensions taken in (lower case, without the dot), for drops and the file dialogs alike.
const std::vector<std::string>& VLPictureFileExtensions();

/// Whether the file name ends in a picture or a movie extension (a picture file is judged by its name only;
/// reading it may still fail).
bool VLIsPictureFileName(const std::filesystem::path& path);
bool VLIsMovieFileName(const std::filesystem::path& path);

/// Picture bytes in one of the picture formats (PNG, JPEG, ...) come first, then the first local file's kind.
VLMediaDropKind VLMediaDropKindOf(const QMimeData& data);

/// Whether the drop carries picture bytes or a picture object, judged without copying or encoding them (asked on
/// every move of a drag).
bool VLHasDroppedPictureData(const QMimeData& data);

/// The picture bytes of the drop and the type named by the format ("png", "jpeg", ...); empty when none.
std::vector<unsigned char> VLDroppedPictureData(const QMimeData& data, std::string* typeHint = nullptr);

#pragma once
#include <filesystem>
#include <string>

/// What stands at `path` when it is not a plain file a picture or movie could be read from (nothing, a folder, a
/// pipe or a device), as a sentence of the string table naming the file; empty for a plain file. A reader must
/// not open the others: a pipe nobody writes to would keep it waiting, a device would never end.
std::string VLMediaFileProblem(const std::filesystem::path& path);

/// Why a movie at `path` could not be opened, for the user: VLMediaFileProblem when it is not a plain file, else
/// `readerReason`, the movie reader's own account, or the table's general text when it gave none.
std::string VLMovieOpenFailureReason(const std::filesystem::path& path, const std::string& readerReason);

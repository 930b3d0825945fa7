#pragma once
#include <filesystem>
#include <string>

/// What stands at `path` when it is not a plain file a picture or movie could be read from (nothing, a folder, a
/// pipe or a device), as a sentence of the string table naming the file; empty for a plain file. A reader must
/// not open the others: a pipe nobody writes to would keep it waiting, a device would never end.
std::string VLMediaFileProblem(const std::filesystem::path& path);

/// Why a movie at `path` could not be opened, for the user: VLMediaFileProblem when it is not a plain file, else
/// the table's sentence for a file the movie reader refused. The reader's own account is for the log.
std::string VLMovieOpenFailureReason(const std::filesystem::path& path);

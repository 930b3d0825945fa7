#pragma once
#include <filesystem>
#include <string>
#include <vector>

/// File-name extensions of the movies the program opens, case as written: the movie reader's own list
/// followed by "mp4", "MP4", "mpeg", "mpg", "MPEG", "MPG". Compare a file's extension with
/// yk_isMovieFileName: names are compared without regard to case, as phones and cameras write them in capitals
/// ("IMG_0042.MOV").
const std::vector<std::string>& yk_movieFileTypes();

/// Whether the file name ends in one of yk_movieFileTypes, in any case. Judged by the name alone; what the file
/// holds may say otherwise.
bool yk_isMovieFileName(const std::filesystem::path& path);

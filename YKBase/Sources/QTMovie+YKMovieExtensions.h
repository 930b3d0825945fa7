#pragma once
#include <string>
#include <vector>

/// File-name extensions of the movies the program opens, case as written: the movie reader's own list
/// followed by "mp4", "MP4", "mpeg", "mpg", "MPEG", "MPG". Callers compare a file's extension exactly.
const std::vector<std::string>& yk_movieFileTypes();

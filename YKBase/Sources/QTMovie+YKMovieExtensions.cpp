#include "QTMovie+YKMovieExtensions.h"

const std::vector<std::string>& yk_movieFileTypes() {
    // The containers the movie reader opens, then the spellings that users' files commonly carry.
    static const std::vector<std::string> types = {
        "mov", "qt", "m4v", "avi", "dv", "dif", "3gp", "3gpp", "3g2", "3gp2", "mkv", "webm", "flv", "ts", "mts",
        "m2ts", "m2v", "mpe", "wmv", "mp4", "MP4", "mpeg", "mpg", "MPEG", "MPG"};
    return types;
}

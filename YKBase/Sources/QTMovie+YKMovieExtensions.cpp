/*
 * Recognises movie files by comparing the extension with a fixed list, built on the first call and
 * then shared by reference.
 */
#include "QTMovie+YKMovieExtensions.h"

#include <algorithm>
#include <cctype>

const std::vector<std::string>& yk_movieFileTypes() {
    // The containers the movie reader opens, then the spellings that users' files commonly carry.
    static const std::vector<std::string> types = {
        "mov", "qt", "m4v", "avi", "dv", "dif", "3gp", "3gpp", "3g2", "3gp2", "mkv", "webm", "flv", "ts", "mts",
        "m2ts", "m2v", "mpe", "wmv", "mp4", "MP4", "mpeg", "mpg", "MPEG", "MPG"};
    return types;
}

bool yk_isMovieFileName(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    // The extension includes its dot, so "clip" gives "" and "clip." gives "."; neither can match.
    if (extension.size() < 2)
        return false;
    const auto sameIgnoringCase = [&](const std::string& type) {
        // The extra 1 is the dot. Lengths must agree first, because std::equal reads as many
        // characters from the extension as the type has.
        return type.size() + 1 == extension.size() &&
               std::equal(type.begin(), type.end(), extension.begin() + 1, [](unsigned char a, unsigned char b) {
                   return std::tolower(a) == std::tolower(b);
               });
    };
    const auto& types = yk_movieFileTypes();
    return std::any_of(types.begin(), types.end(), sameIgnoringCase);
}

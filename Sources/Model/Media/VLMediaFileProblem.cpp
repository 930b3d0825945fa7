#include "VLMediaFileProblem.h"

#include "VLModelStrings.h"

namespace fs = std::filesystem;

namespace {

std::string withName(const char* key, const fs::path& path) {
    return VLLocalizedString(key, path.filename().string());
}

} // namespace

std::string VLMediaFileProblem(const fs::path& path) {
    std::error_code error;
    // Links are followed: a link that leads nowhere is a missing file, one to a device is a device.
    switch (path.empty() ? fs::file_type::not_found : fs::status(path, error).type()) {
    case fs::file_type::not_found:
        return withName("media_file_missing", path);
    case fs::file_type::directory:
        return withName("media_file_is_folder", path);
    case fs::file_type::fifo:
    case fs::file_type::socket:
    case fs::file_type::character:
    case fs::file_type::block:
        return withName("media_file_is_device", path);
    default:
        return {};
    }
}

std::string VLMovieOpenFailureReason(const fs::path& path) {
    std::string problem = VLMediaFileProblem(path);
    return problem.empty() ? withName("missing_movie_not_opened", path) : problem;
}

/*
 * Points the paths an open document holds to the package's new place. Each stored path goes
 * through `moved`, and only those it answers for are replaced. It compares text alone and never
 * asks the disk, so it works although nothing is left at the old place.
 */
#include "VLDocumentPackageMove.h"

#include "PMMovieTexture.h"
#include "VLDocument.h"
#include "VLImageFilter.h"
#include "VLMorphTarget.h"

#include <optional>

namespace fs = std::filesystem;

namespace {

/// `path` at its place under `to`, when it names something inside `from` as written; nullopt otherwise.
std::optional<fs::path> moved(const fs::path& path, const fs::path& from, const fs::path& to) {
    if (path.empty())
        return std::nullopt;
    // With `from` "/a/Old", "/a/Old/Movie1.mov" gives "Movie1.mov", while "/a/Other/x" gives
    // "../Other/x" and is refused below, as is the package folder itself (".").
    const fs::path inside = path.lexically_normal().lexically_relative(from.lexically_normal());
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return std::nullopt;
    return to / inside;
}

} // namespace

void VLDocumentPackageMoved(VLDocument& document, const fs::path& from, const fs::path& to) {
    VLImageFilter& filter = document.filter();
    if (const auto composition = moved(filter.composition(), from, to))
        filter.setCompositionDontNotify(composition->string());
    for (VLKeptPictureFile& kept : document.keptPictureFiles())
        if (const auto file = moved(kept.file, from, to)) {
            // File and package change together, so that the record keeps naming a file of its own
            // package.
            kept.file = *file;
            kept.package = to;
        }
    for (VLPackagePictureFile& picture : document.packagePictureFiles())
        if (const auto file = moved(picture.file, from, to))
            picture.file = *file;
    for (const auto& target : document.morphTargets())
        for (const auto& texture : target->textures())
            if (auto movie = std::dynamic_pointer_cast<PMMovieTexture>(texture))
                if (const auto file = moved(movie->absoluteMoviePath(), from, to))
                    movie->setAbsoluteMoviePath(file->string());
}

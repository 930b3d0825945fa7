// Movies that could not be opened when the document was read: found again by the user, or taken out; and the
// picture files that could not be read, which the document keeps until their images are replaced.
#include "VLDocument.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "VLMediaFileProblem.h"
#include "VLMorphTarget.h"
#include "VLUndoRegistrationPause.h"
#include "YKDebug.h"

#include <algorithm>

bool VLDocument::relocateMissingTexture(const std::shared_ptr<PMTexture>& texture, const std::filesystem::path& path,
                                        std::string* error) {
    auto& missing = missingTextures();
    const auto entry = std::find(missing.begin(), missing.end(), texture);
    auto* movieTexture = dynamic_cast<PMMovieTexture*>(texture.get());
    if (entry == missing.end() || !movieTexture) {
        if (error)
            *error = "not a missing movie";
        return false;
    }
    std::string reason;
    auto movie = QTMovie::movieWithFile(path, &reason);
    if (movie) {
        try {
            movieTexture->setQTMovie(movie);
        } catch (const NSException& failure) {
            movie.reset();
            reason = std::string(QTMovieOpenFailureText) + ": " + path.string() + " (" + failure.reason() + ")";
        }
    }
    if (!movie) {
        // The reader's words are for the log; the user hears what became of the file.
        YKLogError("{}", reason);
        if (error)
            *error = VLMovieOpenFailureReason(path);
        return false;
    }
    missing.erase(entry);
    // Named by the file found, as a movie added from it would be: the image lists show that name from now on,
    // and the next save refers to it (or copies it in).
    movieTexture->setFilename(movieTexture->absoluteMoviePath());
    movieTexture->setResourceKey(movieTexture->absoluteMoviePath());
    // The user chose this file: from now on a save may copy it in.
    std::erase_if(moviesNamedOutsidePackage_,
                  [&](const std::weak_ptr<PMTexture>& named) { return named.expired() || named.lock() == texture; });
    didChange();
    return true;
}

void VLDocument::noteMovieNamedOutsidePackage(const std::shared_ptr<PMTexture>& texture) {
    if (texture && !isMovieNamedOutsidePackage(*texture))
        moviesNamedOutsidePackage_.push_back(texture);
}

bool VLDocument::isMovieNamedOutsidePackage(const PMTexture& texture) const {
    return std::any_of(moviesNamedOutsidePackage_.begin(), moviesNamedOutsidePackage_.end(),
                       [&](const std::weak_ptr<PMTexture>& named) { return named.lock().get() == &texture; });
}

void VLDocument::removeMissingTextures() {
    auto& missing = missingTextures();
    if (missing.empty())
        return;
    // The user gave these movies up while the document opened: nothing to take back.
    {
        VLUndoRegistrationPause pause(undoManager());
        for (const auto& target : morphTargets())
            for (const auto& texture : missing)
                for (uint64_t i = target->textureCount(); i-- > 0;)
                    if (target->textures()[i] == texture)
                        target->removeObjectFromTexturesAtIndex(i);
        // A target whose only image was a missing movie would have nothing left to draw.
        for (const auto& target : morphTargets())
            target->restorePlaceholderIfEmpty();
    }
    missing.clear();
    didChange();
}

VLKeptPictureFile* VLDocument::keptPictureFileFor(const PMTexture& texture) {
    for (auto& kept : keptPictureFiles_) {
        const auto keeper = kept.texture.lock();
        if (keeper.get() == &texture && keeper->imageRep() == kept.shown)
            return &kept;
    }
    return nullptr;
}

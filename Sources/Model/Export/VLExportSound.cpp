/*
 * Goes through the textures of the document's targets and stops at the first movie that has sound.
 */
#include "VLExportSound.h"

#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "VLDocument.h"
#include "VLMorphTarget.h"

bool VLDocumentShowsMovieWithSound(const VLDocument& document) {
    for (const auto& target : document.morphTargets())
        for (const auto& texture : target->textures())
            if (const auto* movie = dynamic_cast<const PMMovieTexture*>(texture.get()))
                if (movie->movie() && movie->movie()->hasSound())
                    return true;
    // Also reached without targets or with still pictures only.
    return false;
}

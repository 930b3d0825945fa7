// Pictures and movies turned into textures of the selected target, with the size decisions they may need.
#include "VLDocument.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PMMovieTexture.h"
#include "QTMovie+YKMovieExtensions.h"
#include "QTMovie.h"
#include "VLMediaFileProblem.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLTextureNames.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"
#include "YKDecodedSizeLimit.h"
#include "YKImageTool.h"
#include "YKPictureFile.h"

#include <algorithm>
#include <new>

namespace {

/// Pictures are kept at most this many pixels on their longer side.
constexpr unsigned VLImportMaxPictureSide = 4096;

/// The texture's bitmap: alpha-first rows padded to 16 bytes and no side beyond the import limit. A bitmap that
/// already is so (a picture file read for import) is taken as it is, without a copy.
std::shared_ptr<NSBitmapImageRep> importedBitmap(const std::shared_ptr<NSBitmapImageRep>& picture) {
    const int w = picture->pixelsWide();
    const int h = picture->pixelsHigh();
    const bool fits = w >= 1 && h >= 1 && unsigned(std::max(w, h)) <= VLImportMaxPictureSide;
    if (fits && picture->hasLayout(w, h, 8, 4, NSAlphaFirstBitmapFormat, NSBitmapImageRep::alphaFirstBytesPerRow(w)))
        return picture;
    return YKImageTool::repFromRep(picture, VLImportMaxPictureSide);
}

std::shared_ptr<PMTexture> pictureTexture(const std::shared_ptr<NSBitmapImageRep>& picture, int resizeMode,
                                          const std::string& sourceName) {
    auto texture = std::make_shared<PMTexture>(importedBitmap(picture));
    texture->setResizeMode(resizeMode);
    VLSetTextureSourceName(*texture, sourceName);
    return texture;
}

/// The sentence the user reads about the picture or movie `name`: `key` naming it, or `dropKey` for a dropped
/// picture that came without a name.
std::string sentenceAbout(const std::string& name, const char* key, const char* dropKey) {
    return name.empty() ? VLLocalizedString(dropKey) : VLLocalizedString(key, name);
}

/// The sentence telling that the picture `name` (a dropped one when empty) was brought down from `fullSize` to
/// the size of `picture`; empty when it was not reduced.
std::string reductionSentence(const std::string& name, CGSize fullSize, const NSBitmapImageRep& picture) {
    if (std::max(fullSize.width, fullSize.height) <= VLImportMaxPictureSide)
        return {};
    const std::string limit = std::to_string(VLImportMaxPictureSide);
    const std::string size = std::to_string(picture.pixelsWide()) + " × " + std::to_string(picture.pixelsHigh());
    return name.empty() ? VLLocalizedStringWithArguments("import_drop_reduced_message", {limit, size})
                        : VLLocalizedStringWithArguments("import_reduced_message", {name, limit, size});
}

// Takes the picture a reader gave. What its decoder had to patch (a damaged picture) goes to the log under `what`;
// the user hears that the picture `name` is damaged, in the program's words, and whether it was made smaller.
// A colour profile that could not be used (`colour`, the reader's words) goes to the log likewise, and the user
// hears that the colours are shown as stored.
VLMediaImport takeReadPicture(VLDocument& document, const std::shared_ptr<NSBitmapImageRep>& picture,
                              const std::string& patched, const std::string& colour, const std::string& what,
                              const std::string& name, CGSize fullSize, std::string* warning, std::string* notice) {
    const VLMediaImport result = document.setImageWithImage(picture, name);
    std::string sentences;
    if (!patched.empty()) {
        YKLogWarning("{}: {}", what, patched);
        sentences = sentenceAbout(name, "import_damaged_message", "import_drop_damaged_message");
    }
    if (!colour.empty()) {
        YKLogWarning("{}: {}", what, colour);
        sentences += (sentences.empty() ? "" : " ") +
                     sentenceAbout(name, "import_colour_profile_message", "import_drop_colour_profile_message");
    }
    if (warning && !sentences.empty())
        *warning = sentences;
    if (notice)
        *notice = reductionSentence(name, fullSize, *picture);
    return result;
}

/// Why a picture or movie was not taken: the readers' own words, for the log, and the user's sentence.
struct ImportRefusal {
    std::string detail;
    std::string sentence;
};

/// The sentence for a picture the readers refused, `name` naming it (a dropped one when empty): a kind of picture
/// they do not read (known by its first bytes), one too large for memory (the reader's `reason` says so), or
/// else a damaged file or one of no kind Velora reads.
std::string pictureRefusalSentence(YKUnreadPictureKind kind, const std::string& reason, const std::string& name) {
    if (kind == YKUnreadPictureKind::photoshop)
        return sentenceAbout(name, "import_photoshop_message", "import_drop_photoshop_message");
    if (kind == YKUnreadPictureKind::jpegXL)
        return sentenceAbout(name, "import_jpeg_xl_message", "import_drop_jpeg_xl_message");
    if (YKIsDecodedSizeRefusal(reason))
        return sentenceAbout(name, "import_too_large_message", "import_drop_too_large_message");
    return sentenceAbout(name, "import_failed_message", "import_drop_failed_message");
}

/// What the import tells of an exception raised while a read picture or movie was taken.
ImportRefusal refusalFor(const NSException& failure, const std::string& name) {
    if (failure.name() == VLNotEnoughMemoryException)
        return {failure.what(), sentenceAbout(name, "import_not_enough_memory", "import_drop_not_enough_memory")};
    return {failure.what(), sentenceAbout(name, "import_failed_message", "import_drop_failed_message")};
}

/// The texture of a movie; nullptr, logged, when its first frame cannot be decoded.
std::shared_ptr<PMTexture> movieTexture(const std::shared_ptr<QTMovie>& movie) {
    try {
        return std::make_shared<PMMovieTexture>(movie);
    } catch (const std::bad_alloc&) {
        YKLogError("{}: {} (not enough memory for its first frame)", QTMovieOpenFailureText,
                   movie->fileName().string());
    } catch (const NSException& failure) {
        YKLogError("{}: {} ({})", QTMovieOpenFailureText, movie->fileName().string(), failure.reason());
    }
    return nullptr;
}

} // namespace

VLMediaImport VLDocument::importMediaFile(const std::filesystem::path& path, std::string* error, std::string* warning,
                                          std::string* notice) {
    const std::string name = path.filename().string();
    // Only a plain file is read: a pipe or a device under a picture's name would keep a reader waiting forever.
    ImportRefusal refusal;
    refusal.sentence = VLMediaFileProblem(path);
    if (refusal.sentence.empty()) {
        try {
            // A movie by its name (in any case: phones write "IMG_0042.MOV") or by its content, anything else
            // first as a picture: the picture readers would take a movie's first frame for a still. A picture in a
            // movie's container (an AVIF photo opens as a movie of one frame) goes to the picture readers all the
            // same, and a file the picture readers refuse leaves the movie reader a chance (an animation saved
            // under another name).
            std::string pictureReason, movieReason;
            const bool namedMovie = yk_isMovieFileName(path);
            const bool movieFirst = namedMovie || QTMovie::fileLooksLikeMovie(path);
            std::shared_ptr<QTMovie> movie;
            if (movieFirst)
                movie = QTMovie::movieWithFile(path, &movieReason);
            if (!namedMovie && (!movie || movie->frameTimes().size() <= 1)) {
                std::string patched, colour;
                CGSize fullSize{};
                if (auto picture = YKImageTool::repFromPictureFile(path, VLImportMaxPictureSide, &pictureReason,
                                                                   &patched, &fullSize, &colour))
                    return takeReadPicture(*this, picture, patched, colour, path.string(), name, fullSize, warning,
                                           notice);
                if (!movieFirst)
                    movie = QTMovie::movieWithFile(path, &movieReason);
            }
            if (movie) {
                const VLMediaImport result = setMovieWithMovie(movie);
                if (result != VLMediaImport::failed)
                    return result;
                movieReason = "its first frame cannot be decoded";
            }
            refusal.detail = pictureReason.empty() || movieReason.empty() ? pictureReason + movieReason
                                                                          : pictureReason + "; " + movieReason;
            refusal.sentence = namedMovie
                                   ? VLLocalizedString("import_failed_message", name)
                                   : pictureRefusalSentence(YKUnreadPictureKindOfFile(path), pictureReason, name);
        } catch (const std::bad_alloc&) {
            refusal = {"not enough memory", VLLocalizedString("import_not_enough_memory", name)};
        } catch (const NSException& failure) {
            refusal = refusalFor(failure, name);
        }
    }
    YKLogError("{}: {} ({})", QTMovieOpenFailureText, path.string(),
               refusal.detail.empty() ? refusal.sentence : refusal.detail);
    if (error)
        *error = refusal.sentence;
    return VLMediaImport::failed;
}

VLMediaImport VLDocument::importPictureData(const std::vector<uint8_t>& bytes, std::string_view typeHint,
                                            const std::string& name, std::string* error, std::string* warning,
                                            std::string* notice) {
    const std::string what = name.empty() ? std::string("The dropped picture") : "The dropped picture " + name;
    ImportRefusal refusal;
    try {
        std::string patched, colour;
        CGSize fullSize{};
        if (auto picture = YKImageTool::repFromPictureData(bytes, typeHint, VLImportMaxPictureSide, &refusal.detail,
                                                           &patched, &fullSize, &colour))
            return takeReadPicture(*this, picture, patched, colour, what, name, fullSize, warning, notice);
        refusal.sentence =
            pictureRefusalSentence(YKUnreadPictureKindOf(bytes.data(), bytes.size()), refusal.detail, name);
    } catch (const std::bad_alloc&) {
        refusal = {"not enough memory",
                   sentenceAbout(name, "import_not_enough_memory", "import_drop_not_enough_memory")};
    } catch (const NSException& failure) {
        refusal = refusalFor(failure, name);
    }
    YKLogError("{} could not be read: {}", what, refusal.detail);
    if (error)
        *error = refusal.sentence;
    return VLMediaImport::failed;
}

VLMediaImport VLDocument::setImageWithImage(const std::shared_ptr<NSBitmapImageRep>& picture,
                                            const std::string& sourceName) {
    if (!picture || picture->pixelsWide() < 1 || picture->pixelsHigh() < 1)
        NSException::raise("Unrecognized file type");
    std::shared_ptr<NSBitmapImageRep> bitmap;
    try {
        bitmap = importedBitmap(picture);
    } catch (const std::bad_alloc&) {
        NSException::raise(VLNotEnoughMemoryException, "There is not enough memory for the picture.");
    }
    if (mediaSizeNeedsDecision(NSSize{double(bitmap->pixelsWide()), double(bitmap->pixelsHigh())})) {
        droppedImage_ = bitmap;
        droppedImageName_ = sourceName;
        return VLMediaImport::needsPictureSizeDecision;
    }
    finishSetImage(pictureTexture(bitmap, 1, sourceName));
    return VLMediaImport::added;
}

VLMediaImport VLDocument::setMovieWithMovie(const std::shared_ptr<QTMovie>& movie) {
    if (!movie)
        NSException::raise("Unrecognized file type");
    const CGSize natural = movie->naturalSize();
    if (mediaSizeNeedsDecision(NSSize{natural.width, natural.height})) {
        droppedMovie_ = movie;
        return VLMediaImport::needsMovieSizeDecision;
    }
    auto texture = movieTexture(movie);
    if (!texture)
        return VLMediaImport::failed;
    finishSetImage(texture);
    return VLMediaImport::added;
}

void VLDocument::finishResizeSheet(int tag) {
    if (tag == 0 || !droppedImage_) {
        // Cancelled: nothing was added, the sheet only goes away.
        didChangeDisplay();
        return;
    }
    const int resizeMode = tag == 1 ? 0 : tag == 3 ? 2 : 1;
    auto texture = pictureTexture(droppedImage_, resizeMode, droppedImageName_);
    droppedImage_.reset();
    droppedImageName_.clear();
    finishSetImage(texture);
}

VLMediaImport VLDocument::resizeSheetDidEnd(int returnCode, std::string* error) {
    if (!droppedMovie_)
        return VLMediaImport::failed;
    if (returnCode == 0)
        return VLMediaImport::needsMovieSizeDecision;
    const std::shared_ptr<QTMovie> movie = std::move(droppedMovie_);
    droppedMovie_.reset();
    if (auto texture = movieTexture(movie)) {
        finishSetImage(texture);
        return VLMediaImport::added;
    }
    // Told as any other file the import cannot take: the movie was opened, but none of its pictures can be shown.
    if (error)
        *error = VLLocalizedString("import_failed_message", movie->fileName().filename().string());
    return VLMediaImport::failed;
}

void VLDocument::finishSetImage(const std::shared_ptr<PMTexture>& texture) {
    VLMorphTarget* target = selectedMorphTarget();
    if (!texture || !target)
        return;
    int size[2] = {0, 0};
    texture->getNativeImageSize(size);
    const uint64_t count = target->textureCount();
    const bool replacing = target->hasRealTexture() && imageOpenMode() == 1 && toReplaceImageIndex() < count;
    // The new image and the render size it may fix are one step for the user.
    VLUndoGroup step(undoManager());
    step.setActionName(VLLocalizedString(replacing                   ? "undo_replace_image"
                                         : texture->isMovieTexture() ? "undo_add_movie"
                                                                     : "undo_add_image"));
    adoptRenderSizeOfFirstMedia(size[0], size[1]);
    if (!target->hasRealTexture() && count > 0) {
        target->replaceTextureAtIndex(0, texture);
        return;
    }
    // A replace index left over from another image list (or none chosen) adds instead of failing.
    if (imageOpenMode() != 1 || toReplaceImageIndex() >= count) {
        target->addTexture(texture);
        const auto last = static_cast<int32_t>(target->textureCount() - 1);
        target->setChannelForEditor(last, target->textureCount() == 1 ? 0 : 1);
        return;
    }
    target->replaceTextureAtIndex(toReplaceImageIndex(), texture);
}

void VLDocument::addImage() {
    setImageOpenMode(0);
}

void VLDocument::replaceImage(uint64_t selectedTextureIndex) {
    setImageOpenMode(1);
    setToReplaceImageIndex(selectedTextureIndex);
}

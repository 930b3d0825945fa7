#include "VLMovieExport.h"

#include "NSDictionary.h"
#include "NSNumber.h"
#include "PMMovieTexture.h"
#include "PVVideoEncoder.h"
#include "VLDocument.h"
#include "VLImageSequenceWriter.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLRenderFrameSource.h"
#include "VLRenderOutputNames.h"
#include "YKDebug.h"

#include <utility>

namespace fs = std::filesystem;

namespace {

/// A failure said in the program's own words alone: the sentence is the export's result, which the sheet or the
/// command line shows once; the log has it only when it keeps everything.
bool fail(std::string* error, std::string message) {
    YKLogVerbose("{}", message);
    if (error)
        *error = std::move(message);
    return false;
}

/// A failure whose reason holds the encoder's, the system's or a library's words: the log keeps `logged`, the user
/// reads `sentence`, the program's own.
bool fail(std::string* error, const std::string& logged, std::string sentence) {
    YKLogError("{}", logged);
    if (error)
        *error = std::move(sentence);
    return false;
}

} // namespace

std::vector<fs::path> VLSourceMoviePathsOfDocument(const VLDocument& document) {
    std::vector<fs::path> paths;
    for (const auto& target : document.morphTargets())
        for (const auto& texture : target->textures())
            if (const auto* movie = dynamic_cast<const PMMovieTexture*>(texture.get());
                movie && !movie->absoluteMoviePath().empty())
                paths.emplace_back(movie->absoluteMoviePath());
    return paths;
}

bool VLPathsNameSameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    const fs::path left = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path right = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return left == right;
}

VLMovieExport::VLMovieExport(VLDocument& document, VLRenderSettings settings, VLRenderFrameSource& frames)
    : document_(document), settings_(std::move(settings)), frames_(frames) {}

VLMovieExport::~VLMovieExport() = default;

bool VLMovieExport::isSourceFileOfDocument(const fs::path& path) const {
    for (const auto& movie : VLSourceMoviePathsOfDocument(document_))
        if (VLPathsNameSameFile(path, movie))
            return true;
    return false;
}

NSSize VLMovieExport::renderSize(bool useHardware) {
    return frames_.renderSize(useHardware);
}

bool VLMovieExport::prepareRendering(const VLRenderContext& context, std::string* error) {
    renderImageIndex_ = 0;
    writtenFiles_.clear();
    encoder_.reset();
    sequence_.reset();
    const fs::path& output = settings_.outputPath;
    if (output.empty())
        return fail(error, VLLocalizedString("render_no_output_path"));
    // The encoder replaces whatever is at the output path; that must never be a movie the document shows.
    if (settings_.rendersAsQuickTime() && isSourceFileOfDocument(output))
        return fail(error, VLLocalizedString("render_output_is_source_movie", output.string()));
    if (!settings_.rendersAsQuickTime()) {
        // Known before any frame is drawn: the pictures are written on other threads, frames after the first.
        const fs::path folder = settings_.imagesFolder();
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            return fail(error,
                        VLLocalizedString("render_image_not_written",
                                          VLImageSequenceFilePath(output, 0, settings_.renderImageFormat).string() +
                                              ": no folder " + folder.string()),
                        VLLocalizedString("render_images_folder_missing", folder.string()));
    }

    framesPrepared_ = true;
    // PNG and TIFF keep straight colour: read back as drawn, a half-transparent pixel keeps every level of it,
    // which premultiplying and dividing again would round away. A movie takes its colour premultiplied.
    frames_.setFramesHaveStraightColour(!settings_.rendersAsQuickTime() && !settings_.hasMatteRendering);
    frames_.prepareFrames(context.width, context.height, settings_.useHardware);

    if (settings_.rendersAsQuickTime()) {
        const fs::path folder = output.parent_path();
        std::error_code ec;
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            YKLogVerbose("Creating output dir... ({})", folder.string());
            fs::create_directories(folder, ec); // a failure shows when the movie cannot start
        }
        auto options = NSDictionary::make();
        options->setObject(NSNumber::numberWithInt(VLVideoEncoderCodecForOutputFormat(settings_.renderOutputFormat)),
                           "codec");
        encoder_ = std::make_unique<PVVideoEncoder>();
        encoder_->prepareForInputFormat(0, uint64_t(context.width), uint64_t(context.height), output, options);
        std::string reason;
        if (!encoder_->beginEncoding(&reason)) {
            encoder_.reset();
            return fail(error, VLLocalizedString("render_could_not_start_movie", reason),
                        VLLocalizedString("render_movie_not_started", output.string()));
        }
    } else {
        sequence_ = std::make_unique<VLImageSequenceWriter>(settings_.renderImageFormat);
    }
    return true;
}

bool VLMovieExport::appendPendingFrame(std::string* message) {
    const NSBitmapImageRep* frame = std::exchange(pendingFrame_, nullptr);
    if (!frame)
        return true;
    std::string reason;
    const PVMediaTime duration = PVMediaTimeMake(pendingDuration_.timeValue, pendingDuration_.timeScale);
    if (encoder_->appendImage(PVPixelBufferWithBitmap(*frame), duration, &reason))
        return true;
    return fail(message, VLLocalizedString("render_frame_refused", reason), frameRefusedSentence());
}

std::string VLMovieExport::frameRefusedSentence() const {
    return VLLocalizedString("render_movie_frame_refused", settings_.outputPath.string());
}

std::string VLMovieExport::imagesNotWrittenSentence() const {
    return VLLocalizedString("render_images_not_written", settings_.imagesFolder().string());
}

std::string VLMovieExport::frameNotDrawnSentence() const {
    return settings_.rendersAsQuickTime()
               ? VLLocalizedString("render_movie_frame_not_drawn", settings_.outputPath.string())
               : VLLocalizedString("render_images_frame_not_drawn", settings_.imagesFolder().string());
}

bool VLMovieExport::renderFrame(VLMorphTarget& target, const VLRenderContext& context, std::string* error) {
    const int32_t imageIndex = renderImageIndex_++;
    // The frame is drawn in OpenGL's threads while the encoder converts and takes the frame before; then it is
    // read back. The encoder's own threads code the frames after that, so every part of the machine stays busy.
    if (!settings_.hasMatteRendering)
        frames_.startFrame(target, context.time, imageIndex);
    if (!appendPendingFrame(error))
        return false;
    std::string reason;
    const NSBitmapImageRep* bitmap = settings_.hasMatteRendering
                                         ? frames_.renderMatte(context.time, settings_.matteStackIndex)
                                         : frames_.renderFrame(target, context.time, imageIndex);
    if (!bitmap)
        return fail(error, VLLocalizedString("render_frame_not_drawn", std::to_string(context.currentFrame + 1)),
                    frameNotDrawnSentence());

    if (encoder_) {
        // A frame the encoder cannot take is refused now, on its own step, not when it is appended.
        if (!encoder_->acceptsImage(PVPixelBufferWithBitmap(*bitmap), &reason))
            return fail(error, VLLocalizedString("render_frame_refused", reason), frameRefusedSentence());
        pendingFrame_ = bitmap;
        pendingDuration_ = context.frameDuration;
        return true;
    }

    const fs::path file = VLImageSequenceFilePath(settings_.outputPath, imageIndex, settings_.renderImageFormat);
    if (isSourceFileOfDocument(file))
        return fail(error, VLLocalizedString("render_output_is_source_movie", file.string()));
    // Encoded and written on the sequence's own threads while the next frames are drawn; a picture that cannot be
    // written is reported by a later frame or at the end.
    if (!sequence_->write(*bitmap, file, &reason))
        return fail(error, VLLocalizedString("render_image_not_written", reason), imagesNotWrittenSentence());
    return true;
}

bool VLMovieExport::finishRendering(int32_t, bool keepOutput, std::string* error) {
    bool finished = true;
    std::string message;
    if (encoder_ && keepOutput) {
        // Also after a stop: the movie keeps the frames rendered so far, the last one included.
        std::string reason;
        if (!appendPendingFrame(&message))
            finished = false;
        else if (encoder_->endEncoding(&reason))
            writtenFiles_.push_back(settings_.outputPath);
        else
            finished = fail(&message, VLLocalizedString("render_could_not_finish_movie", reason),
                            VLLocalizedString("render_movie_not_finished", settings_.outputPath.string()));
    }
    pendingFrame_ = nullptr;
    encoder_.reset(); // unfinished, it leaves no file
    if (sequence_) {
        // Every frame drawn is kept after a stop; after a failure none is, as a failed movie leaves no file.
        std::string reason;
        if (!keepOutput)
            sequence_->discard();
        else if (!sequence_->finish(&reason) && finished)
            finished =
                fail(&message, VLLocalizedString("render_image_not_written", reason), imagesNotWrittenSentence());
        if (sequence_->removedFiles() > 0)
            YKLogInfo("Removed the {} images of the export that failed", sequence_->removedFiles());
        writtenFiles_ = sequence_->writtenFiles();
        sequence_.reset();
    }
    if (framesPrepared_) {
        framesPrepared_ = false;
        frames_.finishFrames();
    }
    if (!finished && error)
        *error = message;
    return finished;
}

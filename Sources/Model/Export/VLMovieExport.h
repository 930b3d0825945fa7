#pragma once
#include "VLMovieRenderJob.h"
#include "VLRenderSettings.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class NSBitmapImageRep;
class PVVideoEncoder;
class VLDocument;
class VLImageSequenceWriter;
class VLRenderFrameSource;

/// The writing side of an export: each frame drawn by a frame source goes into a QuickTime movie (H.264, or
/// ProRes 4444 with alpha) or into a numbered PNG or TIFF file, tagged as sRGB, which worker threads encode and
/// write in order while the next frames are drawn.
///
/// Nothing the user has is lost: the movie is written under a temporary name and takes its name only when it is
/// finished, so a failed export leaves an earlier file in place, and the pictures of a sequence take their names
/// only once every one of them is written, so a failed sequence is removed whole and earlier pictures under its
/// names stay; a movie or a sequence the user stopped is still finished and kept; the output may never be one of
/// the document's own movies. A start, frame, file or end that fails is
/// reported and stops the export: the log has the encoder's or the system's reason, the step's error one sentence
/// for the user naming the movie or the images' folder.
class VLMovieExport : public VLRenderSteps {
public:
    VLMovieExport(VLDocument& document, VLRenderSettings settings, VLRenderFrameSource& frames);
    ~VLMovieExport() override;

    NSSize renderSize(bool useHardware) override;
    bool prepareRendering(const VLRenderContext& context, std::string* error) override;
    bool renderFrame(VLMorphTarget& target, const VLRenderContext& context, std::string* error) override;
    bool finishRendering(int32_t framesRendered, bool keepOutput, std::string* error) override;

    /// Files written: the movie once finished, or every image of the sequence once finishing has written them.
    const std::vector<std::filesystem::path>& writtenFiles() const { return writtenFiles_; }
    /// Number of `renderFrame` calls since preparing; numbers the images of a sequence.
    int32_t renderImageIndex() const { return renderImageIndex_; }

private:
    bool isSourceFileOfDocument(const std::filesystem::path& path) const;
    /// Hands the movie frame kept by the last renderFrame to the encoder; false with the message to report.
    bool appendPendingFrame(std::string* message);
    /// What the user reads when the encoder refuses a frame, when pictures of the sequence cannot be written, and
    /// when a frame cannot be drawn.
    std::string frameRefusedSentence() const;
    std::string imagesNotWrittenSentence() const;
    std::string frameNotDrawnSentence() const;

    VLDocument& document_;
    const VLRenderSettings settings_;
    VLRenderFrameSource& frames_;
    std::unique_ptr<PVVideoEncoder> encoder_;
    std::unique_ptr<VLImageSequenceWriter> sequence_;
    int32_t renderImageIndex_ = 0;
    bool framesPrepared_ = false;
    /// A movie frame is appended during the next frame's step (or at the end), while OpenGL draws that next
    /// frame: the frame source's bitmap, valid until its next renderFrame, and how long the frame lasts.
    const NSBitmapImageRep* pendingFrame_ = nullptr;
    _YKTimeValue pendingDuration_{};
    std::vector<std::filesystem::path> writtenFiles_;
};

/// The files of a document's movie textures, as the document refers to them.
std::vector<std::filesystem::path> VLSourceMoviePathsOfDocument(const VLDocument& document);
/// Whether `a` and `b` name the same file: the same file system entry when both exist, else the same normalised
/// absolute path.
bool VLPathsNameSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

#pragma once
#include "NSGeometry.h"
#include "VLMovieRenderPlan.h"
#include "VLRenderSettings.h"
#include "YKTimeValue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class VLDocument;
class VLMainThreadQueue;
class VLMorphTarget;

/// The export's progress, as the job sets it before each step.
struct VLRenderContext {
    /// Output size in whole pixels.
    int32_t width = 0;
    int32_t height = 0;
    /// Document time of the frame being rendered.
    _YKTimeValue time = YKTimeValueZero;
    /// How long each frame lasts: one period of the render timebase.
    _YKTimeValue frameDuration = YKTimeValueZero;
    /// 0-based position of the frame in the export, and the number of frames of the export.
    int32_t currentFrame = 0;
    int32_t frameCount = 0;
};

/// The drawing and writing side of an export, which the job calls on the main thread: once `prepareRendering`,
/// then `renderFrame` for every frame that has a morph target, in the export's order, then `finishRendering`
/// once, also after a stop, a failure or an exception. A step that cannot do its work returns false with the
/// reason for the user in *error; the job then renders no further frame.
class VLRenderSteps {
public:
    virtual ~VLRenderSteps() = default;
    /// The size frames are drawn at before the export limits apply: the document's render size within the
    /// limit of the hardware or the software context.
    virtual NSSize renderSize(bool useHardware) = 0;
    virtual bool prepareRendering(const VLRenderContext& context, std::string* error) = 0;
    virtual bool renderFrame(VLMorphTarget& target, const VLRenderContext& context, std::string* error) = 0;
    /// `framesRendered` is the number of successful `renderFrame` calls. `keepOutput` is false after a failure:
    /// the output is then dropped rather than finished, so a broken movie never replaces an earlier one.
    virtual bool finishRendering(int32_t framesRendered, bool keepOutput, std::string* error) = 0;
};

/// How an export ended.
struct VLRenderJobResult {
    enum Status {
        finished, ///< every frame rendered and the output finished
        stopped,  ///< the user stopped it; the frames so far are kept (a movie is finished with them)
        refused,  ///< nothing was rendered: the settings or the document give nothing sound to render
        failed,   ///< a step failed; `message` says which and why
    };
    Status status = failed;
    std::string message;
    int32_t framesRendered = 0;
};

/// One export of a document (the render sheet's job): works out the frames, the output size and each frame's
/// morph target, and hands every step that touches the model, OpenGL or the output to the main thread through
/// `mainThread`, waiting for each. The job may run on a worker thread (`start`) or, headless, on the main thread
/// itself (`run`), where the steps simply run in order.
///
/// The document, the settings' owner, the steps and the queue must outlive the job; the sheet keeps the document
/// from being edited while it runs.
class VLMovieRenderJob {
public:
    VLMovieRenderJob(VLDocument& document, VLRenderSettings settings, VLRenderSteps& steps,
                     VLMainThreadQueue& mainThread);
    /// Stops a running worker and waits for it (running its remaining steps when called on the main thread).
    ~VLMovieRenderJob();
    VLMovieRenderJob(const VLMovieRenderJob&) = delete;
    VLMovieRenderJob& operator=(const VLMovieRenderJob&) = delete;

    /// The whole job on the calling thread.
    VLRenderJobResult run();
    /// Runs the job on a new worker thread; `finished` is then called on the main thread with the result (it must
    /// not destroy the job). Call on the main thread: the document's stop request is cleared first. Raises
    /// NSInternalInconsistencyException when the job was already started.
    void start(std::function<void(const VLRenderJobResult&)> finished);
    /// Whether a started worker has called back (or no worker was started).
    bool isFinished() const { return finished_.load(); }

    /// The stop button: the job ends after the frame in progress, then finishes the output. Any thread. The
    /// document's own stop request (`setShouldStopMovie`) stops it as well.
    void stop() { shouldStop_.store(true); }
    bool shouldStop() const;

    /// Progress for the sheet, readable from any thread: the position of the frame in progress and the
    /// number of frames (0 until the job has planned).
    int32_t currentFrame() const { return currentFrame_.load(); }
    int32_t frameCount() const { return frameCount_.load(); }

private:
    VLRenderJobResult renderFrames(const VLRenderFramePlan& plan, VLRenderContext& context);
    bool performStep(const std::function<bool(std::string*)>& step, std::string* error);

    VLDocument& document_;
    const VLRenderSettings settings_;
    VLRenderSteps& steps_;
    VLMainThreadQueue& mainThread_;
    std::atomic<bool> shouldStop_{false};
    std::atomic<bool> finished_{true};
    std::atomic<int32_t> currentFrame_{0};
    std::atomic<int32_t> frameCount_{0};
    std::thread worker_;
};

/// The sheet's count text for the frame at `position`: "12 of 120" for position 11 of 120 frames.
std::string VLRenderProgressText(int32_t position, int32_t frameCount);
/// What the user reads when an export of `settings` stops on an error nobody foresaw (an exception): one sentence
/// naming the movie, or the folder of the images.
std::string VLRenderUnexpectedFailureSentence(const VLRenderSettings& settings);

/// The export settings the document holds (the render sheet's choices).
VLRenderSettings VLRenderSettingsOfDocument(const VLDocument& document);

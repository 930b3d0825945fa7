/*
 * Carries a render from the document's settings to a finished, stopped, failed or refused result.
 * The job runs on its own worker thread or on the calling thread, and sends whatever touches the
 * document or the render steps through the main thread queue, one step at a time. It first plans
 * the frames and the size, then prepares the output, draws frame by frame and finishes. Once
 * preparing has been tried, finishing follows whatever the outcome, while a refusal ends the job
 * before either.
 */
#include "VLMovieRenderJob.h"

#include "NSException.h"
#include "VLDocument.h"
#include "VLMainThreadQueue.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "YKDebug.h"
#include "YKTimebase.h"

#include <cmath>

// A job works from these copied values and asks the document only for its duration, timebase,
// targets and flags while it runs.
VLRenderSettings VLRenderSettingsOfDocument(const VLDocument& document) {
    VLRenderSettings settings;
    settings.outputPath = document.outputPath();
    settings.renderOutputFormat = document.renderOutputFormat();
    settings.renderImageFormat = document.renderImageFormat();
    settings.hasPartialRendering = document.hasPartialRendering();
    settings.renderFrom = document.renderFrom();
    settings.renderTo = document.renderTo();
    settings.rendersBackAndForth = document.rendersBackAndForth();
    settings.hasMatteRendering = document.hasMatteRendering();
    settings.matteStackIndex = document.matteStackIndex();
    settings.useHardware = document.useHardware();
    return settings;
}

// Either flag is enough: the job's own, or the document's. `start` clears both, so a stop left
// from an earlier render does not end the new one.
bool VLMovieRenderJob::shouldStop() const {
    return shouldStop_.load() || document_.shouldStopMovie();
}

// `position` counts from zero, so position 0 of 250 gives 1 and 250 around the localized words.
// The sum is made in 64 bits because adding one to the largest int32_t would overflow.
std::string VLRenderProgressText(int32_t position, int32_t frameCount) {
    return std::to_string(int64_t(position) + 1) + VLLocalizedString("out_of") + std::to_string(frameCount);
}

std::string VLRenderUnexpectedFailureSentence(const VLRenderSettings& settings) {
    return settings.rendersAsQuickTime()
               ? VLLocalizedString("render_movie_unknown_failure", settings.outputPath.string())
               : VLLocalizedString("render_images_unknown_failure", settings.imagesFolder().string());
}

// The document, the steps and the queue are held by reference and must outlive the job: its
// destructor may still run steps that use all three.
VLMovieRenderJob::VLMovieRenderJob(VLDocument& document, VLRenderSettings settings, VLRenderSteps& steps,
                                   VLMainThreadQueue& mainThread)
    : document_(document), settings_(std::move(settings)), steps_(steps), mainThread_(mainThread) {}

VLMovieRenderJob::~VLMovieRenderJob() {
    if (!worker_.joinable())
        return;
    stop();
    // The worker may be waiting for a step of ours; run them until it has called back.
    if (mainThread_.isMainThread())
        mainThread_.runUntil([this] { return isFinished(); });
    // Joining on the main thread without running the queue first would deadlock: the worker blocks
    // in `performAndWait` until its step has run there.
    worker_.join();
}

// `error` must not be null, as it is written and read here without a check. `done` needs no lock:
// the calling thread waits until the step has ended, and a step that throws leaves it false.
bool VLMovieRenderJob::performStep(const std::function<bool(std::string*)>& step, std::string* error) {
    bool done = false;
    try {
        mainThread_.performAndWait([&] { done = step(error); });
    } catch (const std::exception& exception) {
        // What an exception says is for the log; the user cannot act on it.
        YKLogError("Rendering failed: {}", exception.what());
        *error = VLRenderUnexpectedFailureSentence(settings_);
        return false;
    } catch (...) {
        YKLogError("Rendering failed: an exception of unknown type");
        *error = VLRenderUnexpectedFailureSentence(settings_);
        return false;
    }
    // The step logged its own reason; its sentence is the job's result, which the sheet or the command line shows
    // once.
    if (!done)
        YKLogVerbose("Rendering failed: {}", *error);
    return done;
}

VLRenderJobResult VLMovieRenderJob::run() {
    VLRenderJobResult result;
    std::optional<VLRenderFramePlan> plan;
    NSSize renderSize;
    std::string refusal;
    try {
        mainThread_.performAndWait([&] {
            const _YKTimeValue duration = document_.totalDuration();
            YKLogVerbose("Render job: total duration {} s", YKTimeValueGetSeconds(duration));
            document_.setIsRendering(true);
            if (document_.morphTargets().empty()) {
                refusal = VLLocalizedString("render_no_target");
                return;
            }
            // An empty plan is what marks a refusal further down, with the reason in `refusal`; a
            // document without targets returns above and leaves it empty too.
            plan = VLMakeRenderFramePlan(settings_, *document_.renderTimebase(), duration, &refusal);
            if (plan)
                renderSize = steps_.renderSize(settings_.useHardware);
        });
    } catch (const std::exception& exception) {
        YKLogError("Rendering could not start: {}", exception.what());
        // The exception may have come from `renderSize`, after the plan was made. Dropping the
        // plan keeps the job from going on with a size that was never set.
        plan.reset();
        refusal = VLRenderUnexpectedFailureSentence(settings_);
    }
    if (!plan) {
        // Nothing has been prepared yet, so `finishRendering` is not called; only the document's
        // rendering flag has to be taken back.
        mainThread_.performAndWait([&] { document_.setIsRendering(false); });
        result.status = VLRenderJobResult::refused;
        result.message = refusal;
        return result;
    }
    NSSize size = VLCappedRenderSize(renderSize, VLMovieRenderSizeLimits());
    // Whole pixels, rounded down after the cap: 1920.7 becomes 1920, and 0.6 becomes 0, which the
    // next test refuses. Written as a negation, that test refuses NaN as well.
    size = {std::trunc(size.width), std::trunc(size.height)};
    if (!(size.width >= 1 && size.height >= 1)) {
        mainThread_.performAndWait([&] { document_.setIsRendering(false); });
        result.status = VLRenderJobResult::refused;
        result.message = VLLocalizedString("render_no_size");
        return result;
    }

    VLRenderContext context;
    context.width = int32_t(size.width);
    context.height = int32_t(size.height);
    context.frameDuration = plan->period;
    context.frameCount = plan->frameCount;
    context.currentFrame = 0;
    frameCount_.store(plan->frameCount);
    currentFrame_.store(0);
    YKLogVerbose("Preparing rendering, frame count={}, size=({}, {})", context.frameCount, context.width,
                 context.height);

    std::string error;
    if (performStep([&](std::string* e) { return steps_.prepareRendering(context, e); }, &error)) {
        YKLogVerbose("Rendering prepared");
        result = renderFrames(*plan, context);
    } else {
        result.status = VLRenderJobResult::failed;
        result.message = error;
    }

    // Finishing runs whatever happened before: it ends the output (a stopped movie is kept) and gives back what
    // preparing took.
    const bool keepOutput = result.status != VLRenderJobResult::failed;
    // The step stands first in the condition so that it runs even after a failure. Its own error
    // counts only when nothing failed before: if frame 5 failed and finishing fails too, the
    // message about frame 5 stays.
    if (!performStep(
            [&](std::string* e) {
                document_.setIsRendering(false);
                return steps_.finishRendering(result.framesRendered, keepOutput, e);
            },
            &error) &&
        result.status != VLRenderJobResult::failed) {
        result.status = VLRenderJobResult::failed;
        result.message = error;
    }
    return result;
}

// `position` counts through the plan and drives the progress, while `index` gives the frame's
// time. With 10 positions of which the last 3 find no target, the loop still ends as finished,
// with `framesRendered` at 7.
VLRenderJobResult VLMovieRenderJob::renderFrames(const VLRenderFramePlan& plan, VLRenderContext& context) {
    VLRenderJobResult result;
    result.status = VLRenderJobResult::finished;
    for (int32_t position = 0; position < plan.frameCount; ++position) {
        const int64_t index = VLRenderFrameIndexAtPosition(plan, position);
        context.time = VLRenderFrameTime(plan, index);
        context.currentFrame = position;
        currentFrame_.store(position);
        std::string error;
        const bool rendered = performStep(
            [&](std::string* e) {
                // Frames past the last target (a partial range beyond the project) are skipped.
                VLMorphTarget* target = document_.morphTargetForTime(context.time);
                if (!target)
                    return true;
                YKLogVerbose("Rendering frame {}, time-index {}", position, index);
                if (!steps_.renderFrame(*target, context, e))
                    return false;
                ++result.framesRendered;
                return true;
            },
            &error);
        if (!rendered) {
            result.status = VLRenderJobResult::failed;
            result.message = error;
            return result;
        }
        // Asked after the frame, so a stop never cuts a frame short, and one that arrives during
        // the last frame gives stopped, not finished.
        if (shouldStop()) {
            result.status = VLRenderJobResult::stopped;
            return result;
        }
    }
    return result;
}

// Can be called once per job: the thread stays joinable after its work has ended, until the
// destructor joins it. The flags are reset before the thread exists, so a stop requested right
// after `start` is not wiped out.
void VLMovieRenderJob::start(std::function<void(const VLRenderJobResult&)> finished) {
    if (worker_.joinable())
        NSException::raise(NSInternalInconsistencyException, "the render job was already started");
    finished_.store(false);
    shouldStop_.store(false);
    document_.setShouldStopMovie(false);
    worker_ = std::thread([this, finished = std::move(finished)] {
        const VLRenderJobResult result = run();
        try {
            mainThread_.performAndWait([&] {
                if (finished)
                    finished(result);
            });
        } catch (const std::exception& exception) {
            // Caught here because an exception leaving the thread's function would end the
            // program, and the lines below must still run for a destructor that is waiting.
            YKLogError("Render job: the end of the job failed: {}", exception.what());
        }
        // Set before the wake-up: `runUntil` checks its condition once per wake, so the other
        // order could let it see false and then sleep for good.
        finished_.store(true);
        mainThread_.wake();
    });
}

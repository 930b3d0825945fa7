/*
 * Tests a render job from the planning of its frames to the hand-over of each step to the main
 * thread. A plan turns settings, timebase and duration into a frame count and a mapping from
 * output position to project frame; the job then calls prepare, one step per frame and finish on a
 * VLRenderSteps object. RecordingSteps stands in for the real output, logging the calls and
 * failing, throwing or stopping on request. Jobs run either directly through run or on a worker
 * through start, and in the second case the test thread has to pump the VLMainThreadQueue for the
 * worker to get on.
 */
#include "ModelTestSupport.h"

#include "NSException.h"
#include "NSUserDefaults.h"
#include "VLMainThreadQueue.h"
#include "VLModelStrings.h"
#include "VLMovieRenderJob.h"
#include "VLMovieRenderPlan.h"
#include "VLRenderOutputNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// The scale comes first and the value second, so a rate of 24 gives 1000 / 24000, a period of 1/24
// s.
std::shared_ptr<YKTimebase> framesPerSecond(int rate) {
    return YKTimebase::timebaseWithPeriod(YKTimeValueMake(rate * 1000, 1000));
}

// The range counts only with hasPartialRendering set, so the helper sets it along with the two
// ends, which are in seconds.
VLRenderSettings partial(float from, float to, bool backAndForth = false) {
    VLRenderSettings settings;
    settings.hasPartialRendering = true;
    settings.renderFrom = from;
    settings.renderTo = to;
    settings.rendersBackAndForth = backAndForth;
    return settings;
}

// Walks the output positions, 0 up to frameCount - 1, and gives the project frame shown at each.
// The two differ when a range starts later than 0 or when the frames run back again.
std::vector<int64_t> indexesOf(const VLRenderFramePlan& plan) {
    std::vector<int64_t> indexes;
    for (int32_t i = 0; i < plan.frameCount; ++i)
        indexes.push_back(VLRenderFrameIndexAtPosition(plan, i));
    return indexes;
}

TEST(RenderFramePlan, WholeProjectsPartialRangesAndBackAndForth) {
    const auto rate = framesPerSecond(24);
    std::string refusal;

    // 5 s at 24 frames a second are 120 frames, 0 to 119. The end itself, 5 s, is not a frame.
    const auto whole = VLMakeRenderFramePlan({}, *rate, seconds(5), &refusal);
    ASSERT_TRUE(whole) << refusal;
    EXPECT_EQ(whole->first, 0);
    EXPECT_EQ(whole->frameCount, 120);
    EXPECT_DOUBLE_EQ(YKTimeValueGetSeconds(VLRenderFrameTime(*whole, VLRenderFrameIndexAtPosition(*whole, 119))),
                     119.0 / 24);

    VLRenderSettings backAndForth;
    backAndForth.rendersBackAndForth = true;
    // 120 frames forth and 118 back make 238. The way back leaves out both turning points:
    // position 119 shows frame 119, position 120 already shows 118, and the last position, 237,
    // shows frame 1, so that a loop goes on with frame 0.
    const auto twice = VLMakeRenderFramePlan(backAndForth, *rate, seconds(5), &refusal);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->frameCount, 238);
    EXPECT_EQ(VLRenderFrameIndexAtPosition(*twice, 119), 119);
    EXPECT_EQ(VLRenderFrameIndexAtPosition(*twice, 120), 118);
    EXPECT_EQ(VLRenderFrameIndexAtPosition(*twice, 237), 1);

    // The start of a range is included and its end is not: 1 s is frame 24, while frame 48 at 2 s
    // stays out, leaving 24 to 47.
    const auto second = VLMakeRenderFramePlan(partial(1.0f, 2.0f), *rate, seconds(5), &refusal);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first, 24);
    EXPECT_EQ(indexesOf(*second).front(), 24);
    EXPECT_EQ(indexesOf(*second).back(), 47);
    EXPECT_EQ(second->frameCount, 24);

    // Five frames forth and back: the end frames are not repeated, so the movie loops smoothly.
    const auto five = VLMakeRenderFramePlan(partial(1.0f, 1.0f + 5.0f / 24, true), *rate, seconds(5), &refusal);
    ASSERT_TRUE(five);
    EXPECT_EQ(indexesOf(*five), (std::vector<int64_t>{24, 25, 26, 27, 28, 27, 26, 25}));

    // The whole project counted on the render timebase's own scale whatever the duration's scale.
    const auto otherScale = VLMakeRenderFramePlan({}, *rate, YKTimeValueMake(600, 3000), &refusal);
    ASSERT_TRUE(otherScale);
    // 3000 at a scale of 600 is 5 s, hence the same 120 frames as above.
    EXPECT_EQ(otherScale->frameCount, 120);
}

TEST(RenderFramePlan, RangesThatWouldWriteNothingOrNonsenseAreRefusedWithAReason) {
    const auto rate = framesPerSecond(24);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One refused plan, with a part of the reason it must give. A range from 5 s counts as outside
    // a 5 s project because the end is exclusive. One frame forth and back would leave 2 * 1 - 2 =
    // 0 frames. A range up to 1e12 s would need about 2.4e13 frames, far beyond the 32-bit
    // frameCount.
    struct Case {
        const char* what;
        VLRenderSettings settings;
        _YKTimeValue duration;
        std::shared_ptr<YKTimebase> timebase;
        const char* reasonPart;
    } cases[] = {
        {"empty project", {}, YKTimeValueZero, rate, "no frame"},
        {"empty range", partial(1, 1), seconds(5), rate, "no frame"},
        {"to before from", partial(2, 1), seconds(5), rate, "before its start"},
        {"range past the project", partial(5, 6), seconds(5), rate, "outside the project"},
        {"range before the project", partial(-2, -1), seconds(5), rate, "outside the project"},
        {"back and forth over one frame", partial(1, 1.0f + 1.0f / 24, true), seconds(5), rate, "at least 2"},
        {"not a number", partial(nan, 1), seconds(5), rate, "not a number"},
        {"infinite end", partial(0, std::numeric_limits<float>::infinity()), seconds(5), rate, "not a number"},
        {"more frames than a movie counts", partial(0, 1e12f), seconds(5), rate, "more frames"},
        {"zero period", {}, seconds(5), YKTimebase::timebaseWithPeriod(YKTimeValueMake(1000, 0)), "frame rate"},
        {"negative period", {}, seconds(5), YKTimebase::timebaseWithPeriod(YKTimeValueMake(1000, -40)),
         "frame rate"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so that a reason left by the case before cannot satisfy the
        // check.
        std::string refusal;
        EXPECT_FALSE(VLMakeRenderFramePlan(c.settings, *c.timebase, c.duration, &refusal)) << c.what;
        EXPECT_NE(refusal.find(c.reasonPart), std::string::npos) << c.what << ": " << refusal;
    }
}

TEST(RenderSize, TooLargeSizesShrinkKeepingTheirShape) {
    const NSSize limits{2560, 1600};
    // One factor applies to both sides. 4000 x 1000 is scaled by 2560 / 4000 = 0.64 and becomes
    // 2560 x 640. For 5120 x 4000 the width asks for 0.5, which leaves a height of 2000, so the
    // height decides with 0.4 and gives 2048 x 1600. Sizes within the limits, or exactly at them,
    // are not enlarged or changed.
    struct Case {
        NSSize size, expected;
    } cases[] = {
        {{4000, 1000}, {2560, 640}},
        {{1000, 2000}, {800, 1600}},
        {{5120, 4000}, {2048, 1600}}, // too wide, and still too high after that
        {{1920, 1080}, {1920, 1080}},
        {{2560, 1600}, {2560, 1600}},
        {{3024, 4032}, {1200, 1600}}, // a 12-megapixel phone photo
        {{12000, 300}, {2560, 64}},   // a panorama
        {{12000, 1}, {2560, 1}},      // a side reduced below half a pixel keeps one
        {{1, 9000}, {1, 1600}},
    };
    for (const auto& c : cases) {
        const NSSize capped = VLCappedRenderSize(c.size, limits);
        EXPECT_EQ(capped, c.expected) << c.size.width << " x " << c.size.height;
    }

    // What the user reads: the size as it is, or what it is written at and why.
    bool capped = true;
    // The flag starts as true, so this call has to write false itself for the next check to hold.
    EXPECT_EQ(VLExportSizeText({1920, 1080}, &capped), "1920 × 1080 pixels");
    EXPECT_FALSE(capped);
    EXPECT_EQ(VLExportSizeText({12000, 300}, &capped),
              VLLocalizedStringWithArguments("render_size_capped", {"2560", "64", "12000", "300", "2560", "1600"}));
    EXPECT_TRUE(capped);

    // A movie encoder that takes even sides only writes an odd side one pixel larger, and the text says the size
    // the file has: H.264 (formats 0 and 1) does, ProRes and image sequences keep the size.
    const struct {
        // Evening out goes upwards and for each side by itself: 451 x 300 becomes 452 x 300, and
        // 451 x 301 becomes 452 x 302.
        NSSize size;
        int64_t format;
        NSSize exported;
    } formats[] = {
        {{451, 300}, 0, {452, 300}},
        {{451, 301}, 1, {452, 302}},
        {{451, 301}, VLRenderOutputFormatProRes, {451, 301}},
        {{451, 301}, VLRenderOutputFormatImageSequence, {451, 301}},
        {{12000, 301}, 0, {2560, 64}}, // capped first
    };
    for (const auto& c : formats) {
        SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height) + " format " +
                     std::to_string(c.format));
        EXPECT_EQ(VLExportedSize(c.size, c.format), c.exported);
        bool differs = false;
        const std::string text = VLExportSizeText(c.size, c.format, &differs);
        // The flag reports any difference from the original size, a side made even as well as a
        // capped one.
        EXPECT_EQ(differs, c.exported != c.size);
        // The sides are floating point, and without the casts to_string would add decimals that
        // the text does not have.
        const std::string size =
            std::to_string(int(c.exported.width)) + " × " + std::to_string(int(c.exported.height));
        EXPECT_NE(text.find(size), std::string::npos) << text;
    }

    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(VLMovieRenderSizeLimits(), limits); // missing means the built-in limits
    // A stored zero counts as no limit given, so the width falls back to 2560 while the height of
    // 720 takes effect.
    defaults.setInteger(0, "maxMovieRenderWidth");
    defaults.setInteger(720, "maxMovieRenderHeight");
    EXPECT_EQ(VLMovieRenderSizeLimits(), (NSSize{2560, 720}));
    // The standard defaults are shared by the whole process, and a limit left here would change
    // the sizes in the job tests below.
    defaults.removeObjectForKey("maxMovieRenderWidth");
    defaults.removeObjectForKey("maxMovieRenderHeight");
}

// Records every step the job hands over, and can fail or stop on a given frame.
class RecordingSteps : public VLRenderSteps {
public:
    // Asking for the size is not entered in calls, so a job may do this and still count as having
    // called no step.
    NSSize renderSize(bool useHardware) override {
        askedHardware = useHardware;
        return size;
    }
    // Keeps a copy of the context, against which renderFrame later checks the frame count.
    bool prepareRendering(const VLRenderContext& context, std::string* error) override {
        calls.push_back("prepare");
        noteThread();
        prepared = context;
        if (failPrepare)
            *error = "no encoder";
        return !failPrepare;
    }
    // The frame is recorded before any misbehaviour, so times.size() is the number of the current
    // frame counted from one. A frame that fails or throws is therefore in times but not among the
    // frames the job reports as rendered.
    bool renderFrame(VLMorphTarget& target, const VLRenderContext& context, std::string* error) override {
        calls.push_back("frame");
        noteThread();
        targets.push_back(&target);
        times.push_back(YKTimeValueGetSeconds(context.time));
        positions.push_back(context.currentFrame);
        EXPECT_EQ(context.frameCount, prepared.frameCount);
        if (int(times.size()) == throwOnFrame)
            NSException::raise("Landmark mismatch");
        if (int(times.size()) == failOnFrame) {
            *error = "refused";
            return false;
        }
        // A stop does not spoil the frame in which it is asked for: the step still returns true,
        // so stopping on frame 3 gives three rendered frames, while failing on frame 4 gives three
        // as well.
        if (int(times.size()) == stopOnFrame && job)
            job->stop();
        if (onFrame)
            onFrame(int(times.size()));
        return true;
    }
    // Notes how many frames the job believes it rendered and whether the output is to be kept.
    // Returning false turns the job's result into a failure even after all frames went well.
    bool finishRendering(int32_t framesRendered, bool keepOutput, std::string* error) override {
        calls.push_back("finish");
        noteThread();
        finishedWith = framesRendered;
        keptOutput = keepOutput;
        if (failFinish)
            *error = "disk full";
        return !failFinish;
    }
    void noteThread() { threads.push_back(std::this_thread::get_id()); }

    NSSize size{640, 480};
    bool askedHardware = false;
    bool failPrepare = false, failFinish = false;
    // Frame numbers counted from one; -1 matches no frame and leaves the behaviour off.
    int failOnFrame = -1, throwOnFrame = -1, stopOnFrame = -1;
    // Not owned. It must be set before the frames run for stopOnFrame to work, and it is valid
    // only as long as the job lives.
    VLMovieRenderJob* job = nullptr;
    std::function<void(int)> onFrame;
    VLRenderContext prepared;
    std::vector<std::string> calls;
    std::vector<VLMorphTarget*> targets;
    std::vector<double> times;
    std::vector<int32_t> positions;
    std::vector<std::thread::id> threads;
    // Stays at -1 until finishRendering is called, which tells "not finished" from "finished with
    // 0 frames".
    int32_t finishedWith = -1;
    bool keptOutput = false;
};

// Holds what a job needs to outlive it: the document, the steps and the queue. The run method
// makes a job that lives for that one call.
struct JobFixture {
    VLRenderJobResult run(const VLRenderSettings& settings = {}) {
        VLMovieRenderJob job(document, settings, steps, mainThread);
        steps.job = &job;
        const auto result = job.run();
        // The job is a local variable, so the pointer must not remain in the steps after it is
        // gone.
        steps.job = nullptr;
        return result;
    }
    size_t count(const std::string& call) const { return size_t(std::count(steps.calls.begin(), steps.calls.end(), call)); }

    VLDocument document;
    RecordingSteps steps;
    VLMainThreadQueue mainThread;
};

TEST(MovieRenderJob, RendersEveryFrameInOrderBetweenPrepareAndFinish) {
    JobFixture f;
    f.steps.size = {4000, 1000};
    VLRenderSettings settings;
    settings.useHardware = false;
    const auto result = f.run(settings);
    EXPECT_EQ(result.status, VLRenderJobResult::finished) << result.message;
    EXPECT_EQ(result.framesRendered, 120);
    EXPECT_FALSE(f.steps.askedHardware);
    // One prepare, 120 frames and one finish.
    ASSERT_EQ(f.steps.calls.size(), 122u);
    EXPECT_EQ(f.steps.calls.front(), "prepare");
    EXPECT_EQ(f.steps.calls.back(), "finish");
    // The steps are prepared with the capped size, not with the 4000 x 1000 they reported.
    EXPECT_EQ(f.steps.prepared.width, 2560);
    EXPECT_EQ(f.steps.prepared.height, 640);
    EXPECT_EQ(f.steps.prepared.frameCount, 120);
    EXPECT_TRUE(YKT_EQ(f.steps.prepared.frameDuration, f.document.renderTimebase()->period()));
    EXPECT_DOUBLE_EQ(f.steps.times[1], 1.0 / 24);
    EXPECT_DOUBLE_EQ(f.steps.times[119], 119.0 / 24);
    EXPECT_EQ(f.steps.positions[119], 119);
    EXPECT_EQ(f.steps.finishedWith, 120);
}

TEST(MovieRenderJob, EachFrameGoesToTheTargetOfItsTimeAndFramesPastTheProjectAreSkipped) {
    JobFixture f;
    auto second = VLMorphTarget::targetWithDocument(&f.document);
    f.document.insertObjectInMorphTargetsAtIndex(second, 1);
    f.document.morphTargets()[0]->setDuration(seconds(1));
    second->setDuration(seconds(1)); // the project ends at 2 s

    // The range reaches past the project but starts inside it, so it is accepted. It spans frames
    // 12 to 71, a plan of 60, of which 12 to 47 have a target and are drawn.
    const auto result = f.run(partial(0.5f, 3.0f));
    EXPECT_EQ(result.status, VLRenderJobResult::finished);
    ASSERT_EQ(f.steps.targets.size(), 36u); // 0.5 s to 2 s; 2 s to 3 s has no target
    EXPECT_EQ(f.steps.prepared.frameCount, 60);
    // Entry 11 is frame 12 + 11 = 23, the last one before 1 s; entry 12 is frame 24, exactly at 1
    // s.
    EXPECT_EQ(f.steps.targets[11], f.document.morphTargets()[0].get());
    EXPECT_EQ(f.steps.targets[12], second.get()); // exactly at 1 s: the second target's start
    EXPECT_EQ(f.steps.positions.back(), 35);
}

TEST(MovieRenderJob, StopFailureAndExceptionEndTheFramesButStillFinish) {
    // How the job is made to end and what it must report. A frame that fails or throws is not
    // counted: failing on 4 leaves 3 rendered, throwing on 2 leaves 1. A failing end outranks a
    // stop, so that job is reported as failed.
    struct Case {
        const char* what;
        int stopOn, failOn, throwOn;
        bool failFinish;
        VLRenderJobResult::Status status;
        int32_t rendered;
        std::string message;
        int64_t format = 0;
    } cases[] = {
        {"stopped by the user", 3, -1, -1, false, VLRenderJobResult::stopped, 3, ""},
        {"a refused frame", -1, 4, -1, false, VLRenderJobResult::failed, 3, "refused"},
        // What the exception says is for the log: the user could do nothing with "Landmark mismatch". The user
        // reads what was being written.
        {"an exception while drawing a movie", -1, -1, 2, false, VLRenderJobResult::failed, 1,
         VLLocalizedString("render_movie_unknown_failure", "exports/Clip.mov")},
        {"an exception while drawing images", -1, -1, 2, false, VLRenderJobResult::failed, 1,
         VLLocalizedString("render_images_unknown_failure", "exports"), 3},
        {"a failed end", -1, -1, -1, true, VLRenderJobResult::failed, 120, "disk full"},
        {"a stopped job whose end fails", 3, -1, -1, true, VLRenderJobResult::failed, 3, "disk full"},
    };
    for (const auto& c : cases) {
        JobFixture f;
        f.steps.stopOnFrame = c.stopOn;
        f.steps.failOnFrame = c.failOn;
        f.steps.throwOnFrame = c.throwOn;
        f.steps.failFinish = c.failFinish;
        VLRenderSettings settings;
        // The path serves only to build the messages, since the recording steps write no file. A
        // movie is named by its file, an image sequence by its folder.
        settings.outputPath = "exports/Clip.mov";
        settings.renderOutputFormat = c.format;
        const auto result = f.run(settings);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.framesRendered, c.rendered) << c.what;
        EXPECT_NE(result.message.find(c.message), std::string::npos) << c.what << ": " << result.message;
        EXPECT_EQ(f.count("finish"), 1u) << c.what;
        EXPECT_EQ(f.steps.finishedWith, c.rendered) << c.what;
        // Only a frame that failed or threw makes the job ask for the output to be dropped. A
        // stopped movie is kept, and when the end itself fails the job had still asked to keep it.
        EXPECT_EQ(f.steps.keptOutput, c.failOn < 0 && c.throwOn < 0) << c.what;
    }
}

TEST(MovieRenderJob, TurningPartialExportOnSpansTheWholeProjectAndOffKeepsTheRange) {
    VLDocument document;
    // A range set while partial rendering is off stays as it is; turning the option on replaces it
    // with 0 to the total duration.
    document.setRenderFrom(7);
    document.setRenderTo(9);
    document.setHasPartialRendering(false);
    EXPECT_FLOAT_EQ(document.renderFrom(), 7);
    document.setHasPartialRendering(true);
    EXPECT_FLOAT_EQ(document.renderFrom(), 0);
    EXPECT_FLOAT_EQ(document.renderTo(), static_cast<float>(document.totalDurationInSeconds()));
    EXPECT_GT(document.renderTo(), 0);
    document.setRenderTo(1);
    document.setHasPartialRendering(false);
    EXPECT_FLOAT_EQ(document.renderTo(), 1);
}

TEST(MovieRenderJob, TakesTheDocumentsSettingsAndHonoursItsStopRequest) {
    JobFixture f;
    f.document.setOutputPath("/tmp/clip.mov");
    f.document.setRenderOutputFormat(2);
    // This has to come before the range is set, because turning partial rendering on resets the
    // range to the whole project.
    f.document.setHasPartialRendering(true);
    f.document.setRenderFrom(1);
    f.document.setRenderTo(3);
    f.document.setRendersBackAndForth(true);
    f.document.setUseHardware(false);
    const VLRenderSettings settings = VLRenderSettingsOfDocument(f.document);
    EXPECT_EQ(settings.outputPath, "/tmp/clip.mov");
    EXPECT_EQ(settings.renderOutputFormat, 2);
    EXPECT_TRUE(settings.hasPartialRendering && settings.rendersBackAndForth && !settings.useHardware);
    EXPECT_FLOAT_EQ(settings.renderTo, 3);

    // The sheet's stop button sets the document's flag; the job ends after that frame and finishes.
    VLMovieRenderJob job(f.document, settings, f.steps, f.mainThread);
    bool renderingMeanwhile = false;
    // Runs inside the frame step, on this thread, so it sees the document while the job is under
    // way. The stop is asked for during the second frame, which still completes.
    f.steps.onFrame = [&](int frame) {
        renderingMeanwhile = f.document.isRendering();
        if (frame == 2)
            f.document.setShouldStopMovie(true);
    };
    job.start({});
    // The worker waits for this thread to carry out its steps, so the job can end only while the
    // queue is being run.
    f.mainThread.runUntil([&] { return job.isFinished(); });
    EXPECT_EQ(f.steps.times.size(), 2u);
    EXPECT_EQ(f.steps.calls.back(), "finish");
    EXPECT_TRUE(renderingMeanwhile);
    EXPECT_FALSE(f.document.isRendering());

    // A new start clears the earlier request.
    VLMovieRenderJob again(f.document, settings, f.steps, f.mainThread);
    f.steps.onFrame = {};
    again.start({});
    f.mainThread.runUntil([&] { return again.isFinished(); });
    // Both jobs record into the same steps: two frames from the stopped one, then the full plan. 1
    // s to 3 s are 48 frames, and forth and back that makes 2 * 48 - 2 = 94.
    EXPECT_EQ(f.steps.times.size(), 2u + 94u);
}

TEST(MovieRenderJob, AFailedPrepareRendersNothingAndStillFinishes) {
    JobFixture f;
    f.steps.failPrepare = true;
    const auto result = f.run();
    EXPECT_EQ(result.status, VLRenderJobResult::failed);
    EXPECT_EQ(result.message, "no encoder");
    // Finish is called even though prepare failed, which gives the steps a chance to release what
    // they had already set up.
    EXPECT_EQ(f.steps.calls, (std::vector<std::string>{"prepare", "finish"}));
    EXPECT_FALSE(f.steps.keptOutput);
}

TEST(MovieRenderJob, RefusedJobsCallNoStep) {
    // These jobs are turned down before prepare, so unlike failed ones they do not reach finish
    // either. The range up to 0.04 s covers 0.96 of a frame period, just one frame, which is too
    // few to run forth and back.
    struct Case {
        const char* what;
        std::function<void(JobFixture&)> setUp;
        VLRenderSettings settings;
    } cases[] = {
        {"no target", [](JobFixture& f) { f.document.removeObjectFromMorphTargetsAtIndex(0); }, {}},
        {"no render size", [](JobFixture& f) { f.steps.size = {0, 0}; }, {}},
        {"under a pixel", [](JobFixture& f) { f.steps.size = {0.5, 100}; }, {}},
        {"back and forth over one frame", [](JobFixture&) {}, partial(0, 0.04f, true)},
        {"to before from", [](JobFixture&) {}, partial(2, 1)},
    };
    for (const auto& c : cases) {
        JobFixture f;
        c.setUp(f);
        const auto result = f.run(c.settings);
        EXPECT_EQ(result.status, VLRenderJobResult::refused) << c.what;
        EXPECT_FALSE(result.message.empty()) << c.what;
        EXPECT_TRUE(f.steps.calls.empty()) << c.what;
    }
}

TEST(MovieRenderJob, AWorkerHandsEveryStepToTheMainThreadAndCallsBackThere) {
    JobFixture f;
    f.steps.stopOnFrame = 5;
    VLMovieRenderJob job(f.document, {}, f.steps, f.mainThread);
    f.steps.job = &job;
    std::optional<VLRenderJobResult> result;
    std::thread::id calledBackOn;
    job.start([&](const VLRenderJobResult& r) {
        result = r;
        calledBackOn = std::this_thread::get_id();
    });
    // A second start while the job runs is an error. The job cannot have ended yet, because its
    // steps wait for this thread, which has not begun to run the queue.
    EXPECT_THROW(job.start({}), NSException);
    f.mainThread.runUntil([&] { return job.isFinished(); });

    // The callback must have run by the time isFinished is true, or the result would still be
    // empty here.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, VLRenderJobResult::stopped);
    EXPECT_EQ(result->framesRendered, 5);
    EXPECT_EQ(job.frameCount(), 120);
    // The current frame counts from zero, so after five frames it is 4, while frameCount remains
    // the planned 120.
    EXPECT_EQ(job.currentFrame(), 4);
    EXPECT_EQ(calledBackOn, std::this_thread::get_id());
    // Prepare, five frames and finish, each of them noted on the thread that ran it.
    ASSERT_EQ(f.steps.threads.size(), 7u);
    for (const auto& thread : f.steps.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(MovieRenderJob, DestroyingARunningJobStopsItAfterTheFrameInProgress) {
    JobFixture f;
    {
        // The inner scope ends the job while the document, steps and queue of the fixture still
        // exist, as the destructor goes on using them.
        VLMovieRenderJob job(f.document, {}, f.steps, f.mainThread);
        job.start({});
        // Run the worker's first step (the planning) only; the destructor then runs the rest while the job stops.
        while (f.mainThread.runPending() == 0)
            std::this_thread::yield();
    }
    // The stop is seen after the first frame; the output is still finished.
    EXPECT_EQ(f.steps.calls, (std::vector<std::string>{"prepare", "frame", "finish"}));
    EXPECT_EQ(f.steps.finishedWith, 1);
}

TEST(MainThreadQueue, StepsRaiseInTheWorkerThatAskedAndRunInPlaceOnTheMainThread) {
    VLMainThreadQueue queue;
    int ran = 0;
    queue.performAndWait([&] { ++ran; }); // on the main thread: at once
    EXPECT_EQ(ran, 1);

    std::string caught;
    // Written by the worker and read by this thread while both run, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            // The step runs and throws on the main thread, yet the exception has to surface here
            // in the worker, and the main thread's runUntil must carry on.
            queue.performAndWait([] { NSException::raise("Could not create software buffer"); });
        } catch (const NSException& exception) {
            caught = exception.name();
        }
        queue.performAndWait([&] { ++ran; });
        // The flag is set before the wake-up. The other way round, runUntil could wake, find the
        // condition still false and go back to waiting with nothing left to wake it.
        done = true;
        queue.wake();
    });
    queue.runUntil([&] { return done.load(); });
    // After the join the worker no longer touches caught, so it can be read without a lock.
    worker.join();
    EXPECT_EQ(caught, "Could not create software buffer");
    EXPECT_EQ(ran, 2);
}

TEST(MainThreadQueue, RunPendingLeavesStepsQueuedWhileItRunsForTheirOwnWakeUp) {
    // Otherwise a worker that queues its next step at once would hold the event loop for its whole job.
    VLMainThreadQueue queue;
    std::atomic<int> wakeUps{0};
    // Called once for each queued step, so the count tells how many steps have been queued so far.
    queue.setWakeUp([&] { ++wakeUps; });
    // Both steps run on this thread, through runPending, so the list needs no lock.
    std::vector<std::string> ran;
    std::thread second;
    std::thread first([&] {
        queue.performAndWait([&] {
            ran.push_back("first");
            // The second step is queued from within the first, while runPending is still at work.
            // It needs a thread of its own, as performAndWait on the main thread would run it in
            // place.
            second = std::thread([&] { queue.performAndWait([&] { ran.push_back("second"); }); });
            while (wakeUps.load() < 2) // the second step is queued
                std::this_thread::yield();
        });
    });
    // Until the first step is queued, runPending would find nothing and return 0.
    while (wakeUps.load() < 1)
        std::this_thread::yield();
    // Only the step that was waiting when the call began is run and counted; the second one,
    // queued by now, is left for the next call.
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(queue.runPending(), 0u);
    // Each thread returns from performAndWait once its step has run, so the joins come after both
    // calls of runPending.
    first.join();
    second.join();
}

TEST(MovieRenderJob, ProgressTextCountsFromOneAndTheOutputShownIsTheOneWritten) {
    EXPECT_EQ(VLRenderProgressText(0, 120), "1 of 120");

    VLRenderSettings settings;
    settings.outputPath = "/movies/Morph.mov";
    EXPECT_EQ(settings.actualOutputPath(), "/movies/Morph.mov");
    settings.outputPath = "/movies/clip"; // a movie is written under the name given, extension or not
    EXPECT_EQ(settings.actualOutputPath(), "/movies/clip");
    settings.outputPath = "/movies/Morph.mov";
    settings.renderOutputFormat = VLRenderOutputFormatImageSequence;
    // For a sequence the movie's extension is dropped and the image format's is put after a
    // placeholder for the frame number.
    EXPECT_EQ(settings.actualOutputPath(), "/movies/Morph-xxxx.png");
    settings.renderImageFormat = 0;
    EXPECT_EQ(settings.actualOutputPath(), "/movies/Morph-xxxx.tiff");
}

} // namespace

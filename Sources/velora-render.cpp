// velora-render: renders a document into a movie or numbered images without a display, running the same render
// job and export as the program's render sheet, all on this thread.
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLDocumentPackageReader.h"
#include "VLExportRasteriserThreads.h"
#include "VLImageFilter.h"
#include "VLMainThreadQueue.h"
#include "VLModelArchivedClasses.h"
#include "VLModelStrings.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLProcessHeap.h"
#include "VLRenderCommandLine.h"
#include "YKDebug.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<VLMovieRenderJob*> runningJob{nullptr};

// Ctrl-C ends the export after the frame in progress; the movie is still finished with the frames so far.
void stopRunningJob(int) {
    if (VLMovieRenderJob* job = runningJob.load())
        job->stop();
}

// The export's steps, with the frame count shown on a terminal as the render sheet shows it.
class ProgressSteps : public VLRenderSteps {
public:
    explicit ProgressSteps(VLRenderSteps& steps) : steps_(steps), showsProgress_(isatty(STDERR_FILENO)) {}
    NSSize renderSize(bool useHardware) override { return steps_.renderSize(useHardware); }
    bool prepareRendering(const VLRenderContext& context, std::string* error) override {
        return steps_.prepareRendering(context, error);
    }
    bool renderFrame(VLMorphTarget& target, const VLRenderContext& context, std::string* error) override {
        const bool rendered = steps_.renderFrame(target, context, error);
        if (showsProgress_)
            std::fprintf(stderr, "\r%s", VLRenderProgressText(context.currentFrame, context.frameCount).c_str());
        return rendered;
    }
    bool finishRendering(int32_t framesRendered, bool keepOutput, std::string* error) override {
        if (showsProgress_)
            std::fputc('\n', stderr);
        return steps_.finishRendering(framesRendered, keepOutput, error);
    }

private:
    VLRenderSteps& steps_;
    bool showsProgress_;
};

} // namespace

int main(int argc, char** argv) {
    // A file grown past the size limit (ulimit -f) is a write that fails with EFBIG: the export reports it and
    // removes what it wrote, where the signal would end the program and leave its hidden files behind.
    std::signal(SIGXFSZ, SIG_IGN);
    VLKeepFreedHeapForReuse();
    // Before anything opens an OpenGL display: the rasteriser reads its thread count once.
    const unsigned rasteriserThreads = VLLimitRasteriserThreadsForExport();
    YKDebugInitialize(argc, argv);
    YKLogVerbose("Software rasteriser threads: {}", rasteriserThreads);
    VLModelRegisterArchivedClasses();
    const std::string program = argc > 0 ? argv[0] : "velora-render";
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    for (const auto& argument : arguments)
        if (argument == "--help" || argument == "-h") {
            std::fputs(VLRenderCommandUsage(program).c_str(), stdout);
            return 0;
        }

    std::string error;
    const auto command = VLParseRenderCommand(arguments, &error);
    if (!command) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), VLRenderCommandUsage(program).c_str());
        return 2;
    }

    VLDocument document;
    VLDocumentPackageReadReport report;
    if (!VLReadDocumentPackage(document, command->document, &report, &error)) {
        std::fprintf(stderr, "%s: cannot open %s: %s\n", program.c_str(), command->document.c_str(), error.c_str());
        return 1;
    }
    if (report.showsMissingResourcesWarning())
        std::fprintf(stderr, "%s: %s; they are drawn as the document last showed them.\n", program.c_str(),
                     VLMissingResourcesWarningTitle);

    // An effect that cannot run changes no frame: said before the export, and after it when it failed there.
    const auto tellEffectProblem = [&] {
        if (document.filter().effectProblem().empty())
            return false;
        std::fprintf(stderr, "%s: %s\n", program.c_str(), VLLocalizedString("effect_unusable_render_message").c_str());
        return true;
    };
    const bool effectProblemTold = tellEffectProblem();

    VLRenderSettings settings = command->settings;
    if (command->rendersToEnd)
        settings.renderTo = static_cast<float>(document.totalDurationInSeconds());

    VLDocumentFrameSource frames(document);
    VLMovieExport output(document, settings, frames);
    ProgressSteps steps(output);
    VLMainThreadQueue mainThread;
    VLMovieRenderJob job(document, settings, steps, mainThread);
    runningJob = &job;
    std::signal(SIGINT, stopRunningJob);
    std::signal(SIGTERM, stopRunningJob);
    const VLRenderJobResult result = job.run();
    runningJob = nullptr;
    if (!effectProblemTold)
        tellEffectProblem();

    switch (result.status) {
    case VLRenderJobResult::finished:
    case VLRenderJobResult::stopped:
        std::printf("%s %d frames into %s\n", result.status == VLRenderJobResult::stopped ? "Stopped after" : "Rendered",
                    int(result.framesRendered),
                    settings.rendersAsQuickTime()
                        ? settings.outputPath.c_str()
                        : VLImageSequenceFilePath(settings.outputPath, 0, settings.renderImageFormat).c_str());
        return result.status == VLRenderJobResult::finished ? 0 : 130;
    case VLRenderJobResult::refused:
    case VLRenderJobResult::failed:
        break;
    }
    std::fprintf(stderr, "%s: %s\n", program.c_str(), result.message.c_str());
    return 1;
}

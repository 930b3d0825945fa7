// The command-line renderer when the system refuses its writes: run as a child process under a limit on the size
// of the files it may write (as `ulimit -f` sets it), it must fail with its one sentence, not die of the signal,
// and leave nothing of the export behind.
#include "BuiltProgram.h"
#include "DocumentExportFixture.h"
#include "FileBytes.h"
#include "TestFolder.h"
#include "VLDocumentPackageWriter.h"
#include "VLModelArchivedClasses.h"
#include "VLModelStrings.h"
#include "VLRenderOutputNames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace export_fixture;

const bool registered = (VLModelRegisterArchivedClasses(), true);

/// How a child process ended and what it wrote on standard error.
struct ChildRun {
    bool exited = false;
    int status = -1; ///< the exit status when it exited
    int signal = 0;  ///< the signal that ended it otherwise
    std::string errors;
};

/// Runs `program` with `arguments`, files it writes limited to `limit` bytes (none when 0), its standard error
/// kept in `folder`, its log in a data folder of its own there (so that the log file starts under the limit).
ChildRun runChild(const fs::path& program, const std::vector<std::string>& arguments, rlim_t limit,
                  const fs::path& folder) {
    const fs::path errorsFile = folder / "errors.txt";
    const std::string dataHome = "XDG_DATA_HOME=" + (folder / "data").string();
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "XDG_DATA_HOME=", 14) != 0)
            environment.emplace_back(*variable);
    environment.push_back(dataHome);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Everything the child needs is made before fork: after it, only calls safe in a forked threaded process.
    const pid_t child = fork();
    if (child == 0) {
        if (limit > 0) {
            const rlimit fileSize{limit, limit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        const int errors = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_WRONLY);
        if (errors < 0 || nothing < 0)
            _exit(126);
        dup2(errors, STDERR_FILENO);
        dup2(nothing, STDOUT_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ChildRun run;
    if (child < 0)
        return run;
    int status = 0;
    waitpid(child, &status, 0);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const auto bytes = FileBytes(errorsFile);
    run.errors.assign(bytes.begin(), bytes.end());
    return run;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/// A picture of noise, which no encoder makes small.
std::shared_ptr<NSBitmapImageRep> noise(int w, int h) {
    std::mt19937 random(7);
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255;
            for (int c = 1; c < 4; ++c)
                p[c] = uint8_t(random() & 0xFF);
        }
    return rep;
}

/// A one-colour picture, which every encoder makes small.
std::shared_ptr<NSBitmapImageRep> flat(int w, int h) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = 90, p[2] = 120, p[3] = 150;
        }
    return rep;
}

/// A saved document morphing from a flat picture into noise over 5 s at 64 x 64: its frames grow from a few
/// hundred bytes to several kilobytes, so a limit on the size of files lets its first frames through and stops
/// a later one.
fs::path savedGrowingDocument(const fs::path& folder) {
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(flat(64, 64)));
    target->addTexture(std::make_shared<PMTexture>(noise(64, 64)));
    document.setRenderSize(NSSize{64, 64});
    const fs::path package = folder / "Growing.velora";
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    EXPECT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
    return package;
}

std::string text(const fs::path& file) {
    const auto bytes = FileBytes(file);
    return {bytes.begin(), bytes.end()};
}

} // namespace

// A write refused for its size fails the export with its sentence, said once, which says the frames written
// were removed; none is left, hidden or named, and files of an earlier export under the output's names keep
// their content.
TEST(RenderCommandFailure, AnExportOverTheFileSizeLimitFailsOnceRemovingWhatItWrote) {
    TestFolder folder("velora-render-failure");
    const fs::path package = savedGrowingDocument(folder.path());
    const fs::path renderer = BuiltProgram("velora-render");
    ASSERT_TRUE(fs::exists(renderer)) << renderer;
    const fs::path frames = folder.path() / "frames";

    // Unlimited, to learn the sizes: the first four frames fit under the limit, a later one does not.
    fs::create_directories(frames / "sizes");
    const auto sized = runChild(
        renderer, {package.string(), (frames / "sizes" / "out.png").string(), "--from", "0", "--to", "1", "--software"},
        0, folder.path());
    ASSERT_TRUE(sized.exited && sized.status == 0) << sized.errors;
    uintmax_t limit = 0, largest = 0;
    for (int i = 0; i < 24; ++i) {
        const uintmax_t size = fs::file_size(VLImageSequenceFilePath(frames / "sizes" / "out.png", i, 1));
        if (i < 4)
            limit = std::max(limit, size);
        largest = std::max(largest, size);
    }
    ASSERT_GT(largest, limit) << "the frames grow";
    const auto movie = runChild(
        renderer, {package.string(), (frames / "sizes" / "out.mov").string(), "--from", "0", "--to", "1", "--software"},
        0, folder.path());
    ASSERT_TRUE(movie.exited && movie.status == 0) << movie.errors;
    const uintmax_t movieSize = fs::file_size(frames / "sizes" / "out.mov");
    fs::remove_all(frames / "sizes");

    struct Case {
        const char* name;
        const char* output;
        uintmax_t limit;
        std::vector<std::string> sentences; // one of them, said once
    };
    const Case cases[] = {
        {"PNG images", "out.png", limit, {VLLocalizedString("render_images_not_written", frames.string())}},
        {"H.264 movie",
         "out.mov",
         movieSize / 2,
         {VLLocalizedString("render_movie_frame_refused", (frames / "out.mov").string()),
          VLLocalizedString("render_movie_not_finished", (frames / "out.mov").string())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(frames);
        fs::create_directories(frames);
        const fs::path output = frames / c.output;
        const bool images = output.extension() == ".png";
        const std::vector<fs::path> earlier = images ? std::vector<fs::path>{VLImageSequenceFilePath(output, 1, 1),
                                                                             VLImageSequenceFilePath(output, 30, 1)}
                                                     : std::vector<fs::path>{output};
        for (const auto& file : earlier)
            std::ofstream(file) << "an earlier export";

        const auto run =
            runChild(renderer, {package.string(), output.string(), "--from", "0", "--to", "1", "--software"},
                     rlim_t(c.limit), folder.path());
        EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
        EXPECT_EQ(run.status, 1) << run.errors;
        size_t said = 0;
        for (const auto& sentence : c.sentences) {
            EXPECT_LE(occurrences(run.errors, sentence), 1u) << run.errors;
            said += occurrences(run.errors, "velora-render: " + sentence);
        }
        EXPECT_EQ(said, 1u) << run.errors;

        std::vector<std::string> expected;
        for (const auto& file : earlier) {
            expected.push_back(file.filename().string());
            EXPECT_EQ(text(file), "an earlier export") << file;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(frames), expected) << "nothing of the export is left, hidden or named";
    }
}

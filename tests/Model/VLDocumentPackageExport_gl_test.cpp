/*
 * Checks that a document written to a package renders the same after the package is read back,
 * both inside this process and through the separate command-line renderer. Each test builds a
 * document, writes it with one shared helper into its own temporary folder, and then renders from
 * that package. Two tests run the renderer as a child process and judge it by its exit status and
 * the files it leaves. The other two read the package in this process, where frames and counters
 * can be inspected directly.
 */
#include "BuiltProgram.h"
#include "DocumentExportFixture.h"
#include "FileBytes.h"
#include "MovieProbe.h"
#include "NSBundle.h"
#include "TestFolder.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLMainThreadQueue.h"
#include "VLModelArchivedClasses.h"
#include "VLModelStrings.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLRenderCommandLine.h"
#include "VLRenderOutputNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using namespace export_fixture;

// This test program reads archives without the program's start-up: register the archivable classes as it does.
const bool registered = (VLModelRegisterArchivedClasses(), true);

// The document saved as a package in the folder (without previews: they need no testing here).
fs::path saved(VLDocument& document, const fs::path& folder) {
    // The name is fixed, so a second save into the same folder goes to the same package.
    const fs::path package = folder / "Morph.velora";
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    // An ASSERT cannot be used in a function that returns a value, so after a failed save the
    // caller still gets the path and goes on.
    EXPECT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
    return package;
}

TEST(DocumentExport, ADocumentSavedAndReopenedRendersTheSameFrames) {
    TestFolder folder("velora-document-export");
    MorphDocument original;
    const std::vector<double> times{0, 1, 2.5, 4.0, 4.95};
    const auto before = framesOf(original.document, times);
    // Guards the comparison below, since two empty renders would count as equal.
    ASSERT_FALSE(before[2].empty());
    EXPECT_NE(before[0], before[4]); // the morph moves

    const fs::path package = saved(original.document, folder);
    std::string error;
    VLDocument reopened;
    ASSERT_TRUE(VLReadDocumentPackage(reopened, package, nullptr, &error)) << error;
    const auto after = framesOf(reopened, times);
    // Comparing inside EXPECT_TRUE reports just the time of a differing frame, where EXPECT_EQ
    // would print the frames' contents too.
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << "frame at " << times[i] << " s differs";
}

TEST(DocumentExport, TheCommandLineRendererExportsASavedDocument) {
    TestFolder folder("velora-document-export");
    MorphDocument fixture;
    const fs::path package = saved(fixture.document, folder);

    const fs::path renderer = BuiltProgram("velora-render");
    // Must stop the test here: with no program to run, the shell's own non-zero status would
    // satisfy the runs below that expect a failure.
    ASSERT_TRUE(fs::exists(renderer)) << renderer;
    // Gives the status of the shell command, 0 on success. Callers quote their own paths, because
    // the arguments go to the shell as they stand.
    const auto run = [&](const std::string& arguments) {
        return std::system((ShellQuoted(renderer) + " " + arguments + " >/dev/null 2>&1").c_str());
    };
    EXPECT_EQ(run(ShellQuoted(package) + " " + ShellQuoted(folder.path() / "clip.png") + " --from 1 --to 2 --software"),
              0);
    // Files are numbered from the start of the range, not of the movie, and the end is exclusive:
    // seconds 1 to 2 at 24 frames a second give 0000 to 0023.
    EXPECT_TRUE(fs::exists(folder.path() / "clip-0000.png"));
    EXPECT_TRUE(fs::exists(folder.path() / "clip-0023.png"));
    EXPECT_FALSE(fs::exists(folder.path() / "clip-0024.png"));
    EXPECT_EQ(run(ShellQuoted(package) + " " + ShellQuoted(folder.path() / "Morph.mov")), 0);
    // With no range the whole document is rendered: 5 seconds at 24 frames a second.
    EXPECT_EQ(ProbeMovie(folder.path() / "Morph.mov")["nb_read_frames"], "120");
    EXPECT_NE(run(ShellQuoted(package) + " " + ShellQuoted(folder.path() / "x.mov") + " --from 2 --to 1"), 0);

    // Either end of the range may be left out: --to alone renders from the start, --from alone to the end.
    const struct {
        const char* range;
        const char* name;
        // The number of images expected, so the last one is numbered one less: 0.5 seconds from
        // 4.5 to the end gives 12, numbered 0 to 11.
        int frames;
    } ranges[] = {{"--to 1", "start.png", 24}, {"--from 4.5", "end.png", 12}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.range);
        const fs::path output = folder.path() / r.name;
        EXPECT_EQ(run(ShellQuoted(package) + " " + ShellQuoted(output) + " " + r.range + " --software"), 0);
        EXPECT_TRUE(fs::exists(VLImageSequenceFilePath(output, r.frames - 1, 1)));
        EXPECT_FALSE(fs::exists(VLImageSequenceFilePath(output, r.frames, 1)));
    }
    // The frames to the end are the last of the last second's.
    EXPECT_EQ(run(ShellQuoted(package) + " " + ShellQuoted(folder.path() / "last.png") + " --from 4 --to 5 --software"),
              0);
    // The sequence from 4 starts half a second, or 12 frames, before the one from 4.5, so image 0
    // of the latter matches image 12 of the former. In the whole movie that is frame 4.5 * 24 =
    // 108.
    for (int frame = 0; frame < 12; ++frame)
        EXPECT_EQ(FileBytes(VLImageSequenceFilePath(folder.path() / "end.png", frame, 1)),
                  FileBytes(VLImageSequenceFilePath(folder.path() / "last.png", 12 + frame, 1)))
            << "frame " << 108 + frame;
    EXPECT_NE(run(ShellQuoted(folder.path() / "missing.velora") + " " + ShellQuoted(folder.path() / "x.mov")), 0);
    EXPECT_NE(run("--bogus"), 0);
}

// What the command-line renderer does with a saved three-picture document (read it, render a tenth of a second into
// images), followed by many texts looked up: the resources folder is listed at most once, whatever is looked up.
TEST(DocumentExport, ARenderListsTheResourcesFolderAtMostOnceHoweverManyTextsItLooksUp) {
    TestFolder folder("velora-document-export");
    MorphDocument fixture;
    fixture.target->addTexture(std::make_shared<PMTexture>(gradient(40, 24, false)));
    const fs::path package = saved(fixture.document, folder);
    // Read after the save, so that listings made while building and saving the document are not
    // counted.
    const uint64_t listedBefore = NSBundle::folderListingCount();

    std::string error;
    // The steps run in this process rather than through the built renderer, because the listing
    // count read here is this process's own.
    const auto command = VLParseRenderCommand(
        {package.string(), (folder.path() / "frame.png").string(), "--from", "0", "--to", "0.1", "--software"}, &error);
    ASSERT_TRUE(command) << error;
    VLDocument document;
    ASSERT_TRUE(VLReadDocumentPackage(document, command->document, nullptr, &error)) << error;
    VLDocumentFrameSource frames(document);
    VLMovieExport output(document, command->settings, frames);
    VLMainThreadQueue mainThread;
    // Declared last and so destroyed first, while the document, output and queue it was given
    // still exist.
    VLMovieRenderJob job(document, command->settings, output, mainThread);
    const VLRenderJobResult result = job.run();
    ASSERT_EQ(result.status, VLRenderJobResult::finished) << result.message;
    // A tenth of a second is about 2.4 frames, so no exact count is asked for.
    EXPECT_GT(result.framesRendered, 0);
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(VLLocalizedString(i % 2 ? "undo_add_image" : "channel_image").empty());

    // The difference may also be 0, if the folder was already listed before the count was taken.
    EXPECT_LE(NSBundle::folderListingCount() - listedBefore, 1u);
}

TEST(DocumentExport, TheCommandLineRendererDrawsAMovieThatIsGoneAsThePlaceholder) {
    TestFolder folder("velora-document-export");
    const fs::path movie = folder.path() / "clip.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "40x24", 10, "0.5"), "");
    MorphDocument fixture;
    ASSERT_EQ(fixture.document.importMediaFile(movie, nullptr), VLMediaImport::added);
    ASSERT_EQ(fixture.target->textureCount(), 3u);
    const fs::path package = saved(fixture.document, folder);
    // Removed only after the save, so import and save both see the movie and the renderer alone
    // finds it gone.
    fs::remove(movie);

    const fs::path renderer = BuiltProgram("velora-render");
    const fs::path output = folder.path() / "Morph.mov";
    const std::string command = ShellQuoted(renderer) + " " + ShellQuoted(package) + " " + ShellQuoted(output) +
                                " --software 2>" + ShellQuoted(folder.path() / "errors.txt");
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The missing movie does not shorten the result: it still has all 5 seconds of frames.
    EXPECT_EQ(ProbeMovie(output)["nb_read_frames"], "120");
    // The user is still told that something is missing.
    std::ifstream errors(folder.path() / "errors.txt");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(VLMissingResourcesWarningTitle), std::string::npos) << said;
}

} // namespace

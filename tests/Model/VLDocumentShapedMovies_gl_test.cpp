// Movies as phones and cameras write them, through a document: taken as movies by their bytes whatever their name,
// drawn and exported upright at the shape a player shows (the frames the panes and the export draw, the still,
// images written by the export and by velora-render), saved and opened again; a document saved before keeps showing
// its movies as it did.
#include "BuiltProgram.h"
#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "ShapedMovies.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLDocumentFrameSource.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLDocumentRenderer.h"
#include "VLExportSound.h"
#include "VLMainThreadQueue.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLMovieExport.h"
#include "VLMovieRenderJob.h"
#include "VLRenderOutputNames.h"
#include "YKBitmapPixels.h"
#include "YKPictureFile.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// This test program reads archives without the program's start-up: register the archivable classes as it does.
const bool registered = (VLModelRegisterArchivedClasses(), true);

/// A movie as a camera or phone writes it, and what a user sees of it.
struct ShapedMovie {
    const char* what;
    const char* name;
    std::string size, box, aspect;
    int clockwise;
    NSSize shown;
    int redX, redY, blueX, blueY; // points of the red box and of the blue rest, as shown, top row first
};

const ShapedMovie phone{"a phone's upright movie", "IMG_0042.MOV", "32x16", "0:0:8:8", "1/1", 90,
                        {16, 32},                  13,             2,       2,         29};
const ShapedMovie shapedMovies[] = {
    phone,
    {"PAL at 16:9", "tape.mov", "90x72", "0:0:iw/2:ih", "64/45", 0, {128, 72}, 60, 36, 68, 36},
    {"HDV at 16:9", "hdv.mov", "48x36", "0:0:iw/2:ih", "4/3", 0, {64, 36}, 30, 18, 34, 18},
};

fs::path make(const ShapedMovie& movie, const fs::path& folder) {
    const fs::path stored = folder / "stored.mov", path = folder / movie.name;
    EXPECT_EQ(MakeRedBoxMovie(stored, movie.size, movie.box, movie.aspect), "");
    EXPECT_EQ(CopyMovieTurned(stored, path, movie.clockwise), "");
    return path;
}

/// Whether the picture (any layout) is red at one point and blue at another, as the movie shows them.
::testing::AssertionResult showsUpright(const NSBitmapImageRep& picture, const ShapedMovie& movie) {
    if (picture.pixelsWide() != int(movie.shown.width) || picture.pixelsHigh() != int(movie.shown.height))
        return ::testing::AssertionFailure() << picture.pixelsWide() << " x " << picture.pixelsHigh();
    cv::Mat rgba;
    YKBitmapToRGBA8(picture, rgba, false);
    const cv::Vec4b red = rgba.at<cv::Vec4b>(movie.redY, movie.redX);
    const cv::Vec4b blue = rgba.at<cv::Vec4b>(movie.blueY, movie.blueX);
    if (red[0] > 180 && red[1] < 80 && red[2] < 80 && blue[0] < 80 && blue[1] < 80 && blue[2] > 180)
        return ::testing::AssertionSuccess();
    const auto text = [](const cv::Vec4b& p) {
        return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
    };
    return ::testing::AssertionFailure() << "red point " << text(red) << ", blue point " << text(blue);
}

fs::path saved(VLDocument& document, const fs::path& package) {
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    EXPECT_TRUE(VLWriteDocumentPackage(document, package, options, &error)) << error;
    return package;
}

/// The first image of a PNG sequence of the document's first tenth of a second, written as the render sheet
/// writes it.
std::shared_ptr<NSBitmapImageRep> exportedImage(VLDocument& document, const fs::path& folder) {
    VLRenderSettings settings;
    settings.outputPath = folder / "export.png";
    settings.renderOutputFormat = VLRenderOutputFormatImageSequence;
    settings.hasPartialRendering = true;
    settings.renderTo = 0.1f;
    settings.useHardware = false;
    VLDocumentFrameSource frames(document);
    VLMovieExport output(document, settings, frames);
    VLMainThreadQueue mainThread;
    VLMovieRenderJob job(document, settings, output, mainThread);
    const VLRenderJobResult result = job.run();
    EXPECT_EQ(result.status, VLRenderJobResult::finished) << result.message;
    return YKReadPictureFile(VLImageSequenceFilePath(settings.outputPath, 0, 1));
}

/// The first image velora-render writes of the saved document.
std::shared_ptr<NSBitmapImageRep> commandLineImage(const fs::path& package, const fs::path& folder) {
    const fs::path output = folder / "command.png";
    const std::string command = ShellQuoted(BuiltProgram("velora-render")) + " " + ShellQuoted(package) + " " +
                                ShellQuoted(output) + " --to 0.1 --software >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return YKReadPictureFile(VLImageSequenceFilePath(output, 0, 1));
}

/// Rewrites the package's archive as the program wrote it before movies were shown at their display shape: without
/// the movie textures' key that says so.
void writeAsBefore(const fs::path& package) {
    std::ifstream in(package / "data.archive", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    plist_t objects = plist_dict_get_item(root, "$objects");
    ASSERT_NE(objects, nullptr);
    int removed = 0;
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t object = plist_array_get_item(objects, i);
        if (plist_get_node_type(object) == PLIST_DICT && plist_dict_get_item(object, "PMMovieTexture_displayShape")) {
            plist_dict_remove_item(object, "PMMovieTexture_displayShape");
            ++removed;
        }
    }
    EXPECT_EQ(removed, 1);
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    std::ofstream(package / "data.archive", std::ios::binary | std::ios::trunc).write(out, length);
    plist_to_bin_free(out);
    plist_free(root);
}

} // namespace

TEST(DocumentShapedMovies, AMovieIsDrawnExportedAndSavedAtTheShapeAPlayerShows) {
    for (const ShapedMovie& movie : shapedMovies) {
        SCOPED_TRACE(movie.what);
        TestFolder folder("velora-shaped-movies");
        const fs::path path = make(movie, folder.path());
        VLDocument document;
        std::string error;
        ASSERT_EQ(document.importMediaFile(path, &error), VLMediaImport::added) << error;
        VLMorphTarget* target = document.selectedMorphTarget();
        ASSERT_EQ(target->textureCount(), 1u);
        ASSERT_TRUE(target->textures()[0]->isMovieTexture());
        EXPECT_EQ(document.renderSize(), movie.shown) << "the render size follows the movie as shown";

        // The frame the panes and the export draw, the still, and the images both exports write.
        VLDocumentRenderer renderer(document);
        const auto frame = renderer.renderFrameAtTime(YKTimeValueZero, document.renderSize());
        ASSERT_TRUE(frame);
        EXPECT_TRUE(showsUpright(*frame, movie)) << "the drawn frame";
        const auto still = document.computePreviewRep();
        ASSERT_TRUE(still);
        EXPECT_TRUE(showsUpright(*still, movie)) << "the still";
        const auto exported = exportedImage(document, folder.path());
        ASSERT_TRUE(exported);
        EXPECT_TRUE(showsUpright(*exported, movie)) << "the export's image";

        const fs::path package = saved(document, folder.path() / "Shaped.velora");
        VLDocument reopened;
        ASSERT_TRUE(VLReadDocumentPackage(reopened, package, nullptr, &error)) << error;
        EXPECT_EQ(reopened.renderSize(), movie.shown);
        const auto again = VLDocumentRenderer(reopened).renderFrameAtTime(YKTimeValueZero, reopened.renderSize());
        ASSERT_TRUE(again);
        EXPECT_TRUE(showsUpright(*again, movie)) << "opened again";
        const auto command = commandLineImage(package, folder.path());
        ASSERT_TRUE(command);
        EXPECT_TRUE(showsUpright(*command, movie)) << "velora-render's image";
    }
}

TEST(DocumentShapedMovies, ADocumentSavedBeforeShowsItsMoviesAsItDid) {
    TestFolder folder("velora-shaped-movies");
    const fs::path path = make(phone, folder.path());
    VLDocument document;
    ASSERT_EQ(document.importMediaFile(path), VLMediaImport::added);
    // Before, the movie was drawn as stored and fixed the render size so.
    document.setRenderSizeIgnoringProportion(32, 16);
    const fs::path package = saved(document, folder.path() / "Before.velora");
    writeAsBefore(package);

    VLDocument reopened;
    std::string error;
    ASSERT_TRUE(VLReadDocumentPackage(reopened, package, nullptr, &error)) << error;
    const auto texture = std::dynamic_pointer_cast<PMMovieTexture>(reopened.selectedMorphTarget()->textures()[0]);
    ASSERT_TRUE(texture && texture->movie());
    EXPECT_EQ(texture->shape(), QTMovieShape::stored);
    const auto frame = VLDocumentRenderer(reopened).renderFrameAtTime(YKTimeValueZero, reopened.renderSize());
    ASSERT_TRUE(frame);
    const ShapedMovie asStored{"as stored", "", "", "", "", 0, {32, 16}, 2, 2, 29, 13};
    EXPECT_TRUE(showsUpright(*frame, asStored)) << "the red corner top left, where the curves were drawn on it";
}

TEST(DocumentShapedMovies, AFileWhoseBytesAreAMovieIsAMovieWhateverItsName) {
    TestFolder folder("velora-shaped-movies");
    const fs::path movie = make(phone, folder.path());
    for (const char* name : {"IMG_0042.MOV", "IMG_0042.Mov", "clip", "clip.jpg"}) {
        SCOPED_TRACE(name);
        const fs::path path = folder.path() / "named" / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(movie, path, fs::copy_options::overwrite_existing);
        VLDocument document;
        document.setCopyMoviesIntoDocument(true);
        std::string error;
        ASSERT_EQ(document.importMediaFile(path, &error), VLMediaImport::added) << error;
        ASSERT_TRUE(document.selectedMorphTarget()->textures()[0]->isMovieTexture()) << "a movie, not its first frame";

        const fs::path package = saved(document, folder.path() / "named" / "Movie.velora");
        int movies = 0;
        for (const auto& entry : fs::directory_iterator(package)) {
            const std::string file = entry.path().filename().string();
            EXPECT_EQ(file.find(".tif"), std::string::npos) << file << ": the package holds no picture of it";
            movies += file.rfind("Movie", 0) == 0;
        }
        EXPECT_EQ(movies, 1) << "the package holds the movie";
        VLDocument reopened;
        ASSERT_TRUE(VLReadDocumentPackage(reopened, package, nullptr, &error)) << error;
        EXPECT_TRUE(reopened.selectedMorphTarget()->textures()[0]->isMovieTexture());
        fs::remove_all(package);
    }
}

TEST(DocumentShapedMovies, APictureInAMoviesContainerStaysAPicture) {
    // An AVIF picture begins as a movie does (an ISO media file), but holds no track to play.
    TestFolder folder("velora-shaped-movies");
    const fs::path photo = folder.path() / "photo.avif";
    ASSERT_EQ(MakeMovieWithFFmpeg(photo, "-f lavfi -i color=c=blue:s=32x16 -frames:v 1 -c:v libaom-av1 "
                                         "-still-picture 1"),
              "");
    ASSERT_TRUE(QTMovie::fileLooksLikeMovie(photo)) << "its first bytes are those of a movie";
    VLDocument document;
    std::string error;
    ASSERT_EQ(document.importMediaFile(photo, &error), VLMediaImport::added) << error;
    EXPECT_FALSE(document.selectedMorphTarget()->textures()[0]->isMovieTexture());
    EXPECT_EQ(document.renderSize(), (NSSize{32, 16}));
}

TEST(DocumentShapedMovies, TheSoundOfTheDocumentsMoviesIsNoticed) {
    TestFolder folder("velora-shaped-movies");
    const fs::path silent = make(phone, folder.path()), sounding = folder.path() / "sound.mov";
    ASSERT_EQ(MakeMovieWithFFmpeg(sounding, "-f lavfi -i color=c=blue:s=16x32:r=10:d=0.3 -f lavfi -i "
                                            "sine=duration=0.3 -c:v png -c:a pcm_s16le"),
              "");
    VLDocument document;
    EXPECT_FALSE(VLDocumentShowsMovieWithSound(document));
    ASSERT_EQ(document.importMediaFile(silent), VLMediaImport::added);
    EXPECT_FALSE(VLDocumentShowsMovieWithSound(document));
    document.addMorphTarget();
    ASSERT_EQ(document.importMediaFile(sounding), VLMediaImport::added);
    EXPECT_TRUE(VLDocumentShowsMovieWithSound(document)) << "a movie with sound in any target";
}

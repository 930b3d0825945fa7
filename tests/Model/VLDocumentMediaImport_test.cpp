/*
 * Drives a document's media import with files made on the spot and checks what the user and the
 * model get from it. The fixture writes pictures and movies into a scratch folder; the tests pass
 * them on as files, as bytes or as a bitmap, then compare the result value, the target's textures,
 * the render size, undo and the messages. Media of another size than the render size is parked in
 * the document until a size answer arrives, so those tests run in two steps. Tests that lower the
 * decoded size limit set it back themselves, since it belongs to no fixture object.
 */
#include "CapturedLog.h"
#include "FlatPNG.h"
#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "NSUndoManager.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "YKDecodedSizeLimit.h"
#include "YKPictureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Picture and movie files of given sizes in a scratch folder.
class VLDocumentMediaImportTest : public ::testing::Test {
protected:
    // Writes an opaque picture whose red counts columns and whose green counts rows, so a shifted
    // or swapped row shows up in a comparison. The counts wrap at 256: column 300 has red 44. A
    // failed write is reported with EXPECT because gtest's ASSERT needs a function returning void,
    // so the path is returned in that case too.
    fs::path picture(const std::string& name, int w, int h) {
        const fs::path path = folder.path() / name;
        auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = rep->rowAt(y) + 4 * x;
                p[0] = 255, p[1] = uint8_t(x), p[2] = uint8_t(y), p[3] = 90;
            }
        std::string error;
        EXPECT_TRUE(YKWritePictureFile(*rep, path, {}, &error)) << error;
        return path;
    }
    // The generator answers with an empty string when it succeeds; any other text is its account
    // of the failure, and the comparison prints it.
    fs::path movie(const std::string& name, int w, int h) {
        const fs::path path = folder.path() / name;
        EXPECT_EQ(MakeLosslessPatternMovie(path, std::to_string(w) + "x" + std::to_string(h), 10, "0.3"), "") << name;
        return path;
    }
    /// A movie as `movie` makes it, none of whose frames decodes.
    fs::path undecodableMovie(const std::string& name, int w, int h) {
        const fs::path path = folder.path() / name;
        EXPECT_EQ(MakeUndecodablePatternMovie(path, std::to_string(w) + "x" + std::to_string(h), 10, "0.3"), "") << name;
        return path;
    }
    // Turns the out-parameter array into a vector, which EXPECT_EQ can compare and print as a
    // whole. The zeros stand if the texture writes nothing.
    static std::vector<int> nativeSize(const PMTexture& texture) {
        int size[2] = {0, 0};
        texture.getNativeImageSize(size);
        return {size[0], size[1]};
    }

    // The order of these three members matters. The target is a plain pointer fetched from the
    // document, so the document must be built before it, and the folder comes first so that it is
    // destroyed last, after the document that took files from it.
    TestFolder folder{"velora-media-import"};
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
};

} // namespace

TEST_F(VLDocumentMediaImportTest, TheFirstPictureReplacesThePlaceholderAndFixesTheRenderSize) {
    ASSERT_FALSE(target->hasRealTexture());
    // Counted before the import, so that an unchanged count afterwards proves the picture took the
    // placeholder's place instead of being appended.
    const uint64_t placeholders = target->textureCount();
    EXPECT_EQ(document.importMediaFile(picture("first.png", 64, 48)), VLMediaImport::added);
    EXPECT_EQ(target->textureCount(), placeholders);
    EXPECT_TRUE(target->hasRealTexture());
    EXPECT_EQ(nativeSize(*target->textures()[0]), (std::vector<int>{64, 48}));
    EXPECT_EQ(document.renderSize(), (NSSize{64, 48}));
    EXPECT_TRUE(document.srcImageSet());
    EXPECT_EQ(document.droppedImage(), nullptr);

    // One step takes the picture and the size back.
    EXPECT_EQ(document.undoManager()->undoActionName(), "Add Image");
    document.undoManager()->undo();
    EXPECT_FALSE(document.srcImageSet());
    EXPECT_NE(document.renderSize(), (NSSize{64, 48}));
    EXPECT_NE(nativeSize(*target->textures()[0]), (std::vector<int>{64, 48}));

    // A second picture of the same size is added and shown in the second editor.
    document.undoManager()->redo();
    // The redo above has brought the first picture and its render size back, so this one meets a
    // matching 64 x 48 and becomes the second texture without a question. Editors and textures
    // both count from 0, hence channel 1 for editor 1.
    EXPECT_EQ(document.importMediaFile(picture("second.png", 64, 48)), VLMediaImport::added);
    ASSERT_EQ(target->textureCount(), 2u);
    EXPECT_EQ(target->channelForEditor(1), 1);
}

TEST_F(VLDocumentMediaImportTest, APictureOfAnotherSizeWaitsForTheUsersDecision) {
    // The first picture is needed to set the render size to 64 x 48; only against that does 30 x
    // 20 count as another size.
    ASSERT_EQ(document.importMediaFile(picture("first.png", 64, 48)), VLMediaImport::added);
    const fs::path other = picture("other.png", 30, 20);

    // Cancel adds nothing; the picture keeps waiting until a button takes it.
    ASSERT_EQ(document.importMediaFile(other), VLMediaImport::needsPictureSizeDecision);
    ASSERT_TRUE(document.droppedImage());
    document.finishResizeSheet(0);
    EXPECT_EQ(target->textureCount(), 1u);
    EXPECT_TRUE(document.droppedImage());

    // Tags 1, 2 and 3: stretched, filled, fitted.
    for (const auto& [tag, mode] : {std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 2}}) {
        // Imported anew on each turn because the answer before it used the waiting picture up. On
        // the first turn it takes the place of the picture that Cancel left waiting.
        ASSERT_EQ(document.importMediaFile(other), VLMediaImport::needsPictureSizeDecision);
        document.finishResizeSheet(tag);
        EXPECT_EQ(document.droppedImage(), nullptr);
        EXPECT_EQ(target->textures().back()->resizeMode(), mode) << tag;
        EXPECT_EQ(nativeSize(*target->textures().back()), (std::vector<int>{30, 20}));
    }
    // One texture from the start plus one for each of the three answers. The render size remains
    // that of the first picture, however the later ones are fitted into it.
    EXPECT_EQ(target->textureCount(), 4u);
    EXPECT_EQ(document.renderSize(), (NSSize{64, 48}));
    // Without a waiting picture a button does nothing.
    document.finishResizeSheet(1);
    EXPECT_EQ(target->textureCount(), 4u);
}

TEST_F(VLDocumentMediaImportTest, ReplaceModeReplacesTheChosenImageOrAddsWithoutOne) {
    ASSERT_EQ(document.importMediaFile(picture("a.png", 16, 16)), VLMediaImport::added);
    ASSERT_EQ(document.importMediaFile(picture("b.png", 16, 16)), VLMediaImport::added);
    // A copy of the shared pointer, not a reference into the list. It keeps the texture alive, so
    // the comparisons below test for the very same object and cannot be fooled by a new texture at
    // a reused address.
    const auto first = target->textures()[0];

    document.replaceImage(1);
    ASSERT_EQ(document.importMediaFile(picture("c.png", 16, 16)), VLMediaImport::added);
    // The count runs 2 after a and b, still 2 after c replaced index 1, then 4 after d and e,
    // which found no image at the chosen index, and 5 after f.
    EXPECT_EQ(target->textureCount(), 2u);
    EXPECT_EQ(target->textures()[0], first);

    // No selection, or one past the images (a stale index): added instead.
    document.replaceImage(VLNotFound);
    ASSERT_EQ(document.importMediaFile(picture("d.png", 16, 16)), VLMediaImport::added);
    document.replaceImage(17);
    ASSERT_EQ(document.importMediaFile(picture("e.png", 16, 16)), VLMediaImport::added);
    EXPECT_EQ(target->textureCount(), 4u);

    // Adding resets the replace mode.
    document.replaceImage(0);
    document.addImage();
    ASSERT_EQ(document.importMediaFile(picture("f.png", 16, 16)), VLMediaImport::added);
    EXPECT_EQ(target->textureCount(), 5u);
    // Had the choice of index 0 outlived addImage, f.png would have landed here and the count
    // would have stayed at 4.
    EXPECT_EQ(target->textures()[0], first);
}

TEST_F(VLDocumentMediaImportTest, PicturesAreKeptWithin4096PixelsOnTheirLongerSide) {
    // So thin that its 128-pixel preview is less than a pixel high: it keeps one.
    ASSERT_EQ(document.importMediaFile(picture("wide.jpg", 8192, 40)), VLMediaImport::added);
    // The scale is 4096 / 8192, one half, so 40 rows become 20. In a preview 128 pixels wide,
    // those 20 rows would come to 128 * 20 / 4096, about 0.6 of a pixel.
    EXPECT_EQ(nativeSize(*target->textures()[0]), (std::vector<int>{4096, 20}));
    EXPECT_EQ(document.renderSize(), (NSSize{4096, 20}));
    // A bitmap handed over directly is capped the same way.
    auto tall = NSBitmapImageRep::alphaFirstBitmap(10, 8192);
    // The height of 8192 is halved to 4096 before the picture is parked, so the waiting bitmap
    // already has its final size. It has to wait because the wide picture has set the render size
    // to 4096 x 20. A null bitmap is a caller's error and throws, where an unreadable file would
    // return failed.
    EXPECT_EQ(document.setImageWithImage(tall), VLMediaImport::needsPictureSizeDecision);
    EXPECT_EQ(document.droppedImage()->pixelsHigh(), 4096);
    EXPECT_THROW(document.setImageWithImage(nullptr), NSException);
}

TEST_F(VLDocumentMediaImportTest, MoviesBecomeMovieTexturesAndOtherSizesWaitForTheAlert) {
    ASSERT_EQ(document.importMediaFile(movie("first.mov", 40, 30)), VLMediaImport::added);
    // The cast tells a real movie texture from a still made of its first frame. The pointer is
    // borrowed from the target's list, which goes on owning the texture.
    auto* texture = dynamic_cast<PMMovieTexture*>(target->textures()[0].get());
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->movie());
    EXPECT_EQ(document.renderSize(), (NSSize{40, 30}));
    EXPECT_EQ(document.undoManager()->undoActionName(), "Add Movie");

    const fs::path other = movie("other.mov", 20, 16);
    ASSERT_EQ(document.importMediaFile(other), VLMediaImport::needsMovieSizeDecision);
    // Answer 0 declines: the result repeats that a decision is needed and the movie stays parked,
    // so the next call can still accept it. Only the accepting answer clears droppedMovie and adds
    // a texture.
    EXPECT_EQ(document.resizeSheetDidEnd(0), VLMediaImport::needsMovieSizeDecision);
    EXPECT_EQ(target->textureCount(), 1u);
    EXPECT_TRUE(document.droppedMovie());
    EXPECT_EQ(document.resizeSheetDidEnd(1), VLMediaImport::added);
    EXPECT_EQ(document.droppedMovie(), nullptr);
    ASSERT_EQ(target->textureCount(), 2u);
    EXPECT_TRUE(target->textures()[1]->isMovieTexture());
    // A movie of the render size joins at once.
    EXPECT_EQ(document.importMediaFile(movie("same.mov", 40, 30)), VLMediaImport::added);
    EXPECT_EQ(target->textureCount(), 3u);
}

TEST_F(VLDocumentMediaImportTest, MoviesThatConvertersAndEditorsLeaveAreTakenAfterTheSizeAlert) {
    ASSERT_EQ(document.importMediaFile(movie("first.mov", 40, 30)), VLMediaImport::added);
    // H.264 in an AVI (decoding times only, frames stored out of order) and an MP4 trimmed without re-encoding
    // (the frames before the cut stay in the file, not to be shown). Each frame a brightness of its own.
    const fs::path source = folder.path() / "source.mp4", avi = folder.path() / "h264.avi",
                   trimmed = folder.path() / "trimmed.mp4";
    // The two seconds at 25 frames a second give 50 frames of flat grey, with luma from 16 for
    // frame 0 to 212 for frame 49, inside the video range. A key frame interval of 50 lets all of
    // them hang on the first frame, so a copy cut at 1 s must carry the frames before the cut
    // along.
    const std::string pattern = "-f lavfi -i color=black:s=64x48:r=25:d=2,format=yuv420p,geq=lum='16+N*4':cb=128:"
                                "cr=128 -c:v libx264 -g 50";
    ASSERT_EQ(MakeMovieWithFFmpeg(source, pattern), "");
    ASSERT_EQ(MakeMovieWithFFmpeg(avi, pattern), "");
    // Needs source.mp4 from the step above. One second at 25 frames a second is frame 25, which is
    // where the brightness 16 + 4 * 25 expected of the trimmed file comes from.
    ASSERT_EQ(MakeMovieWithFFmpeg(trimmed, "-ss 1 -i " + ShellQuoted(source) + " -c copy"), "");
    struct Case {
        fs::path file;
        int firstBrightness; // of the frame shown first: 16 + 4 n in video levels, as full-range grey
    };
    const Case cases[] = {{avi, 16 + 0}, {trimmed, 16 + 4 * 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // Read on every turn, since the case before has already added a texture of its own.
        const uint64_t before = target->textureCount();
        std::string error;
        ASSERT_EQ(document.importMediaFile(c.file, &error), VLMediaImport::needsMovieSizeDecision) << error;
        ASSERT_EQ(document.resizeSheetDidEnd(1, &error), VLMediaImport::added) << error;
        EXPECT_TRUE(error.empty()) << error;
        ASSERT_EQ(target->textureCount(), before + 1);
        const auto* texture = dynamic_cast<PMMovieTexture*>(target->textures().back().get());
        ASSERT_TRUE(texture && texture->imageRep());
        const uint8_t* middle = texture->imageRep()->rowAt(24) + 4 * 32; // A R G B
        // Video luma spans 219 steps from 16 to 235, stretched here to 0 to 255. The AVI's first
        // frame gives 0, the trimmed file's (116 - 16) * 255 / 219, about 116.4. Neighbouring
        // frames lie 4 * 255 / 219, about 4.7, apart, which is more than the tolerance of 4, so
        // showing the frame next to the right one would fail. The frames are flat and grey, so one
        // channel of one pixel is enough.
        const double grey = (c.firstBrightness - 16) * 255.0 / 219.0;
        EXPECT_NEAR(middle[1], grey, 4.0) << "the first frame shown";
    }
}

TEST_F(VLDocumentMediaImportTest, AMovieWhoseFramesCannotBeDecodedIsRefusedInOneSentenceAlsoAfterTheSizeAlert) {
    ASSERT_EQ(document.importMediaFile(movie("first.mov", 40, 30)), VLMediaImport::added);
    // Drops the step left by the first movie, so that canUndo below speaks only of the refused
    // ones.
    document.undoManager()->removeAllActions();
    // Of the render size, the movie is refused at once; of another size, once the user agreed to scale it.
    for (const bool otherSize : {false, true}) {
        SCOPED_TRACE(otherSize);
        const std::string name = otherSize ? "broken-small.mov" : "broken.mov";
        const fs::path broken = undecodableMovie(name, otherSize ? 20 : 40, otherSize ? 16 : 30);
        std::string error;
        VLMediaImport result = document.importMediaFile(broken, &error);
        if (otherSize) {
            // With another size the question comes first and no error is reported yet; the
            // undecodable frames come to light only through the answer. That is why the final
            // checks look at the result of the second call here and of the first call otherwise.
            ASSERT_EQ(result, VLMediaImport::needsMovieSizeDecision) << error;
            EXPECT_TRUE(error.empty());
            result = document.resizeSheetDidEnd(1, &error);
        }
        EXPECT_EQ(result, VLMediaImport::failed);
        EXPECT_EQ(error, VLLocalizedString("import_failed_message", name));
        EXPECT_EQ(document.droppedMovie(), nullptr) << "the movie does not wait for a second answer";
        EXPECT_EQ(target->textureCount(), 1u);
        EXPECT_FALSE(document.undoManager()->canUndo());
    }
    // With nothing waiting, an answer changes nothing and has nothing to tell.
    std::string error;
    // The result is failed but the message stays empty, so a caller has to look at the message
    // before showing one.
    EXPECT_EQ(document.resizeSheetDidEnd(1, &error), VLMediaImport::failed);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(target->textureCount(), 1u);
}

TEST_F(VLDocumentMediaImportTest, FilesThatAreNeitherPictureNorMovieAreLoggedAndChangeNothing) {
    // A working movie made only for its bytes: the first 200 of them become truncated.mov below.
    // It is never imported itself.
    const fs::path good = movie("good.mov", 40, 30);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        std::string name;
        std::string content;
    };
    const Case cases[] = {
        {"text.png", "not a picture"},          {"text.mov", "not a movie"},
        {"empty.jpg", ""},                      {"noextension", "plain words"},
        {"truncated.mov", bytes.substr(0, 200)}, {"truncated.jpg", "\xff\xd8\xff\xe0"},
    };
    const uint64_t count = target->textureCount();
    const NSSize size = document.renderSize();
    auto log = CapturedLog::fresh();
    for (const Case& c : cases) {
        const fs::path path = folder.path() / c.name;
        std::ofstream(path, std::ios::binary) << c.content;
        std::string error;
        EXPECT_EQ(document.importMediaFile(path, &error), VLMediaImport::failed) << c.name;
        // The user reads the program's sentence; the readers' own words are in the log.
        EXPECT_EQ(error, VLLocalizedString("import_failed_message", c.name));
        const auto lines = log->takeLines();
        // The full path is part of the text searched for, so a line about another case cannot
        // satisfy this one. The opening bracket at the end marks where the reader's reason begins.
        const std::string logged = "Could not open file: " + path.string() + " (";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            const size_t at = line.find(logged);
            // Looks at the character right after the bracket: a line ending in "()" carries no
            // reason and does not count.
            return at != std::string::npos && line.compare(at + logged.size(), 1, ")") != 0; // with a reason
        })) << c.name;
    }
    std::string error;
    // A file that does not exist joins the six unreadable ones, and the checks below then cover
    // all seven attempts: the placeholder, the render size and the unset source picture are as
    // they were before.
    EXPECT_EQ(document.importMediaFile(folder.path() / "absent.png", &error), VLMediaImport::failed);
    EXPECT_EQ(target->textureCount(), count);
    EXPECT_FALSE(target->hasRealTexture());
    EXPECT_EQ(document.renderSize(), size);
    EXPECT_FALSE(document.srcImageSet());
}

TEST_F(VLDocumentMediaImportTest, ADamagedJpegIsTakenWithAWarningNamingWhatIsWrong) {
    const fs::path sound = picture("sound.jpg", 64, 48);
    std::string bytes;
    {
        std::ifstream in(sound, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const fs::path cut = folder.path() / "cut.jpg";
    // Keeps the first two thirds of the file. The size stands near the start of a JPEG, so the cut
    // file still declares 64 x 48 and matches the render size set by the sound picture, which is
    // why it is added below without a size question.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);

    std::string error, warning;
    ASSERT_EQ(document.importMediaFile(sound, &error, &warning), VLMediaImport::added) << error;
    EXPECT_TRUE(warning.empty()) << warning;
    // Started after the sound picture went in, so that the lines searched below belong to the
    // damaged one.
    auto log = CapturedLog::fresh();
    ASSERT_EQ(document.importMediaFile(cut, &error, &warning), VLMediaImport::added) << error;
    EXPECT_EQ(warning, VLLocalizedString("import_damaged_message", "cut.jpg"));
    EXPECT_EQ(target->textureCount(), 2u);
    // The decoder's account is kept in the log.
    const auto lines = log->takeLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(cut.string()) != std::string::npos && line.find("damaged JPEG file") != std::string::npos;
    }));
}

namespace {

// Reads the file whole and in binary; a file that cannot be opened gives an empty vector, not an
// error.
std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// One row of the picture a fresh document took, as A R G B bytes.
std::vector<uint8_t> row(const NSBitmapImageRep& rep, int y) {
    // Takes four bytes for each pixel of the width and no more, so any padding at the end of a row
    // stays out of the comparison.
    return std::vector<uint8_t>(rep.rowAt(y), rep.rowAt(y) + 4 * size_t(rep.pixelsWide()));
}

} // namespace

TEST_F(VLDocumentMediaImportTest, JpegBytesGiveThePictureAndTheWarningOfTheSameBytesInAFile) {
    // Large enough that coded pixels, not tables, make most of the file: cut short, it keeps its top rows.
    const fs::path sound = picture("sound.jpg", 256, 192);
    const std::vector<uint8_t> whole = fileBytes(sound);
    const std::vector<uint8_t> cutBytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3));
    const fs::path cut = folder.path() / "cut.jpg";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(cutBytes.data()),
                                               std::streamsize(cutBytes.size()));
    struct Case {
        fs::path file;
        const char* typeHint; // what the drop's carrier called the bytes
        bool damaged;
    };
    // The sound file must come first, because the damaged cases are compared with the picture it
    // leaves behind.
    const Case cases[] = {
        {sound, "jpeg", false},
        {cut, "jpeg", true},
        {cut, "png", true},                         // the signature decides, not the carrier's word
        {picture("wide.jpg", 5000, 40), "", false}, // fitted within 4096 pixels by the same decoder
    };
    std::shared_ptr<NSBitmapImageRep> soundPicture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " as " + c.typeHint);
        // Two new documents for each case, so that every picture is the first of its document and
        // none meets a size question, though the cases differ in size.
        VLDocument fromFile, fromBytes;
        std::string fileError, fileWarning, bytesError, bytesWarning;
        ASSERT_EQ(fromFile.importMediaFile(c.file, &fileError, &fileWarning), VLMediaImport::added) << fileError;
        // The bytes are given the file's own name. Warnings name the picture, so the two texts can
        // only be equal if both ways know the same name.
        ASSERT_EQ(fromBytes.importPictureData(fileBytes(c.file), c.typeHint, c.file.filename().string(), &bytesError,
                                              &bytesWarning),
                  VLMediaImport::added)
            << bytesError;
        EXPECT_EQ(bytesWarning, fileWarning);
        EXPECT_EQ(!bytesWarning.empty(), c.damaged) << bytesWarning;
        const auto& expected = *fromFile.selectedMorphTarget()->textures()[0]->imageRep();
        const auto& taken = fromBytes.selectedMorphTarget()->textures()[0]->imageRep();
        ASSERT_EQ(taken->pixelsWide(), expected.pixelsWide());
        ASSERT_EQ(taken->pixelsHigh(), expected.pixelsHigh());
        EXPECT_LE(taken->pixelsWide(), 4096);
        for (int y = 0; y < taken->pixelsHigh(); ++y)
            ASSERT_EQ(row(*taken, y), row(expected, y)) << "row " << y;
        // Copying the shared pointer keeps the bitmap alive after this turn's documents are gone.
        if (c.file == sound)
            soundPicture = taken;
        if (c.damaged && soundPicture) {
            // What could be read is the picture; what could not is filled in.
            EXPECT_EQ(row(*taken, 0), row(*soundPicture, 0));
            const int last = taken->pixelsHigh() - 1;
            // The pixel data was cut at two thirds, so the bottom row cannot have been read and
            // must differ from the sound picture, while the top row came before the cut and must
            // be equal.
            EXPECT_NE(row(*taken, last), row(*soundPicture, last));
        }
    }
}

TEST_F(VLDocumentMediaImportTest, APictureReducedToTheLimitIsToldInOneSentenceWithItsNewSize) {
    struct Case {
        const char* what;
        fs::path file;
        bool asBytes;     ///< handed over as dropped bytes
        std::string name; ///< the name the bytes came with
        bool reduced;
    };
    const Case cases[] = {
        {"a JPEG file, decoded to fit", picture("wide.jpg", 8192, 40), false, "", true},
        {"a PNG file, reduced as it is read", picture("tall.png", 30, 5000), false, "", true},
        {"PNG bytes with their name", picture("named.png", 5000, 30), true, "named.png", true},
        {"JPEG bytes without a name", picture("bytes.jpg", 8192, 40), true, "", true},
        {"a picture of the limit itself", picture("limit.png", 4096, 8), false, "", false},
        {"a small picture", picture("small.png", 64, 48), false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VLDocument fresh;
        // The notice starts with text in it: a picture that was not reduced must come back with an
        // empty notice, which proves that the import clears what an earlier call left there.
        std::string error, warning, notice = "left over";
        const VLMediaImport result =
            c.asBytes ? fresh.importPictureData(fileBytes(c.file), "", c.name, &error, &warning, &notice)
                      : fresh.importMediaFile(c.file, &error, &warning, &notice);
        ASSERT_EQ(result, VLMediaImport::added) << error;
        const auto& taken = *fresh.selectedMorphTarget()->textures()[0]->imageRep();
        EXPECT_LE(std::max(taken.pixelsWide(), taken.pixelsHigh()), 4096);
        if (!c.reduced) {
            EXPECT_EQ(notice, "");
            continue;
        }
        // Built from the size actually taken, in the form the message uses: the 8192 x 40 picture
        // reads 4096 × 20.
        const std::string size = std::to_string(taken.pixelsWide()) + " × " + std::to_string(taken.pixelsHigh());
        const std::string name = c.asBytes ? c.name : c.file.filename().string();
        // Without a name the sentence has one argument fewer and a key of its own. The two
        // searches that follow catch what this comparison alone would miss, a message text that
        // shows no size or keeps an unfilled placeholder on both sides.
        EXPECT_EQ(notice, name.empty()
                              ? VLLocalizedStringWithArguments("import_drop_reduced_message", {"4096", size})
                              : VLLocalizedStringWithArguments("import_reduced_message", {name, "4096", size}));
        EXPECT_NE(notice.find(size), std::string::npos);
        EXPECT_EQ(notice.find("%@"), std::string::npos);
        EXPECT_EQ(warning, "") << "a reduced picture is no damaged one";
        EXPECT_EQ(fresh.renderSize(), (NSSize{double(taken.pixelsWide()), double(taken.pixelsHigh())}));
    }
}

TEST_F(VLDocumentMediaImportTest, APNGLargerThanAPictureMayTakeInMemoryIsReducedAsItIsRead) {
    // 6000 x 5000 RGB needs 86 MiB whole, more than this test's limit of 64 MiB.
    YKSetDecodedSizeLimit(uint64_t(64) << 20);
    const fs::path big = folder.path() / "big.png";
    writeFlatPNG(big, 6000, 5000, {30, 160, 220});
    std::string error, warning, notice;
    const VLMediaImport result = document.importMediaFile(big, &error, &warning, &notice);
    // Set back before the first ASSERT, which would leave the test on failure and let the lowered
    // limit reach the tests that run after it.
    YKSetDecodedSizeLimit(0);
    ASSERT_EQ(result, VLMediaImport::added) << error;
    // The factor is 4096 / 6000, and 5000 rows times that is 3413.3, taken as 3413.
    EXPECT_EQ(nativeSize(*target->textures()[0]), (std::vector<int>{4096, 3413}));
    EXPECT_EQ(notice, VLLocalizedStringWithArguments("import_reduced_message", {"big.png", "4096", "4096 × 3413"}));
    EXPECT_EQ(warning, "");
    // A pixel well inside the reduced picture. The source is one flat colour, so whatever pixels
    // are averaged, the colour must come out unchanged, with an alpha of 255 added to the RGB.
    const uint8_t* pixel = target->textures()[0]->imageRep()->rowAt(2000) + 4 * 3000;
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{255, 30, 160, 220}));
}

TEST_F(VLDocumentMediaImportTest, PicturesOfAKindNotReadOrTooLargeAreRefusedForWhatTheyAre) {
    // A Photoshop document cut after its header, JPEG XL pictures bare and in their container, and a TIFF that
    // needs more memory than this test's limit allows.
    const std::string photoshop("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\x40\0\0\0\x40\0\x08\0\3", 26);
    const std::string bareJXL("\xff\x0a\xfa\x7f\x01\x90\x08\x06\x01\x00\x48\x01", 12);
    const std::string boxedJXL("\0\0\0\x0cJXL \x0d\x0a\x87\x0a\0\0\0\x14"
                               "ftypjxl ",
                               24);
    // Written while the limit is still the usual one. At 600 x 600 even three bytes a pixel make
    // 1,080,000 bytes, just over the 1,048,576 allowed below.
    const fs::path big = picture("big.tif", 600, 600);
    struct Case {
        std::string name, content;
        // The first key is for a picture with a name, the second for dropped bytes that came
        // without one.
        const char *key, *dropKey;
    };
    const Case cases[] = {
        {"layers.psd", photoshop, "import_photoshop_message", "import_drop_photoshop_message"},
        {"photo.jxl", bareJXL, "import_jpeg_xl_message", "import_drop_jpeg_xl_message"},
        {"boxed.jxl", boxedJXL, "import_jpeg_xl_message", "import_drop_jpeg_xl_message"},
        {"big.tif", "", "import_too_large_message", "import_drop_too_large_message"},
    };
    YKSetDecodedSizeLimit(uint64_t(1) << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder.path() / c.name;
        // Empty content means that the file is already there; opening it for writing would cut it
        // to nothing.
        if (!c.content.empty())
            std::ofstream(path, std::ios::binary) << c.content;
        std::string error;
        EXPECT_EQ(document.importMediaFile(path, &error), VLMediaImport::failed);
        EXPECT_EQ(error, VLLocalizedString(c.key, c.name));
        EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
        const std::vector<uint8_t> bytes = fileBytes(path);
        // The same bytes go in twice, first without a name and then with one. The named drop must
        // read exactly like the file import, so the wording depends on the name and not on the way
        // the picture came.
        EXPECT_EQ(document.importPictureData(bytes, "", "", &error), VLMediaImport::failed);
        EXPECT_EQ(error, VLLocalizedString(c.dropKey));
        EXPECT_EQ(document.importPictureData(bytes, "", c.name, &error), VLMediaImport::failed);
        EXPECT_EQ(error, VLLocalizedString(c.key, c.name));
    }
    // Reached even when a case fails, because the loop uses EXPECT, which reports and carries on.
    YKSetDecodedSizeLimit(0);
    EXPECT_FALSE(target->hasRealTexture());
}

TEST_F(VLDocumentMediaImportTest, PictureBytesThatCannotBeReadChangeNothing) {
    const uint64_t count = target->textureCount();
    struct Case {
        std::string bytes;
        const char* typeHint;
    };
    for (const Case& c : {Case{"not a picture", "jpeg"}, Case{"\xff\xd8\xff\xe0", "jpeg"},
                          Case{"\xff\xd8\xff\xe0", "png"}, Case{"\x89PNG\r\n", "png"}}) {
        SCOPED_TRACE(c.typeHint);
        std::string error;
        EXPECT_EQ(
            document.importPictureData(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), c.typeHint, {}, &error),
            VLMediaImport::failed);
        EXPECT_EQ(error, VLLocalizedString("import_drop_failed_message"));
        std::string named;
        // Only the message is of interest here: the same failure, told with the picture's name
        // once there is one.
        document.importPictureData(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), c.typeHint, "x.png", &named);
        EXPECT_EQ(named, VLLocalizedString("import_failed_message", "x.png"));
    }
    EXPECT_EQ(target->textureCount(), count);
    EXPECT_FALSE(target->hasRealTexture());
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST_F(VLDocumentMediaImportTest, WhatIsNoFileIsRefusedForWhatItIsWithoutBeingRead) {
    // A pipe under a picture's or a movie's name would keep a reader waiting for a writer that never comes.
    const fs::path dir = folder.path() / "clip.mov", pipe = folder.path() / "pipe.mov",
                   picturePipe = folder.path() / "pipe.jpg", zero = folder.path() / "zero.png";
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(picturePipe.c_str(), 0600), 0);
    // The link is followed to what it points at, so a picture's name on the link does not help.
    // Reading /dev/zero would never come to an end.
    fs::create_symlink("/dev/zero", zero);
    const struct {
        fs::path path;
        const char* key;
    } cases[] = {
        {dir, "media_file_is_folder"},
        {pipe, "media_file_is_device"},
        {picturePipe, "media_file_is_device"},
        {zero, "media_file_is_device"},
        {folder.path() / "gone.mov", "media_file_missing"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(document.importMediaFile(c.path, &error), VLMediaImport::failed) << c.path;
        // The message names the last part of the path only, not the folder it lies in.
        EXPECT_EQ(error, VLLocalizedString(c.key, c.path.filename().string()));
    }
    EXPECT_FALSE(target->hasRealTexture());
}

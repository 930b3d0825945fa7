// Drops on an editor pane: what is offered, with which operation and highlight, and what the document takes.
#include "FileListDrop.h"
#include "MovieProbe.h"
#include "NSBitmapImageRep.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "TestFolder.h"
#include "VLDocument.h"
#include "VLEditorDrop.h"
#include "VLMediaDrop.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "YKPictureFile.h"

#include <QCryptographicHash>
#include <QMimeData>
#include <QWidget>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

using Kind = VLEditorDropOffer::Kind;

std::unique_ptr<QMimeData> filesDrop(std::initializer_list<fs::path> files) { return fileListDropData(files); }

std::unique_ptr<QMimeData> bytesDrop(const char* format, const QByteArray& bytes) {
    auto data = std::make_unique<QMimeData>();
    data->setData(format, bytes);
    return data;
}

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty array, not an error.
QByteArray fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Returns the path it was given so that calls can be nested. A failed write is recorded, but the
// test goes on.
fs::path writePicture(const fs::path& path) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(16, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            // Four bytes a pixel with alpha first, so 255 makes each pixel opaque. The last two
            // vary with the position and reach 150 and 110, which stay within a byte.
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = 200, p[2] = uint8_t(10 * x), p[3] = uint8_t(10 * y);
        }
    std::string error;
    EXPECT_TRUE(YKWritePictureFile(*rep, path, {}, &error)) << error;
    return path;
}

// Only the offer is asked for here; nothing is imported. The paths in the file cases are never
// created by the test, so the kind has to follow from the file name, and "moov" is no playable
// movie, so for bytes the format and their not being empty decide.
TEST(EditorDrop, PicturesAreCopiedMoviesLinkedAndOnlyOneMovieFileWithoutHighlight) {
    QtTestApplication();
    const QByteArray pngBytes = fileBytes(writePicture(fs::temp_directory_path() / "velora-drop-offer.png"));
    const struct {
        const char* what;
        std::unique_ptr<QMimeData> data;
        Kind kind;
        Qt::DropAction action;
        bool highlight;
    } cases[] = {
        {"picture bytes", bytesDrop("image/png", pngBytes), Kind::pictureData, Qt::CopyAction, true},
        {"one picture file", filesDrop({"/pictures/a.png"}), Kind::pictureFile, Qt::CopyAction, true},
        {"movie bytes", bytesDrop("video/quicktime", "moov"), Kind::movieData, Qt::LinkAction, true},
        {"one movie file", filesDrop({"/movies/clip.mov"}), Kind::movieFile, Qt::LinkAction, false},
        {"one movie file, extension listed in capitals", filesDrop({"/movies/clip.MP4"}), Kind::movieFile,
         Qt::LinkAction, false},
        {"a phone's movie, its extension in capitals", filesDrop({"/movies/IMG_0042.MOV"}), Kind::movieFile,
         Qt::LinkAction, false},
        {"an extension in mixed case", filesDrop({"/movies/clip.Mov"}), Kind::movieFile, Qt::LinkAction, false},
        {"two movie files", filesDrop({"/movies/a.mov", "/movies/b.mov"}), Kind::none, Qt::IgnoreAction, false},
        {"two picture files", filesDrop({"/pictures/a.png", "/pictures/b.png"}), Kind::none, Qt::IgnoreAction,
         false},
        {"a text file", filesDrop({"/notes/a.txt"}), Kind::none, Qt::IgnoreAction, false},
        {"text", bytesDrop("text/plain", "a.mov"), Kind::none, Qt::IgnoreAction, false},
        {"empty movie bytes", bytesDrop("video/mp4", ""), Kind::none, Qt::IgnoreAction, false},
    };
    for (const auto& c : cases) {
        const VLEditorDropOffer offer = VLEditorDropOfferFor(*c.data);
        EXPECT_EQ(offer.kind, c.kind) << c.what;
        EXPECT_EQ(offer.action, c.action) << c.what;
        EXPECT_EQ(offer.highlight, c.highlight) << c.what;
    }
}

/// A document and the importer a pane hands its drops to.
struct DropTarget {
    // Comes first so that the application exists before the widget below. Destruction runs the
    // other way: the importer goes before the window and document it points to, and the folder
    // goes after them.
    QApplication& application = QtTestApplication();
    TestFolder folder{"velora-editor-drop"};
    VLDocument document;
    QWidget window;
    VLMediaImportController importer{&document, &window};

    // Makes the offer and performs it on the same data, so a refused offer also passes through
    // here and must come back false.
    bool drop(const QMimeData& data) { return VLEditorPerformDrop(VLEditorDropOfferFor(data), data, importer); }
    const PMTexture& firstTexture() const { return *document.selectedMorphTarget()->textures().front(); }
};

TEST(EditorDrop, AMovieFileDroppedIsTheDocumentsMovie) {
    DropTarget t;
    const fs::path movie = t.folder.path() / "clip.mov";
    // An empty string is the helper's report of success; any other text is shown as the reason for
    // the failure.
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "32x24", 10, "1"), "");
    EXPECT_TRUE(t.drop(*filesDrop({movie})));
    EXPECT_TRUE(t.firstTexture().isMovieTexture());
    EXPECT_EQ(t.document.renderWidth(), 32);
}

TEST(EditorDrop, APictureFileOrPictureBytesBecomeAPicture) {
    DropTarget t;
    const fs::path picture = writePicture(t.folder.path() / "a.png");
    EXPECT_TRUE(t.drop(*filesDrop({picture})));
    // The first picture leaves one texture and the second makes two, even though its bytes come
    // from the same file. The width of 16 is that of the picture written above.
    EXPECT_EQ(t.document.selectedMorphTarget()->textureCount(), 1u);
    EXPECT_FALSE(t.firstTexture().isMovieTexture());
    EXPECT_EQ(t.document.renderWidth(), 16);

    EXPECT_TRUE(t.drop(*bytesDrop("image/png", fileBytes(picture))));
    EXPECT_EQ(t.document.selectedMorphTarget()->textureCount(), 2u);
}

TEST(EditorDrop, MovieBytesAreKeptInAFileOfTheirOwnAndLinked) {
    DropTarget t;
    const fs::path movie = t.folder.path() / "clip.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "32x24", 10, "1"), "");
    const QByteArray bytes = fileBytes(movie);
    EXPECT_TRUE(t.drop(*bytesDrop("video/quicktime", bytes)));
    EXPECT_TRUE(t.firstTexture().isMovieTexture());
    // Named after the digest, with an extension the movie types list.
    const std::string digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
    // Every entry in the folder is collected, so the count of one also shows that no partial or
    // extra file is left beside the movie. It needs a folder that holds no other movie.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(VLDroppedMoviesFolder()))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].stem(), digest);
    EXPECT_TRUE(VLIsMovieFileName(kept[0])) << kept[0];
}

TEST(EditorDrop, AKeptMovieFileCutShortIsWrittenAgainBeforeItIsLinked) {
    QByteArray bytes;
    fs::path kept;
    {
        // The inner block ends the first document and its importer before the kept file is cut, so
        // nothing of theirs still uses it. Only the bytes and the path are carried out.
        DropTarget first;
        const fs::path movie = first.folder.path() / "clip.mov";
        ASSERT_EQ(MakeLosslessPatternMovie(movie, "32x24", 10, "1"), "");
        bytes = fileBytes(movie);
        ASSERT_TRUE(first.drop(*bytesDrop("video/quicktime", bytes)));
        // Looks for the file by content, since the folder may hold movies kept by other tests.
        for (const auto& entry : fs::directory_iterator(VLDroppedMoviesFolder()))
            if (fileBytes(entry.path()) == bytes)
                kept = entry.path();
        ASSERT_FALSE(kept.empty());
    }
    // An earlier run stopped half-way through the file.
    fs::resize_file(kept, static_cast<std::uintmax_t>(bytes.size() / 2));

    // The same bytes lead to the same name, so this drop meets the shortened file. Taking its mere
    // presence as proof of an earlier drop would link half a movie.
    DropTarget second;
    EXPECT_TRUE(second.drop(*bytesDrop("video/quicktime", bytes)));
    EXPECT_TRUE(second.firstTexture().isMovieTexture());
    // Reads the path found earlier, so the whole movie must be back under that same name.
    EXPECT_EQ(fileBytes(kept), bytes);
}

TEST(EditorDrop, MovieBytesThatCannotBeKeptAreNotTakenAndAreReported) {
    DropTarget t;
    // A file stands where the folder of kept movies belongs, so the bytes have nowhere to go.
    const fs::path folder = VLDroppedMoviesFolder();
    // The folder may exist from an earlier test, and a plain file cannot be created in its place
    // until it is gone. The parent must exist too, or the stream below would write nothing.
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
    // The bytes are not empty and have a movie format, so the offer accepts them and the failure
    // comes only when they are to be stored.
    EXPECT_FALSE(t.drop(*bytesDrop("video/quicktime", "moov")));
    EXPECT_FALSE(t.document.srcImageSet());
    EXPECT_NE(t.importer.failureAlert(), nullptr);
    // Clears the way again for later drops that need a folder at this path.
    fs::remove(folder);
}

TEST(EditorDrop, AMovieFileTheReaderCannotOpenIsNotTakenAndIsReported) {
    DropTarget t;
    const fs::path broken = t.folder.path() / "broken.mov";
    std::ofstream(broken) << "not a movie";
    // The name ends in .mov, so the offer is made; the content is found out only when the movie is
    // opened.
    EXPECT_FALSE(t.drop(*filesDrop({broken})));
    EXPECT_FALSE(t.document.srcImageSet());
    EXPECT_NE(t.importer.failureAlert(), nullptr);
    // Refused offers take nothing at all.
    EXPECT_FALSE(t.drop(*filesDrop({t.folder.path() / "a.mov", t.folder.path() / "b.mov"})));
}

} // namespace

// A phone's movie in the document window as the program assembles it: "IMG_0042.MOV", chosen in Add Movie…'s own
// file dialog, comes in as a movie (not a still of its first frame), stands upright in the Image pane and in the
// export, is saved as a movie; the render sheet says once that its sound stays out.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "NSBitmapImageRep.h"
#include "PMMovieTexture.h"
#include "QTMovie.h"
#include "RenderSheetDriving.h"
#include "ShapedMovies.h"
#include "ShellTestSupport.h"
#include "VLDocumentPackageReader.h"
#include "VLInterfaceText.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLRenderOutputNames.h"
#include "VLRenderSheet.h"
#include "VLStack.h"
#include "YKBitmapPixels.h"
#include "YKPictureFile.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

/// `name` chosen in the media dialog the window opens, as a user does: in the folder `folder`, the file clicked in
/// the dialog's list (so it must be listed by the dialog's filter), then Open.
[[nodiscard]] ModalAnswer chooseListed(const fs::path& folder, const QString& name) {
    return answerModal<QFileDialog>([folder, name](QFileDialog& dialog) {
        dialog.setDirectory(qtext(folder));
        auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        QModelIndex row;
        const bool listed = QTest::qWaitFor([&] {
            const QModelIndex shown = list->rootIndex();
            for (int i = 0; i < list->model()->rowCount(shown); ++i)
                if (list->model()->index(i, 0, shown).data().toString() == name)
                    row = list->model()->index(i, 0, shown);
            return row.isValid();
        });
        ASSERT_TRUE(listed) << describeModalWindow(dialog);
        list->scrollTo(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    });
}

/// Red and blue as a picture of any layout holds them at a point (top row first).
bool redAt(const NSBitmapImageRep& picture, int x, int y) {
    cv::Mat rgba;
    YKBitmapToRGBA8(picture, rgba, false);
    const cv::Vec4b p = rgba.at<cv::Vec4b>(y, x);
    return p[0] > 180 && p[1] < 80 && p[2] < 80;
}
bool blueAt(const NSBitmapImageRep& picture, int x, int y) {
    cv::Mat rgba;
    YKBitmapToRGBA8(picture, rgba, false);
    const cv::Vec4b p = rgba.at<cv::Vec4b>(y, x);
    return p[0] < 80 && p[1] < 80 && p[2] > 180;
}

struct PhoneMovieWindow : NewDocumentWindow {
    PhoneMovieWindow() : NewDocumentWindow("assembled-phone-movies") {}

    /// The colour the Image pane shows at a point of its picture (0…1, y up), as the window shows it.
    QColor shownAt(NSPoint imagePoint) const {
        VLOpenGLEditorView* pane = controller->editorViews().at(0);
        QWidget* window = controller->window();
        const QImage image = window->grab(QRect(pane->mapTo(window, QPoint(0, 0)), pane->size())).toImage();
        const NSPoint view = pane->image2view(imagePoint);
        return image.pixelColor(int(view.x), image.height() - 1 - int(view.y));
    }
};

} // namespace

TEST(AssembledWindowPhoneMovies, AnUpperCaseMovChosenInAddMovieIsAMovieUprightInThePaneTheExportAndThePackage) {
    PhoneMovieWindow w;
    // The render sheet of a document without a movie says nothing of sound.
    VLRenderSheet* sheet = openRenderSheet(*w.controller);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->soundNote()->isVisible());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet->isVisible());

    // As a phone records upright: landscape frames (32 x 16, the red corner top left) with sound, turned a quarter
    // clockwise when shown.
    const fs::path camera = w.folder.path() / "DCIM";
    fs::create_directories(camera);
    const fs::path stored = w.folder.path() / "stored.mov";
    ASSERT_EQ(MakeMovieWithFFmpeg(stored, "-f lavfi -i color=c=blue:s=32x16:r=10 -f lavfi -i sine=duration=0.3 "
                                          "-frames:v 3 -vf drawbox=0:0:8:8:color=red:t=fill -c:v png -pix_fmt rgb24 "
                                          "-c:a pcm_s16le"),
              "");
    ASSERT_EQ(CopyMovieTurned(stored, camera / "IMG_0042.MOV", 90), "");

    w.shell.prompts.showsMediaDialogs = true;
    {
        const ModalAnswer answering = chooseListed(camera, "IMG_0042.MOV");
        auto* addMovie = w.controller->window()->findChild<QPushButton*>("addMovie");
        ASSERT_NE(addMovie, nullptr);
        QTest::mouseClick(addMovie, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(w.target->textureCount(), 1u);
    ASSERT_TRUE(w.target->textures()[0]->isMovieTexture()) << "a movie, not a still of its first frame";
    EXPECT_EQ(w.target->stacks()[0]->name(), VLLocalizedString("channel_movie") + " A");
    EXPECT_EQ(w.document.renderSize(), (NSSize{16, 32})) << "the render size of the movie standing upright";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QColor corner = w.shownAt({0.8, 0.9}), rest = w.shownAt({0.2, 0.1});
        return corner.red() > 180 && corner.blue() < 80 && rest.blue() > 180 && rest.red() < 80;
    })) << "the Image pane shows the red corner top right, as a player does";

    // The export: upright, and the sheet says once that the movie's sound stays out.
    sheet = openRenderSheetForImages(*w.controller, w.shell.prompts, w.folder.path() / "images", 0, 0.1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->soundNote()->isVisible());
    EXPECT_EQ(sheet->soundNote()->text(), VLLocalizedText("render_sound_not_exported"));
    ASSERT_TRUE(renderAndWait(*sheet));
    ASSERT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;
    const auto image = YKReadPictureFile(VLImageSequenceFilePath(w.folder.path() / "images" / "Morph.mov", 0, 1));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixelsWide(), 16);
    ASSERT_EQ(image->pixelsHigh(), 32);
    EXPECT_TRUE(redAt(*image, 13, 2));
    EXPECT_TRUE(blueAt(*image, 2, 29));

    // Saved with its movies copied in: the package holds the movie, and no picture made of it.
    const fs::path package = w.folder.path() / "Phone.velora";
    w.shell.prompts.saveAnswer = VLSaveDestination{package, true};
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(package))
        files.push_back(entry.path().filename().string());
    EXPECT_NE(std::find(files.begin(), files.end(), "Movie1.MOV"), files.end()) << ::testing::PrintToString(files);
    for (const std::string& file : files)
        EXPECT_EQ(file.find(".tif"), std::string::npos) << file;
    VLDocument reopened;
    std::string error;
    ASSERT_TRUE(VLReadDocumentPackage(reopened, package, nullptr, &error)) << error;
    const auto movie = std::dynamic_pointer_cast<PMMovieTexture>(reopened.selectedMorphTarget()->textures()[0]);
    ASSERT_TRUE(movie && movie->movie());
    EXPECT_EQ(movie->movie()->fileName().filename(), "Movie1.MOV");
    EXPECT_EQ(movie->imageWidth(), 16);
    EXPECT_EQ(movie->imageHeight(), 32);
}

// Morph > Detect Face in the document window as the program assembles it: the face curves sit on the face of each
// picture they are drawn on, whichever picture the panes show, and the alert names the pictures without a face.
#include "CapturedLog.h"
#include "MenuTestSupport.h"
#include "ShellTestSupport.h"
#include "VLCurve.h"
#include "VLEditorPaneContainer.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"

#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 900, kHeight = 400;

/// A light grey picture of 900 x 400 pixels with the public-domain face of tests/data/faces, 400 pixels high,
/// at `left` (none for a negative `left`), written as a PNG file.
fs::path writeFacePicture(const fs::path& path, int left) {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(200, 200, 200));
    if (left >= 0) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(left, 0, kHeight, kHeight), testFace());
    }
    EXPECT_TRUE(picture.save(QString::fromStdString(path.string())));
    return path;
}

/// The middle, across the picture (0 to 1), of the box around `curves` on `stack`.
double centreAcross(const std::vector<std::shared_ptr<VLCurve>>& curves, int64_t stack) {
    float low = 2, high = -1;
    for (const auto& point : VLCurve::pointsFromCurves(curves)) {
        float c[2];
        point->getCoords(c, stack);
        low = std::min(low, c[0]);
        high = std::max(high, c[0]);
    }
    return (low + high) / 2;
}

} // namespace

TEST(AssembledWindowFaces, DetectFacePutsTheCurvesOnTheFaceOfEachPicture) {
    NewDocumentWindow w("faces-window");
    // Image A with its face on the left, Image B on the right, Image C without a face.
    for (const auto& [name, left] : {std::pair{"left.png", 0}, {"right.png", 500}, {"none.png", -1}}) {
        w.shell.prompts.mediaAnswer = writeFacePicture(w.folder.path() / name, left);
        w.controller->windowActions.at("addImage:").perform();
    }
    ASSERT_EQ(w.target->textureCount(), 3u);
    w.document.undoManager()->removeAllActions();
    // The left pane shows Image B, as the user had it.
    VLChannelPopUpButton* channels = w.controller->editorContainers().at(0)->channelPopUp();
    channels->setCurrentIndex(1);
    emit channels->activated(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.target->channelForEditor(0), 1);

    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_morph", "menu_detect_face"));

    ASSERT_EQ(w.target->curveCount(), 7u) << "one face set";
    EXPECT_NEAR(centreAcross(w.target->curves(), 0), 200.0 / kWidth, 0.06) << "on Image A's face";
    EXPECT_NEAR(centreAcross(w.target->curves(), 1), 700.0 / kWidth, 0.06) << "on Image B's face";
    EXPECT_NEAR(centreAcross(w.target->curves(), 2), 200.0 / kWidth, 0.06) << "Image C keeps Image A's placement";

    // The alert says where no face was found, in one sentence, and Return answers it.
    QPointer<QMessageBox> alert;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        alert = w.controller->window()->findChild<QMessageBox*>();
        return alert && alert->isVisible();
    }));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(), VLLocalizedStringWithArguments("face_detect_title_missing_msg",
                                                                          {"Image C", "Image A"}));
    EXPECT_NE(alert->defaultButton(), nullptr);
    QTest::keyClick(alert, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert || !alert->isVisible(); }));

    // One step undoes it all.
    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo"));
    EXPECT_EQ(w.target->curveCount(), 0u);
}

TEST(AssembledWindowFaces, ThePanesDrawThroughDeleteUndoFacesAndZoomWhileTheWarpFacesThePreview) {
    NewDocumentWindow w("faces-warp-preview");
    w.shell.prompts.mediaAnswer = writeFacePicture(w.folder.path() / "face.png", 250);
    w.controller->windowActions.at("addImage:").perform();
    ASSERT_EQ(w.target->textureCount(), 1u);
    // The left pane shows the warp and the middle one the preview: the warp has no other pane's picture to go over.
    const auto choose = [&](int pane, const char* channelKey) {
        VLChannelPopUpButton* channels = w.controller->editorContainers().at(pane)->channelPopUp();
        const int item = channels->findText(VLLocalizedText(channelKey));
        ASSERT_GE(item, 0);
        channels->setCurrentIndex(item);
        emit channels->activated(item);
        QCoreApplication::processEvents();
    };
    choose(0, "channel_warp");
    choose(1, "channel_preview");
    ASSERT_EQ(w.target->channelForEditor(0), VLWarpChannel);
    ASSERT_EQ(w.target->channelForEditor(1), VLPreviewChannel);
    VLOpenGLEditorView& warp = *w.controller->editorViews().at(0);
    const auto log = CapturedLog::fresh();
    // Every step ends with both panes drawn; none of them may fail to draw.
    const auto drawnWithoutFailure = [&](const char* step) {
        SCOPED_TRACE(step);
        const QImage picture = warp.grabFramebuffer();
        w.controller->editorViews().at(1)->grabFramebuffer();
        for (const std::string& line : log->takeLines())
            EXPECT_EQ(line.find("could not draw"), std::string::npos) << line;
        // The warp shows the picture: its light grey left of the face.
        const NSPoint at = warp.render2view({100, kHeight / 2.0});
        const double ratio = picture.devicePixelRatio();
        const QRgb left = picture.pixel(int(at.x * ratio), int((warp.height() - at.y) * ratio));
        EXPECT_NEAR(qGray(left), 200, 12);
    };

    ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_morph", "menu_detect_face"));
    ASSERT_GT(w.target->curveCount(), 0u);
    drawnWithoutFailure("faces found");
    warp.setFocus();
    QTRY_VERIFY(warp.hasFocus());
    QTest::keyClick(&warp, Qt::Key_Delete);
    EXPECT_EQ(w.target->curveCount(), 0u);
    drawnWithoutFailure("deleted");
    QTest::keyClick(w.controller->window(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(w.target->curveCount() > 0);
    drawnWithoutFailure("undone");
    QComboBox* zoom = w.controller->editorContainers().at(0)->zoomCombo();
    zoom->setCurrentIndex(zoom->count() - 1);
    QCoreApplication::processEvents();
    drawnWithoutFailure("zoomed in");
}

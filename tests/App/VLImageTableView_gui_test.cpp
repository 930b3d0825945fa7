/*
 * Drives the inspector's image table with drag, drop and mouse events and checks what becomes of
 * the document's target. Each picture is drawn in its own shade of red and the curve's point sits
 * at a different x on each image's stack, so the order of pictures and the order of stacks can be
 * read back separately after a move. ShownInspector builds that state, shows the panes in a window
 * and clears the undo history, so that a test's undo meets just its own step. Its drop() plays a
 * whole drag on the table's viewport; other tests ask the drop check, the picture data helpers or
 * the thumbnail model directly.
 */
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "TestFolder.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLEditorTools.h"
#include "VLImageTableView.h"
#include "MovieProbe.h"
#include "VLMediaDrop.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLMoveImagePayload.h"
#include "VLTextureThumbnails.h"
#include "VLPanesController.h"
#include "VLPoint.h"
#include "YKPictureFile.h"

#include <QBuffer>
#include <QDropEvent>
#include <QVBoxLayout>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <QFile>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Red is the same in every pixel while green and blue follow x and y, so a single pixel tells the
// picture, even after scaling to a thumbnail. Callers pass the first letter of the name as shade:
// a.png gets red 97. Sides above 256 would wrap the green and blue bytes.
fs::path writePicture(const fs::path& path, int w, int h, uint8_t shade) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes a pixel, alpha first: byte 1 is the red that fileNames() reads back.
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = shade, p[2] = uint8_t(x), p[3] = uint8_t(y);
        }
    // EXPECT does not stop the function, so the path is returned even when writing failed.
    std::string error;
    EXPECT_TRUE(YKWritePictureFile(*rep, path, {}, &error)) << error;
    return path;
}

// The pictures' names, told apart by the shade each was drawn in.
std::vector<std::string> fileNames(const VLMorphTarget& target) {
    std::vector<std::string> names;
    for (const auto& texture : target.textures()) {
        const auto& rep = texture->imageRep();
        // The red of the top left pixel stands for the whole picture: 98 becomes the character b
        // and so b.png. A texture without a picture gives shade 0, whose name matches none of the
        // expected ones.
        const uint8_t shade = rep ? rep->rowAt(0)[1] : 0;
        names.push_back(std::string(1, char(shade)) + ".png");
    }
    return names;
}

// A shown inspector of a document whose target holds the pictures a.png, b.png, c.png (32 x 24 each) and one
// curve whose only point sits at x = 10 * (stack + 1) on each image's stack.
struct ShownInspector {
    // Members are built from top to bottom, so the application exists before the window and panes,
    // and the document before the target is read from it.
    QApplication& application = QtTestApplication();
    TestFolder folder{"velora-image-table"};
    std::shared_ptr<VLDocument> document = std::make_shared<VLDocument>();
    VLMorphTarget* target = document->selectedMorphTarget();
    VLPanesController panes;
    QWidget window;
    VLImageTableView* table = nullptr;

    // The pictures come first because the curve's point is then placed on the stack of each of
    // them.
    ShownInspector() {
        for (const char* name : {"a.png", "b.png", "c.png"})
            EXPECT_EQ(document->importMediaFile(writePicture(folder.path() / name, 32, 24, uint8_t(name[0]))),
                      VLMediaImport::added);
        const uint64_t curve = target->addCurve();
        const float origin[2] = {0, 0};
        target->curveAtIndex(int64_t(curve))->addPointWithCoords(origin);
        // Stack 0 gets x = 10, stack 1 gets 20 and stack 2 gets 30, replacing the origin the point
        // was added with. Three different values show which stack went where.
        for (int64_t stack = 0; stack < 3; ++stack) {
            const float coords[2] = {10.0f * float(stack + 1), 0};
            target->curveAtIndex(int64_t(curve))->pointAtIndex(0)->setCoords(coords, stack);
        }
        // Importing and drawing the curve must not stay undoable: the tests undo once to get back
        // to this state, and check canUndo() to prove that a refused drop left no step.
        document->undoManager()->removeAllActions();
        panes.setDocument(document);
        auto* layout = new QVBoxLayout(&window);
        for (const auto& pane : panes.panes())
            layout->addWidget(pane.view);
        // Every pane at once, with room left in the table below its rows for a drop there.
        window.resize(400, 1300);
        window.show();
        // The tests aim at rectangles of table rows, so the window has to be up before any of them
        // are asked for.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        table = panes.imageTV();
    }
    // Where the point of the curve sits on each image's stack, in stack order.
    std::vector<float> pointXByStack() const {
        // Reads curve 0, the one the constructor added. The untouched order is 10, 20, 30; moving
        // the first image to the end must give 20, 30, 10.
        std::vector<float> xs;
        for (int64_t stack = 0; stack < 3; ++stack) {
            float coords[2];
            target->curveAtIndex(0)->pointAtIndex(0)->getCoords(coords, stack);
            xs.push_back(coords[0]);
        }
        return xs;
    }
    // In viewport coordinates, the same ones drop() and the mouse clicks use, since both send
    // their events to the viewport.
    QPoint middleOfRow(int row) const { return table->visualRect(table->model()->index(row, 0)).center(); }
    // Two pixels above the lower edge of the viewport. This lies below the last row only as long
    // as the window is tall enough to leave empty room there.
    QPoint belowTheRows() const { return QPoint(10, table->viewport()->height() - 2); }

    /// Sends enter, move and drop of `data` at `position` as the window system would; answers the action the
    /// table offered on entering and whether it took the drop.
    std::pair<Qt::DropAction, bool> drop(const QMimeData& data, QPoint position,
                                         Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
        // The events carry a pointer to the data, not a copy, so the caller keeps it alive for the
        // whole call.
        QDragEnterEvent enter(position, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &enter);
        // An event that was not accepted can still name a drop action, so a refusal is turned into
        // IgnoreAction explicitly.
        const Qt::DropAction proposed = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
        QDragMoveEvent move(position, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
        // Sent even if entering was refused, which a real drag would not do. The drop handler thus
        // has to refuse bad data by itself.
        QDropEvent dropping(position, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &dropping);
        // Lets updates that the drop queued run before the test looks at the table.
        QCoreApplication::processEvents();
        return {proposed, dropping.isAccepted()};
    }
};

// Holds nothing but the file's URL. The file need not exist, which the movie drops below make use
// of.
std::unique_ptr<QMimeData> fileDrop(const fs::path& path) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    return data;
}

} // namespace

// Picture 0 goes to the end, so a, b, c becomes b, c, a, and the points follow as 20, 30, 10. A
// single undo has to bring back both orders, or a curve would be left on the wrong image.
TEST(VLImageTableView, ARowDraggedBelowTheLastMovesTheImageWithItsCurveStacksAsOneUndoStep) {
    ShownInspector f;
    ASSERT_EQ(f.table->model()->rowCount(), 3);
    std::unique_ptr<QMimeData> drag(f.table->mimeDataForDraggingRows({0}));
    ASSERT_TRUE(drag);
    const auto [offered, taken] = f.drop(*drag, f.belowTheRows(), Qt::MoveAction);
    EXPECT_EQ(offered, Qt::MoveAction);
    EXPECT_TRUE(taken);
    EXPECT_EQ(fileNames(*f.target), (std::vector<std::string>{"b.png", "c.png", "a.png"}));
    EXPECT_EQ(f.pointXByStack(), (std::vector<float>{20, 30, 10}));
    // The table shows the new order once the document's change has come round.
    QCoreApplication::processEvents();
    // The label goes with the position: the third row reads Image C although it now holds a.png.
    EXPECT_EQ(f.table->model()->index(2, 0).data().toString(), "Image C");

    f.document->undoManager()->undo();
    EXPECT_EQ(fileNames(*f.target), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(f.pointXByStack(), (std::vector<float>{10, 20, 30}));
}

// Dropping row 0 on row 2 inserts it before the picture there: a, b, c becomes b, a, c, with the
// points at 20, 10, 30.
TEST(VLImageTableView, ADropOntoARowLandsAboveThatRow) {
    ShownInspector f;
    std::unique_ptr<QMimeData> drag(f.table->mimeDataForDraggingRows({0}));
    // Starts at a value that is no row, so the 2 expected below must have been written by the
    // call.
    int row = -1;
    EXPECT_EQ(f.table->dropActionFor(*drag, f.middleOfRow(2), &row), Qt::MoveAction);
    EXPECT_EQ(row, 2);
    EXPECT_TRUE(f.drop(*drag, f.middleOfRow(2), Qt::MoveAction).second);
    EXPECT_EQ(fileNames(*f.target), (std::vector<std::string>{"b.png", "a.png", "c.png"}));
    EXPECT_EQ(f.pointXByStack(), (std::vector<float>{20, 10, 30}));
}

TEST(VLImageTableView, OnlyOneRowOfThisTableInsideTheImagesMayBeMoved) {
    ShownInspector f;
    // Several rows, or a row outside the images, start no drag.
    EXPECT_EQ(f.table->mimeDataForDraggingRows({0, 1}), nullptr);
    // With three images the rows run from 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(f.table->mimeDataForDraggingRows({3}), nullptr);
    EXPECT_EQ(f.table->mimeDataForDraggingRows({-1}), nullptr);

    // The private row format from another document's table, or made up by another program, is refused.
    ShownInspector other;
    // Row 0 exists in both tables, so the row number cannot be the reason for the refusal; where
    // the drag came from has to be.
    std::unique_ptr<QMimeData> foreign(other.table->mimeDataForDraggingRows({0}));
    QMimeData forged;
    forged.setData(VLMoveImageType, QByteArray::fromStdString(VLMoveImagePayloadForRow(0)));
    // This table's own drag whose row was changed to one outside the images, and one whose bytes are no row.
    std::unique_ptr<QMimeData> outside(f.table->mimeDataForDraggingRows({0}));
    // Only the row is replaced. The rest of the data still comes from this table's own drag, so
    // the test gets past the check of the source and reaches the check of the row.
    outside->setData(VLMoveImageType, QByteArray::fromStdString(VLMoveImagePayloadForRow(7)));
    struct Refused {
        const char* what;
        const QMimeData* data;
        // True where the source alone is wrong, which must show on entering. For a bad row the
        // test leaves the answer on entering open and demands refusal at the drop.
        bool refusedOnEntering;
    };
    std::unique_ptr<QMimeData> garbage(f.table->mimeDataForDraggingRows({1}));
    garbage->setData(VLMoveImageType, "not a property list");
    for (const Refused& each : {Refused{"another table", foreign.get(), true}, Refused{"forged", &forged, true},
                                Refused{"row outside", outside.get(), false},
                                Refused{"not a row", garbage.get(), false}}) {
        const auto [offered, taken] = f.drop(*each.data, f.middleOfRow(1), Qt::MoveAction);
        if (each.refusedOnEntering) {
            EXPECT_EQ(offered, Qt::IgnoreAction) << each.what;
        }
        EXPECT_FALSE(taken) << each.what;
        EXPECT_EQ(fileNames(*f.target), (std::vector<std::string>{"a.png", "b.png", "c.png"})) << each.what;
        EXPECT_EQ(f.pointXByStack(), (std::vector<float>{10, 20, 30})) << each.what;
    }
    // A refused foreign drag must not move anything in the table it came from either.
    EXPECT_EQ(fileNames(*other.target), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_FALSE(f.document->undoManager()->canUndo()) << f.document->undoManager()->undoActionName();
}

// The action tells what will happen to the data: Copy for a picture, Link for a movie, Ignore for
// the rest. Refused drops must leave the count at three.
TEST(VLImageTableView, PicturesFromOutsideAreCopiedToTheEndMoviesLinkedAndAnythingElseRefused) {
    ShownInspector f;
    const fs::path extra = writePicture(f.folder.path() / "d.png", 32, 24, 'd');
    std::ofstream(f.folder.path() / "notes.txt") << "hello";
    const auto pictureDrop = fileDrop(extra);
    // No such movie is ever written, so the answer to this drag can rest on nothing but the file's
    // name.
    const auto movieDrop = fileDrop(f.folder.path() / "clip.mov");
    const auto textDrop = fileDrop(f.folder.path() / "notes.txt");
    const QMimeData& picture = *pictureDrop;
    const QMimeData& movie = *movieDrop;
    const QMimeData& text = *textDrop;
    QMimeData plain;
    plain.setText("just words");
    EXPECT_EQ(f.table->dropActionFor(movie, f.middleOfRow(0)), Qt::LinkAction);
    EXPECT_EQ(f.table->dropActionFor(*fileDrop(f.folder.path() / "IMG_0042.MOV"), f.middleOfRow(0)), Qt::LinkAction)
        << "a phone's movie, named in capitals";
    EXPECT_EQ(f.table->dropActionFor(text, f.middleOfRow(0)), Qt::IgnoreAction);
    EXPECT_EQ(f.table->dropActionFor(plain, f.middleOfRow(0)), Qt::IgnoreAction);
    EXPECT_FALSE(f.drop(text, f.middleOfRow(0)).second);
    EXPECT_FALSE(f.drop(plain, f.middleOfRow(0)).second);
    EXPECT_EQ(f.target->textureCount(), 3u);

    // Dropped onto the first row, the picture still goes to the end.
    int row = -1;
    // The pointer is over row 0, yet the row answered is 3, the number of images and so the place
    // after the last.
    EXPECT_EQ(f.table->dropActionFor(picture, f.middleOfRow(0), &row), Qt::CopyAction);
    EXPECT_EQ(row, 3);
    const auto [offered, taken] = f.drop(picture, f.middleOfRow(0));
    EXPECT_EQ(offered, Qt::CopyAction);
    EXPECT_TRUE(taken);
    EXPECT_EQ(fileNames(*f.target), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));

    // Picture bytes (from a program that hands over no file) are read and added the same way.
    QByteArray png;
    {
        // Red is the letter e, 101, and PNG is lossless, so fileNames() reads e.png from the
        // decoded bytes.
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(QColor('e', 0, 0));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QMimeData bytes;
    bytes.setData("image/png", png);
    EXPECT_EQ(f.drop(bytes, f.middleOfRow(1)), std::make_pair(Qt::CopyAction, true));
    EXPECT_EQ(fileNames(*f.target), (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png", "e.png"}));
}

TEST(VLImageTableView, ADoubleClickShowsThatImageInTheMiddleEditor) {
    ShownInspector f;
    // Editor 1 starts on image 0, so the 2 expected below has to come from the double click.
    f.target->setChannelForEditor(0, 1);
    const QPoint where = f.middleOfRow(2);
    QTest::mouseClick(f.table->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    QTest::mouseDClick(f.table->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    EXPECT_EQ(f.target->channelForEditor(1), 2);
    EXPECT_EQ(f.table->selectedTextureIndex(), std::optional<uint64_t>(2));
}

TEST(VLImageTableView, WithTheWindowsEditorToolsADoubleClickGoesThroughThem) {
    ShownInspector f;
    VLEditorTools tools(*f.document);
    f.panes.setEditorTools(&tools);
    f.target->setChannelForEditor(0, 1);
    const QPoint where = f.middleOfRow(1);
    QTest::mouseClick(f.table->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    QTest::mouseDClick(f.table->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    EXPECT_EQ(f.target->channelForEditor(1), 1);
    // The tools are declared after the inspector and so destroyed before it. Without this line the
    // panes would keep a pointer to a dead object while they are torn down.
    f.panes.setEditorTools(nullptr);
}

TEST(VLImageTableView, TheQuickPictureCheckOfADragAgreesWithTheBytesTheDropHandsOver) {
    QtTestApplication();
    const std::pair<const char*, std::function<void(QMimeData&)>> cases[] = {
        {"png bytes", [](QMimeData& d) { d.setData("image/png", QByteArray("\x89PNG", 4)); }},
        {"empty png bytes", [](QMimeData& d) { d.setData("image/png", QByteArray()); }},
        {"empty png, jpeg bytes",
         [](QMimeData& d) {
             d.setData("image/png", QByteArray());
             d.setData("image/jpeg", QByteArray("\xff\xd8", 2));
         }},
        {"picture object", [](QMimeData& d) { d.setImageData(QImage(8, 8, QImage::Format_ARGB32)); }},
        {"null picture object", [](QMimeData& d) { d.setImageData(QImage()); }},
        {"text", [](QMimeData& d) { d.setText("just words"); }},
    };
    // No expected answer is listed per case; what counts is that both functions agree. Empty PNG
    // bytes next to JPEG bytes matter most, since a check of the formats alone could differ from
    // the bytes really found.
    for (const auto& [name, fill] : cases) {
        QMimeData data;
        fill(data);
        EXPECT_EQ(VLHasDroppedPictureData(data), !VLDroppedPictureData(data).empty()) << name;
    }
}

TEST(VLImageTableView, EachRowShowsItsPicturesThumbnailMadeOnceUntilThePictureChanges) {
    ShownInspector f;
    VLTextureListModel& model = *f.table->textureModel();
    // The red of each row's thumbnail, which is the shade its picture was drawn in.
    const auto thumbnailShades = [&] {
        // Thumbnails sit in column 1. The middle pixel is read, and a null image gives -1, which
        // no shade equals.
        std::vector<int> shades;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QVariant decoration = model.data(model.index(row, 1), Qt::DecorationRole);
            EXPECT_EQ(decoration.typeId(), QMetaType::QPixmap) << row;
            const QImage image = decoration.value<QPixmap>().toImage();
            EXPECT_LE(image.width(), VLTextureThumbnails::maximumSize().width()) << row;
            EXPECT_LE(image.height(), VLTextureThumbnails::maximumSize().height()) << row;
            shades.push_back(image.isNull() ? -1 : qRed(image.pixel(image.width() / 2, image.height() / 2)));
        }
        return shades;
    };
    EXPECT_EQ(thumbnailShades(), (std::vector<int>{'a', 'b', 'c'}));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid()); // the channel column has none
    const int made = model.thumbnails().madeCount();
    EXPECT_EQ(made, 3);

    // Paints and document changes show the thumbnails already made.
    for (int i = 0; i < 3; ++i) {
        // Each round announces a change, lets it arrive and paints the table, all of which ask for
        // decorations again.
        f.document->didChange();
        QCoreApplication::processEvents();
        f.table->viewport()->repaint();
    }
    EXPECT_EQ(model.thumbnails().madeCount(), made);

    // Moving rows takes the thumbnails along; only a replaced picture gets a new one.
    f.target->moveTextureAndStackFrom(0, 3);
    // After the move the order is b, c, a, so the white picture replaces b. The shades become 255,
    // 99, 97 and one more thumbnail is made, four in all.
    auto white = NSBitmapImageRep::alphaFirstBitmap(64, 16);
    std::fill(white->bitmapData(), white->bitmapData() + white->byteCount(), uint8_t(255));
    f.target->textures()[0]->setImageRep(white);
    model.reload();
    EXPECT_EQ(thumbnailShades(), (std::vector<int>{255, 'c', 'a'}));
    EXPECT_EQ(model.thumbnails().madeCount(), made + 1);
}

// The drop holds the movie's bytes and no URL. It is aimed at the first row but has to land at the
// end as a fourth texture.
TEST(VLImageTableView, MovieBytesFromOutsideAreKeptInAFileAndLinkedAtTheEnd) {
    ShownInspector f;
    const fs::path movie = f.folder.path() / "clip.mov";
    ASSERT_EQ(MakeLosslessPatternMovie(movie, "32x24", 10, "1"), "");
    QFile file(QString::fromStdString(movie.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QMimeData bytes;
    bytes.setData("video/quicktime", file.readAll());
    EXPECT_EQ(f.drop(bytes, f.middleOfRow(0)), std::make_pair(Qt::LinkAction, true));
    ASSERT_EQ(f.target->textureCount(), 4u);
    EXPECT_TRUE(f.target->textures().back()->isMovieTexture());

    // Bytes that are no movie are refused and change nothing.
    QMimeData junk;
    // The format promises a movie, so only a look at the bytes can tell that this is none.
    junk.setData("video/quicktime", "not a movie");
    EXPECT_FALSE(f.drop(junk, f.middleOfRow(0)).second);
    EXPECT_EQ(f.target->textureCount(), 4u);
}

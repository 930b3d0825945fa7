/*
 * Exercises the still picture's ways out of the program: preview, clipboard, drag file and print.
 * Most tests put a plain-coloured bitmap into an image view, trigger one output and read the
 * result back through a decoder, so they check what another program would receive. Write failures
 * are produced by a replacement write function whose behaviour comes from one shared global, which
 * must be set anew before each use. The print test also needs the external pdftoppm tool to turn
 * the PDF into pixels.
 */
#include "../Model/DocumentExportFixture.h"
#include "CapturedLog.h"
#include "NSBitmapImageRep.h"
#include "QtTestApplication.h"
#include "SolidBitmap.h"
#include "TestFolder.h"
#include "VLImageView.h"
#include "VLStillPanel.h"
#include "YKPictureFile.h"

#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// The bounding box of the pixels of a page that are clearly not white.
QRect inkBounds(const QImage& page) {
    // Starts as a null rectangle, which a union ignores, so the first dark pixel alone sets the
    // box. A page with no grey below 200 returns it still empty, and callers must check that
    // before dividing by its height.
    QRect bounds;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

/// A writer that fails the way a full or broken device does: it passes `failingWrite.allowed` bytes through,
/// then answers `failingWrite.answer` with errno `failingWrite.error`, and notes the file it wrote into.
struct FailingWrite {
    // A budget that shrinks with each write, not a limit per call. Once it reaches 0, every
    // further call gives the failing answer.
    size_t allowed = 0;
    // 0 is a case of its own: a write that takes nothing and reports no error.
    ssize_t answer = -1;
    int error = ENOSPC;
    // Clears itself after one EINTR, so the retry goes through to the budget.
    bool interruptOnce = false;
    fs::path file;
} failingWrite;

ssize_t writeFailing(int fd, const void* bytes, size_t count) {
    // The writer is given only a descriptor, so the path is looked up through Linux's /proc.
    // readlink adds no terminating zero; the zeroed buffer with one byte held back supplies it.
    // This happens before any failure is returned, so the path is known even when the very first
    // write fails.
    char link[4096] = {};
    if (readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1) > 0)
        failingWrite.file = link;
    if (failingWrite.interruptOnce) {
        failingWrite.interruptOnce = false;
        errno = EINTR;
        return -1;
    }
    if (failingWrite.allowed > 0) {
        // May be a short write: with 100 bytes allowed and 500 asked for, it writes 100 and
        // returns 100. The caller has to come back for the other 400, and only that second call
        // fails.
        const size_t n = std::min(count, failingWrite.allowed);
        failingWrite.allowed -= n;
        return ::write(fd, bytes, n);
    }
    errno = failingWrite.error;
    return failingWrite.answer;
}

} // namespace

TEST(VLStillPanel, ComputePreviewShowsTheStillOfTheEditingTime) {
    QtTestApplication();
    export_fixture::MorphDocument fixture;
    VLStillPanel panel;
    ASSERT_TRUE(panel.computePreview(fixture.document));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.imageView()->image().size(), QSize(48, 32));

    // A time without a target leaves the panel's still as it was.
    const QImage before = panel.imageView()->image();
    // No target covers this time, so the call must fail without clearing or replacing the picture.
    fixture.document.setEditingTime(export_fixture::at(60));
    EXPECT_FALSE(panel.computePreview(fixture.document));
    EXPECT_EQ(panel.imageView()->image(), before);
}

// Its own suite, so that CTest runs it in a process of its own: there the application draws offscreen with a
// clipboard of its own, and copying does not race with other tests' copy and paste on the shared display.
TEST(VLStillPanelClipboard, CopyPutsTiffAndAnImageOnTheClipboard) {
    // Qt reads the platform choice when the application object is created, so this must come
    // before QtTestApplication(). With an application already running it would change nothing.
    if (!QCoreApplication::instance())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QtTestApplication();
    VLStillPanel panel;
    // Removes an image left by earlier use, which would otherwise look like a copy made by the
    // empty panel.
    QApplication::clipboard()->clear();
    QTest::mouseClick(panel.copyButton(), Qt::LeftButton);
    const QMimeData* before = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(!before || !before->hasImage()) << "nothing to copy before a still";

    panel.imageView()->setBitmap(solidBitmap(30, 20, 200, 10, 10));
    QTest::mouseClick(panel.copyButton(), Qt::LeftButton);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/tiff"));
    const QByteArray bytes = data->data("image/tiff");
    const auto tiff = YKReadPictureData(std::vector<uint8_t>(bytes.begin(), bytes.end()), "tiff");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->pixelsWide(), 30);
    EXPECT_EQ(tiff->pixelsHigh(), 20);
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(image.size(), QSize(30, 20));
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(200, 10, 10));
}

TEST(VLImageView, DragFilesAreUniqueTemporaryFilesInTheChosenFormatReplacedByTheNext) {
    QtTestApplication();
    auto view = std::make_unique<VLImageView>();
    EXPECT_TRUE(view->writeDragFile().empty()) << "no picture, no file";

    view->setBitmap(solidBitmap(16, 16, 0, 0, 255));
    struct Case {
        int format;
        const char* extension;
    };
    // 7 is no format with an extension of its own here and must fall back to TIFF. As it follows
    // another TIFF, the check on the previous file also proves that the name is not simply reused.
    const Case cases[] = {{2, "jpg"}, {3, "png"}, {0, "tiff"}, {7, "tiff"}};
    fs::path previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        view->changeImageFormat(c.format);
        const fs::path file = view->writeDragFile();
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.parent_path(), fs::temp_directory_path());
        EXPECT_EQ(file.filename().string().rfind("image_", 0), 0u);
        EXPECT_EQ(file.extension(), std::string(".") + c.extension);
        const auto written = YKReadPictureFile(file);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->pixelsWide(), 16);
        if (!previous.empty()) {
            EXPECT_FALSE(fs::exists(previous)) << "the next drag deletes the last file";
        }
        previous = file;
    }
    // Two drags never share a name, even when the first file is still there.
    VLImageView other;
    // The first view still holds its file at this point, so both files exist at once and the names
    // have to differ.
    other.setBitmap(solidBitmap(4, 4, 1, 2, 3));
    EXPECT_NE(other.writeDragFile(), previous);

    view.reset();
    EXPECT_FALSE(fs::exists(previous)) << "the view's last file goes with it";
}

TEST(VLImageView, ADragFileThatCannotBeWrittenWholeIsDeletedAndLoggedAndTheDragCarriesNone) {
    QtTestApplication();
    VLImageView view;
    view.setBitmap(solidBitmap(64, 64, 10, 200, 30));
    view.changeImageFormat(VLImageView::TIFF);
    struct Case {
        const char* name;
        size_t allowed;
        ssize_t answer;
        int error;
    };
    // The cases cover failure on the first call, failure after a partial file, and a 0 return. A
    // writer that merely retried on 0 would loop for ever in the last one. The picture must encode
    // to more than 100 bytes, or the second case would never reach its error.
    const Case cases[] = {
        {"full device at once", 0, -1, ENOSPC},
        {"cut off after 100 bytes", 100, -1, EIO},
        {"no progress and no error", 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the budget used up by the case before and empties the noted path, so the checks
        // below can't pass on an old file name.
        failingWrite = {c.allowed, c.answer, c.error, false, {}};
        auto log = CapturedLog::fresh();
        EXPECT_TRUE(view.writeDragFile(writeFailing).empty());
        EXPECT_TRUE(view.dragFile().empty());
        ASSERT_FALSE(failingWrite.file.empty());
        EXPECT_EQ(failingWrite.file.filename().string().rfind("image_", 0), 0u);
        EXPECT_FALSE(fs::exists(failingWrite.file)) << "no cut-off picture is left behind";
        bool logged = false;
        for (const std::string& line : log->takeLines())
            logged = logged || (line.find("could not be written") != std::string::npos &&
                                line.find(failingWrite.file.string()) != std::string::npos);
        EXPECT_TRUE(logged);
    }

    // An interrupted write is tried again: the file comes whole.
    failingWrite = {size_t(-1), -1, 0, true, {}};
    const fs::path file = view.writeDragFile(writeFailing);
    ASSERT_FALSE(file.empty());
    const auto written = YKReadPictureFile(file);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->pixelsWide(), 64);
}

TEST(VLStillPanel, PrintRectIsProportionalReducedOnlyAndCentred) {
    const QRectF area(0, 0, 100, 200);
    // The scale is the smallest of 1, area width / still width and area height / still height.
    // Here that is 1, leaving (100 - 40) / 2 = 30 and (200 - 20) / 2 = 90 as the margins. For 400
    // x 100 it is 0.25, giving 100 x 25 at y = 87.5.
    EXPECT_EQ(VLStillPrintRect({40, 20}, area), QRectF(30, 90, 40, 20)) << "small: kept at its size";
    EXPECT_EQ(VLStillPrintRect({400, 100}, area), QRectF(0, 87.5, 100, 25)) << "wide: fits the width";
    EXPECT_EQ(VLStillPrintRect({100, 400}, area), QRectF(25, 0, 50, 200)) << "tall: fits the height";
    EXPECT_TRUE(VLStillPrintRect({0, 10}, area).isEmpty());
    EXPECT_TRUE(VLStillPrintRect({10, 10}, QRectF()).isEmpty());
}

TEST(VLStillPanel, PrintsTheStillOnOnePageProportionalInsideTheMargins) {
    QtTestApplication();
    if (std::system("pdftoppm -v > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    TestFolder folder("still-print");
    struct Case {
        const char* name;
        int width, height;
    };
    // A large still is reduced into the printable area; a small one keeps its size (1 pixel = 1 point).
    const Case cases[] = {{"large", 3000, 1000}, {"small", 144, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VLStillPanel panel;
        panel.imageView()->setBitmap(solidBitmap(c.width, c.height, 20, 20, 20));
        const fs::path pdf = folder.path() / (std::string(c.name) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point); // 1 inch
        // The PDF is read below while the printer object still exists, so printTo must have
        // finished the file by the time it returns.
        ASSERT_TRUE(panel.printTo(printer));

        // 72 dots per inch: one pixel of the page per point.
        const std::string prefix = (folder.path() / c.name).string();
        ASSERT_EQ(std::system(("pdftoppm -r 72 -png '" + pdf.string() + "' '" + prefix + "'").c_str()), 0);
        // pdftoppm writes one PNG per page, named from the prefix, so counting them counts the
        // pages. Both cases share the folder, hence the match on the case's name.
        int pages = 0;
        fs::path page;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().extension() == ".png" && entry.path().filename().string().rfind(c.name, 0) == 0)
                ++pages, page = entry.path();
        ASSERT_EQ(pages, 1);
        const QImage image(QString::fromStdString(page.string()));
        // A4 is 595 x 842 points, which makes pixel positions below equal to points. The 72-point
        // margins leave a printable width of 595 - 144 = 451.
        ASSERT_EQ(image.size(), QSize(595, 842));
        const QRect ink = inkBounds(image);
        ASSERT_FALSE(ink.isEmpty());
        // Inside the margins, centred on the printable area, with the still's proportions.
        EXPECT_GE(ink.left(), 71);
        // The limit of 71 instead of 72 allows one pixel for rounding and smoothing at the edge.
        EXPECT_LE(ink.right(), 595 - 71);
        EXPECT_NEAR(ink.center().x(), 595 / 2.0, 2);
        EXPECT_NEAR(ink.center().y(), 842 / 2.0, 2);
        EXPECT_NEAR(double(ink.width()) / ink.height(), double(c.width) / c.height, 0.1);
        // The large still, 3000 wide, must fill the 451 points between the margins; the small one
        // stays at 144.
        EXPECT_NEAR(ink.width(), c.width > 595 ? 595 - 144 : c.width, 3);
    }
}

// The image effect chosen in the document window's inspector, as a user meets it: in every exported frame, in the
// preview pane and the still, never in the panes that show the pictures for editing, and kept by a saved document
// (in the window that opens it and in the command-line renderer). And a picture cropped to its region of interest,
// which the preview and warp panes show as the export writes it.
#include "BuiltProgram.h"
#include "FileBytes.h"
#include "LinearLight.h"
#include "MenuTestSupport.h"
#include "MovieProbe.h"
#include "RenderSheetDriving.h"
#include "ShellTestSupport.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLEditorPaneContainer.h"
#include "VLImageFilter.h"
#include "VLImageView.h"
#include "VLInterfaceText.h"
#include "VLMediaImportController.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLRenderOutputNames.h"
#include "VLRoiController.h"
#include "VLStillPanel.h"
#include "YKRoiView.h"
#include "YKStackedView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace {

using Colour = std::array<uint8_t, 3>;

/// A binary PPM of `columns` x `rows` cells, each a colour of its own, left to right and top to bottom.
fs::path writeCellPicture(const fs::path& path, int width, int height, int columns, int rows,
                          const std::vector<Colour>& colours) {
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << width << " " << height << " 255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour& c = colours[size_t((y * rows / height) * columns + x * columns / width)];
            out.write(reinterpret_cast<const char*>(c.data()), 3);
        }
    return path;
}

const std::vector<Colour> firstColours = {{220, 40, 40}, {40, 190, 60}, {50, 60, 210}, {230, 210, 40}};
const std::vector<Colour> secondColours = {{200, 40, 200}, {40, 200, 200}, {240, 140, 30}, {110, 40, 160}};

bool isGrey(QRgb pixel, int tolerance = 1) {
    return std::abs(qRed(pixel) - qGreen(pixel)) <= tolerance && std::abs(qGreen(pixel) - qBlue(pixel)) <= tolerance;
}

/// The pixels of `image` whose centres lie inside `rect` (widget pixels), less `margin` all round.
template <class Visit> void eachPixelInside(const QImage& image, const QRectF& rect, double margin, Visit visit) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (rect.adjusted(margin, margin, -margin, -margin).contains(QPointF(x + 0.5, y + 0.5)))
                visit(x, y);
}

/// A new document's window with two pictures of coloured cells added through its commands (40 x 30, so the
/// render size), a square curve, and the editing time inside their transition. Pane 0
/// shows the first picture, pane 1 the second, pane 2 the morph. The inspector's panes are open.
struct EffectWindow : NewDocumentWindow {
    EffectWindow() : NewDocumentWindow("effect-window") {
        shell.prompts.mediaAnswer = writeCellPicture(folder.path() / "first.ppm", 40, 30, 2, 2, firstColours);
        controller->windowActions.at("addImage:").perform();
        shell.prompts.mediaAnswer = writeCellPicture(folder.path() / "second.ppm", 40, 30, 2, 2, secondColours);
        controller->windowActions.at("addImage:").perform();
        target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4));
        document.setEditingTimeInSeconds(document.totalDurationInSeconds() / 2);
        document.undoManager()->removeAllActions();
        YKStackedView& inspector = *controller->inspectorStackView();
        for (int32_t index = 0; index < int32_t(inspector.viewCount()); ++index)
            if (inspector.isCollapsedAtIndex(index))
                inspector.toggleViewAtIndex(index);
        QCoreApplication::processEvents();
    }

    template <class T> T* child(const char* name) const { return controller->window()->findChild<T*>(name); }
    VLOpenGLEditorView* pane(int editor) const { return controller->editorViews().at(size_t(editor)); }
    /// What the pane draws now.
    QImage drawn(int editor) const { return pane(editor)->grabFramebuffer(); }
    /// What the window shows where the pane lies.
    QImage shown(int editor) const {
        QWidget* window = controller->window();
        return window->grab(QRect(pane(editor)->mapTo(window, QPoint(0, 0)), pane(editor)->size())).toImage();
    }
    /// Where the pane shows the render frame, in widget pixels (y down), as of its last drawing.
    QRectF frameInPane(int editor) const {
        const NSPoint low = pane(editor)->render2view({0, 0});
        const NSPoint high =
            pane(editor)->render2view({double(document.renderWidth()), double(document.renderHeight())});
        const double h = pane(editor)->height();
        return QRectF(QPointF(low.x, h - high.y), QPointF(high.x, h - low.y)).normalized();
    }

    /// Picks the entry titled `title` of a pop-up of the inspector with the keyboard, as a user does.
    void pick(const char* popUp, const QString& title) {
        auto* combo = child<QComboBox>(popUp);
        ASSERT_NE(combo, nullptr) << popUp;
        ASSERT_TRUE(combo->isVisible() && combo->isEnabled()) << popUp;
        // Up to the first entry, then down to the one wanted (Home would go to the document's beginning).
        for (int i = combo->currentIndex(); i > 0; --i)
            QTest::keyClick(combo, Qt::Key_Up);
        for (int i = 0; i < combo->count() && combo->currentText() != title; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), title);
        QCoreApplication::processEvents(); // the inspector reads the document once per turn of the event loop
    }
    /// Document > Image effect: Built-in, then the effect named `name`.
    void chooseEffect(const char* name) {
        pick("effectType", VLLocalizedText("inspector_effect_builtin"));
        pick("builtinEffects", QString(name));
    }
    void chooseNoEffect() { pick("effectType", VLLocalizedText("inspector_effect_none")); }
    /// Document > Image effect: Composition file, then Choose… answered with `file`.
    void chooseCompositionFile(const fs::path& file) {
        controller->panesController().setCompositionChooser(
            [file](QWidget*) { return std::optional<std::string>(file.string()); });
        pick("effectType", VLLocalizedText("inspector_effect_file"));
        auto* choose = child<QPushButton>("browseQuartz");
        ASSERT_TRUE(choose && choose->isVisible() && choose->isEnabled());
        QTest::mouseClick(choose, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    /// The PNG images of the first six frames exported through File > Render… into `folderName`.
    std::vector<fs::path> exportFrames(const char* folderName) {
        VLRenderSheet* sheet = openRenderSheetForImages(*controller, shell.prompts, folder.path() / folderName, 0, 0.2);
        EXPECT_NE(sheet, nullptr);
        if (!sheet || !renderAndWait(*sheet))
            return {};
        EXPECT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;
        std::vector<fs::path> files;
        for (int i = 0; i < 5; ++i)
            files.push_back(folder.path() / folderName / VLImageSequenceFilePath("Morph.mov", i, 1));
        return files;
    }
    /// File > Compute Still Image: the still panel's picture.
    QImage computeStill() {
        QAction* item = itemNamed(menuNamed(*controller, "menu_file"), VLLocalizedText("menu_compute_preview"));
        EXPECT_NE(item, nullptr);
        if (!item)
            return {};
        item->trigger();
        auto* panel = controller->window()->findChild<VLStillPanel*>();
        return panel ? panel->imageView()->image() : QImage();
    }
};

QImage picture(const fs::path& file) {
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
}

/// Compares every pixel of `got` with what `expect` makes of the pixel of `reference` at the same place.
::testing::AssertionResult eachPixelIs(const QImage& got, const QImage& reference,
                                       const std::function<bool(QRgb got, QRgb reference)>& expect) {
    if (got.size() != reference.size() || got.isNull())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (!expect(got.pixel(x, y), reference.pixel(x, y)))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << got.pixel(x, y) << " for " << reference.pixel(x, y);
    return ::testing::AssertionSuccess();
}

bool greyOf(QRgb got, QRgb) {
    return isGrey(got);
}

bool inverseOf(QRgb got, QRgb reference) {
    return std::abs(qRed(got) - InvertedInLinearLight(qRed(reference))) <= 2 &&
           std::abs(qGreen(got) - InvertedInLinearLight(qGreen(reference))) <= 2 &&
           std::abs(qBlue(got) - InvertedInLinearLight(qBlue(reference))) <= 2 && qAlpha(got) == qAlpha(reference);
}

bool brighterThan(QRgb got, QRgb reference) {
    return qRed(got) >= qRed(reference) && qGreen(got) >= qGreen(reference) && qBlue(got) >= qBlue(reference) &&
           qGray(got) > qGray(reference);
}

/// The frames of EffectWindow's export as the program wrote them before it had image effects (see the README
/// beside them).
fs::path framesWithoutEffectCode() {
    const char* data = std::getenv("VELORA_TEST_DATA");
    return data ? fs::path(data) / "effect-none" : fs::path();
}

} // namespace

TEST(AssembledWindowEffect, AnExportCarriesTheChosenEffectAndWithoutOneTheFramesAsBefore) {
    EffectWindow w;
    // The document those frames were made from, for making them again (tests/data/effect-none/README.md).
    if (const char* fixture = std::getenv("VELORA_SAVE_EFFECT_FIXTURE")) {
        w.shell.prompts.saveAnswer = VLSaveDestination{fixture, false};
        ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    }
    const std::vector<fs::path> plain = w.exportFrames("plain");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(eachPixelIs(picture(plain[2]), picture(plain[2]), greyOf)) << "the frames have colour";
    for (size_t i = 0; i < plain.size(); ++i) {
        const QImage before = picture(framesWithoutEffectCode() / plain[i].filename());
        ASSERT_FALSE(before.isNull()) << plain[i].filename();
        EXPECT_EQ(picture(plain[i]), before) << "frame " << i << " as the program wrote it before image effects";
    }

    const struct {
        const char* effect;
        bool (*expect)(QRgb, QRgb);
    } effects[] = {{"Black and White", greyOf}, {"Negative", inverseOf}, {"Brighter", brighterThan}};
    for (const auto& effect : effects) {
        SCOPED_TRACE(effect.effect);
        w.chooseEffect(effect.effect);
        const std::vector<fs::path> frames = w.exportFrames(effect.effect);
        ASSERT_EQ(frames.size(), plain.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(eachPixelIs(picture(frames[i]), picture(plain[i]), effect.expect)) << "frame " << i;
    }

    w.chooseNoEffect();
    const std::vector<fs::path> again = w.exportFrames("again");
    ASSERT_EQ(again.size(), plain.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(FileBytes(again[i]), FileBytes(plain[i])) << "frame " << i << ", byte for byte";
}

TEST(AssembledWindowEffect, ThePreviewAndTheStillFollowTheEffectThePicturePanesDoNot) {
    EffectWindow w;
    std::vector<QImage> before;
    for (int editor = 0; editor < 3; ++editor)
        before.push_back(w.drawn(editor));
    const QImage shownBefore = w.shown(2);
    const QImage stillBefore = w.computeStill();
    ASSERT_FALSE(stillBefore.isNull());
    const QRectF frame = w.frameInPane(2);
    ASSERT_GT(frame.width(), 20);
    int colourful = 0;
    eachPixelInside(before[2], frame, 1, [&](int x, int y) { colourful += !isGrey(before[2].pixel(x, y), 10); });
    ASSERT_GT(colourful, 100) << "the preview shows the pictures' colours";

    w.chooseEffect("Black and White");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.shown(2) != shownBefore; }, 10000));
    const QImage grey = w.drawn(2);
    int notGrey = 0;
    eachPixelInside(grey, frame, 0, [&](int x, int y) { notGrey += !isGrey(grey.pixel(x, y)); });
    EXPECT_EQ(notGrey, 0) << "every pixel of the preview's frame is grey";
    EXPECT_EQ(w.drawn(0), before[0]) << "the first picture is shown as it is";
    EXPECT_EQ(w.drawn(1), before[1]) << "the second picture is shown as it is";
    const QImage still = w.computeStill();
    EXPECT_EQ(still.size(), stillBefore.size());
    EXPECT_TRUE(eachPixelIs(still, stillBefore, greyOf)) << "the still";
    auto* panel = w.controller->window()->findChild<VLStillPanel*>();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->copyButton(), Qt::LeftButton);
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(eachPixelIs(copied, stillBefore.convertToFormat(QImage::Format_ARGB32), greyOf)) << "its copy";

    w.chooseEffect("Negative");
    const QImage inverted = w.drawn(2);
    int notInverted = 0, compared = 0;
    // A picture's pixel off the frame's edges, where the checker shows through the pictures' smoothed border, and
    // off the cells' edges: with an effect the pane shows the frame made at the render size, enlarged, where it
    // drew the morph at its own pixels before, and the two smooth those edges differently.
    const double pixel = frame.width() / w.document.renderWidth();
    const int reach = int(std::ceil(pixel)) + 1;
    const auto uniformBefore = [&](int x, int y) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (before[2].pixel(x + dx, y + dy) != before[2].pixel(x, y))
                    return false;
        return true;
    };
    eachPixelInside(inverted, frame, pixel + 1, [&](int x, int y) {
        if (!uniformBefore(x, y))
            return;
        ++compared;
        notInverted += !inverseOf(inverted.pixel(x, y), before[2].pixel(x, y));
    });
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(notInverted, 0) << "every pixel of the preview's frame is the inverse of the one before";
    EXPECT_TRUE(eachPixelIs(w.computeStill(), stillBefore, inverseOf)) << "the still";
    EXPECT_EQ(w.drawn(0), before[0]);

    w.chooseNoEffect();
    EXPECT_EQ(w.drawn(2), before[2]) << "without an effect the preview is as it was";
    EXPECT_EQ(w.computeStill(), stillBefore);
}

TEST(AssembledWindowEffect, ADocumentSavedWithAnEffectOpensWithItAndRendersWithIt) {
    EffectWindow w;
    const std::vector<fs::path> plain = w.exportFrames("plain");
    w.chooseEffect("Negative");
    const std::vector<fs::path> inWindow = w.exportFrames("window");
    ASSERT_EQ(inWindow.size(), plain.size());
    const fs::path saved = w.folder.path() / "Negative.velora";
    w.shell.prompts.saveAnswer = VLSaveDestination{saved, false};
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));

    // Opened in a window of its own (a copy, so that it is not the document already open).
    const fs::path copy = w.folder.path() / "Reopened.velora";
    fs::copy(saved, copy, fs::copy_options::recursive);
    VLDocumentWindowController* reopened = w.shell.documents.openDocumentAtPath(copy);
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened, w.controller);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reopened->window()));
    QCoreApplication::processEvents();
    VLDocument& document = *reopened->document();
    const auto& names = VLImageFilter::builtinEffectNames();
    EXPECT_TRUE(document.filter().isBuiltinType());
    ASSERT_GE(document.filter().builtinIndex(), 0);
    EXPECT_EQ(names.at(size_t(document.filter().builtinIndex())), "Negative");
    EXPECT_FALSE(document.isDocumentEdited()) << "opening the window changes nothing";
    EXPECT_FALSE(document.undoManager()->canUndo());
    auto* type = reopened->window()->findChild<QComboBox*>("effectType");
    auto* builtins = reopened->window()->findChild<QComboBox*>("builtinEffects");
    ASSERT_TRUE(type && builtins);
    EXPECT_EQ(type->currentText(), VLLocalizedText("inspector_effect_builtin"));
    EXPECT_EQ(builtins->currentText(), "Negative");

    // Its export, from the window and from the command line, carries the effect.
    VLRenderSheet* sheet = openRenderSheetForImages(*reopened, w.shell.prompts, w.folder.path() / "reopened", 0, 0.2);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(renderAndWait(*sheet));
    const fs::path renderer = BuiltProgram("velora-render");
    ASSERT_TRUE(fs::exists(renderer)) << renderer;
    fs::create_directories(w.folder.path() / "command");
    ASSERT_EQ(
        std::system((ShellQuoted(renderer) + " " + ShellQuoted(saved) + " " +
                     ShellQuoted(w.folder.path() / "command" / "Morph.png") + " --from 0 --to 0.2 >/dev/null 2>&1")
                        .c_str()),
        0);
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        const fs::path name = inWindow[i].filename();
        EXPECT_TRUE(eachPixelIs(picture(inWindow[i]), picture(plain[i]), inverseOf));
        EXPECT_EQ(picture(w.folder.path() / "reopened" / name), picture(inWindow[i])) << "from the reopened window";
        EXPECT_TRUE(eachPixelIs(picture(w.folder.path() / "command" / name), picture(plain[i]), inverseOf))
            << "from the command line";
    }
}

TEST(AssembledWindowEffect, ARenamedDocumentKeepsShowingTheEffectItsPackageHolds) {
    EffectWindow w;
    // A document whose image effect is a composition file of its package's own, opened in a window.
    const auto builtins = VLImageFilter::builtinEffectPaths();
    const auto negative =
        std::find_if(builtins.begin(), builtins.end(), [](const fs::path& path) { return path.stem() == "Negative"; });
    ASSERT_NE(negative, builtins.end());
    const fs::path effect = w.folder.path() / "Mine.qtz";
    fs::copy_file(*negative, effect);
    w.chooseCompositionFile(effect);
    w.shell.prompts.saveAnswer = VLSaveDestination{w.folder.path() / "Saved.velora", false};
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    fs::remove(effect);
    const fs::path package = w.folder.path() / "Trip.velora";
    fs::copy(w.folder.path() / "Saved.velora", package, fs::copy_options::recursive);
    VLDocumentWindowController* opened = w.shell.documents.openDocumentAtPath(package);
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, w.controller);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened->window()));
    VLDocument& document = *opened->document();
    ASSERT_EQ(document.filter().composition(), (package / "Composition.qtz").string());
    document.setEditingTimeInSeconds(document.totalDurationInSeconds() / 2);
    QCoreApplication::processEvents();
    VLOpenGLEditorView* preview = opened->editorViews().at(2);
    const QImage withEffect = preview->grabFramebuffer();
    ASSERT_TRUE(document.filter().choosesEffect());
    ASSERT_EQ(document.filter().effectProblem(), "");

    // Renamed in a shell while open, then an edit that changes nothing drawn: the preview keeps the effect.
    const fs::path renamed = w.folder.path() / "Trip renamed.velora";
    fs::rename(package, renamed);
    document.setBackgroundColor(document.backgroundColor());
    ASSERT_TRUE(document.isDocumentEdited());
    EXPECT_TRUE(document.filter().choosesEffect());
    EXPECT_EQ(preview->grabFramebuffer(), withEffect) << "the preview after the rename and an edit";

    // Saved where it went: the effect stays, in the window and in the package.
    w.shell.prompts.movedDocumentAnswer = VLMovedDocumentAnswer::saveThere;
    ASSERT_TRUE(w.shell.documents.saveDocument(opened));
    EXPECT_EQ(w.shell.documents.fileURL(opened), renamed);
    EXPECT_EQ(preview->grabFramebuffer(), withEffect) << "the preview after Save There";
    EXPECT_EQ(FileBytes(renamed / "Composition.qtz"), FileBytes(*negative));
    EXPECT_TRUE(w.shell.prompts.alerts().empty());
}

// ---- effects that blur or move pixels, and effects that cannot run ----

namespace {

/// A composition file of this program's own format with one step, `filter`, taking the picture and `inputs`.
fs::path writeComposition(const fs::path& path, const std::string& filter, const std::string& inputs) {
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                           "<key>CompositionFormat</key><integer>1</integer><key>PublishedInputs</key><array><dict>"
                           "<key>Key</key><string>inputImage</string><key>Type</key><string>image</string></dict>"
                           "</array><key>Steps</key><array><dict><key>Name</key><string>effect</string><key>Filter"
                           "</key><string>"
                        << filter
                        << "</string><key>Inputs</key><dict><key>inputImage</key><dict><key>Input</key><string>"
                           "inputImage</string></dict>"
                        << inputs << "</dict></dict></array><key>Output</key><string>effect</string></dict></plist>";
    return path;
}

/// The colour of `image` at (x, y) in its pixels (centres at half pixels), mixed from the four nearest; nullopt
/// where one of them is not opaque.
std::optional<std::array<double, 3>> sampled(const QImage& image, double x, double y) {
    const int x0 = std::clamp(int(std::floor(x - 0.5)), 0, image.width() - 1);
    const int y0 = std::clamp(int(std::floor(y - 0.5)), 0, image.height() - 1);
    const int x1 = std::min(x0 + 1, image.width() - 1), y1 = std::min(y0 + 1, image.height() - 1);
    const double fx = std::clamp(x - 0.5 - x0, 0.0, 1.0), fy = std::clamp(y - 0.5 - y0, 0.0, 1.0);
    std::array<double, 3> colour{};
    const std::array<std::pair<QPoint, double>, 4> corners = {{{{x0, y0}, (1 - fx) * (1 - fy)},
                                                               {{x1, y0}, fx * (1 - fy)},
                                                               {{x0, y1}, (1 - fx) * fy},
                                                               {{x1, y1}, fx * fy}}};
    for (const auto& [at, weight] : corners) {
        const QRgb pixel = image.pixel(at);
        if (qAlpha(pixel) != 255)
            return std::nullopt;
        colour[0] += weight * qRed(pixel);
        colour[1] += weight * qGreen(pixel);
        colour[2] += weight * qBlue(pixel);
    }
    return colour;
}

/// Visits each pixel (x, y) of `pane`, which shows `exported` scaled over `frame` (widget pixels), with its centre
/// and the place it shows in `exported` (in its pixels); the first failure `visit` answers ends the visits.
template <class Visit>
::testing::AssertionResult eachPanePixel(const QImage& pane, const QRectF& frame, const QImage& exported,
                                         Visit visit) {
    const double sx = exported.width() / frame.width(), sy = exported.height() / frame.height();
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            const QPointF shows((centre.x() - frame.left()) * sx, (centre.y() - frame.top()) * sy);
            if (::testing::AssertionResult result = visit(x, y, centre, shows); !result)
                return result;
        }
    return ::testing::AssertionSuccess();
}

/// Whether the pane's pixel (x, y) has the colour `expected`, within `tolerance` in each channel.
::testing::AssertionResult pixelShows(const QImage& pane, int x, int y, const std::array<double, 3>& expected,
                                      int tolerance) {
    const QRgb shown = pane.pixel(x, y);
    const int got[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(got[channel] - expected[size_t(channel)]) > tolerance)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") shows " << std::hex << shown
                                                 << std::dec << " where the frame has " << expected[0] << ", "
                                                 << expected[1] << ", " << expected[2];
    return ::testing::AssertionSuccess();
}

/// `compared` pixels, compared all through `result`: a failure also when fewer than `least` were.
::testing::AssertionResult comparedAtLeast(::testing::AssertionResult result, int compared, int least) {
    if (result && compared < least)
        return ::testing::AssertionFailure() << "only " << compared << " pixels compared";
    return result;
}

/// Whether the pane shows the exported frame scaled over the frame's place: each of its pixels there has the
/// colour of the frame at that place, within `tolerance`, where the frame is opaque (and away from the pane's own
/// frame, drawn over the picture along its edges).
::testing::AssertionResult showsTheFrameScaled(const QImage& pane, const QRectF& frame, const QImage& exported,
                                               int tolerance) {
    int compared = 0;
    const auto result = eachPanePixel(pane, frame, exported, [&](int x, int y, QPointF centre, QPointF shows) {
        if (!frame.adjusted(3, 3, -3, -3).contains(centre))
            return ::testing::AssertionSuccess();
        const auto expected = sampled(exported, shows.x(), shows.y());
        if (!expected)
            return ::testing::AssertionSuccess();
        ++compared;
        return pixelShows(pane, x, y, *expected, tolerance);
    });
    return comparedAtLeast(result, compared, 1000);
}

} // namespace

TEST(AssembledWindowEffect, ThePreviewOfAnEffectThatBlursOrMovesPixelsShowsTheExportedFrame) {
    EffectWindow w;
    // The first picture alone, whose cells meet in sharp edges that a blur or a move shows.
    w.document.setEditingTimeInSeconds(0);
    const struct {
        const char* name;
        std::string filter, inputs;
    } effects[] = {
        {"blur", "CIGaussianBlur", "<key>inputRadius</key><real>2</real>"},
        {"move", "CIAffineTransform",
         "<key>inputTransform</key><dict><key>Transform</key><array><real>1</real><real>0</real><real>0</real>"
         "<real>1</real><real>5</real><real>-4</real></array></dict>"},
    };
    for (const auto& effect : effects) {
        SCOPED_TRACE(effect.name);
        w.chooseCompositionFile(
            writeComposition(w.folder.path() / (std::string(effect.name) + ".qtz"), effect.filter, effect.inputs));
        ASSERT_TRUE(w.shell.prompts.errorSheets.empty()) << w.shell.prompts.errorSheets.front().second.toStdString();
        const QImage drawn = w.drawn(2);
        const QRectF frame = w.frameInPane(2);
        ASSERT_GT(frame.width(), 4 * w.document.renderWidth()) << "the pane shows the frame enlarged";
        const std::vector<fs::path> frames = w.exportFrames(effect.name);
        ASSERT_FALSE(frames.empty());
        const QImage exported = picture(frames[0]);
        ASSERT_EQ(exported.size(), QSize(40, 30));
        EXPECT_TRUE(showsTheFrameScaled(drawn, frame, exported, 10));
    }
}

TEST(AssembledWindowEffect, AnEffectThatCannotBeReadOrRunIsToldWhenChosenOpenedAndExported) {
    EffectWindow w;
    FakePrompts& prompts = w.shell.prompts;
    const QString title = VLLocalizedText("effect_unusable_title");
    const QString sentence = VLLocalizedText("effect_unusable_file_message");
    std::ofstream(w.folder.path() / "broken.qtz") << "not a composition";

    w.chooseCompositionFile(w.folder.path() / "broken.qtz");
    ASSERT_EQ(prompts.errorSheets.size(), 1u) << "told when chosen";
    EXPECT_EQ(prompts.errorSheets[0], std::make_pair(title, sentence));

    // The export writes the frames as they are, and says so where it says where they went.
    const std::vector<fs::path> frames = w.exportFrames("broken");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(picture(frames[0]), picture(framesWithoutEffectCode() / frames[0].filename()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.informations.empty(); }));
    ASSERT_FALSE(prompts.informations.empty());
    EXPECT_EQ(prompts.informations.back().second,
              VLLocalizedText("render_done_images_without_effect",
                              QString::fromStdString(frames[0].parent_path().string())));

    // A document saved so says it when it opens, and the command-line renderer on its standard error.
    const fs::path saved = w.folder.path() / "Broken.velora";
    prompts.saveAnswer = VLSaveDestination{saved, false};
    ASSERT_TRUE(w.shell.documents.saveDocument(w.controller));
    const fs::path copy = w.folder.path() / "Reopened.velora";
    fs::copy(saved, copy, fs::copy_options::recursive);
    prompts.informations.clear();
    VLDocumentWindowController* reopened = w.shell.documents.openDocumentAtPath(copy);
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(prompts.informations.size(), 1u);
    EXPECT_EQ(prompts.informations[0], std::make_pair(title, sentence));

    const fs::path renderer = BuiltProgram("velora-render");
    fs::create_directories(w.folder.path() / "command");
    const fs::path errors = w.folder.path() / "command" / "stderr.txt";
    ASSERT_EQ(std::system((ShellQuoted(renderer) + " " + ShellQuoted(saved) + " " +
                           ShellQuoted(w.folder.path() / "command" / "Morph.png") + " --from 0 --to 0.2 >/dev/null 2>" +
                           ShellQuoted(errors))
                              .c_str()),
              0);
    std::ifstream in(errors);
    const std::string told{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(told.find(VLLocalizedText("effect_unusable_render_message").toStdString()), std::string::npos) << told;
}

// ---- a region of interest ----

namespace {

/// Sixteen colours, one a cell of a 4 x 4 grid: a part of the picture shown in the wrong place shows the wrong
/// colour.
std::vector<Colour> gridColours() {
    std::vector<Colour> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({uint8_t(40 + (i % 4) * 60), uint8_t(40 + (i / 4) * 60), uint8_t(i % 2 ? 220 : 30)});
    return colours;
}

/// What the pane shows against the exported frame: inside the frame each pixel where the frame's colour is the
/// same all round (away from the cells' edges) shows that colour; outside the frame no picture shows, only grey.
::testing::AssertionResult showsTheFrame(const QImage& pane, const QRectF& frame, const QImage& exported) {
    int compared = 0;
    const auto result = eachPanePixel(pane, frame, exported, [&](int x, int y, QPointF centre, QPointF shows) {
        if (!frame.adjusted(-1, -1, 1, 1).contains(centre))
            return isGrey(pane.pixel(x, y), 2) ? ::testing::AssertionSuccess()
                                                : ::testing::AssertionFailure()
                                                      << "picture outside the frame at (" << x << ", " << y << ")";
        const int ex = int(shows.x()), ey = int(shows.y());
        if (ex < 2 || ey < 2 || ex >= exported.width() - 2 || ey >= exported.height() - 2)
            return ::testing::AssertionSuccess();
        const QRgb expected = exported.pixel(ex, ey);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (exported.pixel(ex + dx, ey + dy) != expected)
                    return ::testing::AssertionSuccess();
        ++compared;
        return pixelShows(pane, x, y, {double(qRed(expected)), double(qGreen(expected)), double(qBlue(expected))}, 8);
    });
    return comparedAtLeast(result, compared, 100);
}

} // namespace

TEST(AssembledWindowEffect, ThePreviewAndWarpPanesShowARegionOfInterestAsTheExportWritesIt) {
    EffectWindow w;
    w.shell.prompts.mediaAnswer = writeCellPicture(w.folder.path() / "grid.ppm", 40, 30, 4, 4, gridColours());
    w.controller->panesController().mediaImportController()->replaceImage(0);
    w.document.setEditingTimeInSeconds(0); // the first picture alone
    w.target->removeCurveAtIndex(0);       // nothing drawn over the pictures
    // Its middle, through the region-of-interest sheet: the rest of the picture reaches past the frame all round.
    QAction* roi = itemNamed(menuNamed(*w.controller, "menu_morph"), VLLocalizedText("menu_roi"));
    ASSERT_NE(roi, nullptr);
    roi->trigger();
    VLRoiController* sheet = w.controller->panesController().roiController();
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_EQ(sheet->texture(), w.target->textures().at(0));
    sheet->roiView()->setRoi(QRectF(0.25, 0.25, 0.5, 0.5));
    sheet->useRoiCheckBox()->setChecked(true);
    sheet->apply();
    // Pane 1 shows the warp, over the first picture that pane 0 shows.
    VLChannelPopUpButton* channels = w.controller->editorContainers().at(1)->channelPopUp();
    channels->setCurrentIndex(channels->count() - 2);
    emit channels->activated(channels->count() - 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.target->channelForEditor(1), VLWarpChannel);

    const std::vector<fs::path> frames = w.exportFrames("region");
    ASSERT_FALSE(frames.empty());
    const QImage exported = picture(frames[0]);
    ASSERT_EQ(exported.size(), QSize(40, 30));
    for (int editor : {2, 1}) {
        SCOPED_TRACE(editor == 2 ? "the preview pane" : "the warp pane");
        const QImage drawn = w.drawn(editor);
        const QRectF frame = w.frameInPane(editor);
        ASSERT_GT(frame.width(), 40);
        ASSERT_LT(frame.width() * frame.height(), 0.9 * drawn.width() * drawn.height()) << "room around the frame";
        EXPECT_TRUE(showsTheFrame(drawn, frame, exported));
    }
}

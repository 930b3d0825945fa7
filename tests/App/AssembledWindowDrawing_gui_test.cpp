// Drawing in the document window as the program assembles it: a long curve traced click by click with the Bézier
// tool (automatic handles on, as a new user has them) is one undo step a click, named as the Edit menu says;
// Edit > Undo takes the clicks back one by one down to the empty target, and Edit > Redo brings every click back
// exactly as it was drawn.
#include "MenuTestSupport.h"
#include "NSUndoManager.h"
#include "ShellTestSupport.h"
#include "VLCurve.h"
#include "VLCurveClipboard.h"
#include "VLCurveDrawing.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"

#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

/// A new document's window with two pictures added through its Add Image command, its tool the one a new window
/// has (the Bézier tool), and nothing to undo. The mouse works in the left editor pane, which shows the first
/// picture.
struct DrawingWindow : NewDocumentWindow {
    VLOpenGLEditorView* pane = controller->editorViews()[0];

    DrawingWindow() : NewDocumentWindow("drawing-window") {
        for (const char* name : {"first.ppm", "second.ppm"}) {
            shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / name, 64, 48);
            controller->windowActions.at("addImage:").perform();
        }
        document.undoManager()->removeAllActions();
        pane->grabFramebuffer(); // a display pass: the pane's conversions are those of its latest pass
    }

    /// The widget pixel over image point (u, v).
    QPoint at(std::array<float, 2> image) const {
        const NSPoint view = pane->image2view(NSPoint{image[0], image[1]});
        return QPoint(int(std::lround(view.x)), int(std::lround(pane->height() - view.y)));
    }
    /// Every curve of the target, every point with its tracks on every stack, as the clipboard archives them.
    std::vector<uint8_t> curves() const { return VLCurvesPasteboardData(target->curves()); }
    QString undoTitle() { return shownTitle(*controller, "menu_edit", "menu_undo"); }
};

/// The k-th click of an outline: back and forth across the picture, clicks well apart, none near the first.
std::array<float, 2> traced(int k) {
    const int row = k / 12, column = row % 2 == 0 ? k % 12 : 11 - k % 12;
    return {0.1f + 0.07f * float(column), 0.2f + 0.2f * float(row)};
}

} // namespace

TEST(AssembledWindowDrawing, ALongCurveDrawnClickByClickIsUndoneAndRedoneClickByClick) {
    ASSERT_TRUE(VLCurveDrawingStyle::shared().usesAutoBezier) << "a new user's automatic handles";
    DrawingWindow w;
    constexpr int clicks = 36;
    std::vector<std::vector<uint8_t>> states{w.curves()};
    for (int k = 0; k < clicks; ++k) {
        QTest::mouseClick(w.pane, Qt::LeftButton, Qt::NoModifier, w.at(traced(k)));
        states.push_back(w.curves());
        ASSERT_EQ(w.target->curveCount(), 1u) << "click " << k << " continued the curve";
        ASSERT_EQ(w.curveAt(0)->pointCount(), 3u * uint64_t(k + 1)) << "click " << k;
        EXPECT_EQ(w.undoTitle(),
                  VLLocalizedText("menu_undo") + " " + VLLocalizedText(k == 0 ? "add_curve" : "add_point"))
            << "click " << k;
    }
    // The automatic handles of a vertex in the middle lie on either side of it.
    std::array<float, 2> in{}, anchor{}, out{};
    w.curveAt(0)->pointAtIndex(30)->getCoords(in.data(), 0);
    w.curveAt(0)->pointAtIndex(31)->getCoords(anchor.data(), 0);
    w.curveAt(0)->pointAtIndex(32)->getCoords(out.data(), 0);
    EXPECT_LT(in[0], anchor[0]);
    EXPECT_GT(out[0], anchor[0]);

    for (int k = clicks; k > 0; --k) {
        ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_undo")) << "undo of click " << k - 1;
        ASSERT_EQ(w.curves(), states[size_t(k - 1)]) << "undo of click " << k - 1;
    }
    EXPECT_EQ(w.target->curveCount(), 0u) << "the empty target";
    EXPECT_FALSE(w.document.undoManager()->canUndo());

    for (int k = 1; k <= clicks; ++k) {
        ASSERT_TRUE(chooseMenuItem(*w.controller, "menu_edit", "menu_redo")) << "redo of click " << k - 1;
        ASSERT_EQ(w.curves(), states[size_t(k)]) << "redo of click " << k - 1;
    }
    EXPECT_FALSE(w.document.undoManager()->canRedo());
}

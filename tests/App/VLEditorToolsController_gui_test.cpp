// The editor tools as Qt actions: the exclusive tool group and the curve actions wired to the document's tools.
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLEditorTools.h"
#include "VLEditorToolsController.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"

#include <QAction>
#include <QActionGroup>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct FakePane : VLEditorPane {
    explicit FakePane(int32_t id) : id(id) {}
    int32_t editorID() const override { return id; }
    void setState(int32_t s) override { state = s; }
    void editedChannelDidChange() override {}
    int32_t id;
    int32_t state = -1;
};

/// A shown window over a document of two pictures (panes 0 and 1 show them) with two one-vertex curves whose
/// point sits at x 0.1 and 0.6 on the first picture and at 0.9 on the second; the first curve is selected.
struct ToolsWindow {
    QApplication& application = QtTestApplication();
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    FakePane panes[3] = {FakePane(0), FakePane(1), FakePane(2)};
    VLEditorTools tools{document};
    QWidget window;
    std::unique_ptr<VLEditorToolsController> controller;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;

    ToolsWindow() {
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>());
        target->addTexture(std::make_shared<PMTexture>());
        target->setChannelForEditor(0, 0);
        target->setChannelForEditor(1, 1);
        for (float x : {0.1f, 0.6f}) {
            auto curve = target->curveAtIndex(static_cast<int64_t>(target->addCurve()));
            const float at[2] = {x, 0.5f}, there[2] = {0.9f, 0.5f};
            curve->addPointWithCoords(at);
            curve->pointAtIndex(1)->setCoords(there, 1);
        }
        tools.setEditorViews({&panes[0], &panes[1], &panes[2]});
        tools.setSelectedToolIndex(2); // as a window does when it opens
        target->selectCurveAtIndex(0);
        document.undoManager()->removeAllActions();
        window.resize(400, 300);
        window.show();
        controller = std::make_unique<VLEditorToolsController>(tools, document, &window);
        controller->keyboardModifiers = [this] { return modifiers; };
    }
    float x(int64_t curve, int64_t stack) const {
        float c[2];
        target->curveAtIndex(curve)->pointAtIndex(1)->getCoords(c, stack);
        return c[0];
    }
};

TEST(EditorToolsController, TheToolGroupShowsTheDocumentsToolAndSetsEveryPane) {
    ToolsWindow w;
    EXPECT_TRUE(w.controller->toolGroup()->isExclusive());
    EXPECT_EQ(w.controller->toolGroup()->checkedAction(), w.controller->toolAction(2));
    // The face tool keeps the selection, the circle clears it (the model's rules, reached through the actions).
    w.controller->toolAction(5)->trigger();
    EXPECT_EQ(w.document.selectedToolIndex(), 5);
    for (const auto& pane : w.panes)
        EXPECT_EQ(pane.state, 6);
    EXPECT_EQ(w.target->selectedCurveIndices().size(), 1u);
    w.controller->toolAction(3)->trigger();
    EXPECT_EQ(w.panes[1].state, 4);
    EXPECT_TRUE(w.target->selectedCurveIndices().empty());
    EXPECT_EQ(w.controller->toolGroup()->checkedAction(), w.controller->toolAction(3));
}

TEST(EditorToolsController, CopyCurvesReadsShiftWhenItRuns) {
    ToolsWindow w;
    w.controller->copyCurvesRightAction()->trigger(); // the selected curve, left image onto the middle one
    EXPECT_FLOAT_EQ(w.x(0, 1), 0.1f);
    EXPECT_FLOAT_EQ(w.x(1, 1), 0.9f);
    w.modifiers = Qt::ShiftModifier;
    w.controller->copyCurvesLeftAction()->trigger(); // every curve, middle image onto the left one
    EXPECT_FLOAT_EQ(w.x(0, 0), 0.1f);
    EXPECT_FLOAT_EQ(w.x(1, 0), 0.9f);
}

TEST(EditorToolsController, MenuActionsEditTheSelectedTargetInOneStepEach) {
    ToolsWindow w;
    w.controller->addFrameAction()->trigger();
    EXPECT_EQ(w.target->curveCount(), 3u);
    EXPECT_EQ(w.document.undoManager()->undoActionName(), VLLocalizedString("add_frame"));
    w.document.undoManager()->undo();
    EXPECT_EQ(w.target->curveCount(), 2u);

    const PMTexture* first = w.target->textures()[0].get();
    w.controller->reverseImageOrderAction()->trigger();
    EXPECT_EQ(w.target->textures()[1].get(), first);
    EXPECT_EQ(w.document.undoManager()->undoActionName(), VLLocalizedString("undo_reverse_images"));
}

TEST(EditorToolsController, DetectFaceTellsWhenItFoundNoFace) {
    ToolsWindow w;
    w.target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(64, 48)));
    w.controller->detectFaceAction()->trigger();
    QMessageBox* alert = w.controller->faceDetectionAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(), VLLocalizedString("face_detect_title_not_found_msg"));
    EXPECT_EQ(w.target->curveCount(), 2u);
    alert->close();
}

} // namespace

/*
 * Drives the inspector's panes through real Qt widgets, models and window commands, then checks
 * the result in the document, or changes the document and checks the widgets. The first test
 * builds its own document and controller; the others start from an `Inspector`, which brings the
 * document, the panes and a lookup of controls by name. The document's undo manager is shared by
 * everything a test does, so tests that count undo steps either clear it beforehand or check that
 * it ends up empty. Where a control has to catch up with a change in the document, pending events
 * are processed before it is read.
 */
#include "InspectorFixture.h"
#include "NSBitmapImageRep.h"
#include "NSUndoManager.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLImageTableView.h"
#include "VLMediaImportController.h"
#include "YKPictureFile.h"
#include "QtTestApplication.h"
#include "VLDocument.h"
#include "VLImageFilter.h"
#include "VLPanesController.h"
#include "VLCurve.h"
#include "VLLayer.h"
#include "VLLayerArrayController.h"
#include "VLMorphTarget.h"
#include "VLMorphTargetsController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(VLPanesController, PanesAreBuiltOnceInTheirOrderWithTheirLabels) {
    QtTestApplication();
    auto document = std::make_shared<VLDocument>();
    document->filter().setType(2);
    // Setting the filter type above may itself be undoable. With the stack emptied here, the later
    // `canUndo()` check speaks only for what building the panes did.
    document->undoManager()->removeAllActions();
    VLPanesController controller;
    controller.setDocument(document);

    const auto first = controller.panes();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].title, "Channels");
    EXPECT_EQ(first[1].title, "Selected Curve");
    EXPECT_EQ(first[2].title, "Layers");
    EXPECT_EQ(first[3].title, "Document");
    // Building the panes leaves the document's image effect as it was, with nothing to undo; the second call
    // answers the same views and leaves the effect too.
    EXPECT_EQ(document->filter().type(), 2);
    EXPECT_FALSE(document->undoManager()->canUndo());
    // A value different from the one present at building time: a second call that built the panes
    // again or wrote an old control value back would show up as something other than 1.
    document->filter().setType(1);
    const auto second = controller.inspectorPanes();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(first[i].view, nullptr);
        EXPECT_EQ(first[i].view, second[i]);
    }
    EXPECT_EQ(document->filter().type(), 1);
    ASSERT_NE(controller.ratePU(), nullptr);
    EXPECT_TRUE(first[3].view->isAncestorOf(controller.ratePU()));
    EXPECT_EQ(controller.ratePU()->count(), 12);
    // The pop-up's row is compared directly with the document's rate index, so the rows must stay
    // in the same order as the document's list of rates.
    EXPECT_EQ(controller.ratePU()->currentIndex(), int(document->indexOfSelectedFrameRate()));
}

TEST(VLPanesController, TheTargetsListSelectionIsTheDocumentsSelectedTargetBothWays) {
    Inspector f;
    VLMorphTargetsController* targets = f.panes.targetsController();
    ASSERT_EQ(targets->rowCount(), 2);
    EXPECT_EQ(targets->selectionIndex(), 1); // a new target is selected
    // First from the controller to the document, then from the document to the controller. Each
    // step moves to the other row, so a link that did nothing would leave the old index and fail.
    targets->setSelectionIndex(0);
    EXPECT_EQ(f.document->selectedMorphTargetIndex(), 0u);
    f.document->setSelectedMorphTargetIndex(1);
    EXPECT_EQ(targets->selectionIndex(), 1);

    // A click in the list is a choice like any other.
    auto* list = f.child<QListView>("targetsList");
    ASSERT_NE(list, nullptr);
    // Item views take mouse events on their viewport, and `visualRect()` answers in viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(targets->index(0)).center());
    EXPECT_EQ(f.document->selectedMorphTargetIndex(), 0u);

    // Unbound (the window closing), the two go their own ways.
    targets->unbindSelection();
    f.document->setSelectedMorphTargetIndex(1);
    EXPECT_EQ(targets->selectionIndex(), 0);
    // The controller is already at 0, so it goes to 1 and back to make real selection changes. Had
    // either still reached the document, the last one would have left it at 0 instead of 1.
    targets->setSelectionIndex(1);
    targets->setSelectionIndex(0);
    EXPECT_EQ(f.document->selectedMorphTargetIndex(), 1u);
}

TEST(VLPanesController, TheDefaultLayerCannotBeRemovedAndLayerEditsAreUndoable) {
    Inspector f;
    VLLayerArrayController* layers = f.panes.layerArrayController();
    VLMorphTarget* target = f.document->selectedMorphTarget();
    auto* remove = f.child<QPushButton>("removeLayer");
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(layers->rowCount(), 1);
    EXPECT_FALSE(layers->canRemove()); // nothing selected

    QTest::mouseClick(f.child<QPushButton>("addLayer"), Qt::LeftButton);
    ASSERT_EQ(target->layers().size(), 2u);
    // Kept so that the undo below can be checked to bring back this very layer, not merely one
    // more layer.
    const auto added = target->layers()[1];
    EXPECT_TRUE(layers->canRemove()); // the new layer is selected
    EXPECT_TRUE(remove->isEnabled());

    // Row 0 in the selection disables removing, also with other layers selected.
    layers->selectionModel()->select(layers->index(0), QItemSelectionModel::Select);
    EXPECT_FALSE(layers->canRemove());
    EXPECT_FALSE(remove->isEnabled());
    // Called directly, past the disabled button: the controller itself has to refuse while row 0
    // is selected, whoever calls it.
    layers->remove();
    EXPECT_EQ(target->layers().size(), 2u);

    // Removing a layer hands its curves to the default layer; undo gives both back.
    const uint64_t curve = target->addCurve();
    target->curveAtIndex(int64_t(curve))->setLayer(added);
    f.document->undoManager()->removeAllActions();
    // `ClearAndSelect` drops row 0 from the selection made earlier. With plain `Select` the button
    // would stay disabled and the click would do nothing.
    layers->selectionModel()->select(layers->index(1), QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(target->layers().size(), 1u);
    EXPECT_EQ(target->curveAtIndex(int64_t(curve))->layer(), target->defaultLayer());
    f.document->undoManager()->undo();
    ASSERT_EQ(target->layers().size(), 2u);
    EXPECT_EQ(target->layers()[1], added);
    EXPECT_EQ(target->curveAtIndex(int64_t(curve))->layer(), added);
    f.document->undoManager()->redo();
    EXPECT_EQ(target->layers().size(), 1u);

    // Renaming through the list is one undo step.
    f.document->undoManager()->removeAllActions();
    // `setData()` with the edit role is how a Qt item view commits an edited name. Row 0 is the
    // default layer, so it can be renamed even though it cannot be removed.
    EXPECT_TRUE(layers->setData(layers->index(0), "Face", Qt::EditRole));
    EXPECT_EQ(target->layers()[0]->name(), "Face");
    f.document->undoManager()->undo();
    EXPECT_EQ(target->layers()[0]->name(), VLLayer::defaultLayerName());
}

TEST(VLPanesController, AWidthTypedIntoTheDocumentPaneIsOneUndoStepThatKeepsTheProportions) {
    Inspector f;
    f.document->setRenderSize(NSSize{640, 480});
    f.document->setProportionalRenderSize(true);
    // The fields are read straight after this call with no events processed in between, so
    // `refresh()` must fill them before it returns.
    f.panes.refresh();
    auto* width = f.child<QSpinBox>("renderWidth");
    auto* height = f.child<QSpinBox>("renderHeight");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->value(), 640);
    EXPECT_EQ(height->value(), 480);

    width->setFocus();
    // With the old text selected, the typed digits replace "640" instead of being inserted into
    // it.
    width->selectAll();
    QTest::keyClicks(width, "320");
    // Nothing reaches the document while the user types.
    EXPECT_EQ(f.document->renderWidth(), 640);
    // Return commits the typed width. 320 is half of 640, so with proportions kept the height goes
    // from 480 to 240.
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(f.document->renderWidth(), 320);
    EXPECT_EQ(f.document->renderHeight(), 240);
    QCoreApplication::processEvents();
    EXPECT_EQ(height->value(), 240);
    // A single undo must restore both width and height, and leave nothing further to undo. A
    // height recorded as its own step would fail here.
    f.document->undoManager()->undo();
    EXPECT_EQ(f.document->renderWidth(), 640);
    EXPECT_EQ(f.document->renderHeight(), 480);
    EXPECT_FALSE(f.document->undoManager()->canUndo());
    QCoreApplication::processEvents();
    EXPECT_EQ(width->value(), 640);
}

TEST(VLPanesController, TheCurvePaneEditsTheOneSelectedCurve) {
    Inspector f;
    VLMorphTarget* target = f.document->selectedMorphTarget();
    // Index 1 is the "Selected Curve" pane, by the order checked in the first test.
    auto* pane = f.panes.inspectorPanes()[1];
    auto* closed = f.child<QCheckBox>("curveClosed");
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(pane->isEnabled());
    const uint64_t first = target->addCurve();
    target->addCurve();
    target->selectCurvesWithIndexes({first}, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->isEnabled());
    // On the box itself: a check box takes clicks on its box and title only.
    QTest::mouseClick(closed, Qt::LeftButton, Qt::NoModifier, QPoint(8, closed->height() / 2));
    EXPECT_TRUE(target->curveAtIndex(int64_t(first))->isClosed());
    // The second curve sits right after the first. It must stay open, which shows that the click
    // edited the selected curve and not both.
    EXPECT_FALSE(target->curveAtIndex(int64_t(first) + 1)->isClosed());
    // With two curves selected the pane has nothing to show.
    target->selectAllCurves();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->isEnabled());
}

TEST(VLPanesController, BrowseQuartzGivesTheChosenCompositionToTheImageEffect) {
    Inspector f;
    f.document->filter().setType(VLImageFilter::compositionType);
    QWidget* askedWith = nullptr;
    // The chooser answers a path, or an empty optional for a cancel. The lambda captures this
    // variable by reference, so resetting it later changes the next answer. The test creates no
    // such file; only the path is compared.
    std::optional<std::string> answer = "/tmp/effect.qtz";
    f.panes.setWindow(&f.window);
    f.panes.setCompositionChooser([&](QWidget* window) {
        askedWith = window;
        return answer;
    });
    f.panes.browseQuartz();
    EXPECT_EQ(askedWith, &f.window);
    EXPECT_EQ(f.document->filter().composition(), "/tmp/effect.qtz");
    answer.reset();
    f.panes.browseQuartz(); // cancelled: the composition stays
    EXPECT_EQ(f.document->filter().composition(), "/tmp/effect.qtz");
}

TEST(VLPanesController, ThePanesCommandsJoinTheWindowsAndReplaceTheSelectedImage) {
    Inspector f;
    std::map<std::string, VLWindowAction> actions;
    f.panes.registerWindowActions(actions);
    // `count()` comes first because `actions[name]` would insert an empty entry for a missing
    // name.
    for (const char* name : {"addImage:", "addMovie:", "replaceImage:", "removeTexture:", "browseQuartz:"})
        ASSERT_TRUE(actions.count(name) && actions[name].perform) << name;
    EXPECT_TRUE(actions["addImage:"].isEnabled());
    // Only a picture of the user's, selected in the table, can be removed.
    EXPECT_FALSE(actions["removeTexture:"].isEnabled());

    TestFolder folder("velora-panes-commands");
    // Writes a picture `w` wide and 10 high into the test folder and returns its path.
    auto write = [&](const char* name, int w) {
        const auto path = folder.path() / name;
        EXPECT_TRUE(YKWritePictureFile(*NSBitmapImageRep::alphaFirstBitmap(w, 10), path, {}, nullptr));
        return path;
    };
    // Captured by reference in the file chooser, so each new assignment decides what the next add
    // or replace command receives.
    std::vector<std::filesystem::path> chosen{write("a.png", 20)};
    f.panes.mediaImportController()->setFileChooser([&](QWidget*, const QString&, const QString&) { return chosen; });
    actions["addImage:"].perform();
    chosen = {write("b.png", 20)};
    actions["addImage:"].perform();
    VLMorphTarget* target = f.document->selectedMorphTarget();
    ASSERT_EQ(target->textureCount(), 2u);
    // Lets the table take up both added images before a row is selected in it.
    QCoreApplication::processEvents();
    f.panes.imageTV()->selectRow(0);
    const auto first = target->textures()[0];
    const auto second = target->textures()[1];
    chosen = {write("c.png", 20)};
    actions["replaceImage:"].perform();
    ASSERT_EQ(target->textureCount(), 2u);
    // Replacing puts a new texture object at the same position and leaves its neighbour untouched,
    // so the order of the images is kept.
    EXPECT_NE(target->textures()[0], first);
    EXPECT_EQ(target->textures()[1], second);

    // No row is selected again after the replacement: the new picture must have remained the
    // selected one, or the command would be disabled or remove the wrong image.
    EXPECT_TRUE(actions["removeTexture:"].isEnabled());
    FakePrompts prompts; // removing an image asks nothing: it is undone as any other step
    f.panes.setPrompts(&prompts);
    actions["removeTexture:"].perform();
    EXPECT_TRUE(prompts.confirmations.empty());
    EXPECT_EQ(target->textureCount(), 1u);
    EXPECT_EQ(target->textures()[0], second);
}

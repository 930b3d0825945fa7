#include "NSUndoManager.h"
#include "QtTestApplication.h"
#include "VLDocument.h"
#include "VLImageFilter.h"
#include "VLPanesController.h"

#include <QComboBox>
#include <gtest/gtest.h>

TEST(VLPanesController, PanesAreBuiltOnceInTheirOrderWithTheirLabels) {
    QtTestApplication();
    auto document = std::make_shared<VLDocument>();
    document->filter().setType(2);
    document->undoManager()->removeAllActions();
    VLPanesController controller;
    controller.setDocument(document);

    const auto first = controller.panes();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].title, "Channels");
    EXPECT_EQ(first[1].title, "Selected Curve");
    EXPECT_EQ(first[2].title, "Layers");
    EXPECT_EQ(first[3].title, "Document");
    // The first call switches the image effect off (nothing the user could undo); the second answers the same
    // views and leaves the effect.
    EXPECT_EQ(document->filter().type(), 0);
    EXPECT_FALSE(document->undoManager()->canUndo());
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
    EXPECT_EQ(controller.ratePU()->currentIndex(), int(document->indexOfSelectedFrameRate()));
}

/*
 * Checks that the region sheet works on a copy and touches its texture only on Apply. Setting a
 * texture loads its flag and region into the controls; Cancel drops the edits, while Apply writes
 * both values as one undo step. A callback counts how often the texture changes, undo and redo
 * included.
 */
#include "NSImage.h"
#include "NSUndoManager.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "VLRoiController.h"
#include "YKRoiView.h"

#include <QCheckBox>
#include <gtest/gtest.h>

namespace {

// A texture whose flag and region are known, so that a later change to either can be seen.
std::shared_ptr<PMTexture> textureWithRegion(bool use, CGRect roi) {
    auto texture = std::make_shared<PMTexture>();
    texture->setUseRoi(use);
    texture->setRoi(roi);
    return texture;
}

} // namespace

TEST(VLRoiController, ApplyWritesTheRegionAsOneUndoStepAndCancelLeavesIt) {
    QtTestApplication();
    NSUndoManager undo;
    int changes = 0;
    VLRoiController sheet(nullptr, &undo, [&] { ++changes; });
    const CGRect stored = CGRectMake(0.1, 0.1, 0.3, 0.3);
    auto texture = textureWithRegion(false, stored);
    sheet.setTexture(texture);
    EXPECT_FALSE(sheet.roiView()->useRoi());
    EXPECT_FALSE(sheet.useRoiCheckBox()->isChecked());
    EXPECT_EQ(sheet.roiView()->roi(), QRectF(0.1, 0.1, 0.3, 0.3));

    // Cancel after edits: the texture keeps its values.
    sheet.useRoiCheckBox()->setChecked(true);
    sheet.roiView()->setRoi(QRectF(0.5, 0.5, 0.2, 0.2));
    sheet.cancel();
    EXPECT_FALSE(texture->useRoi());
    EXPECT_TRUE(texture->roi() == stored);
    EXPECT_FALSE(undo.canUndo());

    sheet.setTexture(texture);
    sheet.useRoiCheckBox()->setChecked(true);
    sheet.roiView()->setRoi(QRectF(0.5, 0.5, 0.2, 0.2));
    sheet.apply();
    EXPECT_TRUE(texture->useRoi());
    EXPECT_TRUE(texture->roi() == CGRectMake(0.5, 0.5, 0.2, 0.2));
    // Flag and region both changed, yet the callback ran once, and a single undo takes both back.
    EXPECT_EQ(changes, 1);
    undo.undo();
    EXPECT_FALSE(texture->useRoi());
    EXPECT_TRUE(texture->roi() == stored);
    undo.redo();
    EXPECT_TRUE(texture->useRoi());
    EXPECT_TRUE(texture->roi() == CGRectMake(0.5, 0.5, 0.2, 0.2));
    // One call each for the apply, the undo and the redo.
    EXPECT_EQ(changes, 3);

    // Opened with no selected texture, the sheet edits the texture it had.
    sheet.setTexture(nullptr);
    EXPECT_EQ(sheet.texture(), texture);
}

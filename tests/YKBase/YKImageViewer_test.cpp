/*
 * Steps through a viewer's list of named images, then fills and clears the shared viewer through
 * its free functions. Two smaller tests cover the choice of a free numbered name and the ownership
 * in a tree of pick entries. The viewer's tests follow its current index, which is -1 when nothing
 * is shown and stays within the list otherwise.
 */
#include "NSException.h"
#include "YKImageViewer.h"
#include "YKNameUtils.h"
#include "YKPickEntry.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {
// The width is the only thing that differs between these pictures.
std::shared_ptr<NSImage> picture(int w) {
    return NSImage::imageWithBitmap(NSBitmapImageRep::alphaFirstBitmap(w, 1));
}
} // namespace

TEST(YKImageViewer, SteppingThroughNamedImages) {
    YKImageViewer viewer;
    EXPECT_EQ(viewer.currentImage(), nullptr);
    EXPECT_FALSE(viewer.currentImageName());
    EXPECT_FALSE(viewer.previousImageAvailable());
    EXPECT_FALSE(viewer.nextImageAvailable());
    int changes = 0;
    viewer.setObserver([&](const YKImageViewer&) { ++changes; });
    const auto a = picture(1), b = picture(2), c = picture(3);
    // Each new image goes to the end of the list and becomes the current one.
    viewer.showImage(a, "a");
    viewer.showImage(b, "b");
    viewer.showImage(c, "c");
    EXPECT_EQ(viewer.currentImageName(), "c");
    viewer.setCurrentImageIndex(0);
    viewer.next();
    viewer.next();
    EXPECT_EQ(viewer.currentImageIndex(), 2);
    EXPECT_EQ(viewer.currentImage(), c);
    // Stepping past either end is ignored, without wrapping round or raising.
    viewer.next();
    EXPECT_EQ(viewer.currentImageIndex(), 2);
    EXPECT_TRUE(viewer.previousImageAvailable());
    viewer.setCurrentImageIndex(0);
    viewer.previous();
    EXPECT_EQ(viewer.currentImageIndex(), 0);
    // The same name again replaces the picture in place.
    viewer.showImage(picture(9), "b");
    EXPECT_EQ(viewer.names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(viewer.currentImageIndex(), 1);
    // Four calls to showImage, two indices set and two real steps make 8. The steps refused at the
    // ends told nobody.
    EXPECT_EQ(changes, 8);
    // Three images allow the indices 0 to 2. Unlike a step, a direct index out of range raises.
    EXPECT_THROW(viewer.setCurrentImageIndex(3), NSException);
    try {
        viewer.showImage(nullptr, "x");
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.reason(), "image == nil");
    }
    try {
        viewer.showImage(a, std::nullopt);
        FAIL();
    } catch (const NSException& e) {
        EXPECT_EQ(e.reason(), "name == nil");
    }
    viewer.clear();
    EXPECT_EQ(viewer.currentImageIndex(), -1);
    EXPECT_TRUE(viewer.names().empty());
}

TEST(YKImageViewer, FilterImagesThroughTheSharedViewer) {
    // The shared viewer outlives a single test, so it is emptied before use and again at the end.
    yk_clearImageViewer();
    // cv::Mat takes rows before columns, so this image is 5 wide and 3 high.
    yk_showInImageViewerWithName(CIImage::imageWithPixels(cv::Mat(3, 5, CV_32FC4, cv::Scalar(1, 0, 0, 1))), "red");
    // A null image is skipped here, whereas showImage raises for one.
    yk_showInImageViewerWithName(nullptr, "nothing");
    const auto& viewer = YKImageViewer::sharedImageViewer();
    ASSERT_EQ(viewer.names(), std::vector<std::string>{"red"});
    EXPECT_EQ(viewer.currentImage()->size(), (CGSize{5, 3}));
    yk_clearImageViewer();
    EXPECT_EQ(viewer.currentImage(), nullptr);
}

TEST(YKNameUtils, FirstFreeNumberedName) {
    EXPECT_EQ(YKNameUtils::proposeAvailableNameFromPrefix("Layer", {"Layer 1", "Layer 3"}), "Layer 2");
    EXPECT_EQ(YKNameUtils::proposeAvailableNameFromPrefix("Layer", {}), "Layer 1");
    // The comparison minds upper and lower case, so "layer 3" does not take the name "Layer 3".
    EXPECT_EQ(YKNameUtils::proposeAvailableNameFromPrefix("Layer", {"Layer 1", "Layer 2", "layer 3"}), "Layer 3");
}

TEST(YKPickEntry, TreesOwnTheirChildrenAndObjects) {
    auto object = std::make_shared<int>(42);
    auto root = YKPickEntry::pickEntryWithName(7, 2, object, {1.5, 2.5});
    root->addChild(std::make_shared<YKPickEntry>());
    EXPECT_EQ(root->name(), 7u);
    EXPECT_EQ(root->index(), 2);
    EXPECT_EQ(*root->objectAs<int>(), 42);
    EXPECT_EQ(root->point(), (CGPoint{1.5, 2.5}));
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(root->children()[0]->name(), 0u);
    // One reference is held by this test and one by the entry. The count falls to 1 once the tree
    // is released, so nothing else kept the object.
    EXPECT_EQ(object.use_count(), 2);
    root.reset();
    EXPECT_EQ(object.use_count(), 1);
    EXPECT_EQ(yk_pickName<YKPickEntry>(), 0u);
}

#include "ModelTestSupport.h"

#include "NSNotificationCenter.h"
#include "VLMorphTransition.h"

#include <gtest/gtest.h>

// Views editing the selected transition's channels learn of every change of that selection, however it comes.
TEST(SelectedTransitionNotification, IsPostedOncePerChangeOfTheSelection) {
    ModelFixture f(2);
    VLMorphTarget& target = *f.target;
    ASSERT_GE(target.transitions().size(), 2u);
    std::vector<const void*> posts;
    auto token =
        f.document.notificationCenter().addObserverForName(VLSelectedTransitionDidChangeNotification, nullptr,
                                                           [&](const NSNotification& n) { posts.push_back(n.object); });

    const auto morph = target.transitions()[0];
    const auto warp = target.transitions()[1];
    target.setSelectedTransition(morph.get());
    EXPECT_EQ(posts, (std::vector<const void*>{&target}));
    target.setSelectedTransition(morph.get()); // the same: nothing changed
    EXPECT_EQ(posts.size(), 1u);
    target.setSelectedTransition(warp.get());
    EXPECT_EQ(posts.size(), 2u);
    target.setSelectedTransition(nullptr);
    target.setSelectedTransition(nullptr);
    EXPECT_EQ(posts.size(), 3u);

    // A selected warp transition removed from the target takes the selection with it.
    target.addNewWarpTransition();
    ASSERT_EQ(target.warpTransitions().size(), 2u);
    target.setSelectedTransition(target.warpTransitions()[1].get());
    posts.clear();
    target.removeWarpTransition(target.warpTransitions()[1].get());
    EXPECT_EQ(target.selectedTransition(), nullptr);
    EXPECT_EQ(posts.size(), 1u);

    // Another target chosen drops this one's selection.
    target.setSelectedTransition(morph.get());
    posts.clear();
    f.document.addMorphTarget();
    EXPECT_EQ(target.selectedTransition(), nullptr);
    EXPECT_EQ(posts, (std::vector<const void*>{&target}));
}

#include "PMTexture.h"
#include "QtTestApplication.h"
#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLStackCollectionView.h"
#include "VLStackMenu.h"

#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A document whose selected target has `images` pictures: one stack each plus the warp stack.
struct OneTarget {
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    explicit OneTarget(int images) {
        // The first picture takes the place of the new target's placeholder, as an import does.
        for (int i = 0; i < images; ++i)
            if (i == 0)
                target->replaceTextureAtIndex(0, std::make_shared<PMTexture>());
            else
                target->addTexture(std::make_shared<PMTexture>());
    }
};

std::vector<std::string> keys(const std::vector<VLStackMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries)
        out.push_back(entry.kind == VLStackMenuEntry::Kind::separator ? "-" : entry.titleKey);
    return out;
}

QMenu* submenuTitled(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

} // namespace

TEST(VLStackMenu, ImageAndWarpStacksListEachOtherWithTheirIndexes) {
    OneTarget f(1);
    ASSERT_EQ(f.target->stacks().size(), 2u);
    const VLStack& image = *f.target->stacks()[0];
    const VLStack& warp = *f.target->stacks()[1];

    const auto imageEntries = VLStackMenuEntries(image);
    EXPECT_EQ(keys(imageEntries),
              (std::vector<std::string>{"stack_menu_createkeys", "stack_menu_deletekeys", "stack_menu_activate",
                                        "stack_menu_deactivate", "-", "stack_menu_setfloat", "stack_menu_setfixed",
                                        "-", "stack_menu_copyfrom", "stack_menu_setfrom"}));
    EXPECT_EQ(imageEntries[0].alternateKey, "stack_menu_createkeys_all");
    for (size_t submenu : {8u, 9u}) {
        ASSERT_EQ(imageEntries[submenu].submenu.size(), 1u);
        EXPECT_EQ(imageEntries[submenu].submenu[0].tag, 1);
        EXPECT_EQ(imageEntries[submenu].submenu[0].titleKey, warp.name());
        EXPECT_TRUE(imageEntries[submenu].submenu[0].alternateKey.empty());
    }
    EXPECT_EQ(imageEntries[8].submenu[0].action, VLStackAction::copyKeyframesFrom);
    EXPECT_EQ(imageEntries[9].submenu[0].action, VLStackAction::setKeyframesFrom);

    // Only the warp stack has the warp entries; its submenus list the image stack with tag 0.
    const auto warpEntries = VLStackMenuEntries(warp);
    ASSERT_EQ(warpEntries.size(), imageEntries.size() + 5);
    EXPECT_EQ(warpEntries[11].titleKey, "stack_menu_set_warp_from_morph");
    EXPECT_EQ(warpEntries[13].titleKey, "stack_menu_add_warp_transition");
    EXPECT_EQ(warpEntries[14].titleKey, "stack_menu_remove_warp_transition");
    EXPECT_EQ(warpEntries[8].submenu.at(0).tag, 0);
}

TEST(VLStackCollectionViewItem, MenuFollowsTheTargetsStacksWhileTheItemLives) {
    QtTestApplication();
    OneTarget f(1);
    auto item = std::make_unique<VLStackCollectionViewItem>(f.target->stacks()[0]);
    QMenu* menu = item->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(f.target->stacks()[0]->collectionViewItem(), item.get());
    const QString copyTitle = QString::fromStdString(VLLocalizedString("stack_menu_copyfrom"));
    ASSERT_NE(submenuTitled(menu, copyTitle), nullptr);
    EXPECT_EQ(submenuTitled(menu, copyTitle)->actions().size(), 1);

    // A second picture adds a stack: the submenus list it, with its index as the tag.
    f.target->addTexture(std::make_shared<PMTexture>());
    QMenu* copy = submenuTitled(item->menu(), copyTitle);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->actions().size(), 2);
    EXPECT_EQ(copy->actions()[0]->data().toInt(), 1);
    EXPECT_EQ(copy->actions()[1]->data().toInt(), 2);

    // Shift shows the "_all" titles, and releasing it the plain ones.
    const QString plain = QString::fromStdString(VLLocalizedString("stack_menu_createkeys"));
    const QString all = QString::fromStdString(VLLocalizedString("stack_menu_createkeys_all"));
    EXPECT_EQ(menu->actions()[1]->text(), plain);
    item->menu()->showAlternates(true);
    EXPECT_EQ(menu->actions()[1]->text(), all);
    item->menu()->showAlternates(false);
    EXPECT_EQ(menu->actions()[1]->text(), plain);

    // Once the item is gone its observation is too: a later change reaches nothing.
    item.reset();
    EXPECT_EQ(f.target->stacks()[0]->collectionViewItem(), nullptr);
    f.target->addTexture(std::make_shared<PMTexture>());

    VLStackCollectionViewItem plainItem(nullptr); // no stack: no menu
    EXPECT_EQ(plainItem.menu(), nullptr);
}

TEST(VLStackCollectionView, ShowsOneItemPerStackOfTheTarget) {
    QtTestApplication();
    OneTarget f(2);
    VLStackCollectionView view;
    view.setMorphTarget(f.target);
    ASSERT_EQ(view.items().size(), 3u);
    EXPECT_EQ(view.items()[2]->stack()->isWarp(), true);
    view.setMorphTarget(nullptr);
    EXPECT_TRUE(view.items().empty());
}

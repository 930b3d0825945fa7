#include "InspectorFixture.h"
#include "VLInspectorBlendViews.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "YKChannelView.h"
#include "YKKeyFramedChannel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QMouseEvent>

namespace {

/// The inspector of a document whose selected target has two layers; its transition is not selected yet.
struct BlendInspector : Inspector {
    VLMorphTarget* target = document->selectedMorphTarget();
    std::shared_ptr<VLMorphTransition> transition;
    VLInspectorBlendViews& views = *panes.blendViews();
    YKChannelView& view = *views.channelView();

    BlendInspector() {
        target->insertObjectInLayersAtIndex(VLLayer::layer(), 1);
        transition = target->transitions().front();
        transition->updateMotionChannels();
        document->undoManager()->removeAllActions();
    }
    // As the timeline does on a click: the selection changes, nothing else.
    void selectTransition(const VLMorphTransition* selected) { target->setSelectedTransition(selected); }
    /// A mouse event at `at` in the view's own coordinates (y up).
    void send(QEvent::Type type, QPointF at) {
        const QPointF widget(at.x(), view.height() - at.y());
        QMouseEvent event(type, widget, view.mapToGlobal(widget),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
};

} // namespace

TEST(VLInspectorBlendViews, TheViewsShowTheSelectedTransitionsBlendInTheChannelsPane) {
    BlendInspector f;
    QWidget* channelsPane = f.panes.inspectorPanes()[0];
    for (QWidget* held : {f.panes.blendingChannelView(), f.panes.blendingTools(), f.panes.blendingSnap()}) {
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(channelsPane->isAncestorOf(held));
        EXPECT_TRUE(held->isVisible());
    }
    EXPECT_EQ(f.panes.blendingChannelView(), &f.view);

    // Nothing selected: nothing to show or edit.
    EXPECT_EQ(f.view.primaryChannel(), nullptr);
    EXPECT_FALSE(f.view.isEnabled());
    EXPECT_FALSE(f.panes.blendingTools()->isEnabled());
    EXPECT_FALSE(f.panes.blendingSnap()->isEnabled());

    f.selectTransition(f.transition.get());
    EXPECT_EQ(f.view.primaryChannel(), f.transition->blendChannel());
    ASSERT_EQ(f.view.secondaryChannels().size(), 2u) << "one motion channel per layer, behind the blend";
    EXPECT_EQ(f.view.secondaryChannels()[1], f.transition->motionChannels()[1]);
    EXPECT_TRUE(f.view.isEnabled());
    EXPECT_TRUE(f.panes.blendingSnap()->isEnabled());
    EXPECT_EQ(f.view.tGridMax(), 1.0f) << "the transition's time runs from 0 to 1";
    EXPECT_TRUE(f.view.clampsValues());

    // Another target, without a selected transition: the view lets go of this one's channels.
    f.document->setSelectedMorphTargetIndex(0);
    EXPECT_EQ(f.view.primaryChannel(), nullptr);
    EXPECT_TRUE(f.view.secondaryChannels().empty());
    EXPECT_FALSE(f.view.isEnabled());
    f.document->setSelectedMorphTargetIndex(1);
    EXPECT_EQ(f.view.primaryChannel(), nullptr) << "choosing a target clears its transition selection";
    f.selectTransition(f.transition.get());
    EXPECT_EQ(f.view.primaryChannel(), f.transition->blendChannel());

    // A selected warp transition removed: nothing left to show.
    f.target->addNewWarpTransition();
    f.selectTransition(f.target->warpTransitions().back().get());
    EXPECT_EQ(f.view.primaryChannel(), f.target->warpTransitions().back()->blendChannel());
    f.target->removeWarpTransition(f.target->warpTransitions().back().get());
    EXPECT_EQ(f.view.primaryChannel(), nullptr);
    f.selectTransition(f.transition.get());

    // A document shown afresh is followed from then on.
    auto other = std::make_shared<VLDocument>();
    f.panes.setDocument(other);
    EXPECT_EQ(f.view.primaryChannel(), nullptr);
    f.panes.setDocument(f.document);
    EXPECT_EQ(f.view.primaryChannel(), f.transition->blendChannel());
}

TEST(VLInspectorBlendViews, ADragAndAnAddedKeyAreEachOneUndoStep) {
    BlendInspector f;
    f.selectTransition(f.transition.get());
    auto blend = f.transition->blendChannel();
    blend->setValueForKeyframe(0.5f, *YKTime::timeWithReal(0.5f));
    f.document->undoManager()->removeAllActions();
    f.view.grab(); // lays out the key squares
    const size_t keys = blend->keyframeCount();
    ASSERT_EQ(f.view.keyCells().size(), keys);

    // The select tool drags the key at 0.5 a quarter of the width to the right.
    const QPointF key = f.view.keyCells()[1].controlPointFrame().center();
    const QPointF to(key.x() + f.view.width() / 4.0, key.y());
    f.send(QEvent::MouseButtonPress, key);
    f.send(QEvent::MouseMove, to);
    f.send(QEvent::MouseButtonRelease, to);
    ASSERT_EQ(blend->keyframeCount(), keys);
    EXPECT_NEAR(blend->keyframeAtIndex(1)->seconds(), 0.75f, 0.02f);
    NSUndoManager& undo = *f.document->undoManager();
    undo.undo();
    EXPECT_FLOAT_EQ(blend->keyframeAtIndex(1)->seconds(), 0.5f);
    EXPECT_FALSE(undo.canUndo()) << "the drag was one step";

    // The Add tool, chosen among the inspector's tools, adds a key where the user clicks.
    QAbstractButton* add = f.views.toolButtons()->button(1);
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(f.view.editingMode(), 1);
    const QPointF at(f.view.width() * 0.25, f.view.height() / 2.0);
    f.send(QEvent::MouseButtonPress, at);
    f.send(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(blend->keyframeCount(), keys + 1);
    undo.undo();
    EXPECT_EQ(blend->keyframeCount(), keys);
    EXPECT_FALSE(undo.canUndo()) << "the click was one step";
    undo.redo();
    EXPECT_EQ(blend->keyframeCount(), keys + 1);

    QTest::mouseClick(f.views.toolButtons()->button(0), Qt::LeftButton);
    EXPECT_EQ(f.view.editingMode(), 0);
}

TEST(VLInspectorBlendViews, TheSnapPopUpSetsTheViewsSnap) {
    BlendInspector f;
    f.selectTransition(f.transition.get());
    auto* snap = f.views.snap();
    ASSERT_EQ(snap->count(), 2);
    EXPECT_EQ(snap->currentIndex(), f.view.snaps() ? 1 : 0);
    snap->setCurrentIndex(1);
    EXPECT_TRUE(f.view.snaps());
    snap->setCurrentIndex(0);
    EXPECT_FALSE(f.view.snaps());
}

/*
 * Drives the curve editor of a transition against a real document and checks which channels its
 * view shows, how presets and drags change the keys, and how the editor follows the document. The
 * tests share a fixture that prepares the document before the controller sees it. The controller
 * picks the primary and secondary channels, the view draws and edits them, and the changes land in
 * the transition's blend channel, from where the document's undo manager takes them back.
 */
#include "VLBlendMotionController.h"

#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "YKChannelView.h"
#include "YKKeyFramedChannel.h"

#include "QtTestApplication.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

/// A document whose selected target has two layers and a selected transition (with a motion channel per
/// layer), followed by the editor.
class BlendMotionTest : public ::testing::Test {
protected:
    // The order matters: the layer is inserted before the motion channels are updated, so that
    // both layers get one, and the transition is selected before the document is handed over, so
    // that the controller finds a selection to show.
    BlendMotionTest() {
        target = document.selectedMorphTarget();
        target->insertObjectInLayersAtIndex(VLLayer::layer(), 1);
        transition = target->transitions().front();
        transition->updateMotionChannels();
        target->setSelectedTransition(transition.get());
        controller.setDocument(&document);
        controller.window();
    }
    YKChannelView& view() { return *controller.channelView(); }

    // Members are made in the order of declaration and destroyed in reverse. The application
    // therefore exists before the controller makes widgets, and the controller goes before the
    // document it was given.
    QApplication& application = QtTestApplication();
    VLDocument document;
    VLMorphTarget* target = nullptr;
    std::shared_ptr<VLMorphTransition> transition;
    VLBlendMotionController controller;
};

TEST_F(BlendMotionTest, BlendModeShowsTheBlendChannelOverTheMotionChannels) {
    ASSERT_EQ(transition->motionChannels().size(), 2u);
    EXPECT_EQ(view().primaryChannel(), transition->blendChannel());
    ASSERT_EQ(view().secondaryChannels().size(), 2u);
    EXPECT_EQ(view().secondaryChannels()[1], transition->motionChannels()[1]);
    EXPECT_EQ(view().primaryColor(), QColor(Qt::white));
    EXPECT_EQ(view().secondaryColor(), QColor(Qt::black));
    EXPECT_TRUE(view().forcesChannelColor());

    controller.setShowsAll(false);
    EXPECT_TRUE(view().secondaryChannels().empty());
}

TEST_F(BlendMotionTest, MotionModeNeedsExactlyOneLayer) {
    // Two selected layers do not settle which motion channel to show, so the mode changes but the
    // view keeps the blend channel until one layer is left.
    controller.setSelectedLayerIndexes({0, 1});
    controller.setMode(1);
    EXPECT_TRUE(controller.isMotionMode());
    EXPECT_EQ(view().primaryChannel(), transition->blendChannel()) << "two layers: no change";

    controller.setSelectedLayerIndexes({1});
    EXPECT_EQ(view().primaryChannel(), transition->motionChannels()[1]);
    ASSERT_EQ(view().secondaryChannels().size(), 1u);
    EXPECT_EQ(view().secondaryChannels()[0], transition->blendChannel());

    controller.setSelectedLayerIndexes({7}); // past the channels: no change
    EXPECT_EQ(view().primaryChannel(), transition->motionChannels()[1]);

    // An equal mode does not rebuild: the selection made in the view survives it.
    view().grab();
    // Counted after the view has been painted, so that the comparison sees what the second
    // setMode(1) asks for.
    const uint64_t redraws = view().redrawRequestCount();
    controller.setMode(1);
    EXPECT_EQ(view().redrawRequestCount(), redraws);
    controller.setMode(0);
    EXPECT_EQ(view().primaryChannel(), transition->blendChannel());
}

TEST_F(BlendMotionTest, PresetsReplaceTheKeysInOneUndoStep) {
    const auto names = VLBlendMotionController::localizedTemplateNames();
    // The title takes index 0, so menu index n stands for template n - 1: index 3 below is
    // templateNames()[2], "Linear".
    ASSERT_EQ(names.size(), YKKeyFramedChannel::templateNames().size() + 1);
    EXPECT_EQ(names[0], "Presets");
    EXPECT_EQ(YKKeyFramedChannel::templateNames()[2], "Linear");
    EXPECT_EQ(controller.presetsPU()->count(), int(names.size()));

    auto blend = transition->blendChannel();
    // The added key brings the channel to three, a state that the preset has to replace and the
    // undo has to bring back.
    blend->setValueForKeyframe(0.3f, *YKTime::timeWithReal(0.5f));
    NSUndoManager& undo = *document.undoManager();
    // Emptied so that the preset is the one step recorded. If it were recorded as several,
    // canUndo() would still be true after a single undo.
    undo.removeAllActions();
    controller.setTemplate(0); // the title applies nothing
    EXPECT_EQ(blend->keyframeCount(), 3u);
    controller.setTemplate(3); // "Linear"
    YKKeyFramedChannel linear;
    linear.setFromTemplate("Linear");
    ASSERT_EQ(blend->keyframeCount(), linear.keyframeCount());
    for (size_t i = 0; i < linear.keyframeCount(); ++i) {
        EXPECT_TRUE(blend->keyframeAtIndex(i)->isEqualTo(linear.keyframeAtIndex(i).get())) << i;
        EXPECT_FLOAT_EQ(blend->valueForKeyframeAtIndex(i), linear.valueForKeyframeAtIndex(i)) << i;
    }
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(blend->keyframeCount(), 3u);
}

TEST_F(BlendMotionTest, TheGridAndTheDragLimitsOfTheTransition) {
    EXPECT_EQ(view().gridMode(), 1);
    EXPECT_EQ(view().tSubCount(), 10u);
    EXPECT_EQ(view().vSubCount(), 10u);
    EXPECT_EQ(view().tGridMax(), 1.0f);
    EXPECT_TRUE(view().clampsValues());
    // The range shown runs from -0.25 to -0.25 + 1.5 = 1.25, a quarter below 0 and a quarter above
    // 1.
    const _YKRect bounds = view().displayedBounds();
    EXPECT_FLOAT_EQ(bounds.y, -0.25f);
    EXPECT_FLOAT_EQ(bounds.height, 1.5f);

    // A drag of the key at 0.5 far past time 1 stops one point short of it.
    auto blend = transition->blendChannel();
    blend->setValueForKeyframe(0.5f, *YKTime::timeWithReal(0.5f));
    view().grab(); // lays out the key squares
    ASSERT_EQ(view().keyCells().size(), 3u);
    const QPointF key = view().keyCells()[1].controlPointFrame().center();
    // Takes a point in the key squares' coordinates, whose y runs upwards, and turns it into Qt's
    // widget coordinates, whose y runs downwards. A move names no button that changed and a
    // release none still held, as Qt reports them.
    const auto send = [&](QEvent::Type type, QPointF at) {
        const QPointF widget(at.x(), view().height() - at.y());
        QMouseEvent event(type, widget, view().mapToGlobal(widget), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view(), &event);
    };
    // Two view widths to the right of the key, which lies beyond time 1 and outside the view.
    const QPointF far(key.x() + 2 * view().width(), key.y());
    send(QEvent::MouseButtonPress, key);
    send(QEvent::MouseMove, far);
    send(QEvent::MouseButtonRelease, far);
    ASSERT_EQ(blend->keyframeCount(), 3u);
    // A point's share of the time from 0 to 1. In a view 400 points wide it is 1 / 400 = 0.0025,
    // and the key would stop near 0.9975.
    const float onePoint = 1.0f / float(view().width());
    EXPECT_NEAR(blend->keyframeAtIndex(1)->seconds(), 1 - onePoint, 0.0015f);
    EXPECT_LT(blend->keyframeAtIndex(1)->seconds(), 1);
    document.undoManager()->undo();
    EXPECT_FLOAT_EQ(blend->keyframeAtIndex(1)->seconds(), 0.5f);
}

TEST_F(BlendMotionTest, KeysTheWindowLeavesGoToTheDocumentWindow) {
    // Takes the place of the document window and notes the keys that reach it.
    struct Recorder : QWidget {
        void keyPressEvent(QKeyEvent* event) override {
            keys.push_back(event->key());
            event->accept();
        }
        std::vector<int> keys;
    } documentWindow;
    controller.setNextResponder(&documentWindow);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(controller.window(), &key);
    EXPECT_EQ(documentWindow.keys, (std::vector<int>{Qt::Key_Space}));
}

TEST_F(BlendMotionTest, DocumentChangesThatKeepTheChannelsKeepTheSelectedKeys) {
    view().resize(400, 300);
    // The middle of the 400 by 300 view. The new key is left selected, which gives the test a
    // selection that can be lost.
    view().createKeyForMouseLocation(QPointF(200, 150));
    ASSERT_EQ(view().selectedKeys().size(), 1u);
    view().grab();
    const uint64_t redraws = view().redrawRequestCount();

    document.didChange(); // an edit elsewhere in the document
    EXPECT_EQ(view().selectedKeys().size(), 1u) << "the key selected in the editor stays selected";
    EXPECT_EQ(view().redrawRequestCount(), redraws) << "nothing to redraw";

    controller.setShowsAll(false); // the channels shown change: the view starts afresh
    EXPECT_TRUE(view().selectedKeys().empty());
}

TEST_F(BlendMotionTest, FollowsTheDocumentsSelection) {
    // Neither a cleared selection nor a null document empties the view. The fixture's shared
    // pointer keeps the transition alive for the comparisons.
    target->setSelectedTransition(nullptr);
    controller.updateChannelView();
    EXPECT_EQ(view().primaryChannel(), transition->blendChannel()) << "no selection keeps the last channel";
    controller.setDocument(nullptr);
    EXPECT_EQ(view().primaryChannel(), transition->blendChannel());
    controller.toggleCurves();
    EXPECT_TRUE(controller.window()->isVisible());
    controller.toggleCurves();
    EXPECT_FALSE(controller.window()->isVisible());
}

} // namespace

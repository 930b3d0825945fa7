/*
 * Checks how layers behave inside a morph target: naming and numbering, when a new height marks
 * the document edited, and how a layer that comes or goes takes its motion channel in each
 * transition with it. Plain list edits come first, then their undoable forms, where undo and redo
 * must give back the same objects and not equal copies. The last tests cover the layer's
 * non-owning link to its target and the two archive forms, keyed and sequential. Each test builds
 * its own objects, so they can run in any order.
 */
#include "ModelTestSupport.h"

#include "NSArchiver.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSUnarchiver.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"

#include <gtest/gtest.h>

namespace {

// Reads the digits after the last " - ", with the 3 stepping over that separator: "Layer - 12"
// gives 12. The name must contain it, because npos + 3 wraps round to 2 and the parse would then
// start at the third character.
int trailingNumber(const std::string& name) {
    return std::stoi(name.substr(name.rfind(" - ") + 3));
}

TEST(Layer, NewLayersAreNumberedInOrder) {
    auto a = VLLayer::layer();
    auto b = VLLayer::layer();
    EXPECT_EQ(a->name().substr(0, 8), "Layer - ");
    // Compares the two numbers with each other, so the test holds whatever number the first layer
    // happens to get.
    EXPECT_EQ(trailingNumber(b->name()), trailingNumber(a->name()) + 1);
}

TEST(Layer, ANewTargetListsOnlyItsDefaultLayer) {
    VLDocument document;
    auto layers = document.selectedMorphTarget()->layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->name(), "Default Layer");
    EXPECT_EQ(layers[0]->morphTarget(), document.selectedMorphTarget());
}

TEST(Layer, EqualHeightChangesNothing) {
    ModelFixture f;
    auto layer = f.target->defaultLayer();
    f.document.updateChangeCountCleared();
    layer->setHeight(NSNumber::numberWithInt(2));
    EXPECT_TRUE(f.document.isDocumentEdited());
    f.document.updateChangeCountCleared();
    // The height is already the integer 2, so a double 2.0 is no change: equality goes by numeric
    // value, not by the type stored. Setting the height to itself is the second case that must
    // leave the document unedited.
    layer->setHeight(NSNumber::numberWithDouble(2.0));
    layer->setHeight(layer->height());
    EXPECT_FALSE(f.document.isDocumentEdited());
    // Null differs from 2, so taking the height away does count as an edit.
    layer->setHeight(nullptr);
    EXPECT_TRUE(f.document.isDocumentEdited());
}

TEST(Layer, InsertingAtIndexOneGivesEveryTransitionAChannel) {
    ModelFixture f(2);
    auto extra = VLLayer::layer();
    auto front = VLLayer::layer();
    f.target->insertObjectInLayersAtIndex(extra, 1);
    // Using index 1 again pushes the earlier layer on to index 2, hence the order checked below.
    f.target->insertObjectInLayersAtIndex(front, 1);
    f.target->insertObjectInLayersAtIndex(VLLayer::layer(), 9); // outside the list: ignored
    // A null layer is ignored as well; together with the refused index 9 this leaves three layers,
    // not five.
    f.target->insertObjectInLayersAtIndex(nullptr, 1);
    auto layers = f.target->layers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[1], front);
    EXPECT_EQ(layers[2], extra);
    EXPECT_EQ(front->morphTarget(), f.target);
    // Two images give one morph transition and one warp transition, so the loop covers both kinds.
    ASSERT_EQ(f.target->transitions().size(), 2u);
    for (const auto& transition : f.target->transitions()) {
        EXPECT_EQ(transition->motionLayers(), layers);
        EXPECT_NE(transition->motionChannelForLayer(front.get()), nullptr);
    }
}

TEST(Layer, RemovingDropsTheTransitionsChannelForIt) {
    ModelFixture f(2);
    auto layer = VLLayer::layer();
    f.target->insertObjectInLayersAtIndex(layer, 1);
    f.target->removeObjectFromLayersAtIndex(1);
    f.target->removeObjectFromLayersAtIndex(0); // the default layer is never removed
    EXPECT_EQ(f.target->layers().size(), 1u);
    for (const auto& transition : f.target->transitions()) {
        EXPECT_EQ(transition->motionChannelForLayer(layer.get()), nullptr);
        EXPECT_EQ(transition->motionLayers(), f.target->layers());
        EXPECT_EQ(transition->motionChannels().size(), 1u);
    }
    // Nor is it saved: the archived transition's table holds the default layer's channel alone.
    auto copy = unarchived<VLMorphTransition>(archived(f.target->morphTransitions()[0]));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->motionChannels().size(), 1u);
}

/// A target of two images with a second layer whose motion channel in every transition has a key at 0.5, and a
/// curve on that layer.
struct LayerWithKeys : ModelFixture {
    LayerWithKeys() : ModelFixture(2) {
        // The layer has to be in the target before the loop below runs, since insertion is what
        // gives each transition the channel that receives the key.
        target->undoableInsertLayer(target->newNumberedLayer(), 1);
        layer = target->layers()[1];
        curve = target->curveAtIndex(int64_t(target->addCurve()));
        curve->setLayer(layer);
        for (const auto& transition : target->transitions())
            transition->motionChannelForLayer(layer.get())->setValueForKeyframe(0.75f, *YKTime::timeWithReal(0.5));
        // Drops the steps recorded by this setup, so that a single undo() in a test takes back the
        // test's own edit.
        undo()->removeAllActions();
    }
    /// Each transition's channel for the layer, in the order of the transitions (nullptr where it has none).
    std::vector<std::shared_ptr<YKKeyFramedChannel>> channels() const {
        std::vector<std::shared_ptr<YKKeyFramedChannel>> list;
        for (const auto& transition : target->transitions())
            list.push_back(transition->motionChannelForLayer(layer.get()));
        return list;
    }
    std::shared_ptr<VLLayer> layer;
    std::shared_ptr<VLCurve> curve;
};

TEST(Layer, UndoingARemovalBringsBackTheLayerItsCurvesAndItsChannelsWithTheirKeys) {
    LayerWithKeys f;
    // Holding the channels here keeps them alive through the removal and makes the later
    // comparison one of identity: channels rebuilt with equal keys would not pass.
    const auto channels = f.channels();
    ASSERT_EQ(channels.size(), 2u);

    f.target->undoableRemoveLayer(f.layer);
    EXPECT_EQ(f.target->layers().size(), 1u);
    // A curve must not stay on a layer the target no longer has, so it falls back to the default
    // layer until the undo.
    EXPECT_EQ(f.curve->layer(), f.target->defaultLayer());
    for (const auto& channel : f.channels())
        EXPECT_EQ(channel, nullptr);

    f.undo()->undo();
    ASSERT_EQ(f.target->layers().size(), 2u);
    EXPECT_EQ(f.target->layers()[1], f.layer);
    EXPECT_EQ(f.curve->layer(), f.layer);
    EXPECT_EQ(f.channels(), channels) << "the very channels come back";
    for (const auto& transition : f.target->transitions()) {
        EXPECT_EQ(transition->motionLayers(), f.target->layers());
        EXPECT_FLOAT_EQ(transition->motionChannelForLayer(f.layer.get())->valueForTime(*YKTime::timeWithReal(0.5)),
                        0.75f);
    }

    f.undo()->redo();
    EXPECT_EQ(f.target->layers().size(), 1u);
    EXPECT_EQ(f.channels()[0], nullptr);
    f.target->undoableRemoveLayer(f.target->defaultLayer()); // never removed
    EXPECT_EQ(f.target->layers().size(), 1u);
}

TEST(Layer, UndoingTheAdditionTakesTheChannelOutAndRedoBringsTheSameBack) {
    ModelFixture f(2);
    auto layer = f.target->newNumberedLayer();
    f.target->undoableInsertLayer(layer, 1);
    const auto channel = f.target->morphTransitions()[0]->motionChannelForLayer(layer.get());
    ASSERT_NE(channel, nullptr);
    f.undo()->undo();
    EXPECT_EQ(f.target->layers().size(), 1u);
    for (const auto& transition : f.target->transitions())
        EXPECT_EQ(transition->motionChannelForLayer(layer.get()), nullptr);
    f.undo()->redo();
    EXPECT_EQ(f.target->layers().size(), 2u);
    EXPECT_EQ(f.target->morphTransitions()[0]->motionChannelForLayer(layer.get()), channel);
}

TEST(Layer, NewLayersTakeTheSmallestNumberNoLayerOfTheDocumentHas) {
    VLDocument document;
    VLMorphTarget* first = document.selectedMorphTarget();
    auto name = [](const std::shared_ptr<VLLayer>& layer) { return layer->name(); };
    // Another document's layers, made before, do not count.
    VLDocument other;
    for (int i = 0; i < 4; ++i)
        other.selectedMorphTarget()->undoableInsertLayer(other.selectedMorphTarget()->newNumberedLayer(), 1);
    // This layer is never inserted, so it reserves nothing: the two inserted next are still "Layer
    // - 1" and "Layer - 2".
    EXPECT_EQ(name(first->newNumberedLayer()), "Layer - 1");

    first->undoableInsertLayer(first->newNumberedLayer(), 1);
    first->undoableInsertLayer(first->newNumberedLayer(), 2);
    EXPECT_EQ(name(first->layers()[2]), "Layer - 2");
    // Adding a target also selects it, which is how the next line gets hold of the new one.
    document.addMorphTarget();
    VLMorphTarget* second = document.selectedMorphTarget();
    EXPECT_EQ(name(second->newNumberedLayer()), "Layer - 3") << "the numbers count over the whole document";

    first->undoableRemoveLayer(first->layers()[1]);
    EXPECT_EQ(name(second->newNumberedLayer()), "Layer - 1") << "a number given up is free again";
    // After the removal index 1 holds the former "Layer - 2". Renaming it takes number 1 and frees
    // number 2, so the next new layer becomes "Layer - 2".
    first->layers()[1]->setName("Layer - 1"); // a name the user typed takes its number too
    second->undoableInsertLayer(second->newNumberedLayer(), 1);
    EXPECT_EQ(name(second->layers()[1]), "Layer - 2");
}

TEST(Layer, ABackPointerDoesNotKeepTheTargetAlive) {
    std::weak_ptr<VLMorphTarget> gone;
    std::shared_ptr<VLLayer> layer;
    {
        // The local pointer is the target's one owner, and the layer outlives it. A strong
        // reference from layer to target would form a cycle and keep the weak pointer from
        // expiring.
        auto target = VLMorphTarget::targetWithDocument(nullptr);
        layer = target->defaultLayer();
        gone = target;
    }
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(layer->morphTarget(), nullptr); // reads as null once the target is gone
    layer->didChange();                       // and reaches nothing
}

TEST(LayerArchive, KeyedRoundTripKeepsNameAndHeight) {
    auto layer = VLLayer::layer();
    layer->setName("Eyes");
    layer->setHeight(NSNumber::numberWithFloat(0.5f));
    auto copy = roundTrip(layer);
    EXPECT_EQ(copy->name(), "Eyes");
    ASSERT_TRUE(copy->height());
    EXPECT_EQ(copy->height()->floatValue(), 0.5f);
    EXPECT_EQ(copy->morphTarget(), nullptr);
    // A layer without a height must come back with null, not with a number such as zero.
    auto noHeight = roundTrip(VLLayer::layer());
    EXPECT_EQ(noHeight->height(), nullptr);
}

/// The first document version's layer: its name object, then its height object.
class SequentialLayer : public NSObject {
public:
    // Archives under the class name VLLayer, so the unarchiver builds a real VLLayer from what
    // this stand-alone class wrote.
    NS_OBJECT_CLASS(VLLayer, NSObject)
    NSObjectPtr name = NSString::make("Mouth");
    NSObjectPtr height = NSNumber::numberWithInt(3);
    void encodeWithCoder(NSCoder& coder) const override {
        // This form has no keys, so the reader matches values by position and the order of these
        // two calls is the format.
        coder.encodeObject(name);
        coder.encodeObject(height);
    }
};

TEST(LayerArchive, SequentialFormReadsNameThenHeight) {
    auto bytes = NSArchiver::archivedDataWithRootObject(std::make_shared<SequentialLayer>());
    auto layer = std::dynamic_pointer_cast<VLLayer>(NSUnarchiver::unarchiveObjectWithData(bytes));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->name(), "Mouth");
    EXPECT_EQ(layer->height()->intValue(), 3);

    auto wrong = std::make_shared<SequentialLayer>();
    // A number where the name string belongs must raise an exception instead of giving a half-read
    // layer.
    wrong->name = NSNumber::numberWithInt(1);
    EXPECT_THROW(NSUnarchiver::unarchiveObjectWithData(NSArchiver::archivedDataWithRootObject(wrong)), NSException);
}

} // namespace

#include "ModelTestSupport.h"

#include "NSArchiver.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSUnarchiver.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"
#include "YKKeyFramedChannel.h"

#include <gtest/gtest.h>

namespace {

int trailingNumber(const std::string& name) {
    return std::stoi(name.substr(name.rfind(" - ") + 3));
}

TEST(Layer, NewLayersAreNumberedInOrder) {
    auto a = VLLayer::layer();
    auto b = VLLayer::layer();
    EXPECT_EQ(a->name().substr(0, 8), "Layer - ");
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
    layer->setHeight(NSNumber::numberWithDouble(2.0));
    layer->setHeight(layer->height());
    EXPECT_FALSE(f.document.isDocumentEdited());
    layer->setHeight(nullptr);
    EXPECT_TRUE(f.document.isDocumentEdited());
}

TEST(Layer, InsertingAtIndexOneGivesEveryTransitionAChannel) {
    ModelFixture f(2);
    auto extra = VLLayer::layer();
    auto front = VLLayer::layer();
    f.target->insertObjectInLayersAtIndex(extra, 1);
    f.target->insertObjectInLayersAtIndex(front, 1);
    f.target->insertObjectInLayersAtIndex(VLLayer::layer(), 9); // outside the list: ignored
    f.target->insertObjectInLayersAtIndex(nullptr, 1);
    auto layers = f.target->layers();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[1], front);
    EXPECT_EQ(layers[2], extra);
    EXPECT_EQ(front->morphTarget(), f.target);
    ASSERT_EQ(f.target->transitions().size(), 2u);
    for (const auto& transition : f.target->transitions()) {
        EXPECT_EQ(transition->motionLayers(), layers);
        EXPECT_NE(transition->motionChannelForLayer(front.get()), nullptr);
    }
}

TEST(Layer, RemovingKeepsTheTransitionsChannelForIt) {
    ModelFixture f;
    auto layer = VLLayer::layer();
    f.target->insertObjectInLayersAtIndex(layer, 1);
    f.target->removeObjectFromLayersAtIndex(1);
    f.target->removeObjectFromLayersAtIndex(0); // the default layer is never removed
    EXPECT_EQ(f.target->layers().size(), 1u);
    EXPECT_NE(f.target->warpTransitions()[0]->motionChannelForLayer(layer.get()), nullptr);
}

TEST(Layer, ABackPointerDoesNotKeepTheTargetAlive) {
    std::weak_ptr<VLMorphTarget> gone;
    std::shared_ptr<VLLayer> layer;
    {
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
    auto noHeight = roundTrip(VLLayer::layer());
    EXPECT_EQ(noHeight->height(), nullptr);
}

/// The first document version's layer: its name object, then its height object.
class SequentialLayer : public NSObject {
public:
    NS_OBJECT_CLASS(VLLayer, NSObject)
    NSObjectPtr name = NSString::make("Mouth");
    NSObjectPtr height = NSNumber::numberWithInt(3);
    void encodeWithCoder(NSCoder& coder) const override {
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
    wrong->name = NSNumber::numberWithInt(1);
    EXPECT_THROW(NSUnarchiver::unarchiveObjectWithData(NSArchiver::archivedDataWithRootObject(wrong)), NSException);
}

} // namespace

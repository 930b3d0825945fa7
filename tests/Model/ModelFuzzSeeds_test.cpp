// The seeds of the model_points_archive fuzz target are archives written by the model's own writers (and, for
// the sequential form, by stand-ins of the first document version's writer): they must keep reading. With
// VELORA_WRITE_FUZZ_SEEDS set the test writes them afresh (after a change of an archive form).
#include "ModelFuzzSeeds.h"
#include "ModelTestSupport.h"

#include "NSArchiver.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSUnarchiver.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {


/// The sequential forms of the first document version.
class OldPoint : public NSObject {
public:
    // The archive must carry the name VLPoint, not OldPoint, so that reading it back yields the
    // model's class.
    NS_OBJECT_CLASS(VLPoint, NSObject)
    void encodeWithCoder(NSCoder& coder) const override {
        // A sequential archive has no keys, so the order of these two pairs is the format: source
        // first, then destination.
        const float src[2] = {0.25f, 0.5f}, dst[2] = {0.75f, 1};
        coder.encodeArrayOfObjCType("f", 2, src);
        coder.encodeArrayOfObjCType("f", 2, dst);
    }
};

class OldLayer : public NSObject {
public:
    NS_OBJECT_CLASS(VLLayer, NSObject)
    void encodeWithCoder(NSCoder& coder) const override {
        // The name goes before the number, since the reader can tell the two apart only by their
        // order.
        coder.encodeObject(NSString::make("Eyes"));
        coder.encodeObject(NSNumber::numberWithDouble(0.5));
    }
};

ModelFuzzSeedList seeds() {
    ModelFixture f(2);
    auto point = f.point(0.25f, 0.5f);
    // The x coordinate repeats the time, giving (1.0, 0.5) at 1 s and (1.5, 0.5) at 1.5 s.
    for (double s : {1.0, 1.5}) {
        const float p[2] = {static_cast<float>(s), 0.5f};
        point->setCoords(p, 2, seconds(s));
    }
    auto layer = VLLayer::layer();
    layer->setName("Mouth");
    layer->setHeight(NSNumber::numberWithInt(2));
    // This has to come before the archives are made below, as the transition's seed is meant to
    // hold two layers.
    f.target->insertObjectInLayersAtIndex(layer, 1);
    const float legacy[6] = {1.5f, 0.25f, 0.75f, 0.5f, 0.5f, 0.5f};
    std::vector<uint8_t> legacyBytes(24);
    for (int k = 0; k < 6; ++k) {
        uint32_t bits;
        std::memcpy(&bits, &legacy[k], 4);
        // Puts the highest byte first whatever the host's byte order: 1.5f has the bits 0x3FC00000
        // and becomes 3F C0 00 00.
        for (int b = 0; b < 4; ++b)
            legacyBytes[4 * k + b] = static_cast<uint8_t>(bits >> (24 - 8 * b));
    }
    return {
        {"point-track.bplist", archived(point->stackAtIndex(2))},
        {"legacy-point-track.bplist", forgeArchive("VLPointStack",
                                                   [&](NSCoder& c) {
                                                       // One coordinate is declared for all 24 bytes, so
                                                       // the six floats form a single record.
                                                       c.encodeInt32(1, "VL_coordCount");
                                                       c.encodeBytes(legacyBytes, "VL_coordArray");
                                                   })},
        {"smart-point-3-stacks.bplist", archived(point)},
        {"layer.bplist", archived(layer)},
        {"stack.bplist", archived(f.target->stacks().back())},
        {"transition-2-layers.bplist", archived(f.target->morphTransitions()[0])},
        {"point-sequential.typedstream", NSArchiver::archivedDataWithRootObject(std::make_shared<OldPoint>())},
        {"layer-sequential.typedstream", NSArchiver::archivedDataWithRootObject(std::make_shared<OldLayer>())},
    };
}

TEST(ModelFuzzSeeds, SeedsReadBackAsModelObjects) {
    const int count = forEachFuzzSeed("model_points_archive", seeds, [](const auto& path, const auto& bytes) {
        // The extension alone picks the reader, so a new sequential seed must be named
        // .typedstream or it goes to the keyed one.
        NSObjectPtr object = path.extension() == ".typedstream" ? NSUnarchiver::unarchiveObjectWithData(bytes)
                                                                : NSKeyedUnarchiver::unarchiveObjectWithData(bytes);
        EXPECT_TRUE(object && object->className().substr(0, 2) == "VL") << path;
    });
    // Counts the files in the corpus folder, not the entries of the list above, so a seed added
    // there needs this number raised and its file written. A stray file in the folder fails the
    // test too.
    EXPECT_EQ(count, 8);
}

} // namespace

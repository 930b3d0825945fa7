// The target's archive: what our writer stores comes back object by object, older keys are read, and archives
// whose lists do not fit together (damaged, or written by hand) still give a target the editor and renderer can
// use, or a clear error.
#include "ModelFuzzSeeds.h"
#include "ModelTestSupport.h"

#include "NSException.h"
#include "NSNumber.h"
#include "VLCurve.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"
#include "VLPointStack.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using TextureList = std::vector<std::shared_ptr<PMTexture>>;

/// A document whose target has three named pictures, a second layer with a curve on it, a moved image stack,
/// the default layout over 6 s with a linear first blend, and a second warp transition.
struct ArchiveFixture : ModelFixture {
    ArchiveFixture() : ModelFixture(3) {
        // Each picture gets its own name and key, so that textures decoded in the wrong order show
        // up in the comparison.
        for (std::size_t i = 0; i < target->textureCount(); ++i) {
            target->textures()[i]->setFilename("Image" + std::to_string(i + 1) + ".tiff");
            target->textures()[i]->setResourceKey("key" + std::to_string(i + 1));
        }
        target->textures()[1]->setResizeMode(2);
        auto mouth = VLLayer::layer();
        mouth->setName("Mouth");
        mouth->setHeight(NSNumber::numberWithInt(2));
        target->insertObjectInLayersAtIndex(mouth, 1);
        target->stackAtIndex(1)->setTimeOffset(seconds(0.5));

        curve = std::make_shared<VLCurve>();
        // The curve goes straight into the target's list, so its links to target and layer are set
        // by hand here.
        target->mutableCurves().push_back(curve);
        curve->setMorphTarget(target);
        curve->setLayer(mouth);
        const float a[2] = {0.25f, 0.5f}, b[2] = {0.75f, 0.25f};
        curve->addPointWithCoords(a);
        curve->addPointWithCoords(b);
        const float moved[2] = {0.5f, 0.125f};
        // Keys the second point on stack 2 at 1 s, so that its track there depends on time and a
        // decoder that dropped the key would be noticed.
        curve->points()[1]->setCoords(moved, 2, seconds(1));

        // The duration comes before the layout because the transitions are spread over it. The
        // blend mode comes after, because it is set on a transition the layout makes.
        target->setDuration(seconds(6));
        target->createTransitionsFromTextures();
        target->morphTransitions()[0]->blendChannel()->setKeyFrameChannelMode(0);
        target->addNewWarpTransition();
    }
    std::shared_ptr<VLMorphTarget> shared() const { return document.morphTargets().front(); }

    std::shared_ptr<VLCurve> curve;
};

// YKT_EQ decides, and the seconds serve the message alone. Two unequal times may print alike
// there, as a stream shows six significant digits by default.
void expectSameTime(_YKTimeValue a, _YKTimeValue b, const std::string& what) {
    EXPECT_TRUE(YKT_EQ(a, b)) << what << ": " << YKTimeValueGetSeconds(a) << " s against "
                              << YKTimeValueGetSeconds(b) << " s";
}

/// The invariants every decoded target must keep, whatever its archive held.
void expectConsistent(const VLMorphTarget& target) {
    // One stack belongs to each image and one more, the last, to the warp: three images need four
    // stacks. The count is asserted because the loop indexes both lists. A failed ASSERT leaves
    // this helper but not the calling test, which runs on.
    const uint64_t textures = target.textureCount();
    ASSERT_EQ(target.stackCount(), textures + 1);
    for (uint64_t i = 0; i < target.stackCount(); ++i) {
        EXPECT_EQ(target.stackAtIndex(i)->index(), static_cast<int32_t>(i));
        EXPECT_EQ(target.stackAtIndex(i)->morphTarget(), &target);
        // The last stack is the warp's and has no image, so the lookup from texture to stack stops
        // one short of it.
        if (i < textures) {
            EXPECT_EQ(target.textures()[i]->attachmentForKey("stack"), target.stacks()[i]);
        }
    }
    // One morph transition fills each gap between neighbouring images, so three images have two.
    // Zero is handled apart because textures is unsigned and 0 - 1 would wrap to a huge count.
    EXPECT_EQ(target.morphTransitions().size(), textures == 0 ? 0 : textures - 1);
    for (const auto& transition : target.transitions()) {
        EXPECT_EQ(transition->morphTarget(), &target);
        // Each transition, morph or warp, carries one motion channel for each layer of the target.
        EXPECT_EQ(transition->motionChannels().size(), target.layers().size());
    }
    // A point has one track for each stack, the warp's included, so a change in the number of
    // images has to reach the points too.
    for (const auto& point : target.allPoints())
        EXPECT_EQ(point->stackCount(), target.stackCount());
}

TEST(VLMorphTargetArchiving, EveryObjectComesBack) {
    ArchiveFixture f;
    const auto original = f.shared();
    const std::vector<uint8_t> bytes = archived(original);
    auto decoded = unarchived<VLMorphTarget>(bytes);
    ASSERT_NE(decoded, nullptr);
    expectConsistent(*decoded);

    expectSameTime(decoded->duration(), seconds(6), "duration");
    // The current format stores the duration as a time object, so nothing is left to convert from
    // seconds.
    EXPECT_FALSE(decoded->needsTimebaseUpdate());
    EXPECT_TRUE(decoded->hasRealTexture());

    ASSERT_EQ(decoded->textureCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& texture = decoded->textures()[i];
        EXPECT_EQ(texture->filename(), original->textures()[i]->filename());
        EXPECT_EQ(texture->resourceKey(), original->textures()[i]->resourceKey());
        EXPECT_EQ(texture->resizeMode(), original->textures()[i]->resizeMode());
        // The delegate must be the decoded target, not the one that was archived, or changes to a
        // decoded picture would be reported to the wrong object.
        EXPECT_EQ(texture->changeDelegate().get(), static_cast<PMTextureChangeDelegate*>(decoded.get()));
    }
    for (std::size_t i = 0; i < decoded->stackCount(); ++i) {
        EXPECT_EQ(decoded->stacks()[i]->name(), original->stacks()[i]->name());
        EXPECT_EQ(decoded->stacks()[i]->animated(), original->stacks()[i]->animated());
        expectSameTime(decoded->stacks()[i]->timeOffset(), original->stacks()[i]->timeOffset(), "stack offset");
    }

    ASSERT_EQ(decoded->layers().size(), 2u);
    EXPECT_EQ(decoded->layers()[0]->name(), VLLayer::defaultLayerName());
    EXPECT_EQ(decoded->layers()[1]->name(), "Mouth");
    EXPECT_EQ(decoded->layers()[1]->morphTarget(), decoded.get());

    ASSERT_EQ(decoded->curveCount(), 1u);
    const auto& curve = *decoded->curves()[0];
    EXPECT_EQ(curve.morphTarget(), decoded.get());
    EXPECT_EQ(curve.layer(), decoded->layers()[1]) << "the curve stays on its layer, the decoded one";
    ASSERT_EQ(curve.pointCount(), f.curve->pointCount());
    // Stacks 0 to 3 are the three images and the warp. The times lie before, on and after the key
    // that the fixture sets at 1 s on stack 2. Coordinates are compared exactly, because both
    // sides should compute from identical stored values.
    for (std::size_t p = 0; p < curve.pointCount(); ++p)
        for (int64_t stack = 0; stack < 4; ++stack)
            for (double t : {0.0, 1.0, 2.0}) {
                float want[2], got[2];
                f.curve->points()[p]->getCoords(want, stack, seconds(t));
                curve.points()[p]->getCoords(got, stack, seconds(t));
                EXPECT_EQ(got[0], want[0]) << "point " << p << " stack " << stack << " at " << t << " s";
                EXPECT_EQ(got[1], want[1]) << "point " << p << " stack " << stack << " at " << t << " s";
            }

    const auto want = original->transitions();
    const auto got = decoded->transitions();
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(decoded->warpTransitions().size(), 2u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        expectSameTime(got[i]->startTime(), want[i]->startTime(), got[i]->name() + " start");
        expectSameTime(got[i]->endTime(), want[i]->endTime(), got[i]->name() + " end");
        EXPECT_EQ(got[i]->name(), want[i]->name());
        // A blend curve that is symmetric about its middle meets a straight line at 0.5, so the
        // sample at 0.25 is the one that can tell whether the first transition is still linear.
        for (float r : {0.25f, 0.5f})
            EXPECT_FLOAT_EQ(got[i]->blendChannel()->valueForTime(*YKTime::timeWithReal(r)),
                            want[i]->blendChannel()->valueForTime(*YKTime::timeWithReal(r)));
        for (std::size_t k = 0; k < got[i]->motionChannels().size(); ++k)
            EXPECT_FLOAT_EQ(got[i]->motionChannels()[k]->valueForTime(*YKTime::timeWithReal(0.5f)),
                            want[i]->motionChannels()[k]->valueForTime(*YKTime::timeWithReal(0.5f)));
    }

    // And in a document it draws the same frames.
    VLDocument other;
    // The decoded target joins a document of its own before it is asked for frames, as the
    // original already has one.
    other.insertObjectInMorphTargetsAtIndex(decoded, 0);
    for (double t : {0.0, 1.0, 2.5, 4.0, 5.5}) {
        const VLRenderData a = original->getRenderDataForTime(seconds(t), nullptr);
        const VLRenderData b = decoded->getRenderDataForTime(seconds(t), nullptr);
        EXPECT_EQ(b.alphas, a.alphas) << t << " s";
        // Asserted, not just expected, because the loops below use the original's sizes to index
        // the decoded data.
        ASSERT_EQ(b.landmarks.size(), a.landmarks.size()) << t << " s";
        for (std::size_t l = 0; l < a.landmarks.size(); ++l) {
            ASSERT_EQ(b.landmarks[l].size(), a.landmarks[l].size());
            for (std::size_t k = 0; k < a.landmarks[l].size(); ++k) {
                EXPECT_FLOAT_EQ(b.landmarks[l][k]->x(), a.landmarks[l][k]->x()) << t << " s";
                EXPECT_FLOAT_EQ(b.landmarks[l][k]->y(), a.landmarks[l][k]->y()) << t << " s";
            }
        }
    }
}

TEST(VLMorphTargetArchiving, OnlyKeyedCoders) {
    VLMorphTarget target;
    SequentialCoderStub sequential;
    try {
        target.encodeWithCoder(sequential);
        FAIL() << "a sequential coder must be refused";
    } catch (const NSException& e) {
        // The two directions report differently: encoding puts its message in the exception's
        // name, while decoding uses a standard name and puts the message in the reason.
        EXPECT_EQ(e.name(), "Only support KeyedCoding");
    }
    try {
        target.initWithCoder(sequential);
        FAIL() << "a sequential coder must be refused";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArchiveOperationException);
        EXPECT_EQ(e.reason(), "Only supports NSKeyedArchiver coders");
    }
}

// ---- archives written by hand ------------------------------------------------------------------------------

TextureList newTextures(int count) {
    // Each texture is a separate object, which matters because an archive that lists the same
    // texture twice is refused.
    TextureList list;
    for (int i = 0; i < count; ++i)
        list.push_back(std::make_shared<PMTexture>());
    return list;
}

/// Stacks told apart after reading by their offsets: stack i is offset by i + 1 s.
std::vector<std::shared_ptr<VLStack>> newStacks(int count) {
    std::vector<std::shared_ptr<VLStack>> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(VLStack::stackWithMorphTarget(nullptr));
        // Three stacks get offsets of 1, 2 and 3 s, so the last one's offset in seconds equals the
        // count, which the repair test uses to recognise the warp stack.
        list.back()->setTimeOffset(seconds(i + 1));
    }
    return list;
}

// The transitions lie end to end from zero: a count of 3 at 2 s each gives 0 to 2, 2 to 4 and 4 to
// 6 s.
std::vector<std::shared_ptr<VLMorphTransition>> newTransitions(int count, double each = 1.0) {
    std::vector<std::shared_ptr<VLMorphTransition>> list;
    for (int i = 0; i < count; ++i) {
        auto transition = std::make_shared<VLMorphTransition>();
        transition->setStartTime(seconds(i * each));
        transition->setEndTime(seconds((i + 1) * each));
        list.push_back(transition);
    }
    return list;
}

// Writes an archive whose root claims to be a VLMorphTarget but holds just the keys that write
// stores, then decodes it. A key that is left out thus reaches the decoder as missing, which is
// how older and damaged archives are imitated.
std::shared_ptr<VLMorphTarget> forged(const std::function<void(NSCoder&)>& write) {
    return unarchived<VLMorphTarget>(forgeArchive("VLMorphTarget", write));
}

TEST(VLMorphTargetArchiving, LegacyDurationInSecondsIsUpgradedThroughTheDocument) {
    auto target = forged([](NSCoder& c) {
        c.encodeArray(newTextures(1), "VL_textures");
        c.encodeFloat(2.53125f, "VL_duration");
    });
    ASSERT_NE(target, nullptr);
    // 2.53125 s is 2531.25 ms, and the old value is kept as 2531 on the 1 ms grid until the render
    // timebase is applied.
    expectSameTime(target->duration(), YKTimeValueMake(1000, 2531), "legacy duration");
    EXPECT_TRUE(target->needsTimebaseUpdate());

    VLDocument document;
    // Checked before the target joins, so that the need seen afterwards can only have come from
    // it.
    EXPECT_FALSE(document.needsTimebaseUpdate());
    document.insertObjectInMorphTargetsAtIndex(target, 1);
    EXPECT_TRUE(document.needsTimebaseUpdate()) << "joining the document passes the need on";
    // The reader's last step: from the 1 ms grid onto the document's frames.
    target->renderTimebaseChanged(YKTimebase::timebaseWithPeriod(YKTimeValueMake(1000, 1)));
    // 2.531 s is about 60.74 frames of 1/24 s. The expected 2.5 s is exactly 60 frames, so the
    // started frame is dropped and not rounded up to 61.
    expectSameTime(target->duration(), seconds(2.5), "duration on the 1/24 s frames");
}

TEST(VLMorphTargetArchiving, LegacyTransitionListSplitsIntoMorphsAndOneWarp) {
    const auto stored = newTransitions(3, 2.0);
    auto target = forged([&](NSCoder& c) {
        c.encodeArray(newTextures(3), "VL_textures");
        c.encodeArray(stored, "VL_transitions");
        c.encodeObject(YKTime::timeWithTimeValue(seconds(6)), "VL_duration_object");
    });
    ASSERT_NE(target, nullptr);
    expectConsistent(*target);
    // The old key holds one list for both kinds. Three images have two gaps, so the first two
    // entries become morphs and the third, starting at 4 s, the warp.
    ASSERT_EQ(target->morphTransitions().size(), 2u);
    ASSERT_EQ(target->warpTransitions().size(), 1u);
    expectSameTime(target->morphTransitions()[1]->startTime(), seconds(2), "second morph start");
    expectSameTime(target->warpTransitions()[0]->startTime(), seconds(4), "the last one is the warp");
    // The need for an update follows the old duration key, not the old transition list: here the
    // duration is a time object, so none arises.
    EXPECT_FALSE(target->needsTimebaseUpdate());
}

TEST(VLMorphTargetArchiving, ListsThatDoNotFitTheImagesAreRepaired) {
    struct Case {
        const char* what;
        int textures;
        int stacks;    // -1: no stack list at all
        int morphs;    // morph transitions stored
        int warps;     // warp transitions stored
        int tracks;    // tracks of the one stored point, 0 for no curve
        int wantWarps; // warp transitions after reading
    };
    // Stored warps are kept, two of them in the fifth case, and one is made where none is stored.
    // Morph transitions are fitted to the images instead: with two images both the four stored and
    // the none stored must end as one, which expectConsistent checks.
    const Case cases[] = {
        {"no stacks stored", 2, -1, 1, 1, 0, 1},
        {"fewer stacks than images", 3, 2, 2, 1, 0, 1},
        {"more stacks than images", 1, 4, 0, 1, 0, 1},
        {"an empty stack list", 2, 0, 1, 1, 0, 1},
        {"more morph transitions than gaps", 2, 3, 4, 2, 0, 2},
        {"no morph transition between two images", 2, 3, 0, 0, 0, 1},
        {"points with too few tracks", 2, 3, 1, 1, 1, 1},
        {"points with too many tracks", 1, 2, 0, 1, 5, 1},
        {"no image at all", 0, 3, 2, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto textures = newTextures(c.textures);
        // Turns the -1 of a missing list into an empty vector. Whether the key is written at all
        // is decided in the lambda below.
        const auto stacks = newStacks(std::max(c.stacks, 0));
        const auto morphs = newTransitions(c.morphs);
        const auto warps = newTransitions(c.warps);
        std::vector<std::shared_ptr<VLCurve>> curves;
        if (c.tracks > 0) {
            auto curve = std::make_shared<VLCurve>();
            const float coords[2] = {0.5f, 0.25f};
            // The target will want one track for each image and one for the warp. Two images need
            // three where the case stores one; one image needs two where the case stores five.
            auto point = std::make_shared<VLSmartPoint>(c.tracks);
            for (int k = 0; k < c.tracks; ++k)
                point->setCoordsAtStackTime(coords, k, YKTimeValueZero);
            curve->addPoint(point);
            curves.push_back(curve);
        }
        auto target = forged([&](NSCoder& coder) {
            coder.encodeArray(textures, "VL_textures");
            // A missing key and an empty list are different input for the decoder, so both occur
            // among the cases.
            if (c.stacks >= 0)
                coder.encodeArray(stacks, "VL_stacks");
            coder.encodeArray(morphs, "VL_morphTransitions");
            coder.encodeArray(warps, "VL_warpTransitions");
            coder.encodeArray(curves, "VL_curves");
            coder.encodeObject(YKTime::timeWithTimeValue(seconds(4)), "VL_duration_object");
        });
        ASSERT_NE(target, nullptr);
        expectConsistent(*target);
        EXPECT_EQ(target->warpTransitions().size(), static_cast<std::size_t>(c.wantWarps));
        // With two or more stored stacks the last is taken as the warp's, whatever the number of
        // images. Four stacks for one image keep the first, at 1 s, and the last, at 4 s; two
        // stacks for three images give the warp the offset of 2 s.
        if (c.stacks > 1) {
            expectSameTime(target->warpStack()->timeOffset(), seconds(c.stacks), "the last stored stack is the warp");
            // Without images stack 0 is the warp stack itself, whose offset was compared just
            // above.
            if (c.textures > 0)
                expectSameTime(target->stackAtIndex(0)->timeOffset(), seconds(1), "stored image stacks are kept");
        }
        if (c.tracks > 0) {
            float coords[2];
            // Reads the track of stack 0, which each stored point has, so adding or cutting tracks
            // at the other end must leave it alone.
            target->allPoints().front()->getCoords(coords, 0);
            EXPECT_EQ(coords[0], 0.5f) << "the point keeps its place";
        }
    }
}

TEST(VLMorphTargetArchiving, RenderDataOfARepairedTargetStaysOnItsImages) {
    // Four morph transitions over two images: images a and b of every frame must be images the target has.
    auto target = forged([&](NSCoder& c) {
        c.encodeArray(newTextures(2), "VL_textures");
        c.encodeArray(newStacks(3), "VL_stacks");
        c.encodeArray(newTransitions(4), "VL_morphTransitions");
        // One transition of 4 s, from 0 to 4 s, so the warp spans the whole duration while the
        // morphs stored beside it take 1 s each.
        c.encodeArray(newTransitions(1, 4.0), "VL_warpTransitions");
        c.encodeObject(YKTime::timeWithTimeValue(seconds(4)), "VL_duration_object");
    });
    ASSERT_NE(target, nullptr);
    VLDocument document;
    document.insertObjectInMorphTargetsAtIndex(target, 1);
    // Frames are asked for in document time, so the sample times are counted from where the target
    // starts there.
    const _YKTimeValue start = target->startTime();
    // Thirteen samples, from 1 s before the start to 1 s after the end of the 4 s, so that times
    // outside the target must give valid images too. Steps of 0.5 are exact in binary, so the last
    // sample at 5.0 is reached.
    for (double t = -1.0; t <= 5.0; t += 0.5) {
        SCOPED_TRACE(t);
        const VLRenderData data = target->getRenderDataForTime(YKTimeValueAdd(start, seconds(t)), nullptr);
        ASSERT_FALSE(data.textures.empty());
        // A frame shows either one image or a blend of two, and the weights checked below must add
        // up to one in both cases.
        ASSERT_LE(data.textures.size(), 2u);
        ASSERT_EQ(data.alphas.size(), data.textures.size());
        float sum = 0;
        for (float alpha : data.alphas) {
            EXPECT_GE(alpha, 0.0f);
            EXPECT_LE(alpha, 1.0f);
            sum += alpha;
        }
        EXPECT_FLOAT_EQ(sum, 1.0f);
        for (const auto& texture : data.textures)
            EXPECT_TRUE(texture == target->textures()[0] || texture == target->textures()[1]);
        // Two images have a single gap, so a blend can only run from the first to the second, and
        // the first has to be listed first.
        if (data.textures.size() == 2) {
            EXPECT_EQ(data.textures[0], target->textures()[0]);
        }
    }
}

TEST(VLMorphTargetArchiving, UnusableArchivesAreRefused) {
    // These objects are put in more than once below. A keyed archive stores an object once and
    // refers to it again, so after decoding the same object would really stand in two places.
    const auto texture = std::make_shared<PMTexture>();
    const auto stack = VLStack::stackWithMorphTarget(nullptr);
    const auto transition = std::make_shared<VLMorphTransition>();
    // Neither list is extreme by itself; the product is what counts. Each transition holds a
    // channel for each layer, so 600 layers and 500 warps would ask for 300,000 channels.
    std::vector<std::shared_ptr<VLLayer>> manyLayers;
    for (int i = 0; i < 600; ++i)
        manyLayers.push_back(std::make_shared<VLLayer>(VLLayer::ForDecoding{}));
    const auto manyWarps = newTransitions(500);
    struct Case {
        const char* what;
        std::function<void(NSCoder&)> write;
    };
    // The odd durations need separate cases because one test does not catch them all: a NaN
    // compares false with any bound, 3.0e38 is still a finite float, and -5 on the 1 ms grid is a
    // valid time value that merely lies below zero.
    const Case cases[] = {
        {"a texture twice", [&](NSCoder& c) { c.encodeArray(TextureList{texture, texture}, "VL_textures"); }},
        {"a stack twice",
         [&](NSCoder& c) {
             // One image calls for exactly two stacks, so the count fits and the repeated stack is
             // the single thing wrong.
             c.encodeArray(TextureList{texture}, "VL_textures");
             c.encodeArray(std::vector<std::shared_ptr<VLStack>>{stack, stack}, "VL_stacks");
         }},
        {"a transition in both lists",
         [&](NSCoder& c) {
             c.encodeArray(std::vector<std::shared_ptr<VLMorphTransition>>{transition}, "VL_morphTransitions");
             c.encodeArray(std::vector<std::shared_ptr<VLMorphTransition>>{transition}, "VL_warpTransitions");
         }},
        {"a negative duration",
         [](NSCoder& c) { c.encodeObject(YKTime::timeWithTimeValue(YKTimeValueMake(1000, -5)), "VL_duration_object"); }},
        {"an endless duration",
         [](NSCoder& c) { c.encodeObject(YKTime::timeWithTimeValue(YKTimeValuePositiveInfinity), "VL_duration_object"); }},
        {"a legacy duration that is not a number",
         [](NSCoder& c) { c.encodeFloat(std::numeric_limits<float>::quiet_NaN(), "VL_duration"); }},
        {"a legacy duration beyond any time", [](NSCoder& c) { c.encodeFloat(3.0e38f, "VL_duration"); }},
        {"a legacy duration below zero", [](NSCoder& c) { c.encodeFloat(-1.0f, "VL_duration"); }},
        {"more motion channels than any document needs",
         [&](NSCoder& c) {
             c.encodeArray(manyLayers, "VL_layers");
             c.encodeArray(manyWarps, "VL_warpTransitions");
             c.encodeArray(std::vector<std::shared_ptr<VLMorphTransition>>{}, "VL_morphTransitions");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            forged(c.write);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining cases,
            // where FAIL would end the test.
            ADD_FAILURE() << "read without complaint";
        } catch (const NSException& e) {
            // Each kind of damage must surface as this one exception, so a caller needs to handle
            // a single name for an unusable archive.
            EXPECT_EQ(e.name(), NSInvalidUnarchiveOperationException);
        }
    }
}

// ---- seeds of the morph_target_archive fuzz target ----------------------------------------------------------

ModelFuzzSeedList seeds() {
    // Builds the seeds in memory, keyed by file name: one full archive from the real encoder and
    // two written by hand, for the old keys and for lists that do not match.
    ArchiveFixture f;
    ModelFuzzSeedList list{{"target-3-images-2-layers.bplist", archived(f.shared())}};
    list["legacy-duration-and-transitions.bplist"] = forgeArchive("VLMorphTarget", [](NSCoder& c) {
        c.encodeArray(newTextures(2), "VL_textures");
        // Two images and two transitions in the old single list: the first becomes the morph and
        // the second the warp.
        c.encodeArray(newTransitions(2), "VL_transitions");
        c.encodeFloat(2.5f, "VL_duration");
    });
    // Two images call for three stacks, one morph transition and three tracks to a point. Stored
    // are five, three and two, so decoding this seed goes through the repair of all three.
    list["mismatched-counts.bplist"] = forgeArchive("VLMorphTarget", [](NSCoder& c) {
        c.encodeArray(newTextures(2), "VL_textures");
        c.encodeArray(newStacks(5), "VL_stacks");
        c.encodeArray(newTransitions(3), "VL_morphTransitions");
        c.encodeArray(newTransitions(1), "VL_warpTransitions");
        auto curve = std::make_shared<VLCurve>();
        const float coords[2] = {0.5f, 0.5f};
        auto point = std::make_shared<VLSmartPoint>(2);
        for (int k = 0; k < 2; ++k)
            point->setCoordsAtStackTime(coords, k, YKTimeValueZero);
        curve->addPoint(point);
        c.encodeArray(std::vector<std::shared_ptr<VLCurve>>{curve}, "VL_curves");
        c.encodeObject(YKTime::timeWithTimeValue(seconds(3)), "VL_duration_object");
    });
    return list;
}

TEST(VLMorphTargetArchiving, FuzzSeedsReadBackAsTargets) {
    // An ASSERT inside the lambda leaves just that call, so the remaining seeds are still read.
    const int count = forEachFuzzSeed("morph_target_archive", seeds, [](const auto& path, const auto& bytes) {
        auto target = unarchived<VLMorphTarget>(bytes);
        ASSERT_NE(target, nullptr) << path;
        expectConsistent(*target);
    });
    // Three is the number of entries seeds() returns. Without this check the test would also pass
    // if no seed had been visited at all.
    EXPECT_EQ(count, 3);
}

} // namespace

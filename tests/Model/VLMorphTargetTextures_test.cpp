// The texture list beyond insertion and removal: the placeholder a target shows while it has no picture of its
// own (and gets back when it loses its last one), replacing, moving and reversing images with their undo, the
// transitions a user shaped staying with their two pictures whatever comes, goes or moves around them, and the
// timebase picked in the timeline.
#include "ModelTestSupport.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "VLCurve.h"
#include "VLModelStrings.h"
#include "VLMorphTransition.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "VLUndoGroup.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"
#include "YKTimebase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace {

std::shared_ptr<PMTexture> picture(int width = 8, int height = 8) {
    return std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(width, height));
}

void expectStacksFollowTextures(const VLMorphTarget& target) {
    ASSERT_EQ(target.stackCount(), target.textureCount() + 1);
    for (uint64_t i = 0; i < target.stackCount(); ++i)
        EXPECT_EQ(target.stackAtIndex(i)->index(), static_cast<int32_t>(i));
    for (uint64_t i = 0; i < target.textureCount(); ++i)
        EXPECT_EQ(target.textures()[i]->attachmentForKey("stack"), target.stacks()[i]);
}

/// The first stored position of the one point of the fixture's curve on each stack.
std::vector<float> xOnEachStack(const VLMorphTarget& target) {
    std::vector<float> xs;
    const auto& point = target.curves().at(0)->points().at(0);
    for (uint64_t i = 0; i < target.stackCount(); ++i) {
        float coords[2];
        point->getCoords(coords, static_cast<int64_t>(i));
        xs.push_back(coords[0]);
    }
    return xs;
}

/// Three pictures of widths 10, 20 and 30, and a curve with one point at x = 0.1, 0.2, 0.3 on their stacks and
/// 0.9 on the warp stack.
struct ThreePictures : ModelFixture {
    ThreePictures() : ModelFixture(0) {
        for (int width : {10, 20, 30})
            target->addTexture(picture(width, 4));
        auto curve = std::make_shared<VLCurve>();
        target->mutableCurves().push_back(curve);
        curve->setMorphTarget(target);
        const float start[2] = {0.5f, 0.5f};
        curve->addHandleWithCoords(start);
        for (int64_t i = 0; i < 4; ++i) {
            const float coords[2] = {i == 3 ? 0.9f : 0.1f * static_cast<float>(i + 1), 0.5f};
            curve->points()[0]->setCoords(coords, i);
        }
        undo()->removeAllActions();
    }
    std::vector<int> widths() const {
        std::vector<int> list;
        for (const auto& texture : target->textures())
            list.push_back(texture->imageWidth());
        return list;
    }
};

TEST(TargetTextures, ANewTargetShowsThePlaceholder) {
    VLDocument document;
    VLMorphTarget& target = *document.selectedMorphTarget();
    ASSERT_EQ(target.textureCount(), 1u);
    EXPECT_FALSE(target.hasRealTexture());
    const auto& rep = target.textures()[0]->imageRep();
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep, VLMorphTarget::defaultTextureRep()) << "every placeholder shares the one picture";
    EXPECT_EQ(rep->pixelsWide(), 640);
    EXPECT_EQ(rep->pixelsHigh(), 480);
    // The committed picture, not the grey stand-in: its frame is lighter than the field around it.
    const uint8_t* field = rep->bitmapData() + 240 * rep->bytesPerRow() + 4 * 10;
    const uint8_t* frame = rep->bitmapData() + 240 * rep->bytesPerRow() + 4 * 24;
    EXPECT_GT(frame[1], field[1] + 20);

    ASSERT_EQ(target.stackCount(), 2u);
    EXPECT_EQ(target.stackAtIndex(0)->name(), VLLocalizedString("channel_image") + " A");
    EXPECT_TRUE(target.morphTransitions().empty());
    ASSERT_EQ(target.warpTransitions().size(), 1u);
    EXPECT_TRUE(YKT_EQ(target.warpTransitions()[0]->endTime(), target.duration()));
    EXPECT_FALSE(document.undoManager()->canUndo()) << "adding the placeholder is no step of the user's";
}

TEST(TargetTextures, APlaceholderComesBackWhenTheLastImageGoes) {
    ThreePictures f;
    f.target->removeAllTextures();
    ASSERT_EQ(f.target->textureCount(), 1u);
    EXPECT_EQ(f.target->textures()[0]->imageRep(), VLMorphTarget::defaultTextureRep());
    EXPECT_FALSE(f.target->hasRealTexture());
    expectStacksFollowTextures(*f.target);
    EXPECT_EQ(f.target->curves()[0]->points()[0]->stackCount(), 2u);
    EXPECT_FALSE(f.target->getRenderDataForTime(seconds(1), nullptr).textures.empty()) << "there is still a frame";
    f.undo()->undo();
    EXPECT_EQ(f.widths(), (std::vector<int>{10, 20, 30})) << "one step brings them all back";
    EXPECT_TRUE(f.target->hasRealTexture());
    expectStacksFollowTextures(*f.target);

    // The oldest document reader removes the placeholder, then adds its pictures: they are all the target has.
    VLDocument document;
    VLMorphTarget& target = *document.selectedMorphTarget();
    document.undoManager()->disableUndoRegistration();
    target.removeLastTexture();
    const auto first = picture(), second = picture();
    target.addTexture(first);
    target.addTexture(second);
    document.undoManager()->enableUndoRegistration();
    EXPECT_EQ(target.textures(), (std::vector<std::shared_ptr<PMTexture>>{first, second}));
    EXPECT_TRUE(target.hasRealTexture());
}

TEST(TargetTextures, CancellingMissingMoviesDropsThemAndRefillsEmptyTargets) {
    VLDocument document;
    VLMorphTarget& onlyMissing = *document.selectedMorphTarget();
    const auto missingAlone = picture(), missingBeside = picture(), kept = picture();
    onlyMissing.replaceTextureAtIndex(0, missingAlone);
    auto second = VLMorphTarget::targetWithDocument(&document);
    document.insertObjectInMorphTargetsAtIndex(second, 1);
    second->replaceTextureAtIndex(0, kept);
    second->addTexture(missingBeside);
    second->setDuration(seconds(3));
    ASSERT_TRUE(document.undoManager()->canUndo());
    document.missingTextures() = {missingAlone, missingBeside};

    document.removeMissingTextures();
    ASSERT_EQ(onlyMissing.textureCount(), 1u);
    EXPECT_EQ(onlyMissing.textures()[0]->imageRep(), VLMorphTarget::defaultTextureRep());
    EXPECT_FALSE(onlyMissing.hasRealTexture());
    EXPECT_EQ(second->textures(), (std::vector<std::shared_ptr<PMTexture>>{kept}));
    EXPECT_TRUE(second->hasRealTexture());
    EXPECT_TRUE(document.missingTextures().empty());
    expectStacksFollowTextures(onlyMissing);
    expectStacksFollowTextures(*second);
    document.undoManager()->undo();
    EXPECT_TRUE(YKT_EQ(second->duration(), seconds(5))) << "the steps before are still there to undo";
}

TEST(TargetTextures, ReplacingAnImageKeepsItsStackAndIsUndoable) {
    ModelFixture f(0);
    f.target->restorePlaceholderIfEmpty();
    const auto placeholder = f.target->textures()[0];
    VLStack* stack = f.target->stackAtIndex(0);
    const auto transitions = f.target->transitions();
    f.undo()->removeAllActions();

    const auto mine = picture();
    f.target->replaceTextureAtIndex(0, mine);
    EXPECT_EQ(f.target->textures()[0], mine);
    EXPECT_TRUE(f.target->hasRealTexture());
    EXPECT_EQ(f.target->stackAtIndex(0), stack) << "the stack stays, now attached to the new image";
    EXPECT_EQ(mine->attachmentForKey("stack").get(), stack);
    EXPECT_EQ(mine->changeDelegate().get(), static_cast<PMTextureChangeDelegate*>(f.target));
    EXPECT_EQ(placeholder->changeDelegate(), nullptr);
    EXPECT_EQ(f.target->transitions(), transitions) << "transitions are not rebuilt";

    f.undo()->undo();
    EXPECT_EQ(f.target->textures()[0], placeholder);
    EXPECT_FALSE(f.target->hasRealTexture()) << "the placeholder is back, so the next picture replaces it again";
    f.undo()->redo();
    EXPECT_EQ(f.target->textures()[0], mine);
    EXPECT_TRUE(f.target->hasRealTexture());

    f.undo()->removeAllActions();
    f.target->replaceTextureAtIndex(0, mine);
    EXPECT_FALSE(f.undo()->canUndo()) << "putting an image in its own place changes nothing";
    EXPECT_THROW(f.target->replaceTextureAtIndex(1, picture()), NSException);
    EXPECT_THROW(f.target->replaceTextureAtIndex(0, nullptr), NSException);
}

TEST(TargetTextures, AddingAnImageIsOneUndoStepThatKeepsTheStepsBefore) {
    ThreePictures f;
    f.target->setDuration(seconds(4)); // a step of the user's before the image comes
    f.target->setSelectedTransition(f.target->morphTransitions()[1].get());
    const auto& blend = f.target->morphTransitions()[1]->blendChannel();
    blend->setValueForKeyframe(0.25f, *YKTime::timeWithReal(0.5));
    const auto textures = f.target->textures();
    const auto stacks = f.target->stacks();
    const auto transitions = f.target->transitions();
    const auto tracks = std::dynamic_pointer_cast<VLSmartPoint>(f.target->curves()[0]->points()[0])->stacks();
    f.target->setChannelForEditor(2, 0);
    f.target->setChannelForEditor(VLWarpChannel, 1);

    const auto added = picture(40, 4);
    f.target->insertObjectInTexturesAtIndex(added, 1);
    ASSERT_EQ(f.widths(), (std::vector<int>{10, 40, 20, 30}));
    const auto transitionsWithIt = f.target->transitions();
    ASSERT_EQ(f.target->morphTransitions().size(), 3u);
    const auto xsWithIt = xOnEachStack(*f.target);
    EXPECT_EQ(xsWithIt, (std::vector<float>{0.1f, 0.1f, 0.2f, 0.3f, 0.9f})) << "the new track copies the first";

    f.undo()->undo();
    EXPECT_EQ(f.target->textures(), textures);
    EXPECT_EQ(f.target->stacks(), stacks);
    expectStacksFollowTextures(*f.target);
    EXPECT_EQ(f.target->transitions(), transitions) << "the very transitions, with their channels' keys";
    EXPECT_FLOAT_EQ(f.target->morphTransitions()[1]->blendChannel()->valueForTime(*YKTime::timeWithReal(0.5)), 0.25f);
    EXPECT_EQ(f.target->selectedTransition(), transitions[1]);
    EXPECT_EQ(std::dynamic_pointer_cast<VLSmartPoint>(f.target->curves()[0]->points()[0])->stacks(), tracks);
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.9f}));
    EXPECT_EQ(f.target->channelForEditor(0), 2);
    EXPECT_EQ(f.target->channelForEditor(1), VLWarpChannel);
    EXPECT_EQ(added->changeDelegate(), nullptr) << "the image taken out no longer reports to the target";
    ASSERT_TRUE(f.undo()->canUndo()) << "the steps before the image are still there";

    f.undo()->redo();
    EXPECT_EQ(f.widths(), (std::vector<int>{10, 40, 20, 30}));
    EXPECT_EQ(f.target->textures()[1], added);
    EXPECT_EQ(f.target->transitions(), transitionsWithIt);
    EXPECT_EQ(xOnEachStack(*f.target), xsWithIt);
    expectStacksFollowTextures(*f.target);
    EXPECT_EQ(added->changeDelegate().get(), static_cast<PMTextureChangeDelegate*>(f.target));

    // An edit of the new image's track, undone with the image and redone after it, comes back on that track.
    const float moved[2] = {0.7f, 0.5f};
    f.target->curves()[0]->points()[0]->setCoords(moved, 1);
    f.undo()->undo();
    f.undo()->undo();
    EXPECT_EQ(f.target->textureCount(), 3u);
    f.undo()->redo();
    f.undo()->redo();
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.1f, 0.7f, 0.2f, 0.3f, 0.9f}));

    f.undo()->undo();
    f.undo()->undo();
    f.undo()->undo(); // the blend key
    f.undo()->undo(); // the duration
    EXPECT_TRUE(YKT_EQ(f.target->duration(), seconds(5)));
}

/// The morph transitions of a target by the pictures they join, as labels: "AB" for a transition shaped between the
/// pictures of widths 10 and 20 before the change, "new" for one the change made.
struct ShapedTransitions {
    std::map<const VLMorphTransition*, std::string> labels;
    std::map<std::string, float> shapes; // the blend and motion value each shaped transition has at its middle

    static float blendAtMiddle(const VLMorphTransition& transition) {
        return transition.blendChannel()->valueForTime(*YKTime::timeWithReal(0.5));
    }
    static float motionAtMiddle(const VLMorphTransition& transition) {
        return transition.motionChannels().at(0)->valueForTime(*YKTime::timeWithReal(0.5));
    }
    /// Gives each morph transition of `target` a key of its own at its middle, on its blend and motion curves.
    explicit ShapedTransitions(VLMorphTarget& target) {
        const char* names[] = {"AB", "BC"};
        for (std::size_t k = 0; k < target.morphTransitions().size(); ++k) {
            const auto& transition = *target.morphTransitions()[k];
            const float value = 0.2f + 0.5f * float(k);
            transition.blendChannel()->setValueForKeyframe(value, *YKTime::timeWithReal(0.5));
            transition.motionChannels().at(0)->setValueForKeyframe(value + 0.1f, *YKTime::timeWithReal(0.5));
            labels[&transition] = names[k];
            shapes[names[k]] = value;
        }
    }
    std::vector<std::string> of(const VLMorphTarget& target) const {
        std::vector<std::string> list;
        for (const auto& transition : target.morphTransitions()) {
            const auto found = labels.find(transition.get());
            const std::string label = found == labels.end() ? "new" : found->second;
            // A kept transition keeps its keys; a new one rises straight from 0 to 1.
            const float blend = label == "new" ? 0.5f : shapes.at(label);
            EXPECT_FLOAT_EQ(blendAtMiddle(*transition), blend) << label;
            EXPECT_FLOAT_EQ(motionAtMiddle(*transition), label == "new" ? 0.5f : blend + 0.1f) << label;
            list.push_back(label);
        }
        return list;
    }
};

/// Every transition of `target` with its times and name, to compare a state with another exactly.
using TransitionTimes = std::vector<std::tuple<std::shared_ptr<VLMorphTransition>, double, double, std::string>>;
TransitionTimes transitionTimes(const VLMorphTarget& target) {
    TransitionTimes list;
    for (const auto& transition : target.transitions())
        list.emplace_back(transition, YKTimeValueGetSeconds(transition->startTime()),
                          YKTimeValueGetSeconds(transition->endTime()), transition->name());
    return list;
}

/// The inner bounds between the morph transitions of `target`, in frames of 24 per second.
std::vector<double> innerBoundsInFrames(const VLMorphTarget& target) {
    std::vector<double> frames;
    for (std::size_t k = 1; k < target.morphTransitions().size(); ++k)
        frames.push_back(YKTimeValueGetSeconds(target.morphTransitions()[k]->startTime()) * 24);
    return frames;
}

TEST(TargetTextures, TransitionsBetweenTheSameTwoImagesKeepTheirShapeAndShareWhenImagesComeGoOrMove) {
    // Before each change the user moved the bound between the two transitions from 2.5 s to 1 s (frame 24 of
    // the 5 s, 120 frames): A to B lasts 24 frames and B to C 96.
    const struct {
        const char* change;
        std::function<void(ThreePictures&)> make;
        std::vector<std::string> transitions; // between the pictures in their new order
        std::vector<double> bounds;           // the inner bounds afterwards, in frames
    } cases[] = {
        // A new picture at an end brings a third of the time along; the others keep their 1 : 4 between them.
        {"a picture added at the end",
         [](ThreePictures& f) { f.target->addTexture(picture(40, 4)); },
         {"AB", "BC", "new"},
         {16, 80}},
        {"a picture added at the front",
         [](ThreePictures& f) { f.target->insertObjectInTexturesAtIndex(picture(40, 4), 0); },
         {"new", "AB", "BC"},
         {40, 56}},
        // Between two pictures it shares the time of the transition it comes into; the others stay where they were.
        {"a picture inserted between the first two",
         [](ThreePictures& f) { f.target->insertObjectInTexturesAtIndex(picture(40, 4), 1); },
         {"new", "new", "BC"},
         {12, 24}},
        {"a picture inserted between the last two",
         [](ThreePictures& f) { f.target->insertObjectInTexturesAtIndex(picture(40, 4), 2); },
         {"AB", "new", "new"},
         {24, 72}},
        {"the last picture removed",
         [](ThreePictures& f) { f.target->removeObjectFromTexturesAtIndex(2); },
         {"AB"},
         {}},
        {"the middle picture removed",
         [](ThreePictures& f) { f.target->removeObjectFromTexturesAtIndex(1); },
         {"new"},
         {}},
        {"the first picture removed",
         [](ThreePictures& f) { f.target->removeObjectFromTexturesAtIndex(0); },
         {"BC"},
         {}},
        // Moves keep every place in time.
        {"the first picture dragged to the end",
         [](ThreePictures& f) { f.target->moveTextureAndStackFrom(0, 3); },
         {"BC", "new"},
         {24}},
        {"the last picture dragged to the front",
         [](ThreePictures& f) { f.target->moveTextureAndStackFrom(2, 0); },
         {"new", "AB"},
         {24}},
        {"the first two pictures swapped",
         [](ThreePictures& f) { f.target->moveTextureFrom(1, 0); },
         {"new", "new"},
         {24}},
        {"the middle picture replaced",
         [](ThreePictures& f) { f.target->replaceTextureAtIndex(1, picture(40, 4)); },
         {"AB", "BC"},
         {24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ThreePictures f;
        // The user shaped both transitions and the warp, and selected one.
        const ShapedTransitions shaped(*f.target);
        const auto warps = f.target->warpTransitions();
        warps[0]->motionChannels().at(0)->setValueForKeyframe(0.9f, *YKTime::timeWithReal(0.5));
        const auto bc = f.target->morphTransitions()[1];
        f.target->setSelectedTransition(bc.get());
        f.undo()->removeAllActions();
        // Then moved the bound between them: a step of its own before the change.
        {
            VLUndoGroup move(f.undo());
            f.target->morphTransitions()[0]->setEndTime(seconds(1));
            f.target->morphTransitions()[1]->setStartTime(seconds(1));
        }
        ASSERT_EQ(innerBoundsInFrames(*f.target), (std::vector<double>{24}));
        const TransitionTimes before = transitionTimes(*f.target);

        c.make(f);
        EXPECT_EQ(shaped.of(*f.target), c.transitions);
        EXPECT_EQ(f.target->warpTransitions(), warps) << "the warp lies between no two pictures";
        EXPECT_FLOAT_EQ(ShapedTransitions::motionAtMiddle(*warps[0]), 0.9f);
        const auto& morphs = f.target->morphTransitions();
        EXPECT_EQ(innerBoundsInFrames(*f.target), c.bounds);
        for (std::size_t k = 0; k < morphs.size(); ++k) {
            EXPECT_TRUE(YKT_EQ(morphs[k]->startTime(), k == 0 ? YKTimeValueZero : morphs[k - 1]->endTime()));
            EXPECT_EQ(morphs[k]->name(), VLLocalizedString("morph") + " " + f.target->channelSuffixForIndex(k) +
                                             VLLocalizedString("blend_to") + f.target->channelSuffixForIndex(k + 1));
        }
        EXPECT_TRUE(YKT_EQ(morphs.back()->endTime(), f.target->duration()));
        const bool bcKept = std::find(morphs.begin(), morphs.end(), bc) != morphs.end();
        EXPECT_EQ(f.target->selectedTransition(), bcKept ? bc : nullptr) << "the selection stays on its transition";

        // One step, undone and redone exactly, after which the step before it is still there.
        const TransitionTimes after = transitionTimes(*f.target);
        const auto textures = f.target->textures();
        f.undo()->undo();
        EXPECT_EQ(transitionTimes(*f.target), before) << "the very transitions, at their times, with their names";
        EXPECT_EQ(shaped.of(*f.target), (std::vector<std::string>{"AB", "BC"}));
        EXPECT_EQ(f.target->selectedTransition(), bc);
        EXPECT_EQ(f.widths(), (std::vector<int>{10, 20, 30}));
        expectStacksFollowTextures(*f.target);
        EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.9f})) << "every track is back";
        f.undo()->redo();
        EXPECT_EQ(transitionTimes(*f.target), after);
        EXPECT_EQ(f.target->textures(), textures);
        EXPECT_EQ(shaped.of(*f.target), c.transitions);
        f.undo()->undo();
        ASSERT_TRUE(f.undo()->canUndo()) << "the step before the change";
        f.undo()->undo();
        EXPECT_EQ(innerBoundsInFrames(*f.target), (std::vector<double>{60})) << "the bound the user moved is back";
        EXPECT_FALSE(f.undo()->canUndo());
    }
}

TEST(TargetTextures, GoingFromOneImageToSeveralAndBackBringsBackTheWarpOfEachCase) {
    // One picture: the warp is the whole animation and rises from 0 to 1; beside a morph it does not warp.
    const auto warpMotionAtMiddle = [](const VLMorphTarget& target) {
        return ShapedTransitions::motionAtMiddle(*target.warpTransitions().at(0));
    };
    ModelFixture f(1);
    EXPECT_FLOAT_EQ(warpMotionAtMiddle(*f.target), 0.5f);
    // The user shapes the single picture's warp and splits it in two.
    f.target->warpTransitions()[0]->motionChannels().at(0)->setValueForKeyframe(0.8f, *YKTime::timeWithReal(0.5));
    f.target->addNewWarpTransition();
    const auto shapedAlone = f.target->warpTransitions();
    ASSERT_EQ(shapedAlone.size(), 2u);

    f.target->addTexture(picture());
    ASSERT_EQ(f.target->warpTransitions().size(), 1u);
    EXPECT_FLOAT_EQ(warpMotionAtMiddle(*f.target), 0.0f) << "the default beside a morph";
    // Shaped beside the morph too.
    f.target->warpTransitions()[0]->motionChannels().at(0)->setValueForKeyframe(0.3f, *YKTime::timeWithReal(0.5));
    const auto shapedBeside = f.target->warpTransitions();

    f.target->removeObjectFromTexturesAtIndex(1);
    EXPECT_TRUE(f.target->morphTransitions().empty());
    EXPECT_EQ(f.target->warpTransitions(), shapedAlone) << "the single picture's warps, as the user left them";
    EXPECT_FLOAT_EQ(warpMotionAtMiddle(*f.target), 0.8f);
    EXPECT_EQ(f.target->warpTransitions()[1]->name(), VLLocalizedString("warp") + " 2");

    f.target->addTexture(picture());
    EXPECT_EQ(f.target->warpTransitions(), shapedBeside);
    EXPECT_FLOAT_EQ(warpMotionAtMiddle(*f.target), 0.3f);

    // Undone step by step, each case's warps come back exactly as they were.
    f.undo()->undo();
    EXPECT_EQ(f.target->warpTransitions(), shapedAlone);
    f.undo()->undo();
    EXPECT_EQ(f.target->warpTransitions(), shapedBeside);
    f.undo()->redo();
    EXPECT_EQ(f.target->warpTransitions(), shapedAlone);
}

TEST(TargetTextures, ReversingImagesAndTracksIsOneUndoStep) {
    ThreePictures f;
    const auto stacks = f.target->stacks();
    f.target->reverseTexturesAndStacks();
    EXPECT_EQ(f.widths(), (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(f.target->stacks(), (std::vector<std::shared_ptr<VLStack>>{stacks[2], stacks[1], stacks[0], stacks[3]}));
    expectStacksFollowTextures(*f.target);
    EXPECT_EQ(f.target->stackAtIndex(0)->name(), VLLocalizedString("channel_image") + " A") << "names follow places";
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.3f, 0.2f, 0.1f, 0.9f}));

    f.undo()->undo();
    EXPECT_EQ(f.widths(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(f.target->stacks(), stacks);
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.9f}));
    EXPECT_FALSE(f.undo()->canUndo()) << "one gesture, one step";
    f.undo()->redo();
    EXPECT_EQ(f.widths(), (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.3f, 0.2f, 0.1f, 0.9f}));

    // Without the curves: the images turn round, the points' tracks stay where they were.
    f.undo()->removeAllActions();
    f.target->reverseTextures();
    EXPECT_EQ(f.widths(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.3f, 0.2f, 0.1f, 0.9f}));
}

TEST(TargetTextures, MovingAnImageWithItsTracksIsOneUndoStep) {
    ThreePictures f;
    f.target->moveTextureAndStackFrom(0, 3);
    EXPECT_EQ(f.widths(), (std::vector<int>{20, 30, 10}));
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.2f, 0.3f, 0.1f, 0.9f}));
    f.undo()->undo();
    EXPECT_EQ(f.widths(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(xOnEachStack(*f.target), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.9f}));
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(TargetTextures, PickingATimebaseRefitsTheEditingTime) {
    ModelFixture f(1);
    f.document.setEditingTime(seconds(2));
    f.document.setTimeSelectionStart(seconds(1));
    f.document.setTimeSelectionStop(seconds(3));
    f.target->setCurrentTimebaseIndex(0);
    EXPECT_EQ(f.target->currentTimebaseIndex(), 0);
    EXPECT_TRUE(YKT_EQ(f.document.timeSelectionStart(), seconds(2)));
    EXPECT_TRUE(YKT_EQ(f.document.timeSelectionStop(), seconds(2)));
}

/// A picture that counts as a movie, with a timebase of its own (no movie file behind it).
class FakeMovieTexture : public PMTexture {
public:
    explicit FakeMovieTexture(double period) : PMTexture(NSBitmapImageRep::alphaFirstBitmap(8, 8)) {
        setTimebase(YKTimebase::timebaseWithPeriod(seconds(period)));
    }
    bool isMovieTexture() const override { return true; }
};

TEST(TargetTextures, TheCurrentTimebaseIsTheListEntryAtItsIndex) {
    // Textures: a picture, a movie, a picture, a movie. Entry 0 is the render timebase at offset zero; entry k
    // the k-th movie's timebase at its stack's time offset; any other index falls back to entry 0.
    ModelFixture f(0);
    f.target->addTexture(picture());
    f.target->addTexture(std::make_shared<FakeMovieTexture>(0.5));
    f.target->addTexture(picture());
    f.target->addTexture(std::make_shared<FakeMovieTexture>(0.25));
    f.target->stackAtIndex(1)->setTimeOffset(seconds(1));
    f.target->stackAtIndex(3)->setTimeOffset(seconds(3));
    const auto timebases = f.target->timebases();
    const auto offsets = f.target->timebaseOffsets();
    ASSERT_EQ(timebases.size(), 3u);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(timebases[1], f.target->textures()[1]->timebase());
    EXPECT_TRUE(YKT_EQ(offsets[2], seconds(3)));
    for (int64_t index : {0, 1, 2}) {
        f.target->setCurrentTimebaseIndex(index);
        EXPECT_EQ(f.target->currentTimebase(), timebases[static_cast<std::size_t>(index)]) << index;
        EXPECT_TRUE(YKT_EQ(f.target->currentTimebaseOffset(), offsets[static_cast<std::size_t>(index)])) << index;
    }
    for (int64_t index : {-1, 3, 7}) {
        f.target->setCurrentTimebaseIndex(index);
        EXPECT_EQ(f.target->currentTimebase(), f.target->renderTimebase()) << index;
        EXPECT_TRUE(YKT_EQ(f.target->currentTimebaseOffset(), YKTimeValueZero)) << index;
    }
}

TEST(TargetTextures, MovieTimebasesAreNamedAfterTheirPlaceInTheList) {
    ModelFixture f(0);
    const auto first = std::make_shared<FakeMovieTexture>(0.5);
    const auto second = std::make_shared<FakeMovieTexture>(0.25);
    f.target->addTexture(first);
    f.target->addTexture(picture());
    f.target->addTexture(second);
    auto names = [&] { return std::vector<std::string>{first->timebase()->name(), second->timebase()->name()}; };
    auto expectNames = [&](uint64_t firstIndex, uint64_t secondIndex, const char* after) {
        EXPECT_EQ(names(), (std::vector<std::string>{f.target->channelNameAtIndex(firstIndex),
                                                     f.target->channelNameAtIndex(secondIndex)}))
            << after;
        // The stack of each movie carries the same name as its timebase.
        EXPECT_EQ(first->timebase()->name(), f.target->stackAtIndex(firstIndex)->name()) << after;
    };
    expectNames(0, 2, "added");
    f.target->insertObjectInTexturesAtIndex(picture(), 0);
    expectNames(1, 3, "a picture inserted before both");
    f.target->removeObjectFromTexturesAtIndex(2);
    expectNames(1, 2, "the picture between them removed");
    f.target->moveTextureFrom(2, 0);
    expectNames(2, 0, "the second moved to the front");
    f.undo()->undo();
    expectNames(1, 2, "the move undone");
    EXPECT_NE(names()[0], names()[1]);
}

} // namespace

// The target's keyed archive form, and the repairs that make a decoded target consistent whatever the file held.
#include "VLMorphTarget.h"

#include "NSCoder.h"
#include "NSException.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLLayer.h"
#include "VLMorphTransition.h"
#include "VLPoint.h"
#include "VLPointStack.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "YKDebug.h"
#include "YKTime.h"
#include "YKTimebase.h"

#include <cmath>
#include <unordered_set>

namespace {

// The repairs below make objects the archive did not hold (tracks for missing stacks, transitions and their
// motion channels). A few hundred bytes of archive can ask for millions of them, so what may be made is bounded
// far above anything a real document needs (hundreds of images and layers, thousands of points).
constexpr uint64_t maxMadeTrackKeyframes = uint64_t{1} << 20;
constexpr uint64_t maxMotionChannels = uint64_t{1} << 18;

[[noreturn]] void raiseBadArchive(const std::string& reason) {
    NSException::raise(NSInvalidUnarchiveOperationException, reason);
}

template <class T> void requireDistinct(const std::vector<std::shared_ptr<T>>& objects, const char* what) {
    std::unordered_set<const T*> seen;
    for (const auto& object : objects)
        if (!seen.insert(object.get()).second)
            raiseBadArchive(std::string("VLMorphTarget: an object occurs twice in ") + what);
}

/// A duration must be a finite time of zero or more on a positive scale: the layout divides it and the
/// timeline adds it up.
bool isUsableDuration(_YKTimeValue duration) {
    if (duration.special == YKTimeSpecialZero)
        return true;
    return duration.special == YKTimeSpecialNone && duration.timeScale > 0 && duration.timeValue >= 0;
}

} // namespace

void VLMorphTarget::setDocument(VLDocument* document) {
    document_ = document;
    if (needsTimebaseUpdate_ && document)
        document->setNeedsTimebaseUpdate(true);
}

void VLMorphTarget::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        NSException::raise("Only support KeyedCoding");
    coder.encodeObject(defaultLayer_, "VL_defaultLayer");
    coder.encodeArray(layers_, "VL_layers");
    coder.encodeArray(curves_, "VL_curves");
    coder.encodeArray(textures_, "VL_textures");
    coder.encodeArray(morphTransitions_, "VL_morphTransitions");
    coder.encodeArray(warpTransitions_, "VL_warpTransitions");
    coder.encodeArray(stacks_, "VL_stacks");
    coder.encodeObject(YKTime::timeWithTimeValue(duration_), "VL_duration_object");
    coder.encodeInt32(morphType_, "VL_morphType");
}

void VLMorphTarget::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding())
        NSException::raise(NSInvalidArchiveOperationException, "Only supports NSKeyedArchiver coders");

    // Everything is read into locals first and checked before the target takes any of it: the repairs below
    // size what they make from what was read.
    auto defaultLayer = coder.decodeObjectOfClass<VLLayer>("VL_defaultLayer");
    auto layers = coder.decodeArrayOfClass<VLLayer>("VL_layers");
    auto curves = coder.decodeArrayOfClass<VLCurve>("VL_curves");
    auto textures = coder.decodeArrayOfClass<PMTexture>("VL_textures");
    auto stacks = coder.decodeArrayOfClass<VLStack>("VL_stacks");

    _YKTimeValue duration = YKTimeValueZero;
    bool legacyDuration = false;
    if (coder.containsValueForKey("VL_duration_object")) {
        if (auto time = coder.decodeObjectOfClass<YKTime>("VL_duration_object"))
            duration = time->timeValue();
    } else if (coder.containsValueForKey("VL_duration")) {
        // Older documents kept seconds; they are read on a 1 ms grid and converted once the document is known.
        const double milliseconds = std::trunc(static_cast<double>(coder.decodeFloat("VL_duration")) * 1000.0);
        if (!std::isfinite(milliseconds) || milliseconds < 0 || milliseconds > 9.0e15)
            raiseBadArchive("VLMorphTarget: VL_duration is not a usable number of seconds");
        duration = YKTimeValueMake(1000, static_cast<int64_t>(milliseconds));
        legacyDuration = true;
    }
    if (!isUsableDuration(duration))
        raiseBadArchive("VLMorphTarget: the duration is not a finite time of zero or more");

    std::vector<std::shared_ptr<VLMorphTransition>> morphTransitions;
    std::vector<std::shared_ptr<VLMorphTransition>> warpTransitions;
    if (coder.containsValueForKey("VL_morphTransitions") && coder.containsValueForKey("VL_warpTransitions")) {
        morphTransitions = coder.decodeArrayOfClass<VLMorphTransition>("VL_morphTransitions");
        warpTransitions = coder.decodeArrayOfClass<VLMorphTransition>("VL_warpTransitions");
    } else if (coder.containsValueForKey("VL_transitions")) {
        // One list of old: the morph transitions, then the one warp transition.
        morphTransitions = coder.decodeArrayOfClass<VLMorphTransition>("VL_transitions");
        if (!morphTransitions.empty()) {
            warpTransitions.push_back(morphTransitions.back());
            morphTransitions.pop_back();
        }
    }
    const int32_t morphType = coder.decodeInt32("VL_morphType");

    std::vector<std::shared_ptr<VLLayer>> allLayers = layers;
    if (defaultLayer)
        allLayers.push_back(defaultLayer);
    requireDistinct(allLayers, "the layers");
    requireDistinct(curves, "VL_curves");
    requireDistinct(textures, "VL_textures");
    requireDistinct(stacks, "VL_stacks");
    std::vector<std::shared_ptr<VLMorphTransition>> allTransitions = morphTransitions;
    allTransitions.insert(allTransitions.end(), warpTransitions.begin(), warpTransitions.end());
    requireDistinct(allTransitions, "the transitions");

    document_ = nullptr;
    currentTimebaseIndex_ = 0;
    selectedCurveIndices_.clear();
    selectedTransitionIndexes_.clear();
    cachedStartTime_ = YKTimeValueUndefined;
    duration_ = duration;
    needsTimebaseUpdate_ = legacyDuration;
    morphType_ = morphType;

    if (defaultLayer) {
        defaultLayer->setMorphTarget(this);
        defaultLayer_ = std::move(defaultLayer);
    } else {
        createDefaultLayer();
    }
    defaultLayer_->setName(VLLayer::defaultLayerName());
    for (const auto& layer : layers)
        layer->setMorphTarget(this);
    layers_ = std::move(layers);
    textures_ = std::move(textures);
    adoptDecodedStacks(std::move(stacks));
    adoptDecodedTransitions(std::move(morphTransitions), std::move(warpTransitions));

    auto self = std::dynamic_pointer_cast<PMTextureChangeDelegate>(weak_from_this().lock());
    for (const auto& texture : textures_)
        texture->setChangeDelegate(self);
    hasRealTexture_ = true;

    editorChannels_ = {{0, 0}, {1, VLWarpChannel}};
    adoptDecodedCurves(std::move(curves));
    updateStacksFromTextures();
    pi_ = -1;
}

void VLMorphTarget::adoptDecodedStacks(std::vector<std::shared_ptr<VLStack>> stored) {
    // The stored list holds the image stacks, then the warp stack. A list that does not match the textures keeps
    // what it can: the image stacks it has, then the stack each texture carries, then new ones.
    std::vector<std::shared_ptr<VLStack>> list;
    std::shared_ptr<VLStack> warp;
    if (!stored.empty()) {
        warp = stored.back();
        stored.pop_back();
    }
    if (stored.size() != textures_.size() || !warp)
        YKLogWarning("Repairing the stacks of a morph target: {} stored for {} images", stored.size() + (warp ? 1 : 0),
                     textures_.size());
    std::unordered_set<const VLStack*> used;
    if (warp)
        used.insert(warp.get());
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        std::shared_ptr<VLStack> stack;
        if (i < stored.size()) {
            stack = stored[i];
        } else {
            stack = std::dynamic_pointer_cast<VLStack>(textures_[i]->attachmentForKey("stack"));
            if (stack && used.count(stack.get()))
                stack = nullptr;
        }
        if (!stack)
            stack = VLStack::stackWithMorphTarget(this);
        used.insert(stack.get());
        list.push_back(std::move(stack));
    }
    list.push_back(warp ? warp : VLStack::stackWithMorphTarget(this));
    for (const auto& stack : list)
        stack->setMorphTarget(this);
    stacks_ = std::move(list);
}

void VLMorphTarget::adoptDecodedTransitions(std::vector<std::shared_ptr<VLMorphTransition>> morphs,
                                            std::vector<std::shared_ptr<VLMorphTransition>> warps) {
    const uint64_t channelsPerTransition = layers_.size() + 1;
    const uint64_t expectedMorphs = textures_.empty() ? 0 : textures_.size() - 1;
    const uint64_t transitionCount = std::max<uint64_t>(morphs.size(), expectedMorphs) + warps.size() + 1;
    if (transitionCount > maxMotionChannels / channelsPerTransition)
        raiseBadArchive("VLMorphTarget: too many transitions and layers to lay out");

    morphTransitions_ = std::move(morphs);
    warpTransitions_ = std::move(warps);
    // Transition i leads from image i to image i + 1: a list of another length is laid out afresh. The warp
    // transitions do not depend on the images and stay as they were read.
    if (morphTransitions_.size() != expectedMorphs) {
        YKLogWarning("Rebuilding the morph transitions of a morph target: {} stored for {} images",
                     morphTransitions_.size(), textures_.size());
        auto keptWarps = std::move(warpTransitions_);
        createTransitionsFromTextures();
        if (!keptWarps.empty())
            warpTransitions_ = std::move(keptWarps);
    }
    updateTransitionNames();
    for (const auto& transition : transitions())
        transition->setMorphTarget(this); // also gives it a motion channel for every layer
}

void VLMorphTarget::adoptDecodedCurves(std::vector<std::shared_ptr<VLCurve>> curves) {
    // Every point needs one track per stack; missing ones are copied from the point's first track.
    const uint64_t stacks = stacks_.size();
    uint64_t made = 0;
    for (const auto& curve : curves)
        for (const auto& point : curve->points())
            if (auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point); smart && smart->stackCount() < stacks) {
                const auto& first = smart->stacks();
                const uint64_t perTrack = first.empty() ? 1 : std::max<uint64_t>(1, first.front()->coordCount());
                made += (stacks - smart->stackCount()) * perTrack;
                if (made > maxMadeTrackKeyframes)
                    raiseBadArchive("VLMorphTarget: too many point tracks missing to fill in");
            }
    curves_ = std::move(curves);
    for (const auto& curve : curves_) {
        curve->setMorphTarget(this);
        curve->updateToStackCount(stacks);
    }
}

void VLMorphTarget::finishedReadingDocument() {
    for (const auto& curve : curves_)
        curve->checkAndFixTimeIntegrity();
    updateTimebaseNamesFromTextures();
}

void VLMorphTarget::updateTimebaseNamesFromTextures() {
    for (std::size_t i = 0; i < textures_.size(); ++i)
        if (textures_[i]->isMovieTexture() && textures_[i]->timebase())
            textures_[i]->timebase()->setName(channelNameAtIndex(i));
}

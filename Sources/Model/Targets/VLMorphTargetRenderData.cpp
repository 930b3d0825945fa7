// The seam between the editable model and the engine: which images, blend and landmarks make the frame at a time.
#include "VLMorphTarget.h"

#include "NSException.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLMorphTransition.h"
#include "VLStack.h"
#include "VLTextureTime.h"
#include "YKKeyFramedChannel.h"
#include "YKTime.h"
#include "YKTimebase.h"

#include <algorithm>
#include <iterator>

namespace {

// Keeps the blend within 0 to 1, so that both alphas made from it, 1 - blend and blend, stay in
// that range too: 1.2 becomes 1 and -0.1 becomes 0.
float clampedUnit(float value) {
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

/// Appends a curve's landmarks to the list of all curves, moving them: copies would count each landmark's
/// shared owner up and down again, some thousands of times a frame.
void appendMoving(PMLandmarkList& all, PMLandmarkList& own) {
    all.insert(all.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    // The moved-from landmarks are still elements of the list, so it is emptied to keep anyone
    // from reading them.
    own.clear();
}

} // namespace

// Keeps the curves that are active in every stack named, in the order of curves_. An index of -1
// names no stack and its test is passed over.
std::vector<std::shared_ptr<VLCurve>> VLMorphTarget::activeCurvesForTime(_YKTimeValue time, int64_t first,
                                                                         int64_t second, int64_t third) const {
    std::vector<std::shared_ptr<VLCurve>> active;
    for (const auto& curve : curves_) {
        if (first != -1 && !curve->isActiveAtTime(time, first))
            continue;
        // During a hold the first and second index are the same, and the curve is asked only once.
        if (second != first && second != -1 && !curve->isActiveAtTime(time, second))
            continue;
        if (third != -1 && !curve->isActiveAtTime(time, third))
            continue;
        active.push_back(curve);
    }
    return active;
}

// The order of curves_ is kept, and it matters: smart fit takes the first reference as the one
// whose keyframes it searches.
std::vector<std::shared_ptr<VLCurve>> VLMorphTarget::referenceCurvesAtTime(_YKTimeValue time, int64_t which) const {
    std::vector<std::shared_ptr<VLCurve>> references;
    for (const auto& curve : curves_)
        if (curve->isReferenceAtTime(time, which))
            references.push_back(curve);
    return references;
}

// Gives the place of a stack's image in the frame as fractions of the render size. Whatever cannot
// be measured counts as filling the frame, so callers need no failure case.
NSRect VLMorphTarget::normalizedTextureRectForStack(int64_t which, GLContext* context) const {
    const NSRect whole = NSMakeRect(0, 0, 1, 1);
    const auto count = static_cast<int64_t>(textures_.size());
    std::shared_ptr<PMTexture> texture;
    // With three images, 0 to 2 are the images' own stacks and 3 is the warp stack; -1 or 4 leaves
    // the texture null and gives the whole frame.
    if (which >= 0 && which < count)
        texture = textures_[static_cast<std::size_t>(which)];
    else if (which == count && count > 0)
        texture = textures_.front(); // the warp stack is drawn over the first image
    if (!texture || !document_)
        return whole;
    // A texture without a picture (one that could not be read) has no place to measure: fractions of its zero
    // size would make every landmark NaN.
    int native[2] = {0, 0};
    texture->getNativeImageSize(native);
    if (native[0] <= 0 || native[1] <= 0)
        return whole;
    const NSSize size = document_->renderSizeForContext(context);
    // Without a render size there is no frame to take fractions of.
    if (!(size.width > 0) || !(size.height > 0))
        return whole;
    const CGRect rect = texture->placementForRenderSize(CGSize{size.width, size.height}, context).textureRect;
    // For a render size of 1000 by 500, a rectangle at 100, 50 of size 800 by 400 becomes 0.1,
    // 0.1, 0.8, 0.8.
    return NSMakeRect(rect.origin.x / size.width, rect.origin.y / size.height, rect.size.width / size.width,
                      rect.size.height / size.height);
}

PMLandmarkList VLMorphTarget::sourceLandmarksForCurves(const std::vector<std::shared_ptr<VLCurve>>& curves,
                                                       _YKTimeValue time, int64_t which, GLContext* context) const {
    // The place depends on the stack and not on the curve, so it is measured once, ahead of the
    // loop.
    const NSRect rect = normalizedTextureRectForStack(which, context);
    PMLandmarkList landmarks;
    for (const auto& curve : curves) {
        PMLandmarkList own = curve->deriveSourceLandmarksForTime(time, which, rect);
        appendMoving(landmarks, own);
    }
    return landmarks;
}

PMLandmarkList VLMorphTarget::targetLandmarksForCurves(const std::vector<std::shared_ptr<VLCurve>>& curves,
                                                       _YKTimeValue time, int64_t beforeStack, int64_t afterStack,
                                                       const VLMorphTransition* morphTransition,
                                                       const VLMorphTransition* warpTransition, float morphRatio,
                                                       float warpRatio, GLContext* context) const {
    // The two nulls mean that only the blended landmarks are wanted; the destination shape is then
    // derived only when there is a morph transition.
    return transitionLandmarks(curves, time, beforeStack, afterStack, morphTransition, warpTransition, morphRatio,
                               warpRatio, context, nullptr, nullptr);
}

// Blends each curve's shapes into its target landmarks. The lists behind sources and destinations
// may be null; otherwise they are appended to, not cleared, in the same curve order as the result.
PMLandmarkList VLMorphTarget::transitionLandmarks(const std::vector<std::shared_ptr<VLCurve>>& curves,
                                                  _YKTimeValue time, int64_t beforeStack, int64_t afterStack,
                                                  const VLMorphTransition* morphTransition,
                                                  const VLMorphTransition* warpTransition, float morphRatio,
                                                  float warpRatio, GLContext* context, PMLandmarkList* sources,
                                                  PMLandmarkList* destinations) const {
    const NSRect before = normalizedTextureRectForStack(beforeStack, context);
    const NSRect after = normalizedTextureRectForStack(afterStack, context);
    // The warp shape is drawn over the image the warp channel shows, so it takes that image's place.
    const uint64_t wrapTexture = document_ ? document_->textureIndexForWrapChannel() : 0;
    const NSRect warp = normalizedTextureRectForStack(static_cast<int64_t>(wrapTexture), context);
    // The warp stack is the last one. Its index selects the shape, while the place above comes
    // from the image shown.
    const auto warpIndex = static_cast<int64_t>(stacks_.size()) - 1;
    PMLandmarkList landmarks;
    for (const auto& curve : curves) {
        PMLandmarkList source = curve->deriveSourceLandmarksForTime(time, beforeStack, before);
        PMLandmarkList destination;
        // The second shape serves the blend and the caller's own list, so it is skipped when
        // neither asks for it.
        if (morphTransition || destinations)
            destination = curve->deriveSourceLandmarksForTime(time, afterStack, after);
        PMLandmarkList warped;
        if (warpTransition)
            warped = curve->deriveSourceLandmarksForTime(time, warpIndex, warp);
        // Must run before the appends below, which empty the lists it is given pointers to. A null
        // pointer goes with each transition that is absent.
        PMLandmarkList own = curve->deriveTargetLandmarksForMorphRatio(
            morphRatio, warpRatio, time, morphTransition, warpTransition, &source,
            morphTransition ? &destination : nullptr, warpTransition ? &warped : nullptr);
        appendMoving(landmarks, own);
        if (sources)
            appendMoving(*sources, source);
        if (destinations)
            appendMoving(*destinations, destination);
    }
    return landmarks;
}

// Picks the one or two images at this time, then the ratios, the curves, their landmarks and the
// alphas. Textures and alphas run in parallel, one per image; landmarks hold one list per image
// and the blended list last. So a transition gives two textures, two alphas and three landmark
// lists, and a hold gives one, one and two.
VLRenderData VLMorphTarget::getRenderDataForTime(_YKTimeValue time, GLContext* context) {
    if (morphType_ != 0)
        NSException::raise("Morph Type not supported");
    VLRenderData data;
    // A target without any image (only a damaged archive gives one) has nothing to draw.
    if (textures_.empty() || stacks_.size() != textures_.size() + 1)
        return data;

    const _YKTimeValue start = startTime();
    const _YKTimeValue end = endTime();
    // Transition times count from the target's start, so they are compared with this one. Curves
    // and textures take the absolute time, held between start and end.
    const _YKTimeValue local = YKTimeValueSubtract(time, start);
    const _YKTimeValue clamped = YKTimeValueMin(end, YKTimeValueMax(start, time));

    std::size_t a = 0;
    std::size_t b = 0;
    const VLMorphTransition* morph = nullptr;
    bool stopped = false;
    // Transition i joins images i and i + 1, and the first one not yet over decides, so the list
    // must be in time order. With transitions from 0 to 2 s and 3 to 5 s, 1 s morphs image 0 into
    // 1, 2.5 s holds image 1 and 6 s holds image 2. The end is exclusive: at exactly 2 s the hold
    // has begun.
    for (std::size_t i = 0; i < morphTransitions_.size() && !stopped; ++i) {
        const auto& transition = morphTransitions_[i];
        if (YKT_LT(local, transition->startTime())) {
            a = b = i;
            stopped = true;
        } else if (YKT_LT(local, transition->endTime())) {
            a = i;
            b = i + 1;
            morph = transition.get();
            stopped = true;
        }
    }
    if (!stopped)
        a = b = morphTransitions_.size();
    // More transitions than images (a damaged archive): show the last image rather than read past the list.
    const std::size_t last = textures_.size() - 1;
    if (b > last) {
        // With two images, a transition from 1 to 2 ends up as a hold of image 1. The morph is
        // dropped as well, so that it is set only when b is greater than a.
        a = std::min(a, last);
        b = a;
        morph = nullptr;
    }

    // The warp is looked up apart from the morph and can run during a hold. The first transition
    // containing the time wins.
    const VLMorphTransition* warp = nullptr;
    float warpRatio = 0.0f;
    for (const auto& transition : warpTransitions_)
        if (YKT_LTE(transition->startTime(), local) && YKT_LT(local, transition->endTime())) {
            warp = transition.get();
            // The test above puts the start before the end, so the ratio never divides by an empty
            // span.
            warpRatio = static_cast<float>(YKTimeValueRatio(transition->startTime(), transition->endTime(), local));
            break;
        }

    float morphRatio = 0.0f;
    float blend = 0.0f;
    if (morph && YKT_LT(morph->startTime(), morph->endTime())) {
        morphRatio = static_cast<float>(YKTimeValueRatio(morph->startTime(), morph->endTime(), local));
        // The channel is keyed in the transition's own time, 0 to 1, so the ratio serves as the
        // time to read. Without a channel the blend stays 0 and the first image keeps full alpha.
        if (const auto& channel = morph->blendChannel())
            blend = clampedUnit(channel->valueForTime(*YKTime::timeWithReal(morphRatio)));
    }

    const auto ia = static_cast<int64_t>(a);
    const auto ib = static_cast<int64_t>(b);
    // With no warp running, -1 keeps a curve that is off in the warp stack from being dropped.
    const int64_t warpIndex = warp ? static_cast<int64_t>(stacks_.size()) - 1 : -1;
    const auto active = activeCurvesForTime(clamped, ia, ib, warpIndex);

    // Each curve's landmarks in each picture are derived once, for the picture's own list and for the blend.
    PMLandmarkList sources, destinations;
    PMLandmarkList targets = transitionLandmarks(active, clamped, ia, ib, morph, warp, morphRatio, warpRatio, context,
                                                 &sources, b > a ? &destinations : nullptr);
    data.landmarks.push_back(std::move(sources));
    if (b > a)
        data.landmarks.push_back(std::move(destinations));
    // The blended list goes last, after the one or two lists of the images.
    data.landmarks.push_back(std::move(targets));

    // A blend of 0.3 gives alphas 0.7 and 0.3; a hold has blend 0 and a single alpha of 1.
    data.alphas.push_back(1.0f - blend);
    if (b > a)
        data.alphas.push_back(blend);

    // Both ends are included, and b was limited to the last image above, so neither list is read
    // past its end.
    for (std::size_t k = a; k <= b; ++k) {
        const auto& texture = textures_[k];
        // The time is set on the target's own texture object, so a later call that uses the same
        // image sets it anew.
        VLSetTextureTimeForStack(*texture, *stacks_[k], clamped);
        data.textures.push_back(texture);
    }
    return data;
}

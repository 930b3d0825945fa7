// Smart fit: the curves the user did not place follow the ones they placed (the references) by the similarity
// transform that carried the references from a place where everything was set already.
#include "VLMorphTarget.h"

#include "VLCurve.h"
#include "VLPoint.h"
#include "YKAffineMatcher.h"
#include "YKDebug.h"
#include "YKVector2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

/// A debug line: written only with extended logging, as every verbose message.
void smartFitLog(const std::string& message) {
    YKLogVerbose("{}", message);
}

bool contains(const std::vector<std::shared_ptr<VLCurve>>& curves, const std::shared_ptr<VLCurve>& curve) {
    return std::find(curves.begin(), curves.end(), curve) != curves.end();
}

} // namespace

double VLMorphTarget::aspectRatioOfStack(int64_t which) const {
    const auto texture = textureForChannel(static_cast<int32_t>(std::clamp<int64_t>(which, -1, INT32_MAX)));
    const double ratio = texture ? texture->getNativeImageRatio() : 0.0;
    // Control points are normalised on both axes; a stack without a picture (or an empty one) is taken as square.
    return std::isfinite(ratio) && ratio > 0.0 ? ratio : 1.0;
}

void VLMorphTarget::fitNonReferenceCurvesAtTime(_YKTimeValue t, int64_t s, bool skip, bool onlySelectedCurves) {
    std::vector<std::shared_ptr<VLCurve>> references = referenceCurvesAtTime(t, s);
    std::vector<std::shared_ptr<VLCurve>> fitted;
    if (onlySelectedCurves) {
        fitted = selectedCurves();
        std::erase_if(references, [&](const auto& curve) { return contains(fitted, curve); });
    } else {
        for (const auto& curve : curves_)
            if (!contains(references, curve))
                fitted.push_back(curve);
    }
    if (references.empty()) {
        smartFitLog("Smart Fit: Found no reference curves, exiting...");
        return;
    }

    // The reference place: a stack c and time T where the references had been set and every fitted curve is keyed.
    const auto& r0 = references.front();
    auto allKeyedAt = [&](_YKTimeValue time) {
        return std::all_of(fitted.begin(), fitted.end(),
                           [&](const auto& curve) { return curve->isKeyframeAtTime(time, s); });
    };
    std::vector<int64_t> candidates;
    const auto stacks = static_cast<int64_t>(stacks_.size());
    if (!skip && s == stacks - 1) // the warp stack's own earlier shape comes first
        candidates.push_back(s);
    for (int64_t c = 0; c < stacks; ++c)
        if (c != s)
            candidates.push_back(c);
    int64_t place = -1;
    _YKTimeValue placeTime = YKTimeValueUndefined;
    for (int64_t c : candidates) {
        if (c != s && r0->isKeyframeAtTime(t, c)) {
            place = c;
            placeTime = t;
            break;
        }
        const _YKTimeValue before = r0->timeOfKeyframeBefore(t, c);
        if (before.special != YKTimeSpecialNegativeInfinity && !YKT_EQ(before, t) && allKeyedAt(before)) {
            place = c;
            placeTime = before;
            break;
        }
        const _YKTimeValue after = r0->timeOfKeyframeAfter(t, c);
        if (after.special != YKTimeSpecialPositiveInfinity && !YKT_EQ(after, t) && allKeyedAt(after)) {
            place = c;
            placeTime = after;
            break;
        }
    }
    if (place < 0) {
        smartFitLog("Smart Fit: Did not find reference");
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Smart Fit: Found reference: %d %f", static_cast<int>(place),
                  YKTimeValueGetSeconds(placeTime));
    smartFitLog(line);

    const double placeRatio = aspectRatioOfStack(place);
    const double editedRatio = aspectRatioOfStack(s);
    YKAffineMatcher matcher;
    for (const auto& reference : references) {
        const auto from = reference->getCentralControlPointCoordsForTime(placeTime, place);
        const auto to = reference->getCentralControlPointCoordsForTime(t, s);
        for (std::size_t j = 0; j < from.size() && j < to.size(); ++j) {
            const double source[2] = {from[j]->x() * placeRatio, from[j]->y()};
            const double destination[2] = {to[j]->x() * editedRatio, to[j]->y()};
            matcher.addPointWithSourceCoords(source, destination);
        }
    }
    _YKAffineTransform2 transform{};
    if (!matcher.evalAffineTranform(&transform))
        return;
    const double a = transform.scale * std::cos(transform.angle);
    const double b = transform.scale * std::sin(transform.angle);
    for (const auto& curve : fitted)
        for (const auto& point : curve->points()) {
            float coords[2];
            point->getCoords(coords, place, placeTime);
            const double x = coords[0] * placeRatio;
            const double y = coords[1];
            const float moved[2] = {static_cast<float>((a * x - b * y + transform.translation[0]) / editedRatio),
                                    static_cast<float>(b * x + a * y + transform.translation[1])};
            point->setCoords(moved, s, t);
        }
}

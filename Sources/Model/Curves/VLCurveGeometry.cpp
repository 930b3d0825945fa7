/*
 * Computes the geometry of curves kept as a flat point list in groups of three: incoming handle,
 * anchor, outgoing handle, so anchors sit at indexes 1, 4, 7 and so on. Segment work runs from
 * VLBezierSegmentCount through VLBezierSegmentControlPoints to VLBezierPointAtParameter, and the
 * count must be checked first because index wrapping needs a non-empty list. Other functions place
 * handles, move single points and hit-test polylines. VLCurveLandmarks turns points into landmark
 * lists, which VLBlendLandmarks mixes entry by entry, so lists to be blended must come out equally
 * long. The functions share no state; results depend only on the arguments.
 */
#include "VLCurveGeometry.h"

#include "NSException.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Evaluates the cubic by repeated linear blending, with `l` the blend of the two handles that both
// halves use. At t = 0 the result is exactly p0 and at t = 1 exactly p3, so neighbouring segments
// meet without a gap.
VLCoords VLBezierPointAtParameter(const VLCoords& p0, const VLCoords& p1, const VLCoords& p2, const VLCoords& p3,
                                  float t) {
    const float u = 1.0f - t;
    VLCoords result;
    for (int axis = 0; axis < 2; ++axis) {
        const float l = t * p2[axis] + u * p1[axis];
        result[axis] =
            t * (t * (t * p3[axis] + u * p2[axis]) + u * l) + u * (t * l + u * (t * p1[axis] + u * p0[axis]));
    }
    return result;
}

int VLBezierSegmentCount(std::size_t pointCount, bool closed) {
    if (pointCount < 4)
        return 0;
    // Twelve points are four anchors: four segments when closed, three when open, where nothing
    // joins the last anchor to the first.
    return static_cast<int>(pointCount / 3) - (closed ? 0 : 1);
}

// The remainder keeps the sign of `index`, so negative ones are lifted by one count: -1 of 6 gives
// 5. `count` must not be 0, or the remainder divides by zero.
std::size_t VLWrapPointIndex(int64_t index, std::size_t count) {
    const auto n = static_cast<int64_t>(count);
    const int64_t wrapped = index % n;
    return static_cast<std::size_t>(wrapped < 0 ? wrapped + n : wrapped);
}

// Segment s starts at its anchor, index 3s + 1. With 6 points, segment 1 reads 4, 5, 6 and 7,
// which wrap to 4, 5, 0 and 1: the closing segment of a closed curve.
std::array<VLCoords, 4> VLBezierSegmentControlPoints(const std::vector<VLCoords>& points, int64_t segment) {
    std::array<VLCoords, 4> result;
    for (int i = 0; i < 4; ++i)
        result[i] = points[VLWrapPointIndex(3 * segment + 1 + i, points.size())];
    return result;
}

// Tries 51 evenly spaced samples, so the answer is a multiple of 0.02 and not an exact minimum. On
// a tie the smaller parameter wins.
float VLClosestParameterOnSegment(const std::array<VLCoords, 4>& segment, const VLCoords& position) {
    float bestParameter = 0;
    float bestDistance = INFINITY;
    for (int i = 0; i <= 50; ++i) {
        const float t = static_cast<float>(i) / 50.0f;
        const VLCoords p = VLBezierPointAtParameter(segment[0], segment[1], segment[2], segment[3], t);
        const float dx = p[0] - position[0];
        const float dy = p[1] - position[1];
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestParameter = t;
        }
    }
    return bestParameter;
}

namespace {

VLCoords lerp(const VLCoords& a, const VLCoords& b, float t) {
    return {(1.0f - t) * a[0] + t * b[0], (1.0f - t) * a[1] + t * b[1]};
}

float length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

} // namespace

// De Casteljau's construction: the result replaces the two inner handles, and the outer anchors,
// which do not change, are left out. In order it holds handle, handle, new anchor, handle, handle.
// For x values 0, 0, 1, 1 at t = 0.5 it gives 0, 0.25, 0.5, 0.75, 1.
std::array<VLCoords, 5> VLSplitBezierSegment(const std::array<VLCoords, 4>& s, float t) {
    const VLCoords q0 = lerp(s[0], s[1], t);
    const VLCoords q1 = lerp(s[1], s[2], t);
    const VLCoords q2 = lerp(s[2], s[3], t);
    const VLCoords r0 = lerp(q0, q1, t);
    const VLCoords r1 = lerp(q1, q2, t);
    return {q0, r0, lerp(r0, r1, t), r1, q2};
}

// Lays each handle parallel to the line between the neighbouring anchors, at 0.4 of the distance
// to the neighbour on its side. With anchors (0, 0), (1, 1), (2, 0), the middle one gets handles
// near (0.43, 1) and (1.57, 1). Only handles are written and only anchors read, so the order of
// the loop does not affect the result.
std::vector<std::size_t> VLPlaceAutoBezierHandles(std::vector<VLCoords>& points, bool closed) {
    std::vector<std::size_t> visited;
    const std::size_t n = points.size();
    // A closed curve runs three past the end, wrapping round to the first group skipped at the
    // start. An open one leaves its first and last groups alone, as their anchors lack a neighbour
    // on one side: with 9 points only handles 3 and 5 are placed.
    const int64_t end = closed ? static_cast<int64_t>(n) + 3 : static_cast<int64_t>(n) - 3;
    if (n <= 5 || end <= 3)
        return visited;
    auto at = [&](int64_t index) -> VLCoords& { return points[VLWrapPointIndex(index, n)]; };
    for (int64_t g = 3; g < end; ++g) {
        const int64_t kind = g % 3;
        if (kind == 1)
            continue; // an anchor
        // The outgoing handle (kind 2) belongs to the anchor before it, the incoming one (kind 0) to the one after.
        const int64_t b = kind == 2 ? g - 1 : g + 1;
        const VLCoords anchor = at(b);
        const VLCoords previous = at(b - 3);
        const VLCoords next = at(b + 3);
        const float cx = next[0] - previous[0];
        const float cy = next[1] - previous[1];
        const float chord = length(cx, cy);
        const VLCoords& neighbour = kind == 2 ? next : previous;
        const float distance = length(neighbour[0] - anchor[0], neighbour[1] - anchor[1]);
        // In a closed curve of two anchors, previous and next are the same point, so the chord is
        // 0 and gives no direction; the handle then stays put.
        if (chord > 0 && distance > 0) {
            const float sign = kind == 2 ? 1.0f : -1.0f;
            at(g) = {anchor[0] + sign * (cx / chord * (0.4f * distance)),
                     anchor[1] + sign * (cy / chord * (0.4f * distance))};
        }
        // Handles left in place are reported too, so the list tells which were considered, not
        // which moved.
        visited.push_back(VLWrapPointIndex(g, n));
    }
    return visited;
}

VLCoords VLTranslateCoords(const VLCoords& anchor, const VLCoords& offset) {
    return {anchor[0] + offset[0], anchor[1] + offset[1]};
}

VLCoords VLScaleCoords(const VLCoords& anchor, const CGRect& from, const CGRect& to) {
    float sx = 1, sy = 1;
    // If either side of `from` is 0, both factors stay 1 and the point only moves with the origin.
    if (from.size.width != 0 && from.size.height != 0) {
        sx = static_cast<float>(to.size.width / from.size.width);
        sy = static_cast<float>(to.size.height / from.size.height);
    }
    return {static_cast<float>((anchor[0] - from.origin.x) * sx + to.origin.x),
            static_cast<float>((anchor[1] - from.origin.y) * sy + to.origin.y)};
}

// The angle is in radians. x is stretched by `imageRatio` before turning and shrunk back after, so
// that both axes share one unit and shapes keep their form. With ratio 2, a quarter turn about the
// origin takes (0.25, 0) to (0, 0.5). The ratio must not be 0.
VLCoords VLRotateCoords(const VLCoords& anchor, float angle, const VLCoords& center, float imageRatio) {
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float dx = (anchor[0] - center[0]) * imageRatio;
    const float dy = anchor[1] - center[1];
    return {(c * dx - s * dy) / imageRatio + center[0], s * dx + c * dy + center[1]};
}

// Answers the first edge within 2 units of the position, measured after scaling by `imageSize`.
// `o` is the projection onto the edge times its length, so 0 to d2 spans the edge, and positions
// beyond its ends miss. For an edge from (0, 0) to (10, 0) and the position (5, 1.5), o is 50, d2
// is 100 and the squared distance is 2.25, a hit.
int VLPolylineHitIndex(const std::vector<VLCoords>& points, const VLCoords& position, const VLCoords& imageSize) {
    if (points.size() < 2)
        return -1;
    const float px = position[0] * imageSize[0];
    const float py = position[1] * imageSize[1];
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const float ax = points[i][0] * imageSize[0], ay = points[i][1] * imageSize[1];
        const float bx = points[i + 1][0] * imageSize[0], by = points[i + 1][1] * imageSize[1];
        const float ex = px - ax, ey = py - ay;
        const float dx = bx - ax, dy = by - ay;
        const float o = ex * dx + ey * dy;
        const float d2 = dx * dx + dy * dy;
        // A zero-length edge never hits: 0 <= o <= 0 holds, but the distance test would divide by zero.
        if (d2 > 0 && o >= 0 && o <= d2 && ex * ex + ey * ey - o * o / d2 <= 4)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

PMLandmark makeLandmark(const VLCoords& p, float z, const float rgb[3], bool first, bool closing) {
    const float coords[3] = {p[0], p[1], z};
    PMLandmark landmark(coords, first, closing);
    landmark.setRGB(rgb);
    return landmark;
}

// The list the engine takes, its landmarks made in one allocation that each entry shares: a drawn frame derives
// several lists of hundreds of landmarks for every curve, and one allocation a landmark cost more than the rest.
PMLandmarkList sharedLandmarks(std::vector<PMLandmark>&& made) {
    const auto block = std::make_shared<std::vector<PMLandmark>>(std::move(made));
    PMLandmarkList landmarks;
    landmarks.reserve(block->size());
    // Each entry points into the block and shares its ownership, so one surviving landmark keeps
    // the whole block alive. The vector must not grow from here on, or these pointers would
    // dangle.
    for (PMLandmark& landmark : *block)
        landmarks.emplace_back(block, &landmark);
    return landmarks;
}

} // namespace

// Polygons give one landmark per point, in white whatever `rgb` says, and a closed one repeats its
// first point with the closing flag.
PMLandmarkList VLCurveLandmarks(const std::vector<VLCoords>& points, bool bezier, bool closed, int subdivisions,
                                float z, const float rgb[3]) {
    std::vector<PMLandmark> landmarks;
    const std::size_t n = points.size();
    if (!bezier) {
        static const float white[3] = {1, 1, 1};
        for (std::size_t i = 0; i < n; ++i)
            landmarks.push_back(makeLandmark(points[i], z, white, i == 0, false));
        if (closed && n >= 3)
            landmarks.push_back(makeLandmark(points[0], z, white, false, true));
        return sharedLandmarks(std::move(landmarks));
    }
    const int segments = VLBezierSegmentCount(n, closed);
    if (segments < 1)
        return {};
    landmarks.reserve(std::size_t(segments) * std::size_t(std::max(subdivisions + 1, 0)) + 2);
    for (int s = 0; s < segments; ++s) {
        const auto p = VLBezierSegmentControlPoints(points, s);
        for (int j = 0; j <= subdivisions; ++j) {
            // t stops short of 1, because the next segment's first sample is the shared anchor.
            // With 3 subdivisions t is 0, 0.25, 0.5 and 0.75, so two segments give 8 landmarks
            // plus the end anchor.
            const float t = static_cast<float>(j) / static_cast<float>(subdivisions + 1);
            landmarks.push_back(
                makeLandmark(VLBezierPointAtParameter(p[0], p[1], p[2], p[3], t), z, rgb, landmarks.empty(), false));
        }
    }
    // The end anchor of the last segment closes the path; a one-segment curve ends on its last sample instead,
    // and a three-segment one repeats its first anchor as well. Stored documents were warped with exactly these
    // landmarks, so both shapes stay as they are.
    if (segments >= 2)
        landmarks.push_back(makeLandmark(points[VLWrapPointIndex(3 * static_cast<int64_t>(segments) + 1, n)], z, rgb,
                                         landmarks.empty(), closed));
    if (segments == 3)
        landmarks.push_back(makeLandmark(points[1], z, rgb, true, false));
    return sharedLandmarks(std::move(landmarks));
}

PMLandmarkList VLBlendLandmarks(const PMLandmarkList* source, const PMLandmarkList* destination,
                                const PMLandmarkList* warp, float morphWeight, float warpWeight, float z) {
    // Raised before anything is built, since the loop indexes every list by the source's size.
    // Without a source nothing is compared and the result is empty.
    if ((source && destination && source->size() != destination->size()) ||
        (source && warp && source->size() != warp->size()))
        NSException::raise("Count mismatch", "Source / Destination / Warp arrays of different count");
    if (!source)
        return {};
    std::vector<PMLandmark> result;
    result.reserve(source->size());
    const float m = morphWeight;
    const double w = warpWeight;
    // The morph is mixed first and the warp laid over it: s = 2, d = 4, m = 0.5 give 3, and a warp
    // value of 10 at weight 0.1 makes that 3.7. A list not given counts as zeros, so the source
    // comes through unchanged only if that list's weight is 0.
    auto blend = [&](float s, float d, float wv) {
        const float inner = d * m + s * (1.0f - m);
        return static_cast<float>(wv * w + inner * (1.0 - w));
    };
    for (std::size_t i = 0; i < source->size(); ++i) {
        float s[3], d[3] = {0, 0, 0}, wp[3] = {0, 0, 0};
        float sRGB[3], dRGB[3] = {0, 0, 0}, wRGB[3] = {0, 0, 0};
        (*source)[i]->getCoords(s);
        (*source)[i]->getRGB(sRGB);
        if (destination) {
            (*destination)[i]->getCoords(d);
            (*destination)[i]->getRGB(dRGB);
        }
        if (warp) {
            (*warp)[i]->getCoords(wp);
            (*warp)[i]->getRGB(wRGB);
        }
        // Depth is taken from `z`, not blended from the lists.
        const float coords[3] = {blend(s[0], d[0], wp[0]), blend(s[1], d[1], wp[1]), z};
        const float rgb[3] = {blend(sRGB[0], dRGB[0], wRGB[0]), blend(sRGB[1], dRGB[1], wRGB[1]),
                              blend(sRGB[2], dRGB[2], wRGB[2])};
        PMLandmark& landmark = result.emplace_back(coords, (*source)[i]->isFirst(), false);
        landmark.setRGB(rgb);
    }
    return sharedLandmarks(std::move(result));
}

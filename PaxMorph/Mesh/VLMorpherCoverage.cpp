#include "VLMorpherCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

// Depths this close to the ends of the range could be clipped or pressed against the far plane.
constexpr double kDepthMargin = 0.01;
// Rounding steps of single precision the projection and the viewport transform may take on a coordinate on its
// way to the rasteriser (two multiplications and two additions, each at most half a step, with room to spare).
constexpr double kTransformSteps = 8;
// What the height must keep beyond the worst the rounding and snapping can take from it.
constexpr double kHeightMargin = 1.25;

struct Point {
    double x, y;
};

Point targetOf(const _VLMorpher& record, int index) {
    const _VLVertex& v = record.vertices[size_t(index)];
    return {double(float(v.target[0])), double(float(v.target[1]))};
}

double squaredDistance(Point a, Point b) {
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

double cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// One step of single precision at `magnitude`: how far apart two floats of that size can be.
double floatStep(double magnitude) {
    int exponent = 0;
    std::frexp(std::max(magnitude, 1.0), &exponent);
    return std::ldexp(1.0, exponent - 24);
}

// How far a corner at coordinates up to `magnitude` pixels can move on its way to the rasteriser: the
// transform's rounding and half a sub-pixel step, along each axis.
double cornerMove(double magnitude, int subpixelBits) {
    const double snap = std::ldexp(0.5, -subpixelBits);
    return std::sqrt(2.0) * (snap + kTransformSteps * floatStep(magnitude));
}

// Whether a triangle keeps its side however each corner moves by up to `move`. Its height onto its longest edge
// has its foot between that edge's ends (the two angles beside that edge are acute), where the edge moves by no
// more than its ends do; the corner and the foot then close in by at most 2 `move`. The edge also turns, by an
// angle whose sine is at most 2 `move` over its shortened length, which shortens the height by the cosine.
bool keepsItsSide(double area2, double longestSquared, double move) {
    const double longest = std::sqrt(longestSquared);
    if (!(longest > 4 * move))
        return false; // so small that moving its corners could turn it any way
    const double sine = 2 * move / (longest - 2 * move);
    const double height = std::abs(area2) / longest;
    return height * std::sqrt(1 - sine * sine) >= kHeightMargin * 2 * move;
}

// The triangles with their corners reordered where needed so that all turn from x towards y at their targets
// (the mesh keeps no common winding); false when a corner is missing or out of depth, or a triangle is too thin
// to keep its side. The corners move on the device's grid, `scale` device pixels to a unit of the targets.
bool turnedAlike(const _VLMorpher& record, int subpixelBits, double scale, double offset,
                 std::vector<_VLTriangle>& turned) {
    turned.clear();
    turned.reserve(record.triangles.size());
    // The projection scales by the render size, so its rounding grows with that as well as with the coordinates.
    const double frameMagnitude =
        std::max(std::abs(double(record.renderSize[0])), std::abs(double(record.renderSize[1])));
    for (const _VLTriangle& triangle : record.triangles) {
        Point p[3];
        double magnitude = frameMagnitude;
        for (int k = 0; k < 3; ++k) {
            const int index = triangle.v[k];
            if (index < 0 || size_t(index) >= record.vertices.size())
                return false;
            const double z = double(float(record.vertices[size_t(index)].target[2]));
            if (!(z > VLMorpherFarthestDepth + kDepthMargin && z < VLMorpherNearestDepth - kDepthMargin))
                return false;
            p[k] = targetOf(record, index);
            if (!std::isfinite(p[k].x) || !std::isfinite(p[k].y))
                return false; // a corner nobody can place
            magnitude = std::max({magnitude, std::abs(p[k].x), std::abs(p[k].y)});
        }
        const double area2 = cross(p[0], p[1], p[2]);
        const double longestSquared =
            std::max({squaredDistance(p[0], p[1]), squaredDistance(p[1], p[2]), squaredDistance(p[2], p[0])});
        if (!keepsItsSide(area2, longestSquared, cornerMove(scale * magnitude + offset, subpixelBits) / scale))
            return false;
        turned.push_back(area2 > 0 ? triangle : _VLTriangle{{triangle.v[0], triangle.v[2], triangle.v[1]}});
    }
    return true;
}

} // namespace

// With every triangle turned alike, the number of triangles over a point is the winding number of
// the edges that do not cancel (an edge taken both ways by two neighbours cancels) around it. When those edges
// form one convex loop, that number is 1 inside and 0 outside: nothing is covered twice, however the triangles
// are listed. A fold shows as a triangle turned against its neighbours, whose shared edges then do not cancel.
bool VLMorpherTargetMeshCoversOnce(const _VLMorpher& record, int subpixelBits, double devicePixelsPerUnit,
                                   double deviceOffset) {
    if (!(devicePixelsPerUnit > 0) || !std::isfinite(devicePixelsPerUnit) || !std::isfinite(deviceOffset))
        return false;
    std::vector<_VLTriangle> turned;
    if (record.triangles.empty() ||
        !turnedAlike(record, subpixelBits, devicePixelsPerUnit, std::abs(deviceOffset), turned))
        return false;

    // The edges grouped by their lower corner (corners are dense indices, so a counting pass places them), each
    // as its higher corner with the way it is taken in the lowest bit (0 from the lower corner to the higher).
    const size_t corners = record.vertices.size();
    std::vector<uint32_t> groupStart(corners + 1, 0);
    for (const _VLTriangle& triangle : turned)
        for (int k = 0; k < 3; ++k)
            ++groupStart[size_t(std::min(triangle.v[k], triangle.v[(k + 1) % 3])) + 1];
    for (size_t c = 0; c < corners; ++c)
        groupStart[c + 1] += groupStart[c];
    std::vector<uint32_t> filled(groupStart.begin(), groupStart.end() - 1);
    std::vector<uint64_t> edges(turned.size() * 3);
    for (const _VLTriangle& triangle : turned)
        for (int k = 0; k < 3; ++k) {
            const int from = triangle.v[k], to = triangle.v[(k + 1) % 3];
            const bool down = from > to;
            edges[filled[size_t(down ? to : from)]++] = uint64_t(uint32_t(down ? from : to)) << 1 | uint64_t(down);
        }

    // The outline: each edge taken one way once more than the other, as from-to pairs in that way.
    std::vector<std::pair<int, int>> outline;
    for (size_t low = 0; low < corners; ++low) {
        const auto begin = edges.begin() + groupStart[low], end = edges.begin() + groupStart[low + 1];
        std::sort(begin, end); // a handful: the triangles round one corner
        for (auto i = begin; i != end;) {
            const uint64_t high = *i >> 1;
            std::ptrdiff_t up = 0, down = 0;
            for (; i != end && *i >> 1 == high; ++i)
                ++(*i & 1 ? down : up);
            if (std::abs(up - down) > 1)
                return false;
            if (up - down == 1)
                outline.emplace_back(int(low), int(high));
            else if (down - up == 1)
                outline.emplace_back(int(high), int(low));
        }
    }
    if (outline.size() < 3)
        return false;

    // One loop through all of them, each corner turning left (or going straight on), once round in all.
    std::vector<int> next(record.vertices.size(), -1);
    for (const auto& [from, to] : outline) {
        if (next[size_t(from)] != -1)
            return false;
        next[size_t(from)] = to;
    }
    const int start = outline.front().first;
    int previous = start, current = next[size_t(start)];
    double turning = 0;
    for (size_t steps = 1; steps <= outline.size(); ++steps) {
        if (current < 0)
            return false;
        const int following = next[size_t(current)];
        if (following < 0)
            return false;
        const Point a = targetOf(record, previous), b = targetOf(record, current), c = targetOf(record, following);
        const double turn = cross(a, b, c);
        const double ahead = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (turn < 0 || (turn == 0 && !(ahead > 0)))
            return false;
        turning += std::atan2(turn, ahead);
        if (current == start)
            return steps == outline.size() && std::abs(turning - 2 * std::numbers::pi) < 0.1;
        previous = current;
        current = following;
    }
    return false;
}

/*
 * Finds runs of neighbouring long thin triangles, joins each run into a fan and tries to place one
 * extra vertex at the fan's mean position. The back references are refreshed first, because a fan
 * grows from edge to edge through the triangles listed at a vertex. Grouping finishes before the
 * first vertex is appended. Each centroid is then located in the mesh afresh, and its depth and
 * colour are blended from the triangle it falls in.
 */
#include "VLMorpherDependent.h"

#include "YKGeometry.h"

#include <cmath>
#include <cstdio>

bool VLMorpherAddDependentVertex(_VLMorpher* record, double x, double y) {
    const double q[2] = {x, y};
    _VLLocation where;
    if (!VLMorpherLocatePoint(record, q, 0, 0.001, &where) || where.triangle >= int(record->triangles.size())) {
        std::fputs("Could not add dependent vertex !", stdout);
        return false;
    }
    const int* corners = record->triangles[size_t(where.triangle)].v;
    const _VLVertex& v0 = record->vertices[size_t(corners[0])];
    const _VLVertex& v1 = record->vertices[size_t(corners[1])];
    const _VLVertex& v2 = record->vertices[size_t(corners[2])];
    double lambda[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    const double det = (v1.source[0] - v0.source[0]) * (v2.source[1] - v0.source[1]) -
                       (v2.source[0] - v0.source[0]) * (v1.source[1] - v0.source[1]);
    // A zero-area triangle (a point on the frame's edge) has no barycentric coordinates; its corners' mean
    // keeps the depth and colour finite.
    if (det != 0) {
        // Each weight is a signed area over the whole triangle's, so the signs cancel and either
        // winding works. For corners (0,0), (4,0), (0,4) and the point (1,1), det is 16 and the
        // weights are 0.5, 0.25 and 0.25.
        lambda[1] =
            ((x - v0.source[0]) * (v2.source[1] - v0.source[1]) - (v2.source[0] - v0.source[0]) * (y - v0.source[1])) /
            det;
        lambda[2] =
            ((v1.source[0] - v0.source[0]) * (y - v0.source[1]) - (x - v0.source[0]) * (v1.source[1] - v0.source[1])) /
            det;
        lambda[0] = 1 - lambda[1] - lambda[2];
    }
    const _VLVertex* v[3] = {&v0, &v1, &v2};
    double z = 0;
    float colour[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        z += lambda[k] * v[k]->source[2];
        for (int c = 0; c < 3; ++c)
            colour[c] += float(lambda[k] * v[k]->colour[c]);
    }
    // Position and colour are local copies, so no reference into the vertex array is needed once
    // the append may move it.
    const double position[3] = {x, y, z};
    VLMorpherAddVertex(record, position, position, colour);
    return true;
}

int VLMorpherThinCorner(const _VLMorpher* record, int triangle, double threshold) {
    const int* corners = record->triangles[size_t(triangle)].v;
    const double* P0 = record->vertices[size_t(corners[0])].source;
    const double* P1 = record->vertices[size_t(corners[1])].source;
    const double* P2 = record->vertices[size_t(corners[2])].source;
    const double u0[2] = {P1[0] - P0[0], P1[1] - P0[1]}, v0[2] = {P2[0] - P0[0], P2[1] - P0[1]};
    const double u1[2] = {P0[0] - P1[0], P0[1] - P1[1]}, v1[2] = {P2[0] - P1[0], P2[1] - P1[1]};
    // Two angles are measured, without their sign, and the third is what remains of pi. Angles of
    // 0.1 and 1.5 leave about 1.54, so a threshold of 0.2 returns corner 0.
    const double angles[3] = {std::fabs(YKSignedAngleBetweenVectors(u0, v0)),
                              std::fabs(YKSignedAngleBetweenVectors(u1, v1)), 0};
    const double all[3] = {angles[0], angles[1], 3.141592653589793 - angles[0] - angles[1]};
    int smallest = 0;
    for (int k = 1; k < 3; ++k)
        if (all[k] <= all[smallest])
            smallest = k;
    return all[smallest] < threshold ? smallest : -1;
}

void VLMorpherGrowFan(_VLMorpher* record, PMTriangleFan& fan, int side, std::vector<uint8_t>& visited,
                      double threshold) {
    for (;;) {
        const int u = fan.sideEdge[side][0], v = fan.sideEdge[side][1];
        const int last = fan.lastTriangle[side];
        bool joined = false;
        for (int b : record->backRefs[size_t(u)].triangles) {
            if (b == last)
                continue;
            const int* corners = record->triangles[size_t(b)].v;
            if (corners[0] != v && corners[1] != v && corners[2] != v)
                continue;
            // A triangle already claimed or examined ends this side, so no triangle joins two
            // fans. The loop must end too, since each round that continues marks a new triangle.
            if (visited[size_t(b)])
                return;
            const int a = VLMorpherThinCorner(record, b, threshold);
            if (a < 0)
                continue;
            // The next edge runs through the thin corner. If that corner lies on the crossed edge,
            // x must be the corner off it: with corners 5, 8, 9, edge (5, 8) and thin corner 5, x
            // starts as 8, becomes 9, and the side moves on to edge (9, 5).
            int x = corners[(a + 1) % 3];
            if (x == u || x == v)
                x = corners[(a + 2) % 3];
            fan.lastTriangle[side] = b;
            fan.sideEdge[side][0] = x;
            fan.sideEdge[side][1] = corners[a];
            fan.members.push_back(b);
            visited[size_t(b)] = 1;
            joined = true;
            break;
        }
        if (!joined)
            return;
    }
}

void VLMorpherFanCentroid(const PMTriangleFan& fan, double out[2], const _VLMorpher* record) {
    double x = 0, y = 0;
    for (int t : fan.members)
        for (int corner : record->triangles[size_t(t)].v) {
            x += record->vertices[size_t(corner)].source[0];
            y += record->vertices[size_t(corner)].source[1];
        }
    const double count = 3.0 * double(fan.members.size());
    out[0] = x / count;
    out[1] = y / count;
}

void VLMorpherTesselateFans(_VLMorpher* record, double threshold) {
    VLMorpherUpdateBackRefs(record);
    _VLDependentScratch& scratch = record->dependent;
    const size_t triangleCount = record->triangles.size();
    scratch.visited.assign(triangleCount, 0);
    size_t fanCount = 0;
    for (size_t i = 0; i < triangleCount; ++i) {
        if (scratch.visited[i])
            continue;
        scratch.visited[i] = 1;
        const int a = VLMorpherThinCorner(record, int(i), threshold);
        if (a < 0)
            continue;
        // Fans are reused between calls together with their member storage; only the first
        // fanCount entries belong to this call.
        if (scratch.fans.size() <= fanCount)
            scratch.fans.emplace_back();
        PMTriangleFan& fan = scratch.fans[fanCount++];
        const int* corners = record->triangles[i].v;
        // Both sides start at the thin corner, along the two edges that meet there. The seed
        // counts as the last triangle of both, so the first step cannot turn back into it.
        fan.sideEdge[1][0] = corners[a];
        fan.sideEdge[1][1] = corners[(a + 1) % 3];
        fan.sideEdge[0][0] = corners[a];
        fan.sideEdge[0][1] = corners[(a + 2) % 3];
        fan.lastTriangle[0] = fan.lastTriangle[1] = int(i);
        fan.members.clear();
        fan.members.push_back(int(i));
        VLMorpherGrowFan(record, fan, 1, scratch.visited, threshold);
        VLMorpherGrowFan(record, fan, 0, scratch.visited, threshold);
    }
    for (size_t f = 0; f < fanCount; ++f) {
        double centroid[2];
        VLMorpherFanCentroid(scratch.fans[f], centroid, record);
        // The result is not needed: a centroid too close to a corner simply leaves its fan without
        // a vertex.
        VLMorpherAddDependentVertex(record, centroid[0], centroid[1]);
    }
}

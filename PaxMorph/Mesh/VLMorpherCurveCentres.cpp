#include "VLMorpherDependent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kScanLines = 26;

/// Line k of 26 across a size: size * k as a whole number, in 64 bits because render sizes the morpher
/// accepts (up to 1e9 pixels) times 25 overflow an int.
float scanLine(int size, int k) {
    return float(int64_t(size) * k) / 26.0f;
}

/// Lists, line by line, the segments each scan line of one axis may cross, in segment order: one pass over the
/// segments instead of one per line.
void bucketSegments(_VLMorpher* record, int axis) {
    _VLDependentScratch& scratch = record->dependent;
    const int size = record->renderSize[axis];
    int lineStart[kScanLines + 1] = {};
    auto lineRange = [&](const _VLSegment& segment, int& first, int& last) {
        const double a = record->vertices[size_t(segment.from)].source[axis];
        const double b = record->vertices[size_t(segment.to)].source[axis];
        first = 0, last = kScanLines - 1;
        if (segment.path < 0 || !std::isfinite(a) || !std::isfinite(b)) {
            first = 1, last = 0;
            return;
        }
        if (size > 0) { // a margin of one line around the exact test below
            const double lo = std::clamp(std::min(a, b) * kScanLines / size, -2.0, kScanLines + 2.0);
            const double hi = std::clamp(std::max(a, b) * kScanLines / size, -2.0, kScanLines + 2.0);
            first = std::max(0, int(std::floor(lo)) - 1);
            last = std::min(kScanLines - 1, int(std::ceil(hi)) + 1);
        }
    };
    for (const _VLSegment& segment : record->segments) {
        int first, last;
        lineRange(segment, first, last);
        for (int k = first; k <= last; ++k)
            ++lineStart[k + 1];
    }
    for (int k = 0; k < kScanLines; ++k)
        lineStart[k + 1] += lineStart[k];
    std::copy(lineStart, lineStart + kScanLines + 1, scratch.lineStart);
    scratch.lineSegments.resize(size_t(lineStart[kScanLines]));
    for (size_t s = 0; s < record->segments.size(); ++s) {
        int first, last;
        lineRange(record->segments[s], first, last);
        for (int k = first; k <= last; ++k)
            scratch.lineSegments[size_t(lineStart[k]++)] = int(s);
    }
}

/// Midpoints of every path that the scan lines of one axis cross exactly twice, collected line by line.
/// axis 0: vertical lines x = c; axis 1: horizontal lines y = c.
void collectMidpoints(_VLMorpher* record, int axis) {
    _VLDependentScratch& scratch = record->dependent;
    std::vector<_VLCentreEntry>& entries = scratch.entries[axis];
    entries.clear();
    const int across = 1 - axis;
    const int size = record->renderSize[axis];
    bucketSegments(record, axis);
    for (int k = 0; k < kScanLines; ++k) {
        const float c = scanLine(size, k);
        std::vector<_VLInterPoint>& crossings = scratch.crossings;
        crossings.clear();
        int maxPath = -1;
        for (int p = scratch.lineStart[k]; p < scratch.lineStart[k + 1]; ++p) {
            const _VLSegment& segment = record->segments[size_t(scratch.lineSegments[size_t(p)])];
            const double* e1 = record->vertices[size_t(segment.from)].source;
            const double* e2 = record->vertices[size_t(segment.to)].source;
            // Strictly opposite sides: an endpoint exactly on the line is no crossing.
            if (!((double(c) - e1[axis]) * (double(c) - e2[axis]) < 0))
                continue;
            const float other =
                float(e1[across] + (e2[across] - e1[across]) * (double(c) - e1[axis]) / (e2[axis] - e1[axis]));
            _VLInterPoint point;
            point.x = axis == 0 ? c : other;
            point.y = axis == 0 ? other : c;
            point.path = segment.path;
            crossings.push_back(point);
            maxPath = std::max(maxPath, segment.path);
        }
        if (crossings.size() < 2)
            continue;
        std::sort(crossings.begin(), crossings.end(), axis == 0 ? VLInterPointLessY : VLInterPointLessX);
        if (scratch.pairCount.size() < size_t(maxPath) + 1)
            scratch.pairCount.resize(size_t(maxPath) + 1);
        for (const _VLInterPoint& point : crossings)
            scratch.pairCount[size_t(point.path)] = 0;
        for (size_t j = 0; j + 1 < crossings.size(); ++j)
            if (crossings[j].path == crossings[j + 1].path)
                ++scratch.pairCount[size_t(crossings[j].path)];
        const size_t lineStart = entries.size();
        for (size_t j = 0; j + 1 < crossings.size(); ++j) {
            const _VLInterPoint& a = crossings[j];
            const _VLInterPoint& b = crossings[j + 1];
            if (a.path != b.path || scratch.pairCount[size_t(a.path)] != 1)
                continue;
            _VLCentreEntry entry{a.path, k, 0, 0};
            if (axis == 0) {
                entry.x = c;
                entry.y = (a.y + b.y) / 2.0f;
            } else {
                entry.x = (a.x + b.x) / 2.0f;
                entry.y = c;
            }
            entries.push_back(entry);
        }
        std::sort(entries.begin() + long(lineStart), entries.end(),
                  [](const _VLCentreEntry& a, const _VLCentreEntry& b) { return a.path < b.path; });
    }
}

/// Splits the midpoints of one axis into midlines: runs of one path on consecutive lines. Listed in the order
/// they close (the line after their last point, or the last line), then by path; single points are dropped.
void buildMidlines(_VLDependentScratch& scratch, int axis) {
    std::vector<_VLCentreEntry>& entries = scratch.entries[axis];
    std::sort(entries.begin(), entries.end(), [](const _VLCentreEntry& a, const _VLCentreEntry& b) {
        return a.path != b.path ? a.path < b.path : a.line < b.line;
    });
    std::vector<_VLMidline>& midlines = scratch.midlines[axis];
    midlines.clear();
    size_t i = 0;
    while (i < entries.size()) {
        size_t j = i + 1;
        while (j < entries.size() && entries[j].path == entries[i].path && entries[j].line == entries[j - 1].line + 1)
            ++j;
        if (j - i > 1) {
            const int closeLine = std::min(entries[j - 1].line + 1, kScanLines - 1);
            midlines.push_back({entries[i].path, closeLine, int(i), int(j - i)});
        }
        i = j;
    }
    std::sort(midlines.begin(), midlines.end(), [](const _VLMidline& a, const _VLMidline& b) {
        return a.closeLine != b.closeLine ? a.closeLine < b.closeLine : a.path < b.path;
    });
}

/// The first crossing of two midlines, scanning P's segments and, for each, Q's segments in order.
bool firstCrossing(const _VLCentreEntry* P, int pCount, const _VLCentreEntry* Q, int qCount, _VLInterPoint& out) {
    for (int i = 1; i < pCount; ++i) {
        const double px = P[i - 1].x, py = P[i - 1].y;
        const double rx = double(P[i].x) - px, ry = double(P[i].y) - py;
        for (int j = 1; j < qCount; ++j) {
            const double qx = Q[j - 1].x, qy = Q[j - 1].y;
            const double ux = double(Q[j].x) - qx, uy = double(Q[j].y) - qy;
            const double cross = rx * uy - ry * ux;
            if (cross == 0)
                continue;
            const double wx = qx - px, wy = qy - py;
            const double s = (wx * uy - wy * ux) / cross;
            const double w = (wx * ry - wy * rx) / cross;
            if (s >= 0 && s < 1 && w >= 0 && w < 1) {
                out.x = float(px + s * rx);
                out.y = float(py + s * ry);
                return true;
            }
        }
    }
    return false;
}

} // namespace

void VLMorpherAddCurveCentreVertices(_VLMorpher* record) {
    _VLDependentScratch& scratch = record->dependent;
    for (int axis = 0; axis < 2; ++axis) {
        collectMidpoints(record, axis);
        buildMidlines(scratch, axis);
    }
    scratch.centres.clear();
    for (const _VLMidline& p : scratch.midlines[0])
        for (const _VLMidline& q : scratch.midlines[1]) {
            if (p.path != q.path)
                continue;
            _VLInterPoint point{0, 0, p.path};
            if (firstCrossing(&scratch.entries[0][size_t(p.first)], p.count, &scratch.entries[1][size_t(q.first)],
                              q.count, point))
                scratch.centres.push_back(point);
        }
    for (const _VLInterPoint& centre : scratch.centres)
        VLMorpherAddDependentVertex(record, centre.x, centre.y);
}

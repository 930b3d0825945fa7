// The mesh of one warp pass (frame and Delaunay insertion of the landmarks, exact predicates included) beside
// CGAL's Delaunay_triangulation_2 with exact predicates and inexact constructions, given the same points
// (the landmarks and the four frame corners) as one range. Goal: ours no slower at 1,000 and 10,000 landmarks.

#include "CurveLandmarks.h"
#include "VLMorpherWarp.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CGALDelaunay = CGAL::Delaunay_triangulation_2<Kernel>;

/// A record loaded with the landmarks of n closed-curve points; `landmarkCount` is its vertex count before
/// the frame step appends the corners.
void loadCurves(int n, _VLMorpher* record, size_t& landmarkCount) {
    PMLandmarkList sources, targets;
    makeCurves(n, sources, targets);
    VLMorpherLoadLandmarks(record, sources, targets, kRenderSize, kRenderSize);
    landmarkCount = record->vertices.size();
}

void BM_DelaunayMesh(benchmark::State& state) {
    VLMorpherRecord record;
    size_t landmarks;
    loadCurves(int(state.range(0)), record.get(), landmarks);
    for (auto _ : state) {
        record->vertices.resize(landmarks); // drop the frame corners of the last pass
        VLMorpherMeshLandmarks(record.get());
        benchmark::DoNotOptimize(record->triangles.data());
    }
    state.counters["triangles"] = double(record->triangles.size());
}

void BM_CGALDelaunay(benchmark::State& state) {
    VLMorpherRecord record;
    size_t landmarks;
    loadCurves(int(state.range(0)), record.get(), landmarks);
    VLMorpherMeshLandmarks(record.get()); // appends the frame corners
    std::vector<Kernel::Point_2> points;
    for (const _VLVertex& vertex : record->vertices)
        points.emplace_back(vertex.source[0], vertex.source[1]);
    size_t faces = 0;
    for (auto _ : state) {
        CGALDelaunay triangulation;
        triangulation.insert(points.begin(), points.end());
        faces = triangulation.number_of_faces();
        benchmark::DoNotOptimize(faces);
    }
    state.counters["triangles"] = double(faces);
}

BENCHMARK(BM_DelaunayMesh)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CGALDelaunay)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

// One warp pass without drawing, for landmarks on closed curves: load, mesh, dependent vertices, assembly,
// factorisation and solve, then the check an export makes before drawing the mesh in one pass (whether it covers
// every pixel once). Each step's mean time per pass is reported as a counter (microseconds), with the
// heap allocations per warm pass: "allocs" outside the sparse LU, "lu_allocs" inside its factorisation.

#include "CurveLandmarks.h"
#include "PMLandmark.h"
#include "VLMorpherCoverage.h"
#include "VLMorpherSolve.h"
#include "VLMorpherWarp.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>

// Every heap allocation of the process goes through these, so a pass can count its own and the sparse LU's.
namespace {
std::atomic<long> allocations{0};
}
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}

namespace {

double microsecondsSince(std::chrono::steady_clock::time_point& start) {
    const auto now = std::chrono::steady_clock::now();
    const double us = std::chrono::duration<double, std::micro>(now - start).count();
    start = now;
    return us;
}

void BM_WarpPass(benchmark::State& state) {
    PMLandmarkList sources, targets;
    makeCurves(int(state.range(0)), sources, targets);
    VLMorpherRecord record;
    for (int warm = 0; warm < 3; ++warm) { // let every array reach its size
        VLMorpherLoadLandmarks(record.get(), sources, targets, kRenderSize, kRenderSize);
        VLMorpherBuildWarp(record.get());
    }
    double load = 0, mesh = 0, dependent = 0, assembly = 0, factor = 0, solve = 0, coverage = 0;
    long ownAllocations = 0, solverAllocations = 0;
    for (auto _ : state) {
        long before = allocations.load(std::memory_order_relaxed);
        auto clock = std::chrono::steady_clock::now();
        VLMorpherLoadLandmarks(record.get(), sources, targets, kRenderSize, kRenderSize);
        load += microsecondsSince(clock);
        const int K = VLMorpherMeshLandmarks(record.get());
        mesh += microsecondsSince(clock);
        VLMorpherAddDependentVertices(record.get());
        dependent += microsecondsSince(clock);
        VLMorpherAssembleWarpSystem(record.get(), 0, K - 1);
        assembly += microsecondsSince(clock);
        ownAllocations += allocations.load(std::memory_order_relaxed) - before;
        before = allocations.load(std::memory_order_relaxed);
        VLMorpherFactorWarpSystem(record.get());
        factor += microsecondsSince(clock);
        solverAllocations += allocations.load(std::memory_order_relaxed) - before;
        before = allocations.load(std::memory_order_relaxed);
        VLMorpherSolveWarpSystem(record.get());
        solve += microsecondsSince(clock);
        ownAllocations += allocations.load(std::memory_order_relaxed) - before;
        // Not one of the warp's steps: its working arrays stay out of the warp's allocation count.
        clock = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(VLMorpherTargetMeshCoversOnce(*record.get(), 8));
        coverage += microsecondsSince(clock);
        benchmark::DoNotOptimize(record->vertices.data());
    }
    const double passes = double(state.iterations());
    state.counters["load_us"] = load / passes;
    state.counters["mesh_us"] = mesh / passes;
    state.counters["dependent_us"] = dependent / passes;
    state.counters["assembly_us"] = assembly / passes;
    state.counters["factor_us"] = factor / passes;
    state.counters["solve_us"] = solve / passes;
    state.counters["coverage_us"] = coverage / passes;
    state.counters["vertices"] = double(record->vertices.size());
    state.counters["unknowns"] = double(record->solve.unknowns);
    state.counters["allocs"] = double(ownAllocations) / passes;
    state.counters["lu_allocs"] = double(solverAllocations) / passes;
}

BENCHMARK(BM_WarpPass)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

// The time model sits in the inner loops of interpolation and drawing: arithmetic and comparison on plain
// records, and snapping to a frame grid, must stay allocation-free and cheap.
#include "YKTimeValue.h"
#include "YKTimebase.h"

#include <benchmark/benchmark.h>

// Each sum feeds the next addition, so the loop times a chain of dependent adds rather than one
// repeated result.
static void BM_AddSameScale(benchmark::State& state) {
    _YKTimeValue t = YKTimeValueMake(1000, 0), step = YKTimeValueMake(1000, 40);
    for (auto _ : state) {
        t = YKTimeValueAdd(t, step);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_AddSameScale);

static void BM_AddMixedScales(benchmark::State& state) {
    // The scale comes first: 40/1000 s equals 1200/30000 s, so the step is a whole number of units
    // in the finer scale.
    _YKTimeValue t = YKTimeValueMake(30000, 0), step = YKTimeValueMake(1000, 40);
    for (auto _ : state) {
        t = YKTimeValueAdd(t, step);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_AddMixedScales);

static void BM_CompareMixedScales(benchmark::State& state) {
    // Cross-multiplied, 1001 * 1000 = 1001000 against 33 * 30000 = 990000: a starts just later
    // than b and moves further ahead.
    _YKTimeValue a = YKTimeValueMake(30000, 1001), b = YKTimeValueMake(1000, 33);
    for (auto _ : state) {
        benchmark::DoNotOptimize(YKTimeValueCompare(a, b));
        a.timeValue += 1;
    }
}
BENCHMARK(BM_CompareMixedScales);

static void BM_HashLargeTime(benchmark::State& state) {
    // One day is 2592000000 units, beyond a signed 32-bit int, hence the LL.
    _YKTimeValue t = YKTimeValueMake(30000, 86400LL * 30000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(YKTimeValueHash(t));
        t.timeValue += 1001;
    }
}
BENCHMARK(BM_HashLargeTime);

static void BM_SnapToNtscFrame(benchmark::State& state) {
    YKTimebase timebase(YKTimeValueMake(30000, 1001));
    double seconds = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(timebase.timeNearestToSeconds(seconds));
        // Steps shorter than a frame (1001/30000 s, about 0.0334) land at varying places between
        // grid points.
        seconds += 0.0123;
    }
}
BENCHMARK(BM_SnapToNtscFrame);

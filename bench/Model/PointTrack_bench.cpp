// The position of a control point over time (every point, every frame of a morph) beside the peer that does the
// same job for an animated parameter: a keyframed channel's Hermite evaluation over the same number of keys.
#include "VLPointStack.h"
#include "YKKeyFramedChannel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int samples = 100000;

/// `keys` keyframes 1/24 s apart, as a track records them while the user drags on every frame.
void pointTrack(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    VLPointStack track;
    for (int i = 0; i < keys; ++i) {
        const float p[2] = {std::sin(static_cast<float>(i)), std::cos(static_cast<float>(i))};
        track.insertKeyframeAtTime(YKTimeValueMake(24, i), p);
    }
    const double span = keys / 24.0;
    for (auto _ : state) {
        float sum = 0, location[2];
        for (int i = 0; i < samples; ++i) {
            track.computeLocation(location, YKTimeValueMakeWithSeconds(24000, span * i / samples));
            sum += location[0] + location[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

/// The peer: two keyframed channels (x and y) with the same keys.
void channelPair(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    YKKeyFramedChannel x, y;
    for (int i = 0; i < keys; ++i) {
        const YKTime t(YKTimeValueMake(24, i));
        x.setValueForKeyframe(std::sin(static_cast<float>(i)), t);
        y.setValueForKeyframe(std::cos(static_cast<float>(i)), t);
    }
    const double span = keys / 24.0;
    YKTime time;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < samples; ++i) {
            time.setTimeValue(YKTimeValueMakeWithSeconds(24000, span * i / samples));
            sum += x.valueForTime(time) + y.valueForTime(time);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

BENCHMARK(pointTrack)->Arg(2)->Arg(24)->Arg(120)->Unit(benchmark::kMillisecond);
BENCHMARK(channelPair)->Arg(2)->Arg(24)->Arg(120)->Unit(benchmark::kMillisecond);

} // namespace

#include "YKKeyFramedChannel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
/// A Hermite channel of 1,000 keys a tenth of a second apart, with varied records.
YKKeyFramedChannel thousandKeyChannel(int32_t repeat) {
    YKKeyFramedChannel channel;
    for (int i = 0; i < 1000; ++i) {
        const float t = static_cast<float>(i) * 0.1f;
        channel.setValueHermiteValueForKeyframe(std::sin(static_cast<float>(i)),
                                                yk_hermiteDataWithTCB(0.1f * (i % 3), 0.2f * (i % 2), 0),
                                                *YKTime::timeWithReal(t));
    }
    channel.setKeyFrameChannelMode(YKKeyFrameModeHermite);
    channel.setRepeatMode(repeat);
    return channel;
}

/// One million evaluations per iteration, spread over the keyed span (and beyond it with repeat).
void evaluateMillionTimes(benchmark::State& state) {
    const int32_t repeat = static_cast<int32_t>(state.range(0));
    const YKKeyFramedChannel channel = thousandKeyChannel(repeat);
    const float span = repeat == YKRepeatNone ? 100.0f : 300.0f;
    constexpr int samples = 1000000;
    YKTime time;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < samples; ++i) {
            time.setTime(span * static_cast<float>(i) / samples);
            sum += channel.valueForTime(time);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(evaluateMillionTimes)
    ->Arg(YKRepeatNone)
    ->Arg(YKRepeatLoop)
    ->Arg(YKRepeatPingPong)
    ->Unit(benchmark::kMillisecond);
} // namespace

// Evaluation of a keyframed channel, called for every rendered frame and every drawn curve sample: a few
// floating-point operations on at most four keyframes after one lookup.
#include "YKKeyframeEvaluation.h"

#include "YKTimeValue.h"

#include <algorithm>
#include <cmath>

int64_t YKKeyframeIndexPrecedingSeconds(const float* times, size_t count, float seconds) {
    if (count == 0)
        return -2;
    // The last time not greater than `seconds`: everything before upper_bound (a NaN is greater than nothing).
    const float* after = std::upper_bound(times, times + count, seconds, [](float s, float t) { return s < t; });
    return static_cast<int64_t>(after - times) - 1;
}

float YKSecondsTruncatedToMilliseconds(float seconds) {
    return static_cast<float>(YKTimeValueGetSeconds(YKTimeValueMakeWithSeconds(1000, static_cast<double>(seconds))));
}

namespace {
/// Folds t into the keyframed span for loop and ping-pong.
float wrappedTime(const YKKeyframeTrack& k, float t) {
    const size_t n = k.count;
    if ((k.repeat != YKRepeatLoop && k.repeat != YKRepeatPingPong) || n < 2 || !(k.times[n - 1] > k.times[0]))
        return t;
    const float t0 = k.times[0];
    const float span = k.times[n - 1] - t0;
    const double cycles = std::floor(static_cast<double>((t - t0) / span));
    if (k.repeat == YKRepeatLoop)
        return static_cast<float>(static_cast<double>(t) - cycles * static_cast<double>(span));
    // Ping-pong: odd cycles run backwards. The cycle count stays a double so that no time overflows an integer.
    const float m = t - static_cast<float>(cycles) * span;
    const bool odd = std::fmod(std::fabs(cycles), 2.0) == 1.0;
    return odd ? k.times[n - 1] - (m - t0) : m;
}

float hermite(const YKKeyframeTrack& k, int64_t i, size_t a, size_t b, float t) {
    const size_t n = k.count;
    const float tA = k.times[a], vA = k.values[a], tB = k.times[b], vB = k.values[b];
    // Neighbours beyond the segment; at the ends the segment's own keys stand in.
    const size_t prev = i > 0 ? static_cast<size_t>(i - 1) : a;
    const size_t next = n >= 3 && i + 3 <= static_cast<int64_t>(n) ? static_cast<size_t>(i + 2) : b;
    const float prevT = k.times[prev], prevV = k.values[prev];
    const float nextT = k.times[next], nextV = k.values[next];

    const float s1 = tB > prevT ? static_cast<float>(2.0 * (double(tB) - tA) / (double(tB) - prevT)) : 1.0f;
    const float s2 = nextT > tA ? static_cast<float>(2.0 * (double(tB) - tA) / (double(nextT) - tA)) : 1.0f;
    if (tA == tB)
        return vA;

    const _TDHermiteParam& pa = k.params[a];
    const _TDHermiteParam& pb = k.params[b];
    const double outA = s1 * ((1.0 - pa.tension) / 2.0) *
                        ((1.0 + pa.bias) * (1.0 + pa.continuity) * (double(vA) - prevV) +
                         (1.0 - pa.bias) * (1.0 - pa.continuity) * (double(vB) - vA));
    const double inB = s2 * ((1.0 - pb.tension) / 2.0) *
                       ((1.0 + pb.bias) * (1.0 - pb.continuity) * (double(vB) - vA) +
                        (1.0 - pb.bias) * (1.0 + pb.continuity) * (double(nextV) - vB));
    const float tangentA = static_cast<float>(outA);
    const float tangentB = static_cast<float>(inB);

    const float u = 1.0f - (tB - t) / (tB - tA);
    const float u2 = u * u;
    const float u3 = u * u2;
    const float h00 = 2 * u3 - 3 * u2 + 1;
    const float h01 = 3 * u2 - 2 * u3;
    const float h10 = u3 - 2 * u2 + u;
    const float h11 = u3 - u2;
    return h00 * vA + h01 * vB + h10 * tangentA + h11 * tangentB;
}
} // namespace

float YKKeyframeTrackEvaluate(const YKKeyframeTrack& k, float time) {
    const size_t n = k.count;
    const float t = wrappedTime(k, time);
    // The segment is chosen at the time a time object made from t would hold (whole milliseconds).
    const int64_t i = YKKeyframeIndexPrecedingSeconds(k.times, n, YKSecondsTruncatedToMilliseconds(t));
    if (n == 0 || i == -2)
        return 0.0f;
    if (n == 1 || (k.repeat == YKRepeatNone && i == -1))
        return k.values[0];
    if (k.repeat == YKRepeatNone && i == static_cast<int64_t>(n) - 1)
        return k.values[n - 1];

    // With repeat the segment after the last keyframe runs back to the first.
    const size_t a = static_cast<size_t>(i + static_cast<int64_t>(n)) % n;
    const size_t b = static_cast<size_t>(i + static_cast<int64_t>(n) + 1) % n;
    const float tA = k.times[a], vA = k.values[a], tB = k.times[b], vB = k.values[b];
    switch (k.mode) {
    case YKKeyFrameModeStep:
        return vA;
    case YKKeyFrameModeLinear:
        return tA == tB ? vA : vB + (vA - vB) * (tB - t) / (tB - tA);
    case YKKeyFrameModeHermite:
        return hermite(k, i, a, b, t);
    default:
        return 0.0f;
    }
}

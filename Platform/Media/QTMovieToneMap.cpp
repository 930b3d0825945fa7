#include "QTMovieToneMap.h"

#include <algorithm>
#include <cmath>

namespace {

// The light the working space's white stands for: HDR reference white (where HLG puts 75 % of its signal).
constexpr double kReferenceWhite = 203.0;
// HLG's nominal display peak, also taken for PQ movies that do not say how bright they are.
constexpr double kNominalPeak = 1000.0;
// HLG's system gamma on a display of the nominal peak.
constexpr double kHlgSystemGamma = 1.2;
// Light up to this fraction of white is shown as it is; above it, highlights are rolled off into what remains.
constexpr float kKnee = 0.8f;
constexpr int kSignalSteps = 65536;
constexpr int kLightSteps = 16384;

// PQ: signal 0…1 to absolute luminance in cd/m².
double pqToLuminance(double signal) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(signal, 1 / m2);
    return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

// HLG: signal 0…1 to scene light 0…1.
double hlgToSceneLight(double signal) {
    constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
    return signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - c) / a) + b) / 12;
}

double lightToSrgb(double light) {
    return light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

} // namespace

QTMovieToneMap::QTMovieToneMap(Transfer transfer, bool wideGamut, double peakLuminance)
    : transfer_(transfer), wideGamut_(wideGamut), peakLuminance_(peakLuminance) {
    const double peak = transfer == Transfer::pq && peakLuminance > 0 ? peakLuminance : kNominalPeak;
    peak_ = float(std::max(1.0, peak / kReferenceWhite));
    toLight_.resize(kSignalSteps);
    for (int i = 0; i < kSignalSteps; ++i) {
        const double signal = double(i) / (kSignalSteps - 1);
        toLight_[size_t(i)] = float(transfer == Transfer::pq ? pqToLuminance(signal) / kReferenceWhite
                                                             : hlgToSceneLight(signal));
    }
    if (transfer == Transfer::hlg) {
        // The display's light: the scene light lifted by the system gamma through its luminance, at the nominal
        // peak, relative to reference white.
        systemGamma_.resize(kSignalSteps);
        for (int i = 0; i < kSignalSteps; ++i)
            systemGamma_[size_t(i)] = float(std::pow(double(i) / (kSignalSteps - 1), kHlgSystemGamma - 1) *
                                             kNominalPeak / kReferenceWhite);
    }
    toSignal_.resize(kLightSteps);
    for (int i = 0; i < kLightSteps; ++i)
        toSignal_[size_t(i)] = uint8_t(std::lround(255 * lightToSrgb(double(i) / (kLightSteps - 1))));
}

void QTMovieToneMap::mapRow(const uint16_t* rgba, int count, uint8_t* argb) const {
    // Luminance weights of the frames' primaries, for HLG's system gamma.
    const float wr = wideGamut_ ? 0.2627f : 0.2126f, wg = wideGamut_ ? 0.6780f : 0.7152f,
                wb = wideGamut_ ? 0.0593f : 0.0722f;
    const float headroom = (peak_ - kKnee) / (1 - kKnee);
    const float toSteps = float(kLightSteps - 1);
    for (int i = 0; i < count; ++i, rgba += 4, argb += 4) {
        float r = toLight_[rgba[0]], g = toLight_[rgba[1]], b = toLight_[rgba[2]];
        if (transfer_ == Transfer::hlg) {
            const float luminance = std::clamp(wr * r + wg * g + wb * b, 0.0f, 1.0f);
            const float lift = systemGamma_[size_t(luminance * (kSignalSteps - 1) + 0.5f)];
            r *= lift, g *= lift, b *= lift;
        }
        if (wideGamut_) {
            // BT.2020 to BT.709 primaries, in light; colours beyond BT.709 are clipped to its edge.
            const float r709 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
            const float g709 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
            const float b709 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
            r = r709, g = g709, b = b709;
        }
        r = std::max(r, 0.0f), g = std::max(g, 0.0f), b = std::max(b, 0.0f);
        const float brightest = std::max({r, g, b});
        if (brightest > kKnee) {
            // Extended Reinhard on what lies above the knee: slope 1 at the knee, the movie's peak at white; the
            // three channels scaled alike keep the hue.
            const float t = (brightest - kKnee) / (1 - kKnee);
            const float rolled = headroom > 1 ? t * (1 + t / (headroom * headroom)) / (1 + t) : std::min(t, 1.0f);
            const float scale = std::min(kKnee + (1 - kKnee) * rolled, 1.0f) / brightest;
            r *= scale, g *= scale, b *= scale;
        }
        argb[0] = uint8_t(rgba[3] >> 8);
        argb[1] = toSignal_[size_t(std::min(r, 1.0f) * toSteps + 0.5f)];
        argb[2] = toSignal_[size_t(std::min(g, 1.0f) * toSteps + 0.5f)];
        argb[3] = toSignal_[size_t(std::min(b, 1.0f) * toSteps + 0.5f)];
    }
}

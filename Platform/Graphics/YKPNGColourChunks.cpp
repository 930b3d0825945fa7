/*
 * Builds an ICC profile with Little CMS from a PNG's gamma and chromaticities, and returns its
 * bytes. Values that amount to sRGB are sorted out first and give an empty result, as do failures.
 * Otherwise a tone curve is made, then a grey or RGB profile around it, which bytesOf serialises
 * and closes.
 */
#include "YKPNGColourChunks.h"

#include <lcms2.h>

#include <cmath>

namespace {

constexpr double kSRGBWhite[2] = {0.3127, 0.3290};
constexpr double kSRGBPrimaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};

// Chromaticities as the file writes them: five decimal places.
bool near(const double a[2], const double b[2]) {
    return std::abs(a[0] - b[0]) < 0.001 && std::abs(a[1] - b[1]) < 0.001;
}

bool hasSRGBChromaticities(const YKPNGColourChunks& chunks) {
    return !chunks.hasChromaticities || (near(chunks.white, kSRGBWhite) && near(chunks.red, kSRGBPrimaries[0]) &&
                                         near(chunks.green, kSRGBPrimaries[1]) && near(chunks.blue, kSRGBPrimaries[2]));
}

// Within a percent of 1/2.2: the files that write it mean sRGB.
bool meansSRGBCurve(double gamma) {
    // 0 stands for no gamma given. 0.45455 times 2.2 is 1.00001 and passes; 0.5 gives 1.1 and does
    // not.
    return gamma == 0 || std::abs(gamma * 2.2 - 1) < 0.01;
}

// Takes over the profile and closes it whether or not saving works. The first save has no buffer
// and only asks for the size; a null profile gives an empty vector.
std::vector<uint8_t> bytesOf(cmsHPROFILE profile) {
    std::vector<uint8_t> bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

} // namespace

std::vector<uint8_t> YKProfileOfPNGColourChunks(const YKPNGColourChunks& chunks, bool grey) {
    if (chunks.gamma < 0 || !std::isfinite(chunks.gamma))
        return {};
    const bool sRGBCurve = meansSRGBCurve(chunks.gamma);
    if (sRGBCurve && (grey || hasSRGBChromaticities(chunks)))
        return {};
    // From 0.04045 up the curve is ((x + 0.055) / 1.055) to the power 2.4, below that x / 12.92.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // The chunk holds the encoding power and the profile needs its inverse: 0.5 becomes 2. A gamma
    // of 0 counts as sRGB, so it is not divided by here.
    cmsToneCurve* curve =
        sRGBCurve ? cmsBuildParametricToneCurve(nullptr, 4, srgbCurve) : cmsBuildGamma(nullptr, 1 / chunks.gamma);
    if (!curve)
        return {};
    cmsCIExyY white{kSRGBWhite[0], kSRGBWhite[1], 1.0};
    cmsHPROFILE profile = nullptr;
    if (grey) {
        profile = cmsCreateGrayProfile(&white, curve);
    } else {
        cmsCIExyYTRIPLE primaries{{kSRGBPrimaries[0][0], kSRGBPrimaries[0][1], 1.0},
                                  {kSRGBPrimaries[1][0], kSRGBPrimaries[1][1], 1.0},
                                  {kSRGBPrimaries[2][0], kSRGBPrimaries[2][1], 1.0}};
        if (chunks.hasChromaticities) {
            white = {chunks.white[0], chunks.white[1], 1.0};
            primaries = {{chunks.red[0], chunks.red[1], 1.0},
                         {chunks.green[0], chunks.green[1], 1.0},
                         {chunks.blue[0], chunks.blue[1], 1.0}};
        }
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile = cmsCreateRGBProfile(&white, &primaries, curves);
    }
    // The profile holds its own copy of the curve, so this one is freed once, even where three
    // channels shared it.
    cmsFreeToneCurve(curve);
    return bytesOf(profile);
}

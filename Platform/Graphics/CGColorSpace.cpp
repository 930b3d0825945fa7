/*
 * Converts float RGBA pixels between a colour space's values and linear working values. Built-in
 * spaces apply the sRGB curve through sampled tables, linear RGB passes through unchanged, and ICC
 * spaces run a pair of LittleCMS transforms that are created with the space and released in its
 * destructor. The tables are filled from the exact curve functions, which also answer for values
 * outside 0…1. Separate functions build the bytes of video and sRGB profiles.
 */
#include "CGColorSpace.h"

#include <array>
#include <cmath>
#include <lcms2.h>
#include <mutex>

namespace {

// Curves sampled on [0, 1] and interpolated linearly: exact enough for float pipelines and far cheaper than pow.
constexpr int kCurveSteps = 4096;

// The curves hold kCurveSteps + 2 entries because lookUp also reads entry i + 1: at v = 1, i is
// 4096 and entry 4097 must exist, although its weight is 0.
struct CurveTables {
    std::array<float, kCurveSteps + 2> toLinear, toSRGB;
    std::array<float, 256> decode8Srgb, decode8Linear;
    CurveTables() {
        for (int i = 0; i <= kCurveSteps + 1; ++i) {
            const float v = float(i) / kCurveSteps;
            toLinear[i] = YKSRGBToLinear(v);
            toSRGB[i] = YKLinearToSRGB(v);
        }
        for (int i = 0; i < 256; ++i) {
            decode8Srgb[i] = YKSRGBToLinear(float(i) / 255.0f);
            decode8Linear[i] = float(i) / 255.0f;
        }
    }
};
const CurveTables& curves() {
    // Built on the first call, once even if threads race to it, and kept for the rest of the run,
    // so pointers from decodeTable8 stay valid.
    static const CurveTables t;
    return t;
}

inline float lookUp(const std::array<float, kCurveSteps + 2>& table, float v, float (*exact)(float)) {
    // Written as a negated range test so that NaN, which fails both comparisons, goes to the exact
    // function and never becomes a table index.
    if (!(v >= 0.0f && v <= 1.0f))
        return exact(v);
    // For v = 0.3, f is 1228.8, so the result takes 20 % of entry 1228 and 80 % of entry 1229.
    const float f = v * kCurveSteps;
    const int i = int(f);
    const float t = f - float(i);
    return table[i] + (table[i + 1] - table[i]) * t;
}

void applyCurve(cv::Mat& rgba, bool toLinear, bool grey) {
    const auto& table = toLinear ? curves().toLinear : curves().toSRGB;
    float (*exact)(float) = toLinear ? YKSRGBToLinear : YKLinearToSRGB;
    for (int y = 0; y < rgba.rows; ++y) {
        float* p = rgba.ptr<float>(y);
        for (int x = 0; x < rgba.cols; ++x, p += 4) {
            if (grey)
                p[0] = p[1] = p[2] = lookUp(table, p[0], exact);
            else
                for (int c = 0; c < 3; ++c)
                    p[c] = lookUp(table, p[c], exact);
        }
    }
}

cmsHPROFILE workingProfile() {
    // Linear light with the sRGB primaries and D65 white.
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curvesRGB[3] = {linear, linear, linear};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curvesRGB);
    // The profile holds its own copy of the curve, so this one can be freed. Closing the returned
    // profile is the caller's job.
    cmsFreeToneCurve(linear);
    return p;
}

// The bytes of profile `p` under the English description given; closes the profile.
std::vector<uint8_t> describedProfileBytes(cmsHPROFILE p, const char* text) {
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", text);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills a buffer of
    // that size.
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

} // namespace

float YKSRGBToLinearSampled(float v) {
    return lookUp(curves().toLinear, v, YKSRGBToLinear);
}

float YKLinearToSRGBSampled(float v) {
    return lookUp(curves().toSRGB, v, YKLinearToSRGB);
}

// The curve runs on the magnitude and the sign is put back afterwards, because pow with a negative
// base and exponent 2.4 gives NaN. So -0.5 becomes about -0.214.
float YKSRGBToLinear(float v) {
    const float a = std::fabs(v);
    const float r = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(r, v);
}

float YKLinearToSRGB(float v) {
    const float a = std::fabs(v);
    const float r = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    return std::copysign(r, v);
}

std::shared_ptr<CGColorSpace> CGColorSpace::create(Kind kind) {
    // An ICC space needs the transforms that createWithICCProfile makes, so it cannot be built
    // from its kind alone.
    if (kind == Kind::ICC)
        return nullptr;
    // The constructor is private, which std::make_shared cannot reach.
    auto space = std::shared_ptr<CGColorSpace>(new CGColorSpace(kind));
    space->grey_ = kind == Kind::GenericGray;
    return space;
}

std::shared_ptr<CGColorSpace> CGColorSpace::createWithICCProfile(const std::vector<uint8_t>& profile) {
    if (profile.empty())
        return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!p)
        return nullptr;
    // Both transforms below take the profile's side as RGBA floats, so a profile with any other
    // colour model is refused.
    if (cmsGetColorSpace(p) != cmsSigRgbData) {
        cmsCloseProfile(p);
        return nullptr;
    }
    cmsHPROFILE working = workingProfile();
    // COPY_ALPHA carries the fourth float through the transform. NOCACHE drops the one-pixel
    // cache, state that threads sharing a transform would otherwise compete for.
    const cmsUInt32Number flags = cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM in = cmsCreateTransform(p, TYPE_RGBA_FLT, working, TYPE_RGBA_FLT, INTENT_PERCEPTUAL, flags);
    cmsHTRANSFORM out = cmsCreateTransform(working, TYPE_RGBA_FLT, p, TYPE_RGBA_FLT, INTENT_PERCEPTUAL, flags);
    // The transforms no longer need the working profile once made, so it is closed before the
    // failure check, for both outcomes. `p` stays open on success because name() reads its
    // description.
    cmsCloseProfile(working);
    if (!in || !out) {
        if (in)
            cmsDeleteTransform(in);
        if (out)
            cmsDeleteTransform(out);
        cmsCloseProfile(p);
        return nullptr;
    }
    auto space = std::shared_ptr<CGColorSpace>(new CGColorSpace(Kind::ICC));
    space->icc_ = profile;
    space->profile_ = p;
    space->toLinear_ = in;
    space->fromLinear_ = out;
    return space;
}

// Built-in spaces leave all three handles null, so nothing is released for them.
CGColorSpace::~CGColorSpace() {
    if (toLinear_)
        cmsDeleteTransform(toLinear_);
    if (fromLinear_)
        cmsDeleteTransform(fromLinear_);
    if (profile_)
        cmsCloseProfile(profile_);
}

int CGColorSpace::numberOfComponents() const {
    return grey_ ? 1 : 3;
}

std::string CGColorSpace::name() const {
    switch (kind_) {
    case Kind::LinearRGB:
        return "Generic RGB Linear";
    case Kind::GenericRGB:
        return "Generic RGB";
    case Kind::DeviceRGB:
        return "Device RGB";
    case Kind::GenericGray:
        return "Generic Gray";
    case Kind::ICC:
        break;
    }
    // Zero-filled, so the answer is an empty string if no description is written.
    char text[256] = {};
    cmsGetProfileInfoASCII(profile_, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

void CGColorSpace::toWorking(cv::Mat& rgba) const {
    CV_Assert(rgba.type() == CV_32FC4);
    if (kind_ == Kind::LinearRGB)
        return;
    if (kind_ != Kind::ICC)
        return applyCurve(rgba, true, grey_);
    // Converted row by row, in place, because a matrix may have gaps between its rows.
    for (int y = 0; y < rgba.rows; ++y)
        cmsDoTransform(toLinear_, rgba.ptr<float>(y), rgba.ptr<float>(y), cmsUInt32Number(rgba.cols));
}

void CGColorSpace::fromWorking(cv::Mat& rgba) const {
    CV_Assert(rgba.type() == CV_32FC4);
    if (kind_ == Kind::LinearRGB)
        return;
    if (kind_ == Kind::GenericGray) {
        // Luminance of the linear colour, then the curve.
        for (int y = 0; y < rgba.rows; ++y) {
            // The weights add up to 1 and apply to linear light, so this must come before the
            // curve. Pure red (1, 0, 0) gives 0.2126, which the curve turns into about 0.498 in
            // all three channels.
            float* p = rgba.ptr<float>(y);
            for (int x = 0; x < rgba.cols; ++x, p += 4)
                p[0] = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
        }
        return applyCurve(rgba, false, true);
    }
    if (kind_ != Kind::ICC)
        return applyCurve(rgba, false, false);
    for (int y = 0; y < rgba.rows; ++y)
        cmsDoTransform(fromLinear_, rgba.ptr<float>(y), rgba.ptr<float>(y), cmsUInt32Number(rgba.cols));
}

const float* CGColorSpace::decodeTable8() const {
    return kind_ == Kind::LinearRGB ? curves().decode8Linear.data() : curves().decode8Srgb.data();
}

std::vector<uint8_t> YKCreateVideoICCProfile(bool hdtv) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE rec709 = {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};
    const cmsCIExyYTRIPLE smpteC = {{0.630, 0.340, 1.0}, {0.310, 0.595, 1.0}, {0.155, 0.070, 1.0}};
    // Rec. 709 decoding: L = ((V + 0.099) / 1.099)^(1 / 0.45) above V = 0.081, V / 4.5 below.
    const cmsFloat64Number params[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
    // Type 4 takes its parameters as g, a, b, c, d: (aV + b)^g from V = d upwards and cV below.
    // The two branches meet at about 0.018 for V = 0.081.
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsToneCurve* rgbCurves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, hdtv ? &rec709 : &smpteC, rgbCurves);
    cmsFreeToneCurve(curve);
    return describedProfileBytes(p, hdtv ? "HDTV (Rec. 709)" : "SDTV (SMPTE-C)");
}

const std::vector<uint8_t>& YKSRGBICCProfile() {
    static const std::vector<uint8_t> bytes = describedProfileBytes(cmsCreate_sRGBProfile(), "sRGB IEC61966-2.1");
    return bytes;
}

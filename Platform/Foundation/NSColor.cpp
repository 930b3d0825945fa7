/*
 * Writes a colour as text components and reads it back through the keyed coder calls. Encoding
 * emits the RGB form; decoding reads the colour space first, as that decides the key and the
 * component counts to accept. Grey input is widened to three equal components, so a grey colour
 * that is archived again comes out as RGB.
 */
#include "NSColor.h"

#include "NSCoder.h"
#include "NSException.h"

#include <charconv>
#include <cmath>

namespace {
constexpr int32_t calibratedRGB = 1, deviceRGB = 2, calibratedWhite = 3, deviceWhite = 4;

std::string component(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// "0.5 1 0" (NUL-terminated in the archive) -> numbers; raises on anything else or on a wrong count.
std::vector<double> components(const std::vector<uint8_t>& bytes, const char* key, std::size_t least,
                               std::size_t most) {
    std::string text(bytes.begin(), bytes.end());
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    std::vector<double> values;
    const char* p = text.data();
    const char* end = p + text.size();
    while (true) {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n'))
            ++p;
        if (p == end)
            break;
        double value = 0;
        auto result = std::from_chars(p, end, value);
        // The size test runs before the push, so with most = 4 a fifth number raises. from_chars
        // accepts "inf" and "nan", so finiteness needs its own test.
        if (result.ec != std::errc() || !std::isfinite(value) || values.size() == most)
            NSException::raise(NSInvalidUnarchiveOperationException,
                               std::string("NSColor has malformed components under '") + key + "'");
        values.push_back(value);
        p = result.ptr;
    }
    // Missing or blank bytes arrive here with no values and raise, as both callers ask for at
    // least one.
    if (values.size() < least)
        NSException::raise(NSInvalidUnarchiveOperationException,
                           std::string("NSColor has too few components under '") + key + "'");
    return values;
}
} // namespace

void NSColor::encodeWithCoder(NSCoder& coder) const {
    coder.encodeInt32(calibrated_ ? calibratedRGB : deviceRGB, "NSColorSpace");
    std::string text = component(red_) + " " + component(green_) + " " + component(blue_);
    if (alpha_ != 1)
        text += " " + component(alpha_);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    coder.encodeBytes(bytes, "NSRGB");
}

void NSColor::initWithCoder(NSCoder& coder) {
    // An absent key reads as 0, which matches no known space and ends in the raise below.
    const int32_t space = coder.decodeInt32("NSColorSpace");
    if (space == calibratedRGB || space == deviceRGB) {
        auto values = components(coder.decodeBytes("NSRGB"), "NSRGB", 3, 4);
        red_ = values[0];
        green_ = values[1];
        blue_ = values[2];
        alpha_ = values.size() == 4 ? values[3] : 1.0;
        calibrated_ = space == calibratedRGB;
    } else if (space == calibratedWhite || space == deviceWhite) {
        auto values = components(coder.decodeBytes("NSWhite"), "NSWhite", 1, 2);
        red_ = green_ = blue_ = values[0];
        alpha_ = values.size() == 2 ? values[1] : 1.0;
        calibrated_ = space == calibratedWhite;
    } else {
        NSException::raise(NSInvalidUnarchiveOperationException,
                           "NSColor in unsupported colour space " + std::to_string(space));
    }
}

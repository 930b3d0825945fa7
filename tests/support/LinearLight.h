#pragma once
// What the image effects do to an 8-bit sRGB value: they work in linear light, between the sRGB transfer curves.
#include <cmath>

/// The 8-bit value of `value`'s colour inverted in linear light (the built-in "Negative").
inline int InvertedInLinearLight(int value) {
    const double v = value / 255.0;
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    const double l = 1 - linear;
    const double back = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return int(std::lround(back * 255));
}

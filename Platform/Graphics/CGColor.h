#pragma once
#include "CGColorSpace.h"

#include <array>
#include <memory>

/// A colour with its colour space: components in that space (grey: one component) followed by alpha.
struct CGColor {
    CGColorSpaceRef colorSpace;
    std::array<double, 4> components{0, 0, 0, 1};
    int numberOfComponents = 4;
};

using CGColorRef = std::shared_ptr<CGColor>;

/// A colour in generic RGB.
inline CGColorRef CGColorCreateGenericRGB(double red, double green, double blue, double alpha) {
    return std::make_shared<CGColor>(
        CGColor{CGColorSpace::create(CGColorSpace::Kind::GenericRGB), {red, green, blue, alpha}, 4});
}

#pragma once
#include "CGColorSpace.h"

#include <string>

/// Colour spaces shared for the life of the process: made on first request, never released; callers neither own
/// nor release them. The class accessors and the free functions below keep separate instances.
class YKColorSpace {
public:
    static const CGColorSpaceRef& linearRGBColorSpace();
    static const CGColorSpaceRef& genericRGBColorSpace();
    static const CGColorSpaceRef& genericGrayColorSpace();
    static const CGColorSpaceRef& deviceRGBColorSpace();
    /// The video spaces of the ICC profiles "HDTV" and "SDTV" (type "icc") in the bundle "YKBaseResources";
    /// nullptr while the profile is missing or unreadable (each call then looks again).
    static CGColorSpaceRef hdtvRGBColorSpace();
    static CGColorSpaceRef sdtvRGBColorSpace();
};

const CGColorSpaceRef& YKColorSpaceLinearRGB();
const CGColorSpaceRef& YKColorSpaceGenericRGB();
const CGColorSpaceRef& YKColorSpaceGenericGray();

/// The colour space of the ICC profile `name`.icc in the resource bundle `bundleName`; nullptr when the bundle or
/// the file is missing or the file is no usable profile.
CGColorSpaceRef YKColorSpaceFromBundledProfile(const std::string& bundleName, const std::string& name);

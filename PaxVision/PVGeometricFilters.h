#pragma once
#include "CIFilter.h"
#include "YKCameraDistortion.h"
#include "YKMatrix3.h"

#include <memory>
#include <optional>

/// Removes lens distortion: each output position shows the input at its distorted position under the lens
/// (the undistorted picture on the input's own pixel grid). Positions are the filter layer's (y up).
class YKUndistortFilter : public CIFilter {
public:
    YKUndistortFilter() : CIFilter("YKUndistortFilter") {}
    double k1 = 0, k2 = 0, p1 = 0, p2 = 0, cx = 1500, cy = 1500, fx = 3000, fy = 3000;

    void setParametersFromCameraDistortion(const YKCameraDistortion& lens);
    /// The eight values on a 3000 × 3000 reference, without attributes.
    YKCameraDistortionRef cameraDistortion() const;
    /// nullptr without an input image.
    CIImageRef outputImage() const override;
    /// The input region an output rectangle reads: the lens's distorted bounds of it (5 % margin). Raises
    /// "bad user info for YKUndistortFilter" without a lens; other samplers read the rectangle itself.
    static CGRect regionOf(int sampler, const CGRect& destRect, const YKCameraDistortion* userInfo);
};

/// Warps an image by a projective matrix (row-major, input positions to output positions).
class YKHomographyFilter : public CIFilter {
public:
    YKHomographyFilter() : CIFilter("YKHomographyFilter") {}
    std::shared_ptr<YKMatrix3> homographyMatrix;

    /// nullptr without an input or a matrix, or for a singular matrix. The output covers the warped input's
    /// bounds, limited to 16384 pixels a side.
    CIImageRef outputImage() const override;
    /// The input region that an output rectangle reads, through the inverse matrix.
    static CGRect regionOf(const CGRect& destRect, const YKMatrix3& inverse);
};

/// Extends an image over the whole plane with a background colour.
class YKInfiniteExtentFilter : public CIFilter {
public:
    YKInfiniteExtentFilter() : CIFilter("YKInfiniteExtentFilter") {}
    std::optional<CIColor> backgroundColor; // none: transparent black
    CIImageRef outputImage() const override;
};

/// Extends an image by one mirrored copy on every side: extent (x0 − w, y0 − h, 3w, 3h).
class YKMirrorFilter : public CIFilter {
public:
    YKMirrorFilter() : CIFilter("YKMirrorFilter") {}
    CIImageRef outputImage() const override;
    /// The part of the input (extent `inputExtent`) that an output rectangle reads; prints one line.
    static CGRect regionOf(int sampler, const CGRect& destRect, const CGRect& inputExtent);
};

#pragma once
#include "CGGeometry.h"
#include "NSPropertyListValue.h"

#include <memory>
#include <string>

class YKCameraDistortion;
using YKCameraDistortionRef = std::shared_ptr<YKCameraDistortion>;

/// A camera lens: principal point and focal lengths in pixels and the radial-tangential (Brown) distortion
/// coefficients k1, k2, p1, p2, all relative to a reference image of sx × sy pixels. Normalised coordinates are
/// u = (x − cx) / fx, v = (y − cy) / fy. The free attributes carry the quality of a calibration ("uniqueId",
/// "pixelError", "score").
class YKCameraDistortion {
public:
    double k1 = 0, k2 = 0, p1 = 0, p2 = 0;
    double cx = 1500, cy = 1500, fx = 3000, fy = 3000;
    double sx = 3000, sy = 3000;

    YKCameraDistortion() = default;
    YKCameraDistortion(double k1, double k2, double p1, double p2, double cx, double cy, double fx, double fy,
                       double sx, double sy);
    /// Reads the ten numbers (a missing or non-numeric key reads as 0) and the entries of "attributes" when that
    /// is a dictionary. NaN and infinities are taken as they are: the model does not judge its numbers.
    explicit YKCameraDistortion(const NSPropertyListDictionary& plist);
    static YKCameraDistortionRef cameraDistortionWithPropertyList(const NSPropertyListDictionary& plist) {
        return std::make_shared<YKCameraDistortion>(plist);
    }
    /// A lens without distortion for a w × h image: centred principal point, focal 2953.22… pixels.
    static YKCameraDistortionRef identityDistortionForImageSize(CGSize size);

    NSPropertyListDictionary propertyList() const;

    NSPropertyListDictionary& attributes() { return attributes_; }
    const NSPropertyListDictionary& attributes() const { return attributes_; }
    void setAttribute(const NSPropertyListValue& value, const std::string& key) { attributes_[key] = value; }
    /// nullptr when absent.
    const NSPropertyListValue* attributeForKey(const std::string& key) const;

    /// Ideal pixel position to distorted position (identity when a focal length is about 0).
    CGPoint distort(CGPoint p) const;
    /// Distorted position back to the ideal one by at most 11 Newton steps; the last estimate is returned
    /// whether or not it converged.
    CGPoint undistort(CGPoint p) const;
    /// Bounds of the distorted corners and side midpoints, grown by 5 % of the rectangle's size on every side.
    CGRect distortRect(CGRect r) const;

    /// The model for another image size (an image turned by 90 degrees exchanges the axes); nullptr when the
    /// new size or the reference size is not positive, since the ratios would be infinite.
    YKCameraDistortionRef distortionForImageSize(CGSize size) const;
    /// The same in place; false (and the model unchanged) where distortionForImageSize gives nullptr.
    bool adaptToImageSize(CGSize size);

    /// -1, 0, +1 as the receiver's "score" (or "pixelError") is below, equal to or above the other's; an absent
    /// or non-numeric attribute reads as 0.
    int compareByScore(const YKCameraDistortion& other) const;
    int compareByPixelError(const YKCameraDistortion& other) const;

    /// No filter is attached to a model.
    std::shared_ptr<void> undistortFilter() const { return nullptr; }

    YKCameraDistortionRef copy() const { return std::make_shared<YKCameraDistortion>(*this); }
    std::string description() const;

private:
    NSPropertyListDictionary attributes_;
};

/// A property-list number (integer or real) as a double; `fallback` for anything else.
double YKPropertyListDouble(const NSPropertyListValue* value, double fallback = 0);

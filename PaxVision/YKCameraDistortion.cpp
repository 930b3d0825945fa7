/*
 * Models lens distortion with radial and tangential terms, and converts models to and from
 * property lists. Points are normalised by principal point and focal length, distorted by a closed
 * formula or undistorted by Newton iteration on that same formula, then scaled back to pixels.
 * Because the pixel parameters belong to one reference size, a model has to be rescaled with
 * distortionForImageSize or adaptToImageSize before it is applied to an image of another size.
 */
#include "YKCameraDistortion.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// The order must match the values array in propertyList, which pairs the two by index.
constexpr const char* kNumberKeys[10] = {"k1", "k2", "p1", "p2", "cx", "cy", "fx", "fy", "sx", "sy"};

double numberFor(const NSPropertyListDictionary& plist, const char* key) {
    auto it = plist.find(key);
    return YKPropertyListDouble(it == plist.end() ? nullptr : &it->second);
}

// A NaN on either side fails both comparisons and gives 0, the same as equal values.
int compareValues(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

double YKPropertyListDouble(const NSPropertyListValue* value, double fallback) {
    if (!value)
        return fallback;
    // The stored type must match exactly for get to succeed, so reals and integers are tried in
    // turn; a whole number saved as an integer would otherwise read as the fallback.
    if (auto d = value->get<double>())
        return *d;
    if (auto i = value->get<std::int64_t>())
        return double(*i);
    return fallback;
}

YKCameraDistortion::YKCameraDistortion(double k1_, double k2_, double p1_, double p2_, double cx_, double cy_,
                                       double fx_, double fy_, double sx_, double sy_)
    : k1(k1_), k2(k2_), p1(p1_), p2(p2_), cx(cx_), cy(cy_), fx(fx_), fy(fy_), sx(sx_), sy(sy_) {}

// Missing keys become 0 here, not the defaults of the member declarations. An empty dictionary
// thus gives fx = fy = 0, for which distort returns points unchanged, and sx = sy = 0, which
// distortionForImageSize refuses.
YKCameraDistortion::YKCameraDistortion(const NSPropertyListDictionary& plist)
    : YKCameraDistortion(numberFor(plist, "k1"), numberFor(plist, "k2"), numberFor(plist, "p1"),
                         numberFor(plist, "p2"), numberFor(plist, "cx"), numberFor(plist, "cy"),
                         numberFor(plist, "fx"), numberFor(plist, "fy"), numberFor(plist, "sx"),
                         numberFor(plist, "sy")) {
    auto it = plist.find("attributes");
    if (it != plist.end())
        if (auto attrs = it->second.get<NSPropertyListDictionary>())
            for (const auto& [key, value] : *attrs)
                attributes_[key] = value;
}

YKCameraDistortionRef YKCameraDistortion::identityDistortionForImageSize(CGSize size) {
    // Only the centre and the reference size follow the image: 4000 x 3000 gives a centre of
    // (2000, 1500), while the focal length stays the same for every size.
    return std::make_shared<YKCameraDistortion>(0, 0, 0, 0, size.width * 0.5, size.height * 0.5,
                                                2953.2203389830506, 2953.2203389830506, size.width, size.height);
}

NSPropertyListDictionary YKCameraDistortion::propertyList() const {
    const double values[10] = {k1, k2, p1, p2, cx, cy, fx, fy, sx, sy};
    NSPropertyListDictionary plist;
    for (int i = 0; i < 10; ++i)
        plist[kNumberKeys[i]] = values[i];
    // Written even when empty, in the form the property-list constructor reads back.
    plist["attributes"] = attributes_;
    return plist;
}

const NSPropertyListValue* YKCameraDistortion::attributeForKey(const std::string& key) const {
    auto it = attributes_.find(key);
    return it == attributes_.end() ? nullptr : &it->second;
}

CGPoint YKCameraDistortion::distort(CGPoint p) const {
    if (std::fabs(fx) <= 1e-5 || std::fabs(fy) <= 1e-5)
        return p;
    const double u = (p.x - cx) / fx, v = (p.y - cy) / fy;
    const double r2 = u * u + v * v;
    // With k1 = 0.1, the other coefficients 0, fx = 3000 and cx = 1500, a point at x = 3000 on the
    // axis has u = 0.5 and r2 = 0.25. The factor is 1.025, so it moves to 0.5125 * 3000 + 1500 =
    // 3037.5.
    const double radial = 1 + k1 * r2 + k2 * r2 * r2;
    const double ud = u * radial + 2 * p1 * u * v + p2 * (r2 + 2 * u * u);
    const double vd = v * radial + 2 * p2 * u * v + p1 * (r2 + 2 * v * v);
    return CGPointMake(ud * fx + cx, vd * fy + cy);
}

CGPoint YKCameraDistortion::undistort(CGPoint p) const {
    if (std::fabs(fx) <= 1e-5 || std::fabs(fy) <= 1e-5)
        return p;
    const double tu = (p.x - cx) / fx, tv = (p.y - cy) / fy;
    // The distorted point itself is the first guess. Without distortion its residual is 0 and the
    // loop ends on the first pass.
    double u = tu, v = tv;
    for (int iteration = 0; iteration < 11; ++iteration) {
        const double u2 = u * u, v2 = v * v, r2 = u2 + v2;
        const double radial = 1 + k1 * r2 + k2 * r2 * r2;
        const double ru = u * radial + 2 * p1 * u * v + p2 * (r2 + 2 * u2) - tu;
        const double rv = v * radial + 2 * p2 * u * v + p1 * (r2 + 2 * v2) - tv;
        // The tolerance is in normalised units: at a focal length of 3000 pixels, 1e-5 is 0.03
        // pixel.
        if (std::fabs(ru) + std::fabs(rv) <= 1e-5)
            break;
        // a and d are the derivatives of ru by u and of rv by v; b serves as both mixed
        // derivatives, which are equal in this model. A change to the formula in distort must be
        // repeated in the residuals and in these three.
        const double a = 1 + k1 * (3 * u2 + v2) + k2 * (5 * u2 * u2 + 6 * u2 * v2 + v2 * v2) + 2 * p1 * v + 6 * p2 * u;
        const double d = 1 + k1 * (u2 + 3 * v2) + k2 * (u2 * u2 + 6 * u2 * v2 + 5 * v2 * v2) + 6 * p1 * v + 2 * p2 * u;
        const double b = 2 * u * v * (k1 + 2 * k2 * r2) + 2 * p1 * u + 2 * p2 * v;
        const double det = a * d - b * b;
        // Near a singular matrix the step would blow up, so it is skipped and the estimate stays
        // where it is.
        if (std::fabs(det) > 1e-6) {
            u -= (d * ru - b * rv) / det;
            v -= (a * rv - b * ru) / det;
        }
    }
    return CGPointMake(u * fx + cx, v * fy + cy);
}

CGRect YKCameraDistortion::distortRect(CGRect r) const {
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // The side midpoints matter under barrel distortion, which pulls the corners in more strongly,
    // so that the middle of a side can lie furthest out.
    const CGPoint points[8] = {{x, y},         {x + w, y},         {x + w, y + h}, {x, y + h},
                               {x + w / 2, y}, {x + w / 2, y + h}, {x, y + h / 2}, {x + w, y + h / 2}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& point : points) {
        const CGPoint d = distort(point);
        x0 = std::min(x0, d.x);
        y0 = std::min(y0, d.y);
        x1 = std::max(x1, d.x);
        y1 = std::max(y1, d.y);
    }
    // Negative insets enlarge the rectangle. The margin comes from the original size: a width of
    // 100 adds 5 on each side.
    return CGRectInset(CGRectMake(x0, y0, x1 - x0, y1 - y0), -0.05 * w, -0.05 * h);
}

YKCameraDistortionRef YKCameraDistortion::distortionForImageSize(CGSize size) const {
    const double W = size.width, H = size.height;
    // Not (W > 0): NaN sizes are refused too. A reference size of 0 would make every ratio infinite.
    if (!(W > 0) || !(H > 0) || !(sx > 0) || !(sy > 0))
        return nullptr;
    auto result = copy();
    // A change between landscape and portrait counts as a quarter turn. A 3000 x 2000 model asked
    // for 1000 x 1500 takes its new cx from cy * 1000 / 2000 and its new cy from cx * 1500 / 3000.
    const bool rotated = (W > H) != (sx > sy);
    if (!rotated) {
        // Centre and focal length scale by the same ratio, so normalised coordinates, and with
        // them the distortion coefficients, keep their meaning.
        result->cx = cx * W / sx;
        result->cy = cy * H / sy;
        result->fx = fx * W / sx;
        result->fy = fy * H / sy;
    } else {
        result->cx = cy * W / sy;
        result->cy = cx * H / sx;
        result->fx = fy * W / sy;
        result->fy = fx * H / sx;
    }
    result->sx = W;
    result->sy = H;
    return result;
}

bool YKCameraDistortion::adaptToImageSize(CGSize size) {
    // Computed in a separate object first, since a turned image needs the old cx and cy, and fx
    // and fy, after their counterparts have been replaced.
    auto scaled = distortionForImageSize(size);
    if (!scaled)
        return false;
    cx = scaled->cx;
    cy = scaled->cy;
    fx = scaled->fx;
    fy = scaled->fy;
    sx = size.width;
    sy = size.height;
    return true;
}

int YKCameraDistortion::compareByScore(const YKCameraDistortion& other) const {
    return compareValues(YKPropertyListDouble(attributeForKey("score")),
                         YKPropertyListDouble(other.attributeForKey("score")));
}

int YKCameraDistortion::compareByPixelError(const YKCameraDistortion& other) const {
    return compareValues(YKPropertyListDouble(attributeForKey("pixelError")),
                         YKPropertyListDouble(other.attributeForKey("pixelError")));
}

std::string YKCameraDistortion::description() const {
    return fmt::format("YKCameraDistortion 0x{:x}, (k1={:f} k2={:f} p1={:f} p2={:f} fx={:f} fy={:f} cx={:f} cy={:f} "
                       "sx={:f} sy={:f})",
                       reinterpret_cast<std::uintptr_t>(this), k1, k2, p1, p2, fx, fy, cx, cy, sx, sy);
}

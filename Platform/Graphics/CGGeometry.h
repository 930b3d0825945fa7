#pragma once
#include <cmath>
#include <limits>

/// Plain geometry records of the drawing layer, in double precision. Rectangles live in a y-up coordinate
/// system (origin at the bottom-left) like every picture of the filter layer.
struct CGPoint {
    double x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    double width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
};

inline CGPoint CGPointMake(double x, double y) {
    return {x, y};
}
inline CGSize CGSizeMake(double w, double h) {
    return {w, h};
}
inline CGRect CGRectMake(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

inline constexpr CGRect CGRectZero{};

/// The rectangle of an image without bounds (a colour, a clamped image): huge but finite, so sums stay finite.
inline CGRect CGRectInfinite() {
    const double big = std::numeric_limits<double>::max() / 4;
    return {{-big / 2, -big / 2}, {big, big}};
}
inline bool CGRectIsInfinite(const CGRect& r) {
    return r.size.width >= CGRectInfinite().size.width;
}

inline bool CGRectIsEmpty(const CGRect& r) {
    return !(r.size.width > 0) || !(r.size.height > 0);
}

/// The smallest rectangle with integer corners that contains r; infinite rectangles stay as they are.
inline CGRect CGRectIntegral(const CGRect& r) {
    if (CGRectIsInfinite(r))
        return r;
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return CGRectMake(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

/// The common part; the zero rectangle when they do not overlap.
inline CGRect CGRectIntersection(const CGRect& a, const CGRect& b) {
    if (CGRectIsInfinite(a))
        return b;
    if (CGRectIsInfinite(b))
        return a;
    const double x0 = std::fmax(a.minX(), b.minX()), y0 = std::fmax(a.minY(), b.minY());
    const double x1 = std::fmin(a.maxX(), b.maxX()), y1 = std::fmin(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0)
        return CGRectZero;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

/// The smallest rectangle holding both; an empty rectangle adds nothing.
inline CGRect CGRectUnion(const CGRect& a, const CGRect& b) {
    if (CGRectIsEmpty(a))
        return b;
    if (CGRectIsEmpty(b))
        return a;
    if (CGRectIsInfinite(a) || CGRectIsInfinite(b))
        return CGRectInfinite();
    const double x0 = std::fmin(a.minX(), b.minX()), y0 = std::fmin(a.minY(), b.minY());
    const double x1 = std::fmax(a.maxX(), b.maxX()), y1 = std::fmax(a.maxY(), b.maxY());
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

/// r grown by dx on the left and right and dy at the bottom and top (negative values shrink it).
inline CGRect CGRectInset(const CGRect& r, double dx, double dy) {
    return CGRectMake(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

/// Points on the left and bottom edges belong to the rectangle, points on the right and top edges do not.
inline bool CGRectContainsPoint(const CGRect& r, CGPoint p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

/// The affine map x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct CGAffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const CGAffineTransform&) const = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline CGAffineTransform CGAffineTransformMake(double a, double b, double c, double d, double tx, double ty) {
    return {a, b, c, d, tx, ty};
}
inline CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}
inline CGAffineTransform CGAffineTransformMakeScale(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}
inline CGAffineTransform CGAffineTransformMakeRotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

/// First t1, then t2.
inline CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2) {
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

/// The inverse map; a singular transform is returned unchanged.
inline CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0)
        return t;
    const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    return {a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)};
}

inline CGPoint CGPointApplyAffineTransform(CGPoint p, const CGAffineTransform& t) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

/// The bounding box of the transformed rectangle; infinite rectangles stay infinite.
inline CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t) {
    if (CGRectIsInfinite(r))
        return r;
    const CGPoint p[4] = {
        CGPointApplyAffineTransform({r.minX(), r.minY()}, t), CGPointApplyAffineTransform({r.maxX(), r.minY()}, t),
        CGPointApplyAffineTransform({r.minX(), r.maxY()}, t), CGPointApplyAffineTransform({r.maxX(), r.maxY()}, t)};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const CGPoint& q : p) {
        x0 = std::fmin(x0, q.x), x1 = std::fmax(x1, q.x);
        y0 = std::fmin(y0, q.y), y1 = std::fmax(y1, q.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

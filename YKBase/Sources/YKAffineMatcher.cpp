/*
 * Collects point pairs and fits one scale, rotation and translation to them. Pairs are added
 * first, then evalAffineTranform derives the scale from path lengths, the angle from the centred
 * sums of products, and the translation from the means, each step using the one before. Evaluation
 * leaves the pairs in place, so more can be added and the fit repeated.
 */
#include "YKAffineMatcher.h"

#include "YKGeometry.h"

#include <cfloat>
#include <cmath>
#include <vector>

struct YKAffineMatcher::Vars {
    std::vector<YkxVector2> sources;
    std::vector<YkxVector2> destinations;
};

YKAffineMatcher::YKAffineMatcher() {
    allocateInternal();
}

YKAffineMatcher::~YKAffineMatcher() {
    freeInternal();
}

// The matcher owns Vars through a raw pointer, freed in the destructor; the deleted copy
// operations keep two matchers from freeing the same one.
void YKAffineMatcher::allocateInternal() {
    _vars = new Vars;
}

void YKAffineMatcher::freeInternal() {
    delete _vars;
    _vars = nullptr;
}

void YKAffineMatcher::addPointWithSourceCoords(const double source[2], const double destination[2]) {
    _vars->sources.push_back({source[0], source[1]});
    _vars->destinations.push_back({destination[0], destination[1]});
}

void YKAffineMatcher::removeAllPoints() {
    _vars->sources.clear();
    _vars->destinations.clear();
}

// Sums the distances between neighbouring points, so the order of the points matters; a single
// point gives 0.
static double polylineLength(const std::vector<YkxVector2>& points) {
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return length;
}

bool YKAffineMatcher::evalAffineTranform(_YKAffineTransform2* transform) const {
    if (!transform)
        return false;
    const std::vector<YkxVector2>& src = _vars->sources;
    const std::vector<YkxVector2>& dst = _vars->destinations;
    double minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const YkxVector2& d : dst) {
        minX = std::fmin(minX, d.x);
        minY = std::fmin(minY, d.y);
        maxX = std::fmax(maxX, d.x);
        maxY = std::fmax(maxY, d.y);
    }
    transform->bounds[0] = minX;
    transform->bounds[1] = minY;
    transform->bounds[2] = maxX - minX;
    transform->bounds[3] = maxY - minY;
    const size_t n = src.size();
    if (n == 0)
        return false;

    double scale = 1;
    // One pair, or source points that all coincide, give no usable length, so the scale stays 1
    // and the division by zero is avoided.
    if (n >= 2) {
        const double sourceLength = polylineLength(src);
        if (sourceLength > 1e-8)
            scale = polylineLength(dst) / sourceLength;
    }

    double sx = 0, sy = 0, dx = 0, dy = 0, dxsx = 0, dysy = 0, dxsy = 0, dysx = 0;
    for (size_t i = 0; i < n; ++i) {
        // Sources are scaled before summing, so the means and products below already include the
        // scale and the translation must not apply it again.
        const double px = scale * src[i].x, py = scale * src[i].y;
        sx += px;
        sy += py;
        dx += dst[i].x;
        dy += dst[i].y;
        dxsx += dst[i].x * px;
        dysy += dst[i].y * py;
        dxsy += dst[i].x * py;
        dysx += dst[i].y * px;
    }
    const double inv = 1.0 / double(n);
    sx *= inv, sy *= inv, dx *= inv, dy *= inv;
    // Mean of the products minus product of the means, which removes the offset between the two
    // sets and leaves only the rotation to find.
    const double Sxx = dxsx * inv - dx * sx;
    const double Syy = dysy * inv - dy * sy;
    const double Sxy = dxsy * inv - dx * sy;
    const double Syx = dysx * inv - dy * sx;

    // The least-squares rotation maximises Kc cos(a) + Ks sin(a); atan2 keeps the quadrant, so a quarter
    // turn (Kc = 0) is found as a rotation instead of collapsing into a translation.
    const double Kc = Sxx + Syy;
    // Sources (0,0), (1,0) and destinations (0,0), (0,2) give scale 2, Kc = 0 and Ks = 1, hence a
    // quarter turn with zero translation. For a single pair both sums vanish and the angle stays
    // 0.
    const double Ks = Syx - Sxy;
    double angle = 0;
    if (std::fabs(Kc) > 1e-10 || std::fabs(Ks) > 1e-10)
        angle = std::atan2(Ks, Kc);

    const double c = std::cos(angle), s = std::sin(angle);
    transform->angle = angle;
    transform->scale = scale;
    // Maps the scaled source mean exactly onto the destination mean.
    transform->translation[0] = dx - sx * c + sy * s;
    transform->translation[1] = dy - sy * c - sx * s;
    return true;
}

/*
 * Software selection pass: vertices collected between begin and end are mapped to window
 * coordinates, assembled into points, lines or triangles, and clipped against the pick box and the
 * depth range. Whatever survives clipping widens one pending hit, which belongs to the names on
 * the stack at that moment. Each name call therefore writes the pending record before it touches
 * the stack, and finish writes the last one, so it has to be called before the buffer is read.
 */
#include "VLCurvePickCanvas.h"

#include "GLHeaders.h"

#include <algorithm>
#include <cmath>

namespace {
// The smallest name stack OpenGL guarantees; deeper pushes are refused as the driver would refuse them.
constexpr std::size_t maxNameStackDepth = 64;
} // namespace

VLCurvePickCanvas::VLCurvePickCanvas(const VLPickProjection& projection, double x, double y, double width,
                                     double height, std::size_t capacity)
    : projection_(projection), minX_(x - width / 2), maxX_(x + width / 2), minY_(y - height / 2), maxY_(y + height / 2),
      capacity_(capacity) {}

// Maps each axis to -1 ... 1 and then to the viewport or depth range. With the default planes and
// a viewport 200 wide starting at 0, x = 0.25 gives nx = -0.5 and window x = 50. The sign of z
// flips, so with planes -1 and 1 a z of 1 gets depth 0 and a z of -1 gets depth 1.
VLCurvePickCanvas::Window VLCurvePickCanvas::toWindow(double x, double y, double z) const {
    const auto& p = projection_;
    const double nx = 2 * (x - p.left) / (p.right - p.left) - 1;
    const double ny = 2 * (y - p.bottom) / (p.top - p.bottom) - 1;
    const double nz = -2 * z / (p.farPlane - p.nearPlane) - (p.farPlane + p.nearPlane) / (p.farPlane - p.nearPlane);
    return {p.viewportX + (nx + 1) * p.viewportWidth / 2, p.viewportY + (ny + 1) * p.viewportHeight / 2, (nz + 1) / 2};
}

void VLCurvePickCanvas::begin(unsigned primitive) {
    primitive_ = primitive;
    vertices_.clear();
}

void VLCurvePickCanvas::vertex(double x, double y, double z) {
    vertices_.push_back(toWindow(x, y, z));
}

// Vertices left over from an incomplete line or triangle are ignored, and an unlisted primitive
// hits nothing. The list is emptied in either case.
void VLCurvePickCanvas::end() {
    const auto& v = vertices_;
    const int n = static_cast<int>(v.size());
    switch (primitive_) {
    case GL_POINTS:
        for (int i = 0; i < n; ++i)
            testPrimitive(&v[i], 1);
        break;
    case GL_LINES:
        for (int i = 0; i + 1 < n; i += 2)
            testPrimitive(&v[i], 2);
        break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        for (int i = 0; i + 1 < n; ++i)
            testPrimitive(&v[i], 2);
        if (primitive_ == GL_LINE_LOOP && n > 1) {
            const Window closing[2] = {v[n - 1], v[0]};
            testPrimitive(closing, 2);
        }
        break;
    case GL_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3)
            testPrimitive(&v[i], 3);
        break;
    case GL_TRIANGLE_STRIP:
        for (int i = 0; i + 2 < n; ++i)
            testPrimitive(&v[i], 3);
        break;
    case GL_TRIANGLE_FAN:
        for (int i = 1; i + 1 < n; ++i) {
            const Window triangle[3] = {v[0], v[i], v[i + 1]};
            testPrimitive(triangle, 3);
        }
        break;
    default:
        break;
    }
    vertices_.clear();
}

void VLCurvePickCanvas::testPrimitive(const Window* vertices, int count) {
    // Clip the primitive against the pick box (x, y) and the depth range; what survives is hit, and its depth
    // range is that of the surviving vertices, as in the driver's selection pass.
    std::vector<Window> poly(vertices, vertices + count);
    const bool isPolygon = count >= 3;
    // Each pass keeps the part on the inner side of one plane and hands it to the next. A distance
    // of 0 counts as inside, so touching the box is a hit.
    for (int plane = 0; plane < 6 && !poly.empty(); ++plane) {
        auto distance = [&](const Window& w) {
            switch (plane) {
            case 0:
                return w.x - minX_;
            case 1:
                return maxX_ - w.x;
            case 2:
                return w.y - minY_;
            case 3:
                return maxY_ - w.y;
            case 4:
                return w.z;
            default:
                return 1 - w.z;
            }
        };
        std::vector<Window> out;
        const std::size_t m = poly.size();
        if (m == 1) {
            if (distance(poly[0]) >= 0)
                out.push_back(poly[0]);
        } else {
            // A polygon also has the edge from its last vertex back to its first; a line must not
            // be closed that way.
            const std::size_t edges = isPolygon ? m : m - 1;
            for (std::size_t i = 0; i < edges; ++i) {
                const Window& a = poly[i];
                const Window& b = poly[(i + 1) % m];
                const double da = distance(a), db = distance(b);
                if (da >= 0 && (out.empty() || isPolygon))
                    out.push_back(a);
                // The edge crosses the plane, so da and db differ in sign and the divisor cannot
                // be 0. For da = 3 and db = -1, t is 0.75, three quarters of the way from a to b.
                if ((da >= 0) != (db >= 0)) {
                    const double t = da / (da - db);
                    out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
                }
                if (!isPolygon && db >= 0)
                    out.push_back(b);
            }
        }
        poly = std::move(out);
    }
    if (poly.empty())
        return;
    // Primitives drawn under the same names share one record, so the depth range only grows here.
    hitPending_ = true;
    for (const auto& w : poly) {
        hitMinZ_ = std::min(hitMinZ_, w.z);
        hitMaxZ_ = std::max(hitMaxZ_, w.z);
    }
}

void VLCurvePickCanvas::writePendingRecord() {
    if (!hitPending_)
        return;
    auto depth = [](double z) { return static_cast<uint32_t>(std::lround(std::clamp(z, 0.0, 1.0) * 4294967295.0)); };
    const std::vector<uint32_t> record = [&] {
        std::vector<uint32_t> r{static_cast<uint32_t>(names_.size()), depth(hitMinZ_), depth(hitMaxZ_)};
        r.insert(r.end(), names_.begin(), names_.end());
        return r;
    }();
    // A record goes in whole or not at all. With two names it takes 5 entries, so a capacity of
    // 1024 holds 204 of them and the next sets the overflow, after which nothing more is added.
    if (buffer_.size() + record.size() > capacity_) {
        overflow_ = true;
    } else if (!overflow_) {
        buffer_.insert(buffer_.end(), record.begin(), record.end());
        ++hits_;
    }
    hitPending_ = false;
    // The range restarts inverted, so that the first surviving vertex sets both ends.
    hitMinZ_ = 1;
    hitMaxZ_ = 0;
}

void VLCurvePickCanvas::pushName(uint32_t name) {
    writePendingRecord();
    if (names_.size() < maxNameStackDepth)
        names_.push_back(name);
}

void VLCurvePickCanvas::popName() {
    writePendingRecord();
    if (!names_.empty())
        names_.pop_back();
}

void VLCurvePickCanvas::loadName(uint32_t name) {
    writePendingRecord();
    if (!names_.empty())
        names_.back() = name;
}

int VLCurvePickCanvas::finish() {
    writePendingRecord();
    return overflow_ ? -1 : hits_;
}

#pragma once
#include "CGGeometry.h"

#include <array>
#include <optional>
#include <vector>

// Conversion between the two path forms the drawing code meets: graphics paths, which may hold quadratic
// segments, and Bézier paths, which hold only cubic ones.

enum class YKPathElementType { moveTo, lineTo, quadCurveTo, curveTo, closePath };

/// One element. Points used: moveTo and lineTo 1 (the end), quadCurveTo 2 (control, end), curveTo 3
/// (control 1, control 2, end), closePath none.
struct YKPathElement {
    YKPathElementType type = YKPathElementType::moveTo;
    std::array<CGPoint, 3> points{};
    bool operator==(const YKPathElement&) const = default;
};

using YKPath = std::vector<YKPathElement>;

/// The Bézier path of a graphics path: elements map one to one, except that a quadratic segment from the
/// current point p with control c to the end e becomes the cubic with controls p + 2/3 (c - p) and
/// e + 2/3 (c - e).
YKPath yk_bezierPathWithCGPath(const YKPath& graphicsPath);
/// The graphics path of a Bézier path; absent for an empty path. With `close`, one close is appended when a
/// line or curve came after the last close (or no close came at all).
std::optional<YKPath> yk_createCGPathClosed(const YKPath& bezierPath, bool close);
inline std::optional<YKPath> yk_createCGPath(const YKPath& bezierPath) { return yk_createCGPathClosed(bezierPath, true); }

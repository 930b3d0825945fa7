/*
 * Converts between graphics paths and Bézier paths in single passes over the elements, raising
 * quadratic segments to cubics one way and optionally closing the path the other way.
 */
#include "NSBezierPath+PaxBase.h"

namespace {
// Fraction 0 gives from and 1 gives to.
CGPoint towards(const CGPoint& from, const CGPoint& to, double fraction) {
    return {from.x + fraction * (to.x - from.x), from.y + fraction * (to.y - from.y)};
}
} // namespace

YKPath yk_bezierPathWithCGPath(const YKPath& graphicsPath) {
    YKPath out;
    out.reserve(graphicsPath.size());
    // A quadratic element does not store its start, so the current point has to be tracked through
    // every element type.
    CGPoint current{}, subpathStart{};
    for (const YKPathElement& element : graphicsPath) {
        switch (element.type) {
        case YKPathElementType::moveTo:
            subpathStart = current = element.points[0];
            out.push_back(element);
            break;
        case YKPathElementType::lineTo:
            current = element.points[0];
            out.push_back(element);
            break;
        case YKPathElementType::curveTo:
            current = element.points[2];
            out.push_back(element);
            break;
        case YKPathElementType::quadCurveTo: {
            const CGPoint& control = element.points[0];
            const CGPoint& end = element.points[1];
            // From (0, 0) with control (3, 3) and end (6, 0), the cubic controls are (2, 2) and
            // (4, 2), and the curve is unchanged.
            out.push_back({YKPathElementType::curveTo,
                           {towards(current, control, 2.0 / 3.0), towards(end, control, 2.0 / 3.0), end}});
            current = end;
            break;
        }
        case YKPathElementType::closePath:
            // Closing returns to the subpath's start, where a segment following without a moveTo
            // begins.
            current = subpathStart;
            out.push_back(element);
            break;
        }
    }
    return out;
}

std::optional<YKPath> yk_createCGPathClosed(const YKPath& bezierPath, bool close) {
    if (bezierPath.empty())
        return std::nullopt;
    YKPath out;
    // One extra place for the close that may be appended.
    out.reserve(bezierPath.size() + 1);
    bool sawClose = false, drawnSinceClose = false;
    for (const YKPathElement& element : bezierPath) {
        out.push_back(element);
        if (element.type == YKPathElementType::closePath) {
            sawClose = true;
            drawnSinceClose = false;
        } else if (element.type != YKPathElementType::moveTo) {
            drawnSinceClose = true;
        }
    }
    // A lone moveTo gets a close, but a moveTo trailing an earlier close does not.
    if (close && (drawnSinceClose || !sawClose))
        out.push_back({YKPathElementType::closePath, {}});
    return out;
}

#pragma once
#include <optional>
#include <string>

/// Plain geometry records in the platform's double-precision form.
struct NSPoint {
    double x = 0, y = 0;
    bool operator==(const NSPoint&) const = default;
};
struct NSSize {
    double width = 0, height = 0;
    bool operator==(const NSSize&) const = default;
};
struct NSRect {
    NSPoint origin;
    NSSize size;
    bool operator==(const NSRect&) const = default;
};

inline NSRect NSMakeRect(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

/// Whether the point lies in the rectangle: its lower and left edges belong to it, its upper and right edges do
/// not, so an empty rectangle holds no point.
inline bool NSPointInRect(const NSPoint& point, const NSRect& rect) {
    return point.x >= rect.origin.x && point.x < rect.origin.x + rect.size.width && point.y >= rect.origin.y &&
           point.y < rect.origin.y + rect.size.height;
}

/// The platform's text forms, as stored in keyed archives: "{x, y}", "{w, h}", "{{x, y}, {w, h}}".
/// Numbers are written with up to 17 significant digits, so every double reads back exactly.
std::string NSStringFromPoint(const NSPoint& point);
std::string NSStringFromSize(const NSSize& size);
std::string NSStringFromRect(const NSRect& rect);
/// Parse the forms above (spaces optional); nullopt for anything else (missing braces, extra text, bad numbers).
std::optional<NSPoint> NSPointFromString(const std::string& text);
std::optional<NSSize> NSSizeFromString(const std::string& text);
std::optional<NSRect> NSRectFromString(const std::string& text);

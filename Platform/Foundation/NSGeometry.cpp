/*
 * Turns points, sizes and rectangles into brace-delimited text and back. The writers share one
 * pair format, and a rectangle is two such pairs inside outer braces. The readers move a cursor
 * forward over the caller's string and accept it only when the cursor ends at the end of the text.
 */
#include "NSGeometry.h"

#include <charconv>
#include <cmath>

namespace {
// Shortest text that reads back as the same double.
std::string number(double value) {
    if (value == 0)
        return "0"; // also for -0, as the platform writes it
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room; it writes no NUL, hence the end pointer below.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string pair(double a, double b) { return "{" + number(a) + ", " + number(b) + "}"; }

class Parser {
public:
    explicit Parser(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool expect(char c) {
        skipSpace();
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }
    bool parseNumber(double& value) {
        skipSpace();
        // from_chars takes a leading '-' but no '+', so the plus sign is skipped by hand.
        if (p_ != end_ && *p_ == '+')
            ++p_;
        auto result = std::from_chars(p_, end_, value);
        // from_chars also reads "inf" and "nan", which the finiteness test turns away.
        if (result.ec != std::errc() || !std::isfinite(value))
            return false;
        p_ = result.ptr;
        return true;
    }
    // On failure `a` may already be set; the callers then drop the whole record.
    bool parsePair(double& a, double& b) {
        return expect('{') && parseNumber(a) && expect(',') && parseNumber(b) && expect('}');
    }
    bool atEnd() {
        skipSpace();
        return p_ == end_;
    }

private:
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }
    const char* p_;
    const char* end_;
};
} // namespace

std::string NSStringFromPoint(const NSPoint& point) { return pair(point.x, point.y); }
std::string NSStringFromSize(const NSSize& size) { return pair(size.width, size.height); }
std::string NSStringFromRect(const NSRect& rect) {
    return "{" + NSStringFromPoint(rect.origin) + ", " + NSStringFromSize(rect.size) + "}";
}

std::optional<NSPoint> NSPointFromString(const std::string& text) {
    Parser parser(text);
    NSPoint point;
    if (!parser.parsePair(point.x, point.y) || !parser.atEnd())
        return std::nullopt;
    return point;
}

std::optional<NSSize> NSSizeFromString(const std::string& text) {
    Parser parser(text);
    NSSize size;
    if (!parser.parsePair(size.width, size.height) || !parser.atEnd())
        return std::nullopt;
    return size;
}

std::optional<NSRect> NSRectFromString(const std::string& text) {
    Parser parser(text);
    NSRect rect;
    if (!parser.expect('{') || !parser.parsePair(rect.origin.x, rect.origin.y) || !parser.expect(',') ||
        !parser.parsePair(rect.size.width, rect.size.height) || !parser.expect('}') || !parser.atEnd())
        return std::nullopt;
    return rect;
}

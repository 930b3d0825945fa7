/*
 * Stores a landmark's coordinates and colour as plain float triples and transforms them in place,
 * calculating in double and rounding once on storing.
 */
#include "PMLandmark.h"

#include <algorithm>
#include <cstdio>

PMLandmark::PMLandmark(const float coords[3], bool first, bool closing) : _first(first), _closing(closing) {
    setCoords(coords);
}

void PMLandmark::setCoords(const float coords[3]) {
    std::copy(coords, coords + 3, _coords);
}
void PMLandmark::getCoords(float coords[3]) const {
    std::copy(_coords, _coords + 3, coords);
}
void PMLandmark::setRGB(const float rgb[3]) {
    std::copy(rgb, rgb + 3, _rgb);
}
void PMLandmark::getRGB(float rgb[3]) const {
    std::copy(_rgb, _rgb + 3, rgb);
}

// With r[0] = 2, x = 0.75 becomes 1 while 0.5 stays put; results may leave 0 to 1.
void PMLandmark::transformRatio(const double r[2]) {
    _coords[0] = float((double(_coords[0]) - 0.5) * r[0] + 0.5);
    _coords[1] = float((double(_coords[1]) - 0.5) * r[1] + 0.5);
}

// Afterwards x and y are in the rectangle's units, so applying it twice scales twice.
void PMLandmark::transformToRect(const NSRect& rect) {
    _coords[0] = float(double(_coords[0]) * rect.size.width + rect.origin.x);
    _coords[1] = float(double(_coords[1]) * rect.size.height + rect.origin.y);
}

std::string PMLandmark::description() const {
    char text[128];
    std::snprintf(text, sizeof text, "(%f, %f, %f)", double(_coords[0]), double(_coords[1]), double(_coords[2]));
    return text;
}

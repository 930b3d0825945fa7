#pragma once
#include "NSBitmapImageRep.h"

#include <cstdint>
#include <cstring>
#include <memory>

/// A picture of one opaque colour, in the engine's alpha-first layout.
inline std::shared_ptr<NSBitmapImageRep> solidBitmap(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = r, p[2] = g, p[3] = b;
        }
    return rep;
}

/// A picture with detail everywhere, in the same layout: most of a compressed file of it is coded pixels, so the
/// file cut short lacks pixels, not only its end.
inline std::shared_ptr<NSBitmapImageRep> detailedBitmap(int w, int h) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * 37 ^ y * 11), p[2] = uint8_t(x * y), p[3] = uint8_t(x * 5 + y * 3);
        }
    return rep;
}

/// Whether two pictures have the same size and the same bytes in every pixel.
inline bool samePixels(const NSBitmapImageRep& a, const NSBitmapImageRep& b) {
    if (a.pixelsWide() != b.pixelsWide() || a.pixelsHigh() != b.pixelsHigh())
        return false;
    for (int y = 0; y < a.pixelsHigh(); ++y)
        if (std::memcmp(a.rowAt(y), b.rowAt(y), size_t(a.pixelsWide()) * 4) != 0)
            return false;
    return true;
}

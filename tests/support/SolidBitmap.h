#pragma once
#include "NSBitmapImageRep.h"

#include <cstdint>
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

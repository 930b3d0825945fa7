#pragma once
// The pictures the export benchmarks morph between: opaque gradients with a pattern the codec cannot flatten.
#include "NSBitmapImageRep.h"

#include <memory>

/// Picture `index` (0 or 1) of `width` x `height`, in the engine's alpha-first layout.
inline std::shared_ptr<NSBitmapImageRep> exportPicture(int width, int height, int index) {
    auto picture = NSBitmapImageRep::alphaFirstBitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture->rowAt(y) + 4 * x;
            p[0] = 255;
            p[1] = uint8_t(index ? 255 - (x & 255) : x & 255);
            p[2] = uint8_t((y + 64 * index) & 255);
            p[3] = uint8_t((x ^ y) & 255);
        }
    return picture;
}

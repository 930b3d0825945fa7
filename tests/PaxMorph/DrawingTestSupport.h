#pragma once
// Pictures and an offscreen drawing set-up shared by the drawing tests.
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLOffscreenBuffer.h"
#include "NSBitmapImageRep.h"
#include "PMContextPool.h"

#include <cstdint>
#include <memory>

/// An alpha-first picture of one colour.
inline std::shared_ptr<NSBitmapImageRep> SolidPicture(int w, int h, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = a, p[1] = r, p[2] = g, p[3] = b;
        }
    return rep;
}

/// One offscreen context in its own pool, drawing into a bound buffer of the given size.
struct DrawingRig {
    std::shared_ptr<EGLOffscreenContext> context = EGLOffscreenContext::create();
    PMContextPool pool;
    std::unique_ptr<GLOffscreenBuffer> buffer;

    DrawingRig(int width, int height) {
        pool.addContext(context);
        buffer = std::make_unique<GLOffscreenBuffer>(context, width, height);
        GLContextGuard guard(*context);
        buffer->bind();
    }
};

/// The four bytes of pixel (x, y) of a packed read-back (row 0 first).
inline const uint8_t* PixelAt(const NSBitmapImageRep& rep, int x, int y) {
    return rep.rowAt(y) + 4 * x;
}

#pragma once
#include <cstddef>
#include <cstdint>

/// Byte orders of pixels read back from OpenGL, 8 bits a sample, alpha premultiplied.
enum GLReadBackFormat : int {
    GLReadBackFormatRGBA = 0, ///< bytes R, G, B, A
    GLReadBackFormatARGB = 1, ///< bytes A, R, G, B
};

struct GLViewportSize {
    int width = 0;
    int height = 0;
};

/// Width and height of the current context's viewport (its origin is ignored: reads start at pixel (0, 0)).
/// Call inside a GLContextGuard.
GLViewportSize GLCurrentViewportSize();

/// Reads the pixels (0, 0, width, height) of the current context's read framebuffer into `destination`
/// (4 × width × height bytes, rows packed), in `format`'s byte order, premultiplied by alpha; rows come bottom-up
/// as OpenGL stores them, or top-down with `flip`. A bound framebuffer object is read from its colour attachment
/// 0, the default framebuffer from its current read buffer. Pixel-store and read-buffer state is left as found.
/// Call inside a GLContextGuard. Raises "Bitmap format not supported" for another format, and NSException
/// ("OpenGL read-back failed") when nothing complete can be read or OpenGL reports an error.
void GLReadPixelsPremultiplied(int format, int width, int height, bool flip, std::uint8_t* destination);

/// Reads the pixels (0, 0, width, height) as GLReadPixelsPremultiplied does in the same layouts, but with the colour
/// as the framebuffer stores it, not multiplied by alpha: what a format of straight colour (PNG, TIFF) keeps exactly.
void GLReadPixelsStraight(int format, int width, int height, bool flip, std::uint8_t* destination);

/// Reads the pixels (0, 0, width, height) as GLReadPixelsPremultiplied does, as the framebuffer stores them: bytes
/// R, G, B, A, colour not premultiplied, bottom row first. Raises as GLReadPixelsPremultiplied.
void GLReadPixelsAsStored(int width, int height, std::uint8_t* destination);
/// Writes R G B A pixels (rows packed, bottom row first) over the pixels (0, 0, width, height) of the current
/// context's draw framebuffer, replacing them: no blending, depth or stencil test or texture applies, only the
/// scissor box when that test is on. OpenGL state is left as found.
/// Call inside a GLContextGuard.
void GLDrawPixelsReplacing(int width, int height, const std::uint8_t* pixels);
/// How GLDrawPixels puts its pixels over the framebuffer's.
enum class GLPixelsDrawing {
    replacing,         ///< the pixels replace what is there
    premultipliedOver, ///< premultiplied pixels are composited over what is there
};
/// GLDrawPixelsReplacing with the choice of compositing; OpenGL state is left as found.
void GLDrawPixels(int width, int height, const std::uint8_t* pixels, GLPixelsDrawing drawing);

/// Premultiplies `pixelCount` pixels in place: each colour byte c becomes c × alpha / 255, truncated.
void GLPremultiplyPixels(std::uint8_t* pixels, std::size_t pixelCount, int format);

/// Swaps row i with row rows − 1 − i for every i below rows / 2 (nothing for fewer than two rows).
void GLFlipRows(std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows);

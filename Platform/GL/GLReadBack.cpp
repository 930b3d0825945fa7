#include "GLReadBack.h"
#include "GLHeaders.h"
#include "NSException.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
// Bytes read back and converted at a time: well inside a core's level-2 cache.
constexpr std::size_t kBandBytes = 256 * 1024;

[[noreturn]] void readFailed(const char* what, GLenum code) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (0x%x)", what, code);
    NSException::raise("OpenGL read-back failed", text);
}

// Pixel-store and buffer bindings that change where and how glReadPixels writes, saved for the read only.
struct PackStateSaver {
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0, packBuffer = 0, readBuffer = 0;
    bool restoreReadBuffer = false;
    PackStateSaver() {
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    }
    ~PackStateSaver() {
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        if (restoreReadBuffer)
            glReadBuffer(static_cast<GLenum>(readBuffer));
    }
};
// c × a / 255, truncated, exact for bytes and free of division: 16-bit lanes let the compiler vectorise it.
inline std::uint8_t premultiplied(unsigned c, unsigned a) {
    const auto x = static_cast<std::uint16_t>(c * a);
    return static_cast<std::uint8_t>((x + 1u + (x >> 8)) >> 8);
}

// The last pixels of a frame (or all of them without SIMD), one at a time.
template <bool alphaFirst> void premultiplyRGBATail(std::uint8_t* pixels, std::size_t from, std::size_t pixelCount) {
    for (std::size_t i = from; i < pixelCount; ++i) {
        std::uint8_t* p = pixels + 4 * i;
        const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
        const std::uint8_t pr = premultiplied(r, a), pg = premultiplied(g, a), pb = premultiplied(b, a);
        if (alphaFirst) {
            p[0] = static_cast<std::uint8_t>(a), p[1] = pr, p[2] = pg, p[3] = pb;
        } else {
            p[0] = pr, p[1] = pg, p[2] = pb;
        }
    }
}

#if defined(__x86_64__)
// Byte shuffles within each 16 bytes (four pixels), repeated for the widest registers: every pixel's alpha spread
// over its colour bytes (-1 gives 0), and R G B A turned into A R G B.
constexpr std::int8_t kSpreadAlpha[64] = {
    3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1, 3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1,
    3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1, 3, 3, 3, -1, 7, 7, 7, -1, 11, 11, 11, -1, 15, 15, 15, -1};
constexpr std::int8_t kToAlphaFirst[64] = {
    3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14,
    3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};

// Eight pixels at a time: every sample widened to 16 bits and multiplied by its pixel's alpha (alpha by 255, so it
// stays), then divided by 255 as (x × 0x8081) >> 23, which truncates exactly for every 16-bit x. A run of opaque
// pixels only has its alpha moved. Frames are mostly opaque.
template <bool alphaFirst>
__attribute__((target("avx2"))) std::size_t premultiplyRGBAWide(std::uint8_t* pixels, std::size_t pixelCount) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i spreadAlpha = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSpreadAlpha));
    const __m256i toAlphaFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kToAlphaFirst));
    const __m256i reciprocal = _mm256_set1_epi16(short(0x8081));
    std::size_t i = 0;
    for (; i + 8 <= pixelCount; i += 8) {
        auto* p = reinterpret_cast<__m256i*>(pixels + 4 * i);
        __m256i v = _mm256_loadu_si256(p);
        const bool opaque = _mm256_testc_si256(v, alphaBytes);
        if (opaque && !alphaFirst)
            continue;
        if (!opaque) {
            // Each pixel's factors: its alpha for the colours, 255 for alpha itself. Unpacking and packing work
            // within each 128-bit half, so the pixel order is kept.
            const __m256i factors = _mm256_or_si256(_mm256_shuffle_epi8(v, spreadAlpha), alphaBytes);
            const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), _mm256_unpacklo_epi8(factors, zero));
            const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), _mm256_unpackhi_epi8(factors, zero));
            v = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(lo, reciprocal), 7),
                                    _mm256_srli_epi16(_mm256_mulhi_epu16(hi, reciprocal), 7));
        }
        if (alphaFirst)
            v = _mm256_shuffle_epi8(v, toAlphaFirst);
        _mm256_storeu_si256(p, v);
    }
    return i;
}

// The same sixteen pixels at a time, where the processor has 512-bit byte and word operations.
template <bool alphaFirst>
__attribute__((target("avx512bw"))) std::size_t premultiplyRGBAWidest(std::uint8_t* pixels, std::size_t pixelCount) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alphaBytes = _mm512_set1_epi32(int(0xFF000000u));
    const __m512i spreadAlpha = _mm512_loadu_si512(kSpreadAlpha);
    const __m512i toAlphaFirst = _mm512_loadu_si512(kToAlphaFirst);
    const __m512i reciprocal = _mm512_set1_epi16(short(0x8081));
    std::size_t i = 0;
    for (; i + 16 <= pixelCount; i += 16) {
        auto* p = reinterpret_cast<__m512i*>(pixels + 4 * i);
        __m512i v = _mm512_loadu_si512(p);
        const bool opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(v, alphaBytes), alphaBytes) == 0xFFFF;
        if (opaque && !alphaFirst)
            continue;
        if (!opaque) {
            const __m512i factors = _mm512_or_si512(_mm512_shuffle_epi8(v, spreadAlpha), alphaBytes);
            const __m512i lo = _mm512_mullo_epi16(_mm512_unpacklo_epi8(v, zero), _mm512_unpacklo_epi8(factors, zero));
            const __m512i hi = _mm512_mullo_epi16(_mm512_unpackhi_epi8(v, zero), _mm512_unpackhi_epi8(factors, zero));
            v = _mm512_packus_epi16(_mm512_srli_epi16(_mm512_mulhi_epu16(lo, reciprocal), 7),
                                    _mm512_srli_epi16(_mm512_mulhi_epu16(hi, reciprocal), 7));
        }
        if (alphaFirst)
            v = _mm512_shuffle_epi8(v, toAlphaFirst);
        _mm512_storeu_si512(p, v);
    }
    return i;
}
#endif

// Premultiplies R G B A pixels in place and, for alpha-first output, moves alpha to the front, in one pass.
template <bool alphaFirst> void premultiplyRGBA(std::uint8_t* pixels, std::size_t pixelCount) {
    std::size_t done = 0;
#if defined(__x86_64__)
    static const bool widest = __builtin_cpu_supports("avx512bw"), wide = __builtin_cpu_supports("avx2");
    if (widest)
        done = premultiplyRGBAWidest<alphaFirst>(pixels, pixelCount);
    else if (wide)
        done = premultiplyRGBAWide<alphaFirst>(pixels, pixelCount);
#endif
    premultiplyRGBATail<alphaFirst>(pixels, done, pixelCount);
}
} // namespace

GLViewportSize GLCurrentViewportSize() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return {viewport[2], viewport[3]};
}

namespace {

void readPixels(int format, bool premultiply, int width, int height, bool flip, std::uint8_t* destination) {
    if (width <= 0 || height <= 0)
        return;
    YK_PARAMETER_ASSERT(destination);
    while (glGetError() != GL_NO_ERROR) {
        // Errors of earlier calls are not ours to report.
    }
    const GLenum status = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        readFailed("no complete framebuffer to read", status);

    {
        PackStateSaver saved;
        GLint readFramebuffer = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        if (readFramebuffer != 0) {
            // The front buffer does not exist for a framebuffer object: read what the engine drew into.
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            saved.restoreReadBuffer = true;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        // Bytes R, G, B, A are what the driver copies out of an RGBA8 buffer without converting. The frame is
        // read in bands small enough to stay in the processor's cache, and each band is premultiplied (with
        // alpha moved to the front for alpha-first) while it is there: one trip through memory, not two.
        const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
        const int bandRows = std::max(1, static_cast<int>(kBandBytes / rowBytes));
        for (int y = 0; y < height; y += bandRows) {
            const int rows = std::min(bandRows, height - y);
            std::uint8_t* band = destination + static_cast<std::size_t>(y) * rowBytes;
            glReadPixels(0, y, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, band);
            const GLenum error = glGetError();
            if (error != GL_NO_ERROR)
                readFailed("glReadPixels", error);
            const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
            if (!premultiply)
                continue;
            if (format == GLReadBackFormatARGB)
                premultiplyRGBA<true>(band, pixelCount);
            else
                premultiplyRGBA<false>(band, pixelCount);
        }
    }

    if (flip)
        GLFlipRows(destination, 4 * static_cast<std::size_t>(width), static_cast<std::size_t>(height));
}

} // namespace

void GLReadPixelsPremultiplied(int format, int width, int height, bool flip, std::uint8_t* destination) {
    if (format != GLReadBackFormatRGBA && format != GLReadBackFormatARGB)
        NSException::raise("Bitmap format not supported");
    readPixels(format, true, width, height, flip, destination);
}

void GLReadPixelsStraight(int format, int width, int height, bool flip, std::uint8_t* destination) {
    if (format != GLReadBackFormatRGBA && format != GLReadBackFormatARGB)
        NSException::raise("Bitmap format not supported");
    readPixels(format, false, width, height, flip, destination);
    if (format != GLReadBackFormatARGB || width <= 0 || height <= 0)
        return;
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        std::uint8_t* pixel = destination + 4 * i;
        const std::uint8_t alpha = pixel[3];
        pixel[3] = pixel[2];
        pixel[2] = pixel[1];
        pixel[1] = pixel[0];
        pixel[0] = alpha;
    }
}

void GLReadPixelsAsStored(int width, int height, std::uint8_t* destination) {
    readPixels(GLReadBackFormatRGBA, false, width, height, false, destination);
}

void GLDrawPixelsReplacing(int width, int height, const std::uint8_t* pixels) {
    GLDrawPixels(width, height, pixels, GLPixelsDrawing::replacing);
}

void GLDrawPixels(int width, int height, const std::uint8_t* pixels, GLPixelsDrawing drawing) {
    if (width <= 0 || height <= 0)
        return;
    YK_PARAMETER_ASSERT(pixels);
    GLint program = 0, unpackBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glUseProgram(0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DITHER);
    if (drawing == GLPixelsDrawing::premultipliedOver) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelZoom(1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glWindowPos2i(0, 0);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    glPopAttrib();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    glUseProgram(static_cast<GLuint>(program));
}

void GLPremultiplyPixels(std::uint8_t* pixels, std::size_t pixelCount, int format) {
    const int alphaIndex = format == GLReadBackFormatARGB ? 0 : 3;
    const int firstColor = format == GLReadBackFormatARGB ? 1 : 0;
    for (std::size_t i = 0; i < pixelCount; ++i) {
        std::uint8_t* pixel = pixels + 4 * i;
        const unsigned alpha = pixel[alphaIndex];
        if (alpha == 255)
            continue;
        for (int c = firstColor; c < firstColor + 3; ++c)
            pixel[c] = static_cast<std::uint8_t>(pixel[c] * alpha / 255);
    }
}

void GLFlipRows(std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows) {
    if (rows < 2)
        return;
    std::vector<std::uint8_t> scratch(rowBytes);
    for (std::size_t i = 0; i < rows / 2; ++i) {
        std::uint8_t* top = pixels + i * rowBytes;
        std::uint8_t* bottom = pixels + (rows - 1 - i) * rowBytes;
        std::memcpy(scratch.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, scratch.data(), rowBytes);
    }
}

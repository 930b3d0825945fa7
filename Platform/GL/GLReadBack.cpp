#include "GLReadBack.h"
#include "GLHeaders.h"
#include "NSException.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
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
} // namespace

GLViewportSize GLCurrentViewportSize() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return {viewport[2], viewport[3]};
}

void GLReadPixelsPremultiplied(int format, int width, int height, bool flip, std::uint8_t* destination) {
    if (format != GLReadBackFormatRGBA && format != GLReadBackFormatARGB)
        NSException::raise("Bitmap format not supported");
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
        if (format == GLReadBackFormatRGBA)
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        else // packed words land in little-endian memory as A, R, G, B
            glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, destination);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            readFailed("glReadPixels", error);
    }

    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    GLPremultiplyPixels(destination, pixelCount, format);
    if (flip)
        GLFlipRows(destination, 4 * static_cast<std::size_t>(width), static_cast<std::size_t>(height));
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

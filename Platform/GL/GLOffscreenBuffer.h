#pragma once
#include <memory>

class GLContext;

/// An offscreen render target of one context: a framebuffer object with a colour texture (RGBA8, or float when
/// the context's pixel format asks for float colour) and a 24-bit depth / 8-bit stencil renderbuffer. The colour
/// texture is a GL_TEXTURE_2D that other contexts of the share group may sample. The buffer keeps its context
/// alive, so buffers and contexts may be released in any order.
class GLOffscreenBuffer {
public:
    /// Makes the buffer in `context` (restoring the caller's current context). Raises NSInvalidArgumentException
    /// for a side below 1 or above the context's largest renderbuffer, and NSException ("Cannot create OpenGL
    /// pixel buffer") when the framebuffer is not complete.
    GLOffscreenBuffer(std::shared_ptr<GLContext> context, int width, int height);
    ~GLOffscreenBuffer();
    GLOffscreenBuffer(const GLOffscreenBuffer&) = delete;
    GLOffscreenBuffer& operator=(const GLOffscreenBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::shared_ptr<GLContext>& context() const { return context_; }
    unsigned framebuffer() const { return framebuffer_; }
    unsigned colorTexture() const { return colorTexture_; }

    /// Binds the framebuffer for drawing and reading and sets the viewport to the whole buffer. Call it inside a
    /// GLContextGuard of the buffer's context; the binding stays with the context after the guard ends.
    void bind() const;

private:
    std::shared_ptr<GLContext> context_;
    int width_;
    int height_;
    unsigned framebuffer_ = 0;
    unsigned colorTexture_ = 0;
    unsigned depthStencil_ = 0;
};

/*
 * Builds a framebuffer object with its two attachments, binds it for drawing and deletes all three
 * objects at the end. Construction and destruction switch to the owning context through a guard,
 * whereas binding expects the caller to have done so. The constructor puts back the bindings it
 * changes, so making a buffer does not disturb drawing already under way in that context.
 */
#include "GLOffscreenBuffer.h"
#include "GLContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "NSException.h"
#include <string>

GLOffscreenBuffer::GLOffscreenBuffer(std::shared_ptr<GLContext> context, int width, int height)
    : context_(std::move(context)), width_(width), height_(height) {
    // Checks the member because the parameter is empty once moved from.
    YK_PARAMETER_ASSERT(context_);
    GLContextGuard guard(*context_);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    // The limit can only be asked of a current context, hence the guard above. With a limit of
    // 16384, a side of 16384 passes and 16385 raises; if the query fails, `largest` stays 0 and no
    // size passes.
    if (width < 1 || height < 1 || width > largest || height > largest)
        NSException::raise(NSInvalidArgumentException, "offscreen buffer size " + std::to_string(width) + " x " +
                                                           std::to_string(height) + " out of range");
    // The guard restores only which context is current, not the bindings inside it, so these are
    // saved by hand.
    GLint previousFramebuffer = 0, previousTexture = 0, previousRenderbuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

    const bool floatColor = context_->pixelFormat().colorFloat;
    glGenTextures(1, &colorTexture_);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // The null pointer allocates storage without filling it: the contents are undefined until
    // something is drawn or cleared.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(context_->pixelFormat().colorInternalFormat()), width, height,
                 0, GL_RGBA, floatColor ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);

    glGenRenderbuffers(1, &depthStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);

    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // Draw and read buffer choices are stored in the framebuffer object, so setting them once
        // here serves later binds.
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }

    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    // Raising from a constructor means the destructor will not run, so the objects are deleted
    // here first.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &depthStencil_);
        glDeleteTextures(1, &colorTexture_);
        char text[32];
        std::snprintf(text, sizeof text, "framebuffer status 0x%x", status);
        NSException::raise("Cannot create OpenGL pixel buffer", text);
    }
}

GLOffscreenBuffer::~GLOffscreenBuffer() {
    try {
        // The guard ends before `context_` is released, so the context outlives the deletions.
        GLContextGuard guard(*context_);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        if (static_cast<GLuint>(bound) == framebuffer_)
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &depthStencil_);
        glDeleteTextures(1, &colorTexture_);
    } catch (...) {
        // A context that cannot be made current any more takes its objects with it.
    }
}

void GLOffscreenBuffer::bind() const {
    // Framebuffer objects are not shared within a share group, so this name is valid only in its
    // own context.
    YK_ASSERT(GLContext::current() == context_.get());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

#pragma once
#include "GLContext.h"
#include <memory>

class EGLDisplayConnection;

/// An OpenGL context made without any display or window: EGL on Mesa's surfaceless platform, compatibility
/// profile (immediate mode, rectangle textures, selection buffer). It has no default framebuffer; draw into a
/// GLOffscreenBuffer. A pixel format asking for the generic software renderer gets the CPU device when the
/// machine offers one beside its GPU.
class EGLOffscreenContext final : public GLContext {
public:
    /// Makes a context; with `shareWith`, it joins that context's share group. Raises NSException
    /// ("OpenGL context unavailable") when EGL cannot make one, and NSInvalidArgumentException when `shareWith`
    /// is not an EGL context of the same renderer.
    static std::shared_ptr<EGLOffscreenContext> create(const GLPixelFormat& pixelFormat = {},
                                                       const GLContext* shareWith = nullptr);

    ~EGLOffscreenContext() override;

    /// The EGLContext handle, for code that needs EGL directly.
    void* eglContext() const { return context_; }

protected:
    bool makeCurrentImpl() override;
    void doneCurrentImpl() override;
    bool isCurrentImpl() const override;

private:
    EGLOffscreenContext(const GLPixelFormat& pixelFormat, std::shared_ptr<GLShareGroup> group,
                        std::shared_ptr<EGLDisplayConnection> display, void* context);

    std::shared_ptr<EGLDisplayConnection> display_;
    void* context_;
};

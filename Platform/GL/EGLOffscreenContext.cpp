/*
 * Creates and drives desktop OpenGL contexts that have no window or surface. A new context either
 * joins the display and share group of an existing one or takes the display for the requested
 * renderer. Each context holds its display connection through a shared pointer, so the display
 * handle stays usable up to the destructor's last call. The remaining methods bind, release and
 * query the context on the calling thread.
 */
#include "EGLOffscreenContext.h"
#include "EGLDisplayConnection.h"
#include "GLShareGroup.h"
#include "NSException.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>

std::shared_ptr<EGLOffscreenContext> EGLOffscreenContext::create(const GLPixelFormat& pixelFormat,
                                                                 const GLContext* shareWith) {
    std::shared_ptr<GLShareGroup> group;
    std::shared_ptr<EGLDisplayConnection> display;
    EGLContext shareContext = EGL_NO_CONTEXT;
    if (shareWith) {
        group = shareWith->shareGroup();
        auto* eglShare = dynamic_cast<const EGLOffscreenContext*>(shareWith);
        // The cast gives null for another kind of context, which has no EGL handle to share from.
        if (!eglShare)
            NSException::raise(NSInvalidArgumentException, "an offscreen context can only share with another one");
        // EGL shares objects only between contexts of one display, so the sharer's display is used
        // and pixelFormat.software has no say here.
        display = eglShare->display_;
        shareContext = static_cast<EGLContext>(eglShare->context_);
    } else {
        display = EGLDisplayConnection::get(pixelFormat.software);
    }

    // The bound API decides which kind of context eglCreateContext makes.
    if (!eglBindAPI(EGL_OPENGL_API))
        NSException::raise("OpenGL context unavailable", "EGL offers no desktop OpenGL");
    // Any version from 2.1 to 4.5 gives Mesa's newest compatibility context; asking for 4.6 fails there.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 2,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    // No config is needed because the context is never paired with an EGL surface.
    EGLContext context =
        eglCreateContext(static_cast<EGLDisplay>(display->display()), EGL_NO_CONFIG_KHR, shareContext, attributes);
    if (context == EGL_NO_CONTEXT)
        NSException::raise("OpenGL context unavailable", "eglCreateContext failed");
    return std::shared_ptr<EGLOffscreenContext>(
        new EGLOffscreenContext(pixelFormat, std::move(group), std::move(display), context));
}

EGLOffscreenContext::EGLOffscreenContext(const GLPixelFormat& pixelFormat, std::shared_ptr<GLShareGroup> group,
                                         std::shared_ptr<EGLDisplayConnection> display, void* context)
    : GLContext(pixelFormat, std::move(group)), display_(std::move(display)), context_(context) {}

EGLOffscreenContext::~EGLOffscreenContext() {
    // EGL only marks a context for deletion while it is current on a thread, so it is released
    // before being destroyed.
    releaseIfCurrent();
    eglDestroyContext(static_cast<EGLDisplay>(display_->display()), static_cast<EGLContext>(context_));
}

bool EGLOffscreenContext::makeCurrentImpl() {
    // EGL keeps the bound API per thread, and this thread may not be the one that ran create.
    eglBindAPI(EGL_OPENGL_API);
    // Without surfaces there is no default framebuffer, so drawing has to go to a framebuffer
    // object.
    return eglMakeCurrent(static_cast<EGLDisplay>(display_->display()), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void EGLOffscreenContext::doneCurrentImpl() {
    // Unbinding affects whatever context the thread has current; the check keeps this one from
    // dropping another.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
        eglMakeCurrent(static_cast<EGLDisplay>(display_->display()), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EGLOffscreenContext::isCurrentImpl() const { return eglGetCurrentContext() == static_cast<EGLContext>(context_); }

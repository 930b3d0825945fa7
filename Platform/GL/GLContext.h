#pragma once
#include "GLPixelFormat.h"
#include <memory>

class GLShareGroup;

/// An OpenGL context of any origin: offscreen EGL contexts made by the engine, or the interface's window contexts
/// wrapped in the same interface. Contexts are held by std::shared_ptr; objects that live in a context (offscreen
/// buffers, textures of a pool) keep it alive, so they may be released in any order.
///
/// A context is made current only through a GLContextGuard, which restores the previous one: an OpenGL call can
/// therefore never reach a context other than the one its caller names.
class GLContext {
public:
    virtual ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    const GLPixelFormat& pixelFormat() const { return pixelFormat_; }

    /// The contexts whose textures, buffers and programs this one sees. Never null.
    const std::shared_ptr<GLShareGroup>& shareGroup() const { return shareGroup_; }
    bool sharesObjectsWith(const GLContext& other) const { return shareGroup_ == other.shareGroup_; }

    /// The context that a guard made current on the calling thread and that still is; nullptr when none is.
    static GLContext* current();

    /// True while `context` has not been destroyed (a guard asks this before restoring a previous context).
    static bool isAlive(const GLContext* context);

protected:
    GLContext(const GLPixelFormat& pixelFormat, std::shared_ptr<GLShareGroup> shareGroup);

    /// Binds the context to the calling thread; false when the window system refuses.
    virtual bool makeCurrentImpl() = 0;
    /// Leaves the calling thread without a current context.
    virtual void doneCurrentImpl() = 0;
    /// Whether the window system reports this context as current on the calling thread.
    virtual bool isCurrentImpl() const = 0;

    /// For implementations whose contexts are also made current outside a guard (a window toolkit painting):
    /// tells the guards which context that is.
    static void noteCurrent(GLContext* context);

    /// Implementations call this first in their destructor, while their window-system context still exists.
    void releaseIfCurrent();

private:
    friend class GLContextGuard;
    void makeCurrent();
    void doneCurrent();

    GLPixelFormat pixelFormat_;
    std::shared_ptr<GLShareGroup> shareGroup_;
};

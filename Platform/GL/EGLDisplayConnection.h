#pragma once
#include <memory>

/// An initialised EGL display without a window system, shared by every context made on it. There is one for the
/// default renderer and, where the CPU renderer is a device of its own, one for it; both last until exit.
class EGLDisplayConnection {
public:
    /// The living connection for that renderer, or a new one; raises NSException when EGL has no display.
    static std::shared_ptr<EGLDisplayConnection> get(bool software);

    EGLDisplayConnection(const EGLDisplayConnection&) = delete;
    EGLDisplayConnection& operator=(const EGLDisplayConnection&) = delete;

    void* display() const { return display_; }

private:
    explicit EGLDisplayConnection(void* display) : display_(display) {}
    void* display_;
};

#pragma once

class GLContext;

/// Makes a context current for the guard's scope and, at its end, makes the previously current context current
/// again (or leaves none current when there was none or it has been destroyed since). Guards nest. Every OpenGL
/// call of the engine runs inside one; a context that cannot be made current raises NSException.
class GLContextGuard {
public:
    explicit GLContextGuard(GLContext& context);
    ~GLContextGuard();
    GLContextGuard(const GLContextGuard&) = delete;
    GLContextGuard& operator=(const GLContextGuard&) = delete;

    GLContext& context() const { return context_; }

private:
    GLContext& context_;
    GLContext* previous_;
    bool switched_;
};

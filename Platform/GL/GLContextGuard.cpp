#include "GLContextGuard.h"
#include "GLContext.h"

GLContextGuard::GLContextGuard(GLContext& context) : context_(context), previous_(GLContext::current()) {
    switched_ = previous_ != &context;
    if (switched_)
        context_.makeCurrent();
}

GLContextGuard::~GLContextGuard() {
    if (!switched_)
        return;
    // Never throws: a previous context that cannot be made current any more leaves the thread with none.
    try {
        if (previous_ && GLContext::isAlive(previous_))
            previous_->makeCurrent();
        else if (GLContext::isAlive(&context_))
            context_.doneCurrent();
    } catch (...) {
        if (GLContext::isAlive(&context_))
            context_.doneCurrent();
    }
}

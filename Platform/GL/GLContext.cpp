#include "GLContext.h"
#include "GLShareGroup.h"
#include "NSException.h"
#include <mutex>
#include <unordered_set>

namespace {
// Which of our contexts a guard last made current on this thread. The window system keeps the real binding;
// this pointer only lets a guard name the context to restore.
thread_local GLContext* currentContext = nullptr;

// Every living context, so that a guard never restores a context destroyed while it was not current.
std::mutex& liveMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_set<const GLContext*>& liveContexts() {
    static std::unordered_set<const GLContext*> contexts;
    return contexts;
}
} // namespace

GLContext::GLContext(const GLPixelFormat& pixelFormat, std::shared_ptr<GLShareGroup> shareGroup)
    : pixelFormat_(pixelFormat), shareGroup_(shareGroup ? std::move(shareGroup) : std::make_shared<GLShareGroup>()) {
    shareGroup_->add(this);
    std::lock_guard lock(liveMutex());
    liveContexts().insert(this);
}

GLContext::~GLContext() {
    if (currentContext == this)
        currentContext = nullptr;
    shareGroup_->remove(this);
    std::lock_guard lock(liveMutex());
    liveContexts().erase(this);
}

GLContext* GLContext::current() {
    if (currentContext && (!isAlive(currentContext) || !currentContext->isCurrentImpl()))
        currentContext = nullptr;
    return currentContext;
}

bool GLContext::isAlive(const GLContext* context) {
    std::lock_guard lock(liveMutex());
    return liveContexts().count(context) != 0;
}

void GLContext::noteCurrent(GLContext* context) { currentContext = context; }

void GLContext::releaseIfCurrent() {
    if (currentContext == this || isCurrentImpl()) {
        doneCurrentImpl();
        currentContext = nullptr;
    }
}

void GLContext::makeCurrent() {
    if (!makeCurrentImpl())
        NSException::raise("OpenGL context unavailable", "the context could not be made current");
    currentContext = this;
}

void GLContext::doneCurrent() {
    doneCurrentImpl();
    if (currentContext == this)
        currentContext = nullptr;
}

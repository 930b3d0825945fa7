/*
 * Groups contexts that share objects and tracks which textures hold a copy in each group. A
 * texture reports its uploads and unloads to the pool; the pool's raw texture list exists so that
 * its destructor can call each holder back. Pools are found by searching a shared registry, which
 * is not locked.
 */
#include "PMContextPool.h"

#include "GLContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "PMTexture.h"
#include "YKDebug.h"

#include <algorithm>

namespace {
// Non-owning: a pool enters in its constructor and leaves in its destructor.
std::vector<PMContextPool*>& registry() {
    // Built on first use, inside the first pool's constructor, so it also outlives pools with
    // static lifetime.
    static std::vector<PMContextPool*> pools;
    return pools;
}
} // namespace

PMContextPool::PMContextPool() {
    registry().push_back(this);
}

PMContextPool::~PMContextPool() {
    auto& pools = registry();
    pools.erase(std::remove(pools.begin(), pools.end(), this), pools.end());
    // A texture that outlives the pool must not keep a pointer to it; its copy here is deleted now, while a
    // context of the share group still exists to delete it.
    while (!textures_.empty()) {
        PMTexture* texture = textures_.back();
        texture->poolWillDisappear(this);
        // The callback may already have unregistered the texture. Popping only when it is still
        // last removes it exactly once and lets the loop end.
        if (!textures_.empty() && textures_.back() == texture)
            textures_.pop_back();
    }
    contexts_.clear();
}

PMContextPool* PMContextPool::poolForContext(const GLContext* context) {
    if (!context)
        return nullptr;
    for (PMContextPool* pool : registry())
        if (pool->containsContext(context))
            return pool;
    return nullptr;
}

void PMContextPool::addContext(std::shared_ptr<GLContext> context) {
    if (!context)
        return;
    if (!containsContext(context.get()))
        contexts_.push_back(context);
    GLint size = 0;
    {
        GLContextGuard guard(*context);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    }
    // The last context wins, not the smallest limit: adding 16384 and then 8192 leaves 8192.
    // Removing a context does not change it.
    maxTextureSize_ = size;
    YKLogVerbose("Adding context to pool, max texture size: {}", maxTextureSize_);
}

void PMContextPool::removeContext(const GLContext* context) {
    contexts_.erase(std::remove_if(contexts_.begin(), contexts_.end(),
                                   [context](const std::shared_ptr<GLContext>& c) { return c.get() == context; }),
                    contexts_.end());
}

bool PMContextPool::containsContext(const GLContext* context) const {
    return std::any_of(contexts_.begin(), contexts_.end(),
                       [context](const std::shared_ptr<GLContext>& c) { return c.get() == context; });
}

std::shared_ptr<GLContext> PMContextPool::aContext() const {
    return contexts_.empty() ? nullptr : contexts_.front();
}

void PMContextPool::textureDidUpload(PMTexture* texture) {
    // One entry per texture, however often it uploads; the destructor's loop relies on this.
    if (std::find(textures_.begin(), textures_.end(), texture) == textures_.end())
        textures_.push_back(texture);
}

void PMContextPool::textureDidUnload(PMTexture* texture) {
    textures_.erase(std::remove(textures_.begin(), textures_.end(), texture), textures_.end());
}

#pragma once
#include <memory>
#include <vector>

class GLContext;
class PMTexture;

/// One group of OpenGL contexts that share their objects. Textures keep one uploaded copy per pool and find the
/// pool from whatever context they are asked to draw in. The pool holds its contexts (so they live while they
/// are members) and remembers the largest texture side of the last context added, which limits uploads.
///
/// Every living pool is listed, without being kept alive, in a class-wide registry in creation order; a
/// context's pool is the first registered pool that has it as a member. Main thread only.
class PMContextPool {
public:
    PMContextPool();
    /// Leaves the registry, tells the textures that uploaded into it to drop their copies (deleting them while
    /// the pool's contexts still exist), then releases its contexts.
    ~PMContextPool();
    PMContextPool(const PMContextPool&) = delete;
    PMContextPool& operator=(const PMContextPool&) = delete;

    /// The first registered pool that has `context` as a member; nullptr when none.
    static PMContextPool* poolForContext(const GLContext* context);

    /// Appends the context unless it is already a member; in every case reads its maximum texture size (through
    /// that context, restoring the caller's current one) into maxTextureSize().
    void addContext(std::shared_ptr<GLContext> context);
    void removeContext(const GLContext* context);
    bool containsContext(const GLContext* context) const;
    /// The first member; nullptr when the pool is empty.
    std::shared_ptr<GLContext> aContext() const;
    const std::vector<std::shared_ptr<GLContext>>& contexts() const { return contexts_; }

    /// The maximum texture size of the last context added; 0 before any.
    int maxTextureSize() const { return maxTextureSize_; }
    /// Overrides the stored maximum (tests use it to exercise the downscaling of large pictures).
    void setMaxTextureSize(int size) { maxTextureSize_ = size; }

private:
    friend class PMTexture;
    // Textures that hold an uploaded copy in this pool; they unregister when they drop the copy.
    void textureDidUpload(PMTexture* texture);
    void textureDidUnload(PMTexture* texture);

    std::vector<std::shared_ptr<GLContext>> contexts_;
    std::vector<PMTexture*> textures_;
    int maxTextureSize_ = 0;
};

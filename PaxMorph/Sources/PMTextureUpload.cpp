// The OpenGL side of PMTexture: one rectangle texture per context pool, uploaded on first use.
#include "PMTexture.h"

#include "GLContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PMContextPool.h"
#include "YKDebug.h"
#include "YKImageTool.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {
constexpr const char* PMNoPoolException = "GL context has no associated pool";
// The last step is k = 19, where 1.3^19 is about 146, so a picture is tried down to roughly 1/146
// of its size.
constexpr int PMDownscaleSteps = 20;

// Deletes a texture name unless the upload succeeds and takes it over.
struct PMTextureNameKeeper {
    GLuint name = 0;
    ~PMTextureNameKeeper() {
        if (name)
            glDeleteTextures(1, &name);
    }
    // Clears the name as it hands it over, so the destructor then has nothing to delete.
    GLuint release() { return std::exchange(name, 0u); }
};

// The picture with a one-pixel frame of transparent white around it, rows in the picture's stored order, as
// bytes A R G B (what GL_BGRA with GL_UNSIGNED_INT_8_8_8_8 reads on a little-endian machine). `opaque` tells
// whether every pixel of the picture has full alpha (the frame does not count), read from each row as it is
// copied: the picture is read once.
std::vector<uint8_t> PMFramedPixels(const NSBitmapImageRep& picture, bool& opaque) {
    const int w = picture.pixelsWide(), h = picture.pixelsHigh();
    const size_t rowBytes = size_t(w + 2) * 4;
    std::vector<uint8_t> buffer(rowBytes * size_t(h + 2));
    // At the picture's edge, linear filtering mixes in this white with alpha 0, so the alpha fades
    // out while the colour is not pulled towards black.
    const auto frame = [&](size_t at) {
        buffer[at] = 0x00;
        buffer[at + 1] = buffer[at + 2] = buffer[at + 3] = 0xFF;
    };
    for (size_t i = 0; i < rowBytes; i += 4) {
        frame(i);
        frame(rowBytes * size_t(h + 1) + i);
    }
    uint8_t alpha = 0xFF;
    for (int row = 0; row < h; ++row) {
        uint8_t* line = buffer.data() + rowBytes * size_t(row + 1);
        frame(rowBytes * size_t(row + 1));
        // The right frame pixel is the last four bytes of this row, which is the start of the
        // following row minus 4.
        frame(rowBytes * size_t(row + 2) - 4);
        // Copies only the w pixels, so padding at the end of the source row stays out of the
        // tightly packed buffer.
        std::memcpy(line + 4, picture.rowAt(row), size_t(w) * 4);
        for (int x = 1; x <= w; ++x)
            alpha &= line[4 * x];
    }
    opaque = alpha == 0xFF;
    return buffer;
}
} // namespace

bool PMTexture::addTextureProxyForRep(const std::shared_ptr<NSBitmapImageRep>& rep, GLContext& context) {
    PMContextPool* pool = PMContextPool::poolForContext(&context);
    if (!pool || !rep || rep->pixelsWide() < 1 || rep->pixelsHigh() < 1)
        return false;
    const int maxSize = pool->maxTextureSize();
    YKLogVerbose("--- begin addTextureProxyForRep self=0x{:x} ", reinterpret_cast<size_t>(this));
    YKLogVerbose("GL context: {:x}", reinterpret_cast<size_t>(&context));

    GLContextGuard guard(context);
    // Declared after the guard and so destroyed before it: on each failing return below, the name
    // is deleted while the guard is still in place.
    PMTextureNameKeeper name;
    glGenTextures(1, &name.name);
    if (name.name == 0)
        return false;
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, name.name);

    // Shrink by powers of 1.3 until the pool's limit and the renderer both accept the size with its frame.
    int w = 0, h = 0;
    bool accepted = false;
    for (int k = 0; k < PMDownscaleSteps && !accepted; ++k) {
        const double s = std::pow(1.3, k);
        w = int(rep->pixelsWide() / s);
        h = int(rep->pixelsHigh() / s);
        // Sizes over the limit are skipped without asking the renderer. With a limit of 8192, a
        // width of 10000 fails at k = 0 and passes at k = 1 as 7692.
        if (w > maxSize || h > maxSize)
            continue;
        YKLogVerbose("rescale texture try: {} ({} x {}) from source size: ({} x {})", k, w, h, rep->pixelsWide(),
                     rep->pixelsHigh());
        // A thin picture can run out of its short side: 20000 by 1 with a limit of 8192 reaches
        // 7002 by 0 at k = 4, and the upload fails.
        if (w < 1 || h < 1)
            break;
        // The proxy target allocates no storage; it only lets the renderer judge the size, here
        // with the two frame pixels added. A refused size reads back as zero, hence the test on
        // format.
        glTexImage2D(GL_PROXY_TEXTURE_RECTANGLE, 0, GL_RGBA, w + 2, h + 2, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8,
                     nullptr);
        GLint format = 0, width = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_RECTANGLE, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
        YKLogVerbose("readback format = 0x{:x}, width = {}", format, width);
        accepted = format != 0;
    }
    if (!accepted)
        return false;

    auto scaled = YKImageTool::repFromRep(rep, CGSizeMake(w, h));
    // From here on the sizes come from the scaled bitmap itself, so the buffer, the upload and the
    // recorded size agree.
    const int uw = scaled->pixelsWide(), uh = scaled->pixelsHigh();
    bool opaque = false;
    std::vector<uint8_t> pixels = PMFramedPixels(*scaled, opaque);
    YKLogVerbose("Uploading rep: {}x{}, bpr={}", uw, uh, scaled->bytesPerRow());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Clears errors left by earlier calls; otherwise the check after the upload could blame this
    // picture for one of them.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, uw + 2, uh + 2, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, pixels.data());
    if (glGetError() != GL_NO_ERROR)
        return false;
    YKLogVerbose("Uploaded, freeing temp data");

    PMTextureProxy proxy;
    // The name is taken over only after the upload has succeeded. Until then the keeper deletes
    // it.
    proxy.glId = name.release();
    proxy.imageSize[0] = uw;
    proxy.imageSize[1] = uh;
    proxy.ratio[0] = uw;
    proxy.ratio[1] = uh;
    proxy.opaque = opaque;
    // A replaced copy keeps its place in the list and the pool is not told again, so
    // textureDidUpload is called once for each entry added.
    if (PMTextureProxy* existing = mutableProxyForPool(pool)) {
        // A copy made behind our back: replace it, deleting the old name.
        glDeleteTextures(1, &existing->glId);
        *existing = proxy;
    } else {
        proxies_.emplace_back(pool, proxy);
        pool->textureDidUpload(this);
    }
    YKLogVerbose("Inserting proxy: 0x{:x} for pool: 0x{:x}", proxy.glId, reinterpret_cast<size_t>(pool));
    return true;
}

void PMTexture::loadInContext(GLContext& context) {
    PMContextPool* pool = PMContextPool::poolForContext(&context);
    // An existing entry is enough to skip the upload, whatever its needsUpdate says. A failed
    // upload is only logged; callers notice it when requireProxy raises.
    if (proxyForPool(pool))
        return;
    if (!addTextureProxyForRep(rep_, context))
        YKLogError("PMTexture: Could not add texture proxy");
}

const PMTextureProxy& PMTexture::requireProxy(const GLContext& context) const {
    const PMTextureProxy* proxy = proxyForPool(PMContextPool::poolForContext(&context));
    if (!proxy)
        NSException::raise(PMNoPoolException);
    return *proxy;
}

unsigned PMTexture::textureIDForContext(const GLContext& context) const {
    const PMTextureProxy* proxy = proxyForPool(PMContextPool::poolForContext(&context));
    return proxy ? proxy->glId : 0;
}

bool PMTexture::isOpaqueInContext(const GLContext& context) const {
    const PMTextureProxy* proxy = proxyForPool(PMContextPool::poolForContext(&context));
    return proxy && proxy->glId != 0 && proxy->opaque;
}

unsigned PMTexture::getTextureID(const GLContext& context) const {
    return requireProxy(context).glId;
}

void PMTexture::getImageSize(int size[2], GLContext& context) {
    loadInContext(context);
    const PMTextureProxy& proxy = requireProxy(context);
    size[0] = proxy.imageSize[0];
    size[1] = proxy.imageSize[1];
}

PMTexturePlacement PMTexture::placementForRenderSize(CGSize renderSize, GLContext* context) {
    // Without a context these stand for an upload at full size: the first pixel at texel 1, 1
    // inside the frame and one texel per pixel.
    double offset[2] = {1, 1};
    double ratio[2] = {double(imageWidth()), double(imageHeight())};
    if (context) {
        loadInContext(*context);
        const PMTextureProxy& proxy = requireProxy(*context);
        std::copy(proxy.offset, proxy.offset + 2, offset);
        std::copy(proxy.ratio, proxy.ratio + 2, ratio);
    }
    return PMTexturePlace(offset, ratio, useRoi_, roi_, resizeMode_, renderSize);
}

void PMTexture::bindWithFilters(GLContext& context, int magnification, int minification) {
    // Looked up before the guard, so a missing copy raises before the context is touched.
    const PMTextureProxy& proxy = requireProxy(context);
    GLContextGuard guard(context);
    glBindTexture(GL_TEXTURE_RECTANGLE, proxy.glId);
    // Filters are stored in the texture object, so they stay in force for later binds, also from
    // other contexts that share the name, until this is called again.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, magnification);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, minification);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void PMTexture::setInterpolationToNearest(GLContext& context) {
    // Only enlarging uses nearest; a reduced picture is still filtered linearly.
    bindWithFilters(context, GL_NEAREST, GL_LINEAR);
}

void PMTexture::setInterpolationToLinear(GLContext& context) {
    bindWithFilters(context, GL_LINEAR, GL_LINEAR);
}

void PMTexture::bindInContext(GLContext& context) {
    const PMTextureProxy& proxy = requireProxy(context);
    if (proxy.glId == 0)
        return;
    GLContextGuard guard(context);
    glBindTexture(GL_TEXTURE_RECTANGLE, proxy.glId);
}

void PMTexture::unloadFromContext(const GLContext& context) {
    removeProxyforPool(PMContextPool::poolForContext(&context));
}

void PMTexture::removeProxyforPool(PMContextPool* pool) {
    const PMTextureProxy* proxy = proxyForPool(pool);
    if (!pool || !proxy)
        return;
    // The contexts of a pool share texture names, so whichever one the pool hands out can delete
    // this one.
    std::shared_ptr<GLContext> context = pool->aContext();
    if (!context)
        NSException::raise("pool has no associated context");
    {
        GLContextGuard guard(*context);
        GLuint name = proxy->glId;
        if (glIsTexture(name))
            glDeleteTextures(1, &name);
    }
    // Comes last: if the pool has no context, the raise above leaves the entry in the list. The
    // call also ends the life of the entry that proxy points to.
    forgetPool(pool);
}

void PMTexture::removeAllProxies() {
    // Each removal erases that pool's entry, so the loop ends. A raise stops it with the remaining
    // entries still listed.
    while (!proxies_.empty())
        removeProxyforPool(proxies_.back().first);
}

void PMTexture::poolWillDisappear(PMContextPool* pool) noexcept {
    try {
        removeProxyforPool(pool);
    } catch (...) {
        // No context left to delete the name with: the share group frees it when its last context goes.
    }
    // The entry is still there only if the removal above raised, so the pool is not told twice
    // after a normal removal.
    if (proxyForPool(pool))
        forgetPool(pool);
}

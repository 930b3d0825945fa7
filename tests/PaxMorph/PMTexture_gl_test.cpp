/*
 * Exercises how a texture's picture reaches OpenGL and when its copy there is deleted. A
 * DrawingRig supplies a context that belongs to a pool; loading makes one copy for that pool, and
 * the tests read back its size, texels and name. Counting live texture names before and after
 * shows leaks that the texture's own answers would hide. The lifetime tests then destroy pool,
 * texture or context membership in different orders.
 */
#include "DrawingTestSupport.h"
#include "GLHeaders.h"
#include "NSException.h"
#include "PMTexture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// How many of the first `count` texture names exist in the context's share group.
int LiveTextureNames(GLContext& context, unsigned count = 64) {
    // glIsTexture answers for the current context, so the guard has to come first. The count
    // relies on names being handed out from 1 upwards; one above `count` would be missed.
    GLContextGuard guard(context);
    int live = 0;
    for (unsigned name = 1; name <= count; ++name)
        live += glIsTexture(name) ? 1 : 0;
    return live;
}

// Passes only if an NSException of exactly this name is raised. An exception of another type is
// not caught here and fails the test by itself.
void ExpectRaises(const std::function<void()>& call, const std::string& name) {
    try {
        call();
        ADD_FAILURE() << "expected " << name;
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), name);
    }
}
} // namespace

TEST(PMTextureUpload, LargePictureShrinksByPowersOfOnePointThree) {
    DrawingRig rig(4, 4);
    rig.pool.setMaxTextureSize(2048);
    PMTexture texture(NSBitmapImageRep::alphaFirstBitmap(3000, 2000));
    int size[2] = {};
    texture.getImageSize(size, *rig.context);
    // 3000 / 1.3 is about 2307, still over the limit of 2048; 3000 / 1.69 is about 1775.1, which
    // fits and is cut to 1775. The height follows with 2000 / 1.69, about 1183.4.
    EXPECT_EQ(size[0], 1775);
    EXPECT_EQ(size[1], 1183);
    const PMTextureProxy* proxy = texture.proxyForPool(&rig.pool);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->ratio[0], 1775);
    EXPECT_EQ(proxy->offset[0], 1);
    GLContextGuard guard(*rig.context);
    texture.bindInContext(*rig.context);
    GLint width = 0, height = 0;
    // The query reads whatever texture is bound in the current context, hence the guard and the
    // bind before it.
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 1777); // with the frame
    EXPECT_EQ(height, 1185);
    texture.unloadFromAllPools();
}

TEST(PMTextureUpload, PictureSitsInsideATransparentFrameTopRowFirst) {
    DrawingRig rig(4, 4);
    auto picture = SolidPicture(3, 2, 255, 10, 20, 30);
    picture->rowAt(0)[1] = 200; // top-left pixel's red
    PMTexture texture(picture);
    texture.loadInContext(*rig.context);
    // A 3 x 2 picture with one texel of frame on each side is 5 x 4 texels, of 4 bytes each.
    std::vector<uint8_t> texels(5 * 4 * 4);
    {
        GLContextGuard guard(*rig.context);
        texture.bindInContext(*rig.context);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    auto at = [&](int x, int y) { return &texels[size_t(y * 5 + x) * 4]; };
    for (int x = 0; x < 5; ++x)
        for (int y : {0, 3}) {
            EXPECT_EQ(at(x, y)[3], 0) << x << "," << y;
            // The frame has no alpha but full red, so transparent here does not mean all bytes
            // zero.
            EXPECT_EQ(at(x, y)[0], 255);
        }
    EXPECT_EQ(at(0, 1)[3], 0);
    EXPECT_EQ(at(4, 2)[3], 0);
    EXPECT_EQ(at(1, 1)[0], 200); // texel row 1 is the picture's top row
    EXPECT_EQ(at(2, 1)[0], 10);
    EXPECT_EQ(at(1, 2)[0], 10);
    EXPECT_EQ(at(3, 2)[1], 20);
    EXPECT_EQ(at(3, 2)[2], 30);
    EXPECT_EQ(at(3, 2)[3], 255);
    texture.unloadFromAllPools();
}

TEST(PMTextureUpload, LoadsOncePerPoolAndANewPictureDropsTheCopy) {
    DrawingRig rig(4, 4);
    const int buffers = LiveTextureNames(*rig.context); // the offscreen buffer's own
    PMTexture texture(SolidPicture(8, 8, 255, 1, 2, 3));
    // textureIDForContext answers 0 when there is no copy, where getTextureID raises.
    EXPECT_EQ(texture.textureIDForContext(*rig.context), 0u);
    texture.loadInContext(*rig.context);
    const unsigned name = texture.getTextureID(*rig.context);
    EXPECT_NE(name, 0u);
    texture.invalidateProxies();
    texture.loadInContext(*rig.context);
    // Invalidating makes the copy out of date without giving up its name: the next load goes into
    // the same texture, and the count stays one above the start.
    EXPECT_EQ(texture.getTextureID(*rig.context), name);
    EXPECT_EQ(LiveTextureNames(*rig.context), buffers + 1);
    texture.setImageRep(SolidPicture(4, 4, 255, 1, 2, 3));
    // A new picture deletes the old copy at once, not at the next load, so there is no name to be
    // found until somebody loads again.
    EXPECT_EQ(texture.textureIDForContext(*rig.context), 0u);
    EXPECT_EQ(LiveTextureNames(*rig.context), buffers);
}

TEST(PMTextureUpload, FailedUploadLeavesNoCopyAndNoTextureName) {
    DrawingRig rig(4, 4);
    const int buffers = LiveTextureNames(*rig.context);
    rig.pool.setMaxTextureSize(0); // no size is small enough
    PMTexture texture(SolidPicture(40, 40, 255, 1, 2, 3));
    EXPECT_FALSE(texture.addTextureProxyForRep(texture.imageRep(), *rig.context));
    texture.loadInContext(*rig.context); // logs, does not raise
    EXPECT_EQ(texture.textureIDForContext(*rig.context), 0u);
    EXPECT_EQ(LiveTextureNames(*rig.context), buffers);
    // The context does belong to a pool here. The same exception name also covers a pool for which
    // the texture has no copy, so it does not tell the two cases apart.
    ExpectRaises([&] { texture.getTextureID(*rig.context); }, "GL context has no associated pool");
    ExpectRaises([&] { texture.bindInContext(*rig.context); }, "GL context has no associated pool");
    int size[2];
    ExpectRaises([&] { texture.getImageSize(size, *rig.context); }, "GL context has no associated pool");
}

TEST(PMTextureUpload, AContextInNoPoolHasNoTexture) {
    auto stray = EGLOffscreenContext::create();
    PMTexture texture(SolidPicture(4, 4, 255, 1, 2, 3));
    texture.loadInContext(*stray);
    EXPECT_EQ(texture.textureIDForContext(*stray), 0u);
    ExpectRaises([&] { texture.placementForRenderSize(CGSizeMake(4, 4), stray.get()); },
                 "GL context has no associated pool");
}

// Pools and textures may go in either order; whichever goes first deletes the texture name through a context
// that still exists, and neither is left pointing at the other.
TEST(PMTextureLifetime, PoolDestroyedBeforeTexture) {
    // Built by hand instead of through a rig, because the pool has to go first while the context
    // lives on. With no offscreen buffer, the picture's texture is the only name, so the counts
    // are exactly 1 and 0.
    auto context = EGLOffscreenContext::create();
    auto pool = std::make_unique<PMContextPool>();
    pool->addContext(context);
    auto texture = std::make_shared<PMTexture>(SolidPicture(4, 4, 255, 1, 2, 3));
    texture->loadInContext(*context);
    ASSERT_EQ(LiveTextureNames(*context), 1);
    // Kept only to ask the texture about the pool after it is gone; nothing may be read through
    // it.
    const PMContextPool* gone = pool.get();
    pool.reset();
    EXPECT_EQ(texture->proxyForPool(gone), nullptr);
    EXPECT_EQ(LiveTextureNames(*context), 0);
    texture.reset(); // must not touch the destroyed pool
}

TEST(PMTextureLifetime, TextureDestroyedBeforePool) {
    DrawingRig rig(4, 4);
    const int buffers = LiveTextureNames(*rig.context);
    auto texture = std::make_shared<PMTexture>(SolidPicture(4, 4, 255, 1, 2, 3));
    texture->loadInContext(*rig.context);
    texture.reset();
    EXPECT_EQ(LiveTextureNames(*rig.context), buffers);
    // The pool no longer lists the texture: destroying the rig must not reach it.
}

TEST(PMTextureLifetime, PoolWithoutContextsCannotDeleteButDestructionStaysQuiet) {
    DrawingRig rig(4, 4);
    auto texture = std::make_shared<PMTexture>(SolidPicture(4, 4, 255, 1, 2, 3));
    texture->loadInContext(*rig.context);
    // Deleting a texture name needs a current context, and this takes away the only one the pool
    // could offer.
    rig.pool.removeContext(rig.context.get());
    ExpectRaises([&] { texture->removeProxyforPool(&rig.pool); }, "pool has no associated context");
    // The same removal that raised above is now met during destruction. shared_ptr's reset is
    // noexcept, so an exception escaping the destructor would end the whole program.
    EXPECT_NO_THROW(texture.reset());
}

/*
 * Checks which pool a context is found in, what adding a context twice does, and how long a pool
 * keeps its contexts alive. Pools can be looked up from the moment they are constructed until they
 * are destroyed, so the tests control the result through the lifetime of their pools.
 */
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "PMContextPool.h"

#include <gtest/gtest.h>
#include <memory>

TEST(PMContextPool, FindsTheFirstRegisteredPoolOfAContext) {
    auto context = EGLOffscreenContext::create();
    EXPECT_EQ(PMContextPool::poolForContext(context.get()), nullptr);
    auto older = std::make_unique<PMContextPool>();
    PMContextPool newer;
    newer.addContext(context);
    older->addContext(context);
    // The older pool received the context last but still wins: the order in which pools were
    // created decides, not the order of adding.
    EXPECT_EQ(PMContextPool::poolForContext(context.get()), older.get());
    older.reset();
    EXPECT_EQ(PMContextPool::poolForContext(context.get()), &newer);
    newer.removeContext(context.get());
    EXPECT_EQ(PMContextPool::poolForContext(context.get()), nullptr);
    EXPECT_EQ(PMContextPool::poolForContext(nullptr), nullptr);
}

TEST(PMContextPool, AddingAgainKeepsOneMemberAndRereadsTheMaximum) {
    auto context = EGLOffscreenContext::create();
    GLint expected = 0;
    {
        GLContextGuard guard(*context);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &expected);
    }
    PMContextPool pool;
    EXPECT_EQ(pool.maxTextureSize(), 0);
    EXPECT_EQ(pool.aContext(), nullptr);
    pool.addContext(context);
    // The value 16 is a marker that the second addContext must overwrite with the limit read from
    // the context.
    pool.setMaxTextureSize(16);
    pool.addContext(context);
    EXPECT_EQ(pool.contexts().size(), 1u);
    EXPECT_EQ(pool.maxTextureSize(), expected);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(pool.aContext(), context);
}

TEST(PMContextPool, ReleasesItsContextsWhenDestroyed) {
    std::weak_ptr<EGLOffscreenContext> watch;
    {
        PMContextPool pool;
        auto context = EGLOffscreenContext::create();
        watch = context;
        pool.addContext(context);
        context.reset();
        EXPECT_FALSE(watch.expired()); // the pool holds its member
    }
    EXPECT_TRUE(watch.expired());
}

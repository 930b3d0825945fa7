/*
 * Exercises an offscreen framebuffer against real EGL contexts, asking GL itself for the bound
 * attachments' properties instead of relying on the buffer's own word. A buffer is built from a
 * shared context with no context current, and a GLContextGuard then makes that context current so
 * that bind() may run. Order matters for that last step: bind() raises without a guard, or under a
 * guard of a different context. The final test varies the order in which contexts and buffers go,
 * and checks which context is current afterwards.
 */
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSException.h"
#include <gtest/gtest.h>
#include <memory>

TEST(GLOffscreenBuffer, HasRGBA8ColourAndDepthStencil) {
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer buffer(context, 33, 17);
    GLContextGuard guard(*context);
    buffer.bind();
    // GL fills this as x, y, width, height. The test makes no glViewport call, so 33 and 17 must
    // come from bind().
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 33);
    EXPECT_EQ(viewport[3], 17);
    GLint red = 0, depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                          &red);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    EXPECT_EQ(red, 8);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(stencil, 8);
}

TEST(GLOffscreenBuffer, FloatPixelFormatGivesFloatColour) {
    // GLPFAColorSize takes the 128 after it, which is 32 bits for each of four channels; the 0
    // ends the list.
    GLPixelFormat format = GLPixelFormat::fromAttributes({GLPFAColorFloat, GLPFAColorSize, 128, 0});
    auto context = EGLOffscreenContext::create(format);
    GLOffscreenBuffer buffer(context, 4, 4);
    GLContextGuard guard(*context);
    buffer.bind();
    GLint type = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
    EXPECT_EQ(type, GL_FLOAT);
}

TEST(GLOffscreenBuffer, RefusesSizesOutOfRange) {
    auto context = EGLOffscreenContext::create();
    // 1 << 20 by 4 is about four million pixels, a modest area, so it is the length of one side
    // that must be refused. The first element names std::pair and the braces after it take that
    // type.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 10}, {1 << 20, 4}})
        EXPECT_THROW(GLOffscreenBuffer(context, w, h), NSException) << w << " x " << h;
}

TEST(GLOffscreenBuffer, BindOutsideAGuardOfItsContextRaises) {
    auto context = EGLOffscreenContext::create();
    auto other = EGLOffscreenContext::create();
    GLOffscreenBuffer buffer(context, 4, 4);
    // No context is current here; below, one is current but it is the wrong one. Both must raise.
    EXPECT_THROW(buffer.bind(), NSException);
    GLContextGuard guard(*other);
    EXPECT_THROW(buffer.bind(), NSException);
}

// Releasing in every order must leave nothing behind (the test build runs under the leak checker) and must not
// touch a dead context.
TEST(GLOffscreenBuffer, ContextsAndBuffersReleaseInAnyOrder) {
    for (int order = 0; order < 4; ++order) {
        auto first = EGLOffscreenContext::create();
        auto second = EGLOffscreenContext::create({}, first.get());
        auto bufferOfFirst = std::make_unique<GLOffscreenBuffer>(first, 16, 16);
        auto bufferOfSecond = std::make_unique<GLOffscreenBuffer>(second, 16, 16);
        {
            GLContextGuard guard(*second);
            bufferOfSecond->bind(); // a bound framebuffer is released cleanly too
        }
        switch (order) {
        case 0: // buffers first, then contexts
            bufferOfFirst.reset();
            bufferOfSecond.reset();
            first.reset();
            second.reset();
            break;
        case 1: // contexts first: the buffers keep them until they go
            first.reset();
            second.reset();
            bufferOfSecond.reset();
            bufferOfFirst.reset();
            break;
        // Each context loses its outside owner before its buffer goes, so the buffer's destructor
        // has to work in its own context and then put the bystander back.
        case 2: // interleaved, while another context is current
        {
            auto bystander = EGLOffscreenContext::create();
            GLContextGuard guard(*bystander);
            second.reset();
            bufferOfFirst.reset();
            first.reset();
            bufferOfSecond.reset();
            EXPECT_EQ(GLContext::current(), bystander.get());
            break;
        }
        case 3: // a buffer destroyed while its own context is current
        {
            GLContextGuard guard(*first);
            bufferOfFirst.reset();
            EXPECT_EQ(GLContext::current(), first.get());
            break;
        }
        }
        // The guards of cases 2 and 3 end at their break, before this check. In case 3 both
        // contexts and the second buffer are still alive here and go at the end of the iteration,
        // buffer first.
        EXPECT_EQ(GLContext::current(), nullptr) << "order " << order;
    }
}

/*
 * Tests OpenGL contexts that need no window, created through EGL, together with the guard that
 * makes one current for a scope and the groups in which contexts share textures. Nearly all GL
 * calls act on whichever context is current on the thread, so the tests enter a guard before they
 * draw, read or query. Results are judged by pixels read back and by asking both the GLContext
 * class and EGL which context is current, since the two records must agree.
 */
#include "EGLOffscreenContext.h"
#include "GLCapabilities.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "GLShareGroup.h"
#include "NSException.h"
#include <EGL/egl.h>
#include <gtest/gtest.h>
#include <array>
#include <string>

namespace {
// Asks EGL itself, so that a mistake in GLContext's own record of the current context would show.
bool handleIsCurrent(const EGLOffscreenContext& context) { return eglGetCurrentContext() == context.eglContext(); }

// A texture of one opaque colour, made in the current context.
GLuint makeTexture(GLubyte r, GLubyte g, GLubyte b) {
    // Four texels of four bytes for a 2 by 2 image. A row takes 8 bytes, which suits GL's default
    // row alignment of 4.
    const GLubyte texel[4 * 4] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The first texel of a texture, read through a framebuffer object of the current context (framebuffer objects
// are never shared, so this shows the texture itself is).
std::array<GLubyte, 4> firstTexel(GLuint texture) {
    // Leaves framebuffer 0 bound rather than the one bound before, so a caller drawing into an
    // offscreen buffer would have to bind it again.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Starts as zeros, so a read that fails does not pass for the colour expected.
    std::array<GLubyte, 4> texel{};
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texel;
}

// A context of another origin (a window toolkit's), which offscreen contexts cannot share with.
class ForeignContext final : public GLContext {
public:
    ForeignContext() : GLContext(GLPixelFormat{}, nullptr) {}
    // Called in this destructor because the overrides below can no longer be reached once the base
    // class destructor runs.
    ~ForeignContext() override { releaseIfCurrent(); }

protected:
    // Refuses every time, which is what makes a guard on this context raise.
    bool makeCurrentImpl() override { return false; }
    void doneCurrentImpl() override {}
    bool isCurrentImpl() const override { return false; }
};
} // namespace

TEST(GLContext, IsACompatibilityContextThatDrawsImmediateModeIntoAnOffscreenBuffer) {
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer buffer(context, 8, 8);
    GLContextGuard guard(*context);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).find("Compatibility"),
              std::string::npos);
    buffer.bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps 8 units onto 8 pixels in each direction, so the quad covers the whole buffer and the
    // pixel read at (3, 3) lies well inside it.
    glOrtho(0, 8, 0, 8, -1, 1);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(8, 0);
    glVertex2f(8, 8);
    glVertex2f(0, 8);
    glEnd();
    GLubyte pixel[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    // The clear colour is black with the same alpha, so green alone proves that the quad was
    // drawn.
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[3], 255);
    // A context without the compatibility functions would leave an error here, since the matrix
    // and glBegin calls are not part of the core profile.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GLContextGuard, NestedGuardsRestoreThePreviousContextAndFinallyNone) {
    auto first = EGLOffscreenContext::create();
    auto second = EGLOffscreenContext::create();
    EXPECT_EQ(GLContext::current(), nullptr);
    {
        GLContextGuard outer(*first);
        EXPECT_EQ(GLContext::current(), first.get());
        {
            GLContextGuard inner(*second);
            // Each guard remembers the context it displaced: the inner one brings back first, and
            // the outer one, which found none, leaves none current.
            EXPECT_EQ(GLContext::current(), second.get());
            EXPECT_TRUE(handleIsCurrent(*second));
            GLContextGuard again(*second); // already current: nothing to switch or restore
            EXPECT_TRUE(handleIsCurrent(*second));
        }
        EXPECT_EQ(GLContext::current(), first.get());
        EXPECT_TRUE(handleIsCurrent(*first));
    }
    EXPECT_EQ(GLContext::current(), nullptr);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(GLContextGuard, DoesNotRestoreAContextDestroyedMeanwhile) {
    auto first = EGLOffscreenContext::create();
    auto second = EGLOffscreenContext::create();
    {
        GLContextGuard outer(*first);
        {
            GLContextGuard inner(*second);
            // Destroys the very context the inner guard is to restore when it ends. The guard has
            // to notice and leave no context current, neither the dead one nor second.
            first.reset();
        }
        EXPECT_EQ(GLContext::current(), nullptr);
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    }
    EXPECT_EQ(GLContext::current(), nullptr);
}

TEST(GLContextGuard, ContextThatCannotBeMadeCurrentRaises) {
    ForeignContext foreign;
    try {
        GLContextGuard guard(foreign);
        FAIL() << "expected an exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "OpenGL context unavailable");
    }
    // A guard that fails to switch must not leave its context recorded as current.
    EXPECT_EQ(GLContext::current(), nullptr);
}

TEST(GLShareGroup, SharedContextSeesTheFirstContextsTextureEvenAfterItIsGone) {
    auto first = EGLOffscreenContext::create();
    // Sharing is settled at creation, by naming a context that already belongs to the group.
    auto second = EGLOffscreenContext::create({}, first.get());
    auto stranger = EGLOffscreenContext::create();
    EXPECT_TRUE(second->sharesObjectsWith(*first));
    EXPECT_FALSE(stranger->sharesObjectsWith(*first));
    EXPECT_EQ(first->shareGroup()->memberCount(), 2u);

    // Only a number, kept outside the scopes below; which texture it means depends on the share
    // group of the current context.
    GLuint texture = 0;
    {
        GLContextGuard guard(*first);
        texture = makeTexture(10, 20, 30);
    }
    {
        GLContextGuard guard(*second);
        ASSERT_TRUE(glIsTexture(texture));
        const auto texel = firstTexel(texture);
        EXPECT_EQ(texel[0], 10);
        EXPECT_EQ(texel[1], 20);
        EXPECT_EQ(texel[2], 30);
    }
    {
        GLContextGuard guard(*stranger);
        // The stranger has made no textures, so the same number means nothing in its own group.
        EXPECT_FALSE(glIsTexture(texture));
    }
    first.reset();
    // The group lives on with its remaining member, and so does the texture, although the context
    // that made it is gone.
    EXPECT_EQ(second->shareGroup()->memberCount(), 1u);
    {
        GLContextGuard guard(*second);
        EXPECT_TRUE(glIsTexture(texture));
        EXPECT_EQ(firstTexel(texture)[1], 20);
        // Deleted through the survivor, as any member of the group may do.
        glDeleteTextures(1, &texture);
    }
    // A context joining later through the surviving member shares the same group.
    auto third = EGLOffscreenContext::create({}, second.get());
    EXPECT_TRUE(third->sharesObjectsWith(*second));
}

TEST(GLShareGroup, OffscreenContextCannotShareWithAForeignContext) {
    ForeignContext foreign;
    // Raises instead of quietly giving a context that shares nothing.
    EXPECT_THROW(EGLOffscreenContext::create({}, &foreign), NSException);
}

TEST(GLContext, SoftwarePixelFormatGivesAWorkingContext) {
    GLPixelFormat software;
    // Asks for rendering without graphics hardware; the clear and the read below show that such a
    // context really draws.
    software.software = true;
    auto context = EGLOffscreenContext::create(software);
    GLOffscreenBuffer buffer(context, 4, 4);
    GLContextGuard guard(*context);
    buffer.bind();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
}

TEST(GLCapabilities, ComeFromTheRunningContext) {
    auto context = EGLOffscreenContext::create();
    GLContextGuard guard(*context);
    // Needs a current context, since the limits and extensions are those of the context being
    // asked.
    const GLCapabilities capabilities = GLCurrentCapabilities();
    // Lower bounds only, because the real limits differ from one driver to another.
    EXPECT_GE(capabilities.maxTextureSize, 2048);
    EXPECT_GE(capabilities.maxRectangleTextureSize, 2048);
    EXPECT_GE(capabilities.maxRenderbufferSize, 2048);
    EXPECT_FALSE(capabilities.renderer.empty());
    EXPECT_TRUE(capabilities.extensions.count("GL_ARB_texture_rectangle"));
    EXPECT_TRUE(capabilities.extensions.count("GL_ARB_framebuffer_object"));
    const std::string joined = GLCurrentExtensionString();
    EXPECT_NE(joined.find("GL_ARB_texture_rectangle"), std::string::npos);
    // No two spaces in a row, so splitting the string at single spaces gives no empty name between
    // two others.
    EXPECT_EQ(joined.find("  "), std::string::npos);
}

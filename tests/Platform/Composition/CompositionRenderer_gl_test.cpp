/*
 * Renders a composition into an offscreen OpenGL buffer and reads pixels back. It checks that
 * premultiplied colours are blended over what the framebuffer holds, that the caller's GL state
 * survives, and that an empty viewport makes rendering fail.
 */
#include "CompositionRenderer.h"
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSBundle.h"
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

TEST(CompositionRenderer, DrawsPremultipliedOverTheFramebufferAndLeavesStateAsFound) {
    auto renderer = CompositionRenderer::rendererWithFile(*NSBundle::mainBundle()->pathForResource("Default", "qtz"));
    EXPECT_EQ(renderer->inputKeys(), (std::vector<std::string>{"inputImage"}));
    // Left half half-transparent white (premultiplied 0.5), right half nothing.
    cv::Mat pixels(4, 8, CV_32FC4, cv::Scalar(0, 0, 0, 0));
    pixels(cv::Rect(0, 0, 4, 4)).setTo(cv::Scalar(0.5, 0.5, 0.5, 0.5));
    ASSERT_TRUE(renderer->setValueForInputKey(CIImage::imageWithPixels(pixels), "inputImage"));

    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer buffer(context, 8, 4);
    GLContextGuard guard(*context);
    // The buffer has to be bound before the clear and the rendering, since the renderer draws into
    // the current framebuffer and viewport.
    buffer.bind();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Depth testing is switched on and blending left off on purpose; finding both unchanged
    // afterwards shows that the renderer restores the state.
    glEnable(GL_DEPTH_TEST);
    ASSERT_TRUE(renderer->renderAtTime(0));
    GLubyte left[4] = {}, right[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(6, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    // Premultiplied blending gives red 0.5 + 0 × 0.5 = 0.5, about 128, and blue 0.5 + 1 × 0.5 = 1,
    // so 255. Multiplying by alpha a second time would give a red of about 64.
    EXPECT_NEAR(left[0], 128, 2) << "half white over blue";
    EXPECT_NEAR(left[2], 255, 1);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glViewport(0, 0, 0, 0);
    EXPECT_FALSE(renderer->renderAtTime(0)) << "nothing to draw into";
}

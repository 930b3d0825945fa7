/*
 * Reads an offscreen framebuffer back into an image, checking row order and alpha handling, then
 * covers a null context and one with an empty viewport.
 */
#include "CIImage+PaxBaseOpenGL.h"
#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSException.h"
#include <gtest/gtest.h>

TEST(CIImageFromGLContext, TopRowOnTopAndPremultiplied) {
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer buffer(context, 6, 4);
    {
        // Drawing needs the context to be current. The guard ends before the read, so the reading
        // function must make the context current itself and leave none current afterwards.
        GLContextGuard guard(*context);
        buffer.bind();
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        // OpenGL counts rows from the bottom, so y = 3 is the top of four.
        glScissor(0, 3, 6, 1); // OpenGL's top row
        glClearColor(0, 1, 0, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    const CIImageRef image = yk_imageFromGLContext(context.get(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent().size.width, 6);
    EXPECT_EQ(image->extent().size.height, 4);
    const cv::Mat pixels = image->renderRegion(CGRectMake(0, 0, 6, 4)); // premultiplied RGBA, top row first
    const cv::Vec4f top = pixels.at<cv::Vec4f>(0, 2);
    const cv::Vec4f below = pixels.at<cv::Vec4f>(1, 2);
    EXPECT_NEAR(top[3], 0.5, 0.01);
    // The buffer holds straight green 1 at alpha 0.5; premultiplied it is 0.5, and 0.5 / 0.5
    // restores 1.
    EXPECT_NEAR(top[1] / top[3], 1, 0.02) << "green at half alpha stays pure green";
    EXPECT_NEAR(below[0], 1, 0.01);
    EXPECT_EQ(GLContext::current(), nullptr);
}

TEST(CIImageFromGLContext, NullAndEmptyContexts) {
    EXPECT_EQ(yk_imageFromGLContext(nullptr, nullptr), nullptr);
    auto context = EGLOffscreenContext::create(); // no framebuffer, empty viewport
    try {
        yk_imageFromGLContext(context.get(), nullptr);
        FAIL() << "an empty viewport was read";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Invalid GL context (size = 0)");
    }
}

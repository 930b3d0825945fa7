/*
 * Parses the OpenGL extension string into a set of names and translates attribute lists into pixel
 * format settings. A list is a run of attribute names, some followed by a value, that ends with 0;
 * one that breaks this form raises an exception.
 */
#include "NSOpenGLPixelFormat+YKBaseAdditions.h"
#include "NSException.h"
#include "YKGPUCapabilities.h"
#include <gtest/gtest.h>

TEST(YKGPUCapabilities, SplitsTheExtensionStringAndFindsFloatTextures) {
    // The doubled and the trailing space must not add an empty name to the set.
    YKGPUCapabilities capabilities("GL_ARB_texture_float  GL_EXT_bgra ");
    EXPECT_EQ(capabilities.extensionStrings(), (std::set<std::string>{"GL_ARB_texture_float", "GL_EXT_bgra"}));
    EXPECT_TRUE(capabilities.hasFloatTextures());
    // The name has to match as a whole; a substring search would wrongly accept this longer one.
    capabilities.setExtensionStrings({"GL_ARB_texture_float_not"});
    EXPECT_FALSE(capabilities.hasFloatTextures());
    EXPECT_FALSE(YKGPUCapabilities("").hasFloatTextures());
}

TEST(GLPixelFormats, ReadyMadeListsBecomeContextAttributes) {
    const GLPixelFormat accelerated = yk_acceleratedPixelFormat();
    EXPECT_TRUE(accelerated.noRecovery);
    EXPECT_EQ(accelerated.colorSize, 24);
    EXPECT_EQ(accelerated.alphaSize, 8);
    EXPECT_EQ(accelerated.depthSize, 32);
    EXPECT_FALSE(accelerated.doubleBuffer);
    EXPECT_FALSE(accelerated.software);
    EXPECT_TRUE(yk_acceleratedDoublePixelFormat().doubleBuffer);

    const GLPixelFormat software = yk_softwarePixelFormat();
    EXPECT_TRUE(software.software);
    EXPECT_TRUE(software.offScreen);
    EXPECT_EQ(software.rendererID, GLRendererGenericSoftwareID);
    EXPECT_EQ(software.colorInternalFormat(), 0x8058u); // GL_RGBA8

    // The two float lists lead to different storage: 16-bit channels for the accelerated one and
    // 32-bit channels for the software one.
    EXPECT_EQ(yk_acceleratedFloat32PixelFormat().colorInternalFormat(), 0x881Au); // GL_RGBA16F
    EXPECT_EQ(yk_softwareFloatPixelFormat().colorInternalFormat(), 0x8814u);      // GL_RGBA32F
    EXPECT_TRUE(yk_softwareFloatPixelFormat().software);
    EXPECT_TRUE(yk_fullscreenPixelFormat().fullScreen);
    EXPECT_NE(yk_fullscreenPixelFormat().screenMask, 0);
}

TEST(GLPixelFormats, MalformedAttributeListsRaise) {
    // Here the list ends before the value that the colour size needs; below, 999 is no known
    // attribute.
    EXPECT_THROW(GLPixelFormat::fromAttributes({GLPFAColorSize}), NSException);
    EXPECT_THROW(GLPixelFormat::fromAttributes({999, 1, 0}), NSException);
    // Everything after the terminating 0 is ignored.
    EXPECT_EQ(GLPixelFormat::fromAttributes({GLPFADoubleBuffer, 0, 999}).doubleBuffer, true);
}

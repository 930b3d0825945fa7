/*
 * Turns a flat attribute list into a pixel format and picks the colour storage format from it. One
 * iterator walks the list: the loop takes an attribute, and those with a value take the next
 * element too, so {12, 24, 5} gives 24 depth bits and double buffering. Repeated attributes
 * overwrite earlier ones.
 */
#include "GLPixelFormat.h"
#include "GLHeaders.h"
#include "NSException.h"
#include <string>

GLPixelFormat GLPixelFormat::fromAttributes(std::initializer_list<int> attributes) {
    GLPixelFormat format;
    // Attributes without a value in a list start as "not asked for"; a list names the depth it wants.
    format.depthSize = 0;
    format.stencilSize = 0;
    format.colorSize = 0;
    format.alphaSize = 0;
    auto it = attributes.begin();
    const auto end = attributes.end();
    // Advances the shared iterator, so the loop never sees the value as an attribute. In {12, 0,
    // 5} the 0 is the depth size, not the terminator.
    auto value = [&](int attribute) {
        if (it == end)
            NSException::raise(NSInvalidArgumentException,
                               "pixel format attribute " + std::to_string(attribute) + " lacks its value");
        return *it++;
    };
    while (it != end) {
        const int attribute = *it++;
        switch (attribute) {
        // Jumping to the end ignores whatever follows the terminator.
        case 0:
            it = end;
            break;
        case GLPFADoubleBuffer: format.doubleBuffer = true; break;
        case GLPFAColorSize: format.colorSize = value(attribute); break;
        case GLPFAAlphaSize: format.alphaSize = value(attribute); break;
        case GLPFADepthSize: format.depthSize = value(attribute); break;
        case GLPFAStencilSize: format.stencilSize = value(attribute); break;
        case GLPFAOffScreen: format.offScreen = true; break;
        case GLPFAFullScreen: format.fullScreen = true; break;
        case GLPFAColorFloat: format.colorFloat = true; break;
        case GLPFARendererID:
            format.rendererID = value(attribute);
            // Recomputed for each renderer id, so a later one that is not generic clears the flag
            // again.
            format.software =
                format.rendererID == GLRendererGenericSoftwareID || format.rendererID == GLRendererGenericFloatID;
            break;
        case GLPFANoRecovery: format.noRecovery = true; break;
        case GLPFAAccelerated: format.accelerated = true; break;
        case GLPFAClosestPolicy: format.closestPolicy = true; break;
        case GLPFAScreenMask: format.screenMask = value(attribute); break;
        case GLPFAPixelBuffer: format.pixelBuffer = true; break;
        default:
            NSException::raise(NSInvalidArgumentException,
                               "unknown pixel format attribute " + std::to_string(attribute));
        }
    }
    return format;
}

unsigned GLPixelFormat::colorInternalFormat() const {
    if (!colorFloat)
        return GL_RGBA8;
    // Float colour of 128 bits gives GL_RGBA32F; 64, or an unspecified size of 0, gives
    // GL_RGBA16F.
    return colorSize > 64 ? GL_RGBA32F : GL_RGBA16F;
}

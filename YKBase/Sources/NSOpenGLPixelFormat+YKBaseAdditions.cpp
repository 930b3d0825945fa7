/*
 * Builds each pixel format from a flat attribute list closed by 0. Flags such as GLPFADoubleBuffer
 * stand alone, while sizes, the renderer and the screen mask are followed by their value, so such
 * a pair must stay together when a list is edited. The functions share no state and can be called
 * in any order.
 */
#include "NSOpenGLPixelFormat+YKBaseAdditions.h"

namespace {
// Without a window system there is one display; its mask is the first bit.
constexpr int kMainDisplayMask = 1;
} // namespace

GLPixelFormat yk_acceleratedPixelFormat() {
    return GLPixelFormat::fromAttributes(
        {GLPFANoRecovery, GLPFAColorSize, 24, GLPFAAlphaSize, 8, GLPFADepthSize, 32, 0});
}

GLPixelFormat yk_acceleratedDoublePixelFormat() {
    return GLPixelFormat::fromAttributes(
        {GLPFANoRecovery, GLPFAColorSize, 24, GLPFAAlphaSize, 8, GLPFADepthSize, 32, GLPFADoubleBuffer, 0});
}

GLPixelFormat yk_acceleratedFloat32PixelFormat() {
    // The 64 bits cover the whole pixel, 16 for each of four components, so no separate alpha size
    // is requested.
    return GLPixelFormat::fromAttributes(
        {GLPFANoRecovery, GLPFAColorFloat, GLPFAColorSize, 64, GLPFAAccelerated, GLPFAClosestPolicy, 0});
}

GLPixelFormat yk_softwarePixelFormat() {
    // Unlike the float variant below, this list does not contain GLPFANoRecovery.
    return GLPixelFormat::fromAttributes({GLPFAColorSize, 24, GLPFAAlphaSize, 8, GLPFADepthSize, 32,
                                          GLPFAClosestPolicy, GLPFARendererID, GLRendererGenericSoftwareID,
                                          GLPFAOffScreen, 0});
}

GLPixelFormat yk_softwareFloatPixelFormat() {
    return GLPixelFormat::fromAttributes({GLPFANoRecovery, GLPFAColorFloat, GLPFAColorSize, 128, GLPFAClosestPolicy,
                                          GLPFARendererID, GLRendererGenericSoftwareID, GLPFAOffScreen, 0});
}

GLPixelFormat yk_fullscreenPixelFormat() {
    return GLPixelFormat::fromAttributes({GLPFAFullScreen, GLPFAScreenMask, kMainDisplayMask, GLPFAColorSize, 24,
                                          GLPFAAlphaSize, 8, GLPFADepthSize, 32, GLPFADoubleBuffer, 0});
}

#pragma once
#include <initializer_list>

/// Attribute numbers of a pixel-format list, as the attribute lists of the base library spell them.
enum GLPixelFormatAttribute : int {
    GLPFADoubleBuffer = 5,
    GLPFAColorSize = 8,
    GLPFAAlphaSize = 11,
    GLPFADepthSize = 12,
    GLPFAStencilSize = 13,
    GLPFAOffScreen = 53,
    GLPFAFullScreen = 54,
    GLPFAColorFloat = 58,
    GLPFARendererID = 70,
    GLPFANoRecovery = 72,
    GLPFAAccelerated = 73,
    GLPFAClosestPolicy = 74,
    GLPFAScreenMask = 84,
    GLPFAPixelBuffer = 90,
};

/// Renderer id of the generic software renderer.
inline constexpr int GLRendererGenericSoftwareID = 0x20200;
/// Renderer id of the generic floating-point software renderer; it too picks the CPU renderer here.
inline constexpr int GLRendererGenericFloatID = 0x20400;

/// What a context and its offscreen buffers are made of. Every context renders into framebuffer objects, so the
/// sizes decide the colour and depth formats of the buffers made for it, and `software` picks the CPU renderer.
/// Window-system wishes (double buffering, full screen, screen mask) are kept for the interface but change nothing
/// offscreen.
struct GLPixelFormat {
    int colorSize = 24;  ///< bits of colour, alpha excluded unless `colorFloat` (then 64 = half, 128 = full float)
    int alphaSize = 8;
    int depthSize = 24;
    int stencilSize = 8;
    bool colorFloat = false;
    bool doubleBuffer = false;
    bool accelerated = false;
    bool noRecovery = false;
    bool closestPolicy = false;
    bool offScreen = false;
    bool fullScreen = false;
    bool pixelBuffer = false;
    bool software = false; ///< the generic software renderer was asked for
    int rendererID = 0;
    int screenMask = 0;

    GLPixelFormat() = default;

    /// Reads a zero-terminated attribute list. Attributes that take a value are followed by it; the list may omit
    /// the terminating 0. Unknown attributes raise NSInvalidArgumentException, since their value could not be skipped.
    static GLPixelFormat fromAttributes(std::initializer_list<int> attributes);

    /// The internal format of colour attachments: GL_RGBA8, or GL_RGBA16F / GL_RGBA32F for float colour.
    unsigned colorInternalFormat() const;

    bool operator==(const GLPixelFormat&) const = default;
};

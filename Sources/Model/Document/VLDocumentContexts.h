#pragma once
#include "GLPixelFormat.h"
#include "NSGeometry.h"
#include "PMContextPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GLContext;
class GLOffscreenBuffer;

/// The OpenGL side of a document: its two context pools (made with the document, so textures can be drawn into
/// contexts the window adds before the document's own exist), the software and hardware contexts with the image
/// filter's context, the offscreen buffer each draws into, the render-size limits and the checker texture.
/// Only VLDocument's drawing code uses it.
struct VLDocumentContexts {
    VLDocumentContexts();
    /// Deletes the checker texture and releases the buffers before the contexts they live in.
    ~VLDocumentContexts();
    VLDocumentContexts(const VLDocumentContexts&) = delete;
    VLDocumentContexts& operator=(const VLDocumentContexts&) = delete;

    bool isSetUp = false;
    /// Makes the hardware and filter contexts; nullptr for offscreen EGL ones.
    std::function<std::shared_ptr<GLContext>(const GLPixelFormat&, const GLContext*)> hardwareContextMaker;
    PMContextPool softwarePool;
    PMContextPool hardwarePool;
    GLPixelFormat hardwarePixelFormat;
    std::shared_ptr<GLContext> softwareContext;
    std::shared_ptr<GLContext> hardwareContext;
    std::shared_ptr<GLContext> filterContext;
    std::unique_ptr<GLOffscreenBuffer> softwareBuffer;
    std::unique_ptr<GLOffscreenBuffer> hardwareBuffer;
    NSSize maxSoftwareRenderSize;
    NSSize maxHardwareRenderSize;
    unsigned transparencyGridTexture = 0;
    /// The frame a preview with an image effect is made in, at the render size, in the filter context.
    std::unique_ptr<GLOffscreenBuffer> effectBuffer;
    /// Its pixels while the image effect runs on them, kept from one drawing to the next.
    std::vector<std::uint8_t> effectPixels;
    /// The texture (shared by the hardware pool's contexts) that shows those pixels in the panes; 0 until needed.
    unsigned effectTexture = 0;
};

/// The render size kept within a square limit of `limit` pixels: unchanged when the limit is not positive or
/// both sides fit, else scaled so that the longer side equals the limit (aspect kept, not rounded).
NSSize VLRenderSizeWithinLimit(NSSize size, double limit);

/// The bytes of the transparency checker: 256 x 256 RGBA, grey 160 where column + row is even, 100 where odd,
/// opaque.
std::unique_ptr<unsigned char[]> VLTransparencyGridPixels();

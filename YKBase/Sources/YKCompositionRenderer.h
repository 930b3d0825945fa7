#pragma once
#include "CompositionRenderer.h"
#include "NSBitmapImageRep.h"
#include "NSImage.h"
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

class EGLOffscreenContext;
class GLOffscreenBuffer;

/// Renders a composition file offscreen at a fixed pixel size and hands each frame back as an alpha-first,
/// premultiplied bitmap, top row first. It owns everything it draws with: a private context (sharing with no
/// other, so rendering never disturbs the caller's OpenGL work), an offscreen buffer and a read-back buffer made
/// once, so a frame costs one read and one copy.
class YKCompositionRenderer {
public:
    /// nullptr, without a log line, for a side below 16 or an empty path; nullptr with a logged error when the
    /// context, the buffer or the composition cannot be made (an unreadable or malformed file among them).
    static std::shared_ptr<YKCompositionRenderer> rendererWithCompositionPath(const std::filesystem::path& path,
                                                                             std::uint32_t pixelsWide,
                                                                             std::uint32_t pixelsHigh);
    ~YKCompositionRenderer();
    YKCompositionRenderer(const YKCompositionRenderer&) = delete;
    YKCompositionRenderer& operator=(const YKCompositionRenderer&) = delete;

    /// Passes a value to the composition's published input `key`; false for an unknown key or a value of the
    /// wrong kind, and for a picture too large for the filter layer's working buffers (logged). A picture without
    /// bitmaps counts as a transparent image.
    bool setValueForInputKey(const CompositionValue& value, const std::string& key);
    bool setValueForInputKey(const std::shared_ptr<NSBitmapImageRep>& bitmap, const std::string& key);
    bool setValueForInputKey(const std::shared_ptr<NSImage>& image, const std::string& key);

    /// The composition renderer, for direct use.
    CompositionRenderer& quartzRenderer() { return *renderer_; }

    /// The frame at `time` seconds: pixelsWide × pixelsHigh, 8-bit A R G B premultiplied, rows of exactly
    /// 4 × width bytes, top row first. nullptr when the frame fails; the next call may succeed.
    std::shared_ptr<NSBitmapImageRep> bitmapImageForTime(double time);

    std::uint32_t pixelsWide() const { return width_; }
    std::uint32_t pixelsHigh() const { return height_; }
    /// Row length of the read-back buffer: 4 × width rounded up to a multiple of 64.
    std::uint32_t scratchBufferRowBytes() const { return scratchBufferRowBytes_; }

private:
    YKCompositionRenderer() = default;
    std::shared_ptr<NSBitmapImageRep> renderFrame(double time);
    bool setPictureForInputKey(const std::string& key, const std::function<CIImageRef()>& picture);

    std::shared_ptr<EGLOffscreenContext> openGLContext_;
    std::unique_ptr<GLOffscreenBuffer> pixelBuffer_;
    std::shared_ptr<CompositionRenderer> renderer_;
    std::uint8_t* scratchBufferPtr_ = nullptr; // page-aligned, freed with free()
    std::uint32_t scratchBufferRowBytes_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

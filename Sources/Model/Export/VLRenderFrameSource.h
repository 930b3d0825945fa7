#pragma once
#include "NSGeometry.h"
#include "YKTimeValue.h"

#include <cstdint>

class NSBitmapImageRep;
class VLMorphTarget;

/// Draws the frames of an export, on the main thread. The bitmaps it answers belong to it and stay valid until its
/// next call, so one buffer serves every frame.
class VLRenderFrameSource {
public:
    virtual ~VLRenderFrameSource() = default;
    /// The document's render size within the limit of the hardware or the software context.
    virtual NSSize renderSize(bool useHardware) = 0;
    /// Before the first frame: frames of `width` x `height` pixels, drawn in the hardware or the software context.
    /// May raise when no offscreen buffer of that size can be made.
    virtual void prepareFrames(int32_t width, int32_t height, bool useHardware) = 0;
    /// Whether renderFrame answers straight colour (for pictures written in a format of straight colour, which
    /// keeps every level of a half-transparent pixel) rather than colour premultiplied by alpha (the default: what
    /// a movie takes). Set before prepareFrames; by default nothing: the frames stay premultiplied.
    virtual void setFramesHaveStraightColour(bool /*straight*/) {}
    /// The morph of `target` at document time `time`: 8-bit alpha-first, colour premultiplied by alpha (straight
    /// when asked for, the bitmap saying so).
    /// `imageIndex` counts the frames since preparing (the renderer paces its texture memory by it).
    /// nullptr when the frame could not be drawn.
    virtual const NSBitmapImageRep* renderFrame(VLMorphTarget& target, _YKTimeValue time, int32_t imageIndex) = 0;
    /// Begins drawing the frame the next renderFrame asks for with the same arguments, so that the drawing goes on
    /// (in the renderer's own threads) while the caller does other work in between; that renderFrame then only
    /// waits for it. The bitmap answered before stays valid. By default nothing: renderFrame draws.
    virtual void startFrame(VLMorphTarget& /*target*/, _YKTimeValue /*time*/, int32_t /*imageIndex*/) {}
    /// The matte of the selected target's curves at `time` in stack `stackIndex`, white on opaque black, 8-bit
    /// R G B A. nullptr when it could not be drawn.
    virtual const NSBitmapImageRep* renderMatte(_YKTimeValue time, int32_t stackIndex) = 0;
    /// After the last frame, also after a failure.
    virtual void finishFrames() {}
};

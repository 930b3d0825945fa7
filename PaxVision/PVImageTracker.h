#pragma once
#include "CGGeometry.h"
#include "PVImageAdapter.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class NSBitmapImageRep;

/// Follows points from one image to the next with pyramidal Lucas–Kanade optical flow (16 × 16 window, up to 8
/// pyramid levels). With `flip` on, the points' y axis points up: y' = height − 1 − y on the way in and out.
class PVImageTracker {
public:
    uint32_t windowSize() const { return windowSize_; }

    /// Writes the tracked positions to `dst` and, when `status` is given, one byte a point (non-zero: found).
    /// The destination's incoming values are not used as guesses. Raises NSInvalidArgumentException "bad input
    /// image format" when an image cannot be shared with OpenCV or OpenCV refuses it, "needs at least on point
    /// to track" for a count of 0.
    void trackSrcPoints(const CGPoint* src, CGPoint* dst, uint8_t* status, size_t count,
                        const PVImageAdapter& srcAdapter, const PVImageAdapter& dstAdapter, bool flip) const;
    void trackSrcPoints(const CGPoint* src, CGPoint* dst, uint8_t* status, size_t count,
                        const std::shared_ptr<NSBitmapImageRep>& srcImage,
                        const std::shared_ptr<NSBitmapImageRep>& dstImage, bool flip) const;

private:
    uint32_t windowSize_ = 16;
};

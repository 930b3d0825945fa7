#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"
#include "NSImage.h"

#include <cstdint>
#include <memory>

/// The document's picture conversions: the base library's alpha-first conversions (YKImageTool), drawn from the
/// representation a screen would show rather than the biggest one, and answering nullptr instead of raising for
/// an image without representations, so that a picture that cannot be read falls back to the placeholder.
class VLImageTool {
public:
    /// The representation a screen shows: the first one whose pixel size is the image's size, else the biggest;
    /// nullptr when the image has none.
    static std::shared_ptr<NSBitmapImageRep> bestRepresentation(const NSImage& image);

    /// At the pixel size of the image's biggest representation, else (no bitmap) at its size, stretched.
    static std::shared_ptr<NSBitmapImageRep> repFromImage(const NSImage& image);
    /// Scaled so that the longer side of the best representation's pixel size is at most maxSize. A side that
    /// would round to nothing keeps one pixel; a maxSize below 1 answers nullptr.
    static std::shared_ptr<NSBitmapImageRep> repFromImage(const NSImage& image, int32_t maxSize);
    /// The core conversion at dstSize with a scaling operation (YKImageScaling). Raises NSInvalidArgumentException
    /// for a destination smaller than one pixel.
    static std::shared_ptr<NSBitmapImageRep> repFromImage(const NSImage& image, CGSize dstSize, int32_t operation);

    /// The bitmap wrapped in an image of its pixel size, then repFromImage; nullptr for nullptr.
    static std::shared_ptr<NSBitmapImageRep> repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep);
    static std::shared_ptr<NSBitmapImageRep> repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep, int32_t maxSize);
};

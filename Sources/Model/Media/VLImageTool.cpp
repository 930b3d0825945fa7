/*
 * Turns images into bitmaps of a wanted size, with the overloads ending in the one that takes a
 * destination size. That one picks a single representation, wraps it alone in a temporary image
 * and lets YKImageTool draw it. The others work out the size or first wrap a bare bitmap in an
 * image, and no state is kept between calls.
 */
#include "VLImageTool.h"

#include "NSImage+YKBase.h"
#include "YKImageTool.h"

#include <algorithm>

namespace {
NSImage imageOfRep(const std::shared_ptr<NSBitmapImageRep>& rep, CGSize size) {
    NSImage image(size);
    image.addRepresentation(rep);
    return image;
}

// The image gets the bitmap's own pixel size, so the exact match in bestRepresentation finds this
// bitmap at once.
NSImage imageOfRep(const std::shared_ptr<NSBitmapImageRep>& rep) {
    return imageOfRep(rep, CGSize{double(rep->pixelsWide()), double(rep->pixelsHigh())});
}
} // namespace

std::shared_ptr<NSBitmapImageRep> VLImageTool::bestRepresentation(const NSImage& image) {
    const CGSize size = image.size();
    for (const auto& rep : image.representations())
        if (rep && rep->pixelsWide() == size.width && rep->pixelsHigh() == size.height)
            return rep;
    return yk_biggestRepresentation(image);
}

std::shared_ptr<NSBitmapImageRep> VLImageTool::repFromImage(const NSImage& image) {
    const CGSize size = yk_isBitmap(image) ? yk_pixelsSize(image) : image.size();
    return repFromImage(image, size, YKImageScalingStretch);
}

std::shared_ptr<NSBitmapImageRep> VLImageTool::repFromImage(const NSImage& image, int32_t maxSize) {
    const auto rep = bestRepresentation(image);
    if (!rep || maxSize < 1)
        return nullptr;
    // The check above keeps a negative maxSize from wrapping to a huge unsigned limit. A 4000 × 10
    // picture with maxSize 100 scales by 1/40 to 100 × 0.25, and the clamp below makes the height
    // 1, because a side under one pixel raises in the final conversion.
    CGSize size = YKImageTool::sizeForMaxSize(rep->pixelsWide(), rep->pixelsHigh(), unsigned(maxSize));
    // A very thin picture still has a thumbnail: its short side is one pixel rather than none.
    size.width = std::max(size.width, 1.0);
    size.height = std::max(size.height, 1.0);
    return repFromImage(image, size, YKImageScalingStretch);
}

std::shared_ptr<NSBitmapImageRep> VLImageTool::repFromImage(const NSImage& image, CGSize dstSize, int32_t operation) {
    const auto rep = bestRepresentation(image);
    if (!rep)
        return nullptr;
    // Only the chosen representation is drawn, into the image's own rectangle.
    return YKImageTool::repFromImage(imageOfRep(rep, image.size()), dstSize, operation);
}

std::shared_ptr<NSBitmapImageRep> VLImageTool::repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep) {
    return rep ? repFromImage(imageOfRep(rep)) : nullptr;
}

std::shared_ptr<NSBitmapImageRep> VLImageTool::repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep,
                                                          int32_t maxSize) {
    return rep ? repFromImage(imageOfRep(rep), maxSize) : nullptr;
}

/*
 * Answers size questions about an image from its representation with the largest pixel area. The
 * width, height and bitmap queries each scan the list again, so they follow later changes to the
 * representations.
 */
#include "NSImage+YKBaseSizes.h"

std::shared_ptr<NSBitmapImageRep> yk_biggestRepresentation(const NSImage& image) {
    std::shared_ptr<NSBitmapImageRep> best;
    // Starting below zero lets a representation with zero area still be chosen over nullptr.
    double bestArea = -1;
    for (const auto& rep : image.representations()) {
        const double area = double(rep->pixelsWide()) * rep->pixelsHigh();
        if (area > bestArea)
            best = rep, bestArea = area;
    }
    return best;
}

bool yk_isBitmap(const NSImage& image) {
    return yk_biggestRepresentation(image) != nullptr;
}

int yk_pixelsWide(const NSImage& image) {
    const auto rep = yk_biggestRepresentation(image);
    return rep ? rep->pixelsWide() : 0;
}

int yk_pixelsHigh(const NSImage& image) {
    const auto rep = yk_biggestRepresentation(image);
    return rep ? rep->pixelsHigh() : 0;
}

CGSize yk_pixelsSize(const NSImage& image) {
    return {double(yk_pixelsWide(image)), double(yk_pixelsHigh(image))};
}

#pragma once
#include "CGGeometry.h"
#include "CIImage.h"
#include "NSBitmapImageRep.h"
#include "NSImage.h"
#include "NSImage+YKBaseSizes.h"

#include <cstdint>
#include <memory>
#include <vector>

class NSColor;

/// Extensions of NSImage used across the program. They sit above the picture path: they call YKImageTool and the
/// drawing; the tool and the drawing use only the size queries of NSImage+YKBaseSizes.h below them.

/// The image as an alpha-first bitmap at the biggest representation's pixel size, stretched.
std::shared_ptr<NSBitmapImageRep> ykGetBitmapRep(const NSImage& image);
/// Like YKImageTool's conversion, but the colour bytes stay as drawn (premultiplied) and transparent pixels
/// become opaque (alpha 255), although the bitmap is declared not premultiplied.
std::shared_ptr<NSBitmapImageRep> ykGetBitmapRepOfSize(const NSImage& image, CGSize size, int operation);
/// A filter-layer image over a copy of ykGetBitmapRep's bytes (premultiplied A R G B, generic RGB); nullptr for an
/// image without representations. Raises "Bad NSBitmapImageRep format, cannot init  CIImage" for bitmaps
/// that are not 32-bit with 16-byte rows.
CIImageRef ykGetCIImage(const NSImage& image);

/// YKImageTool::imageFromImage(image, maxSize).
std::shared_ptr<NSImage> yk_thumbnailWithMaxSize(const NSImage& image, unsigned maxSize);
/// A copy painted with the colour where the image is opaque (source-atop).
std::shared_ptr<NSImage> yk_tintedImageWithColor(const NSImage& image, const NSColor& color);
/// PNG bytes of the image drawn at its point size.
std::vector<uint8_t> yk_PNGRepresentation(const NSImage& image);
/// JPEG bytes of the image drawn at its point size; factor 0 leaves the quality to the encoder, otherwise 0…1.
std::vector<uint8_t> yk_JPEGRepresentationWithCompressedFactor(const NSImage& image, float factor);
/// A new image of the same point size whose bitmap has scale × that size in pixels (truncated), holding the
/// image drawn with opacity `fraction`. The bitmap is alpha-first and premultiplied.
std::shared_ptr<NSImage> yk_imageWithFraction(const NSImage& image, double fraction, double scale);

/// Composites button pictures.
class YKButtonBuilder {
public:
    /// A new image of the background's size: the background, the image centred over it at opacity 0.9, then the
    /// foreground over both (each drawn at its point size from the bottom-left corner).
    static std::shared_ptr<NSImage> buttonWithImage(const NSImage& image, const NSImage& background,
                                                    const NSImage& foreground);
};

#pragma once
#include "CGColorSpace.h"
#include "CIContext.h"
#include "CIImage.h"
#include "NSBitmapImageRep.h"
#include "NSImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Rendering ("baking") filter-layer images into memory and sampling their colours.

/// Bitmap-info flags of baked pixel buffers: the alpha kind in the low bits, then float components and byte
/// order. The baking functions take the combinations below.
enum : uint32_t {
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGBitmapFloatComponents = 256,
    kCGBitmapByteOrder16Little = 4096,
    kCGBitmapByteOrder32Little = 8192,
};

/// A byte buffer that baking may fill in place.
using YKMutableData = std::shared_ptr<std::vector<uint8_t>>;

/// What baking and sampling may be given: a context to render with (otherwise each call makes its own).
struct YKBakingOptions {
    std::shared_ptr<CIContext> bakingContext;
};

/// The extent made integral (outward to whole pixels), and its size; zero for nullptr.
CGRect yk_bakingExtent(const CIImageRef& image);
CGSize yk_bakingSize(const CIImageRef& image);

/// The pixels of the baking extent, rows of width × bpp / 8 bytes, top row first, in `format` and
/// `bakingColorSpace`. Fills `destination` when it holds at least that many bytes, else returns new zeroed data.
/// The sizes go to the optional out-pointers. Raises NSInvalidArgumentException "w == 0 || h == 0" for an empty
/// extent and NSInternalInconsistencyException "context == nil" for pixel sizes the format does not fit.
YKMutableData yk_bakedData(const CIImageRef& image, uint32_t bitmapInfo, CIFormat format, int bitsPerComponent,
                           int bitsPerPixel, const CGColorSpaceRef& bakingColorSpace,
                           const std::shared_ptr<CIContext>& processingContext, YKMutableData destination = nullptr,
                           size_t* pixelsWide = nullptr, size_t* pixelsHigh = nullptr, size_t* bytesPerRow = nullptr);

/// Byte `planeIndex` (0…3) of every pixel of 8-bit, 4-sample baked pixels, in rows padded to a multiple of
/// `rowByteAlignment`. Raises NSInvalidArgumentException "bpc != 8 || bpp != 32" for other sizes.
YKMutableData yk_bakedPlaneData(const CIImageRef& image, uint32_t bitmapInfo, CIFormat format, int bitsPerComponent,
                                int bitsPerPixel, size_t rowByteAlignment, const CGColorSpaceRef& bakingColorSpace,
                                const std::shared_ptr<CIContext>& processingContext, int planeIndex,
                                size_t* pixelsWide = nullptr, size_t* pixelsHigh = nullptr,
                                size_t* bytesPerRow = nullptr);

/// A new image over baked pixels: baked in `bakingColorSpace`, read back as `outputColorSpace`, at (0, 0).
CIImageRef yk_bakedImage(const CIImageRef& image, uint32_t bitmapInfo, CIFormat format, int bitsPerComponent,
                         int bitsPerPixel, const CGColorSpaceRef& bakingColorSpace,
                         const CGColorSpaceRef& outputColorSpace,
                         const std::shared_ptr<CIContext>& processingContext = nullptr);
CIImageRef yk_bakedLinearFloatImage(const CIImageRef& image, const YKBakingOptions& options = {});
CIImageRef yk_bakedGenericFloatImage(const CIImageRef& image, const YKBakingOptions& options = {});
CIImageRef yk_baked16bitImage(const CIImageRef& image, const YKBakingOptions& options = {});
CIImageRef yk_baked8bitImage(const CIImageRef& image);
/// Baked as generic-RGB floats and read back as linear: the generic values are taken as linear ones.
CIImageRef yk_bakedImageByInterpretingGenericAsLinear(const CIImageRef& image);

/// A new bitmap of the extent (whole pixels) rendered in the named colour space (NSDeviceRGBColorSpace,
/// NSDeviceWhiteColorSpace, ...). Raises NSInvalidArgumentException "CGRectIsInfinite(extent)" for an infinite
/// image and "floating && bpc != 32" for float samples of another size.
std::shared_ptr<NSBitmapImageRep> yk_bakedImageRep(const CIImageRef& image, const std::string& colorSpaceName,
                                                   int componentsPerPixel, int bitsPerComponent, bool hasAlpha,
                                                   bool floatingPoint);
std::shared_ptr<NSBitmapImageRep> yk_bakedGrayImageRep(const CIImageRef& image);
std::shared_ptr<NSBitmapImageRep> yk_bakedRGBImageRep(const CIImageRef& image);
std::shared_ptr<NSBitmapImageRep> yk_bakedRGBAImageRep(const CIImageRef& image);
/// The extent rendered as linear float R G B with a fourth, unused float (16 bytes a pixel). Raises "cannot
/// bake CIImage with infinite extent".
std::shared_ptr<NSBitmapImageRep> yk_copyAsBakedFloatImage(const CIImageRef& image);
/// The extent rendered as premultiplied A R G B bytes in generic RGB.
std::shared_ptr<NSBitmapImageRep> yk_createCGImage(const CIImageRef& image);
/// An image of the extent's size holding yk_createCGImage's bitmap.
std::shared_ptr<NSImage> yk_getNSImage(const CIImageRef& image);

/// The straight red, green, blue and alpha at the point (after a Gaussian blur of `blurRadius` when it is
/// positive), in linear RGB; all zero outside the image or for an infinite one.
void yk_getColorComps(const CIImageRef& image, double components[4], CGPoint point, double blurRadius,
                      const YKBakingOptions& options = {});
CIColor yk_colorAtPoint(const CIImageRef& image, CGPoint point, double blurRadius, const YKBakingOptions& options = {});
/// Component-wise maximum (minimum) of the image's pixels over its extent.
void yk_getMaximumColorComps(const CIImageRef& image, double components[4]);
void yk_getMinimumColorComps(const CIImageRef& image, double components[4]);

// Bridges between adapters and bitmaps: bitmap image representations, bitmap contexts and JPEG files.
#include "CGBitmapContext.h"
#include "CIImage+PaxBaseFiles.h"
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PVImageAdapter.h"
#include "PVPixelRows.h"
#include "YKColorSpace.h"
#include "YKWorkingPixels.h"

#include <climits>
#include <system_error>

// Turns bitmap representations and bitmap contexts into adapters, and adapters into new 8-bit
// bitmaps and JPEG files. On the way in, the source's pixel pointer goes to imageAdapterWithData
// together with an owner, and the format is chosen from the component count. On the way out,
// createCGImageWithOptions copies the rows into a bitmap, puts the channels in an order the bitmap
// can name, then carries the colours into a generic space; writeJPEGWithFileURL encodes that same
// bitmap. Layouts that fit no format raise.
PVImageAdapterRef PVImageAdapter::imageAdapterWithBitmapImageRep(const std::shared_ptr<NSBitmapImageRep>& rep) {
    YK_PARAMETER_ASSERT(rep != nullptr);
    int32_t format = kPVImageFormat_Unknown;
    // The sample count alone picks the format, so a two-sample bitmap such as grey with alpha
    // raises.
    switch (rep->samplesPerPixel()) {
    case 1: format = kPVImageFormat_8LUM; break;
    case 3: format = kPVImageFormat_24RGB; break;
    case 4: format = kPVImageFormat_32RGBA; break;
    default: NSException::raise(NSInvalidArgumentException, "1");
    }
    auto adapter = imageAdapterWithData(rep->bitmapData(), rep, uint64_t(rep->pixelsWide()),
                                        uint64_t(rep->pixelsHigh()), rep->bytesPerRow(), uint64_t(rep->bitsPerSample()),
                                        uint64_t(rep->samplesPerPixel()), format);
    const bool grey = rep->colorSpaceName() == NSCalibratedWhiteColorSpace ||
                      rep->colorSpaceName() == NSDeviceWhiteColorSpace;
    adapter->setColorspace(grey ? YKColorSpace::genericGrayColorSpace() : YKColorSpace::genericRGBColorSpace());
    return adapter;
}

PVImageAdapterRef PVImageAdapter::imageAdapterWithBitmapContext(const CGBitmapContext& context) {
    if (context.data == nullptr)
        NSException::raise(NSInvalidArgumentException, "data == NULL");
    // Has to come before the division below, which would otherwise divide by zero.
    if (context.bitsPerComponent == 0)
        NSException::raise(NSInvalidArgumentException, "1");
    // 32 bits per pixel at 8 per component give 4 components and so 32RGBA; 8 at 8 give 1 and so
    // 8LUM. A 32-bit component is accepted only on its own, as float luminance, so 128 bits per
    // pixel raise.
    const size_t components = context.bitsPerPixel / context.bitsPerComponent;
    int32_t format = kPVImageFormat_Unknown;
    if (context.bitsPerComponent == 32 && components == 1)
        format = kPVImageFormat_32LUMFloat;
    else if (context.bitsPerComponent != 32 && components == 1)
        format = kPVImageFormat_8LUM;
    else if (context.bitsPerComponent != 32 && components == 4)
        format = kPVImageFormat_32RGBA;
    else
        NSException::raise(NSInvalidArgumentException, "1");
    // No colour space is set here, and ciImage raises for as long as the adapter has none.
    return imageAdapterWithData(context.data, context.owner, context.width, context.height, context.bytesPerRow,
                                context.bitsPerComponent, components, format);
}

namespace {

// Rewrites the bitmap's own bytes in place; size, stride and channel order stay as they are. A
// null space leaves the values untouched.
void keepColoursInGenericSpace(NSBitmapImageRep& rep, const CGColorSpaceRef& space) {
    // A bitmap names its colour space only as calibrated RGB or white, which every reader takes for the generic
    // spaces (the sRGB curve). Values of any other space (linear light, a profile) are carried into that space,
    // so that the picture (and a file written from it) shows the colours the adapter holds.
    if (!space || space->kind() == CGColorSpace::Kind::GenericRGB ||
        space->kind() == CGColorSpace::Kind::DeviceRGB || space->kind() == CGColorSpace::Kind::GenericGray)
        return;
    const bool grey = rep.samplesPerPixel() == 1;
    const YKPixelLayout layout = YKPixelLayoutForBitmap(rep);
    cv::Mat working;
    // Decoding reads the bytes in the adapter's space and encoding writes them in the generic one;
    // that difference is the whole conversion, so the two spaces must not be swapped.
    YKDecodeToWorking(rep.bitmapData(), rep.bytesPerRow(), rep.pixelsWide(), rep.pixelsHigh(), layout, *space,
                      working);
    YKEncodeFromWorking(working, layout,
                        grey ? *YKColorSpace::genericGrayColorSpace() : *YKColorSpace::genericRGBColorSpace(),
                        rep.bitmapData(), rep.bytesPerRow());
}

} // namespace

// The options are not read. The bitmap holds its own copy of the pixels, so later changes to the
// adapter do not reach it.
std::shared_ptr<NSBitmapImageRep> PVImageAdapter::createCGImageWithOptions(const PVImageOptions&) const {
    // A two-component chroma plane has no bitmap counterpart, so it is converted to 32RGBA first.
    // The nested call then takes the RGBA case below, which ends the recursion after one step.
    if (format_ == kPVImageFormat_16BR) {
        auto rgba = imageAdapterWithAllocatedDataForWidth(width_, height_, 0, 8, 4, kPVImageFormat_32RGBA);
        std::fill_n(static_cast<uint8_t*>(rgba->imageData()), rgba->totalBytes(), uint8_t(0));
        convert(*this, *rgba);
        return rgba->createCGImageWithOptions({});
    }
    int samples = 0;
    bool alpha = false;
    uint32_t bitmapFormat = 0;
    switch (format_) {
    case kPVImageFormat_8LUM: samples = 1; break;
    case kPVImageFormat_24RGB: samples = 3; break;
    case kPVImageFormat_32RGBA:
    case kPVImageFormat_32BGRA: samples = 4, alpha = true; break;
    case kPVImageFormat_32ARGB: samples = 4, alpha = true, bitmapFormat = NSAlphaFirstBitmapFormat; break;
    default: NSException::raise("Not implemented", "1");
    }
    // The bitmap takes int sizes, and the row copy relies on the component count agreeing with the
    // format, so a mismatch is refused before anything is allocated.
    if (bitsPerComponent_ != 8 || componentsPerPixel_ != uint64_t(samples) || width_ > uint64_t(INT_MAX) ||
        height_ > uint64_t(INT_MAX))
        NSException::raise("Not implemented", "1");
    auto rep = std::make_shared<NSBitmapImageRep>(int(width_), int(height_), 8, samples, alpha, false,
                                                  samples == 1 ? NSCalibratedWhiteColorSpace
                                                               : NSCalibratedRGBColorSpace,
                                                  bitmapFormat, size_t(bytesPerRow_));
    // The length given is that of the packed row, not the stride: in a view into a larger image,
    // the bytes after a row belong to its neighbour.
    PVCopyPixelRows(imageData_, bytesPerRow_, rep->bitmapData(), rep->bytesPerRow(), packedRowBytes(), height_);
    if (format_ == kPVImageFormat_32BGRA) {
        // The bitmap has no blue-first layout: swap blue and red so the colours stay what they are.
        for (uint64_t y = 0; y < height_; ++y) {
            // Bytes 10, 20, 30, 255 become 30, 20, 10, 255. This must precede the colour
            // conversion, which takes its channel layout from the bitmap.
            uint8_t* p = rep->rowAt(int(y));
            for (uint64_t x = 0; x < width_; ++x)
                std::swap(p[4 * x], p[4 * x + 2]);
        }
    }
    keepColoursInGenericSpace(*rep, colorspace_);
    return rep;
}

// The bitmap is built before the old file is removed, so if building it raises, the existing file
// is still there.
bool PVImageAdapter::writeJPEGWithFileURL(const std::filesystem::path& path) const {
    const auto image = createCGImageWithOptions({});
    std::error_code ignored;
    // This overload reports failure through the error code instead of throwing, so the write is
    // tried anyway and its result is what the caller gets.
    std::filesystem::remove(path, ignored);
    return YKCGImageWriteToURL(*image, path, kUTTypeJPEG);
}

// Zero stands for no alpha and default byte order, which suits single-byte grey; other formats
// raise.
uint32_t PVImageAdapter::bitmapInfo() const {
    if (format_ != kPVImageFormat_8LUM)
        NSException::raise(NSInvalidArgumentException, "1");
    return 0;
}

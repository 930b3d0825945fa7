// Bridges between adapters and filter-layer images.
#include "CIImage+PaxBaseBaking.h"
#include "CIImage.h"
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PVImageAdapter.h"
#include "YKColorSpace.h"

#include <climits>
#include <opencv2/core.hpp>

// Bakes filter-layer images into 8-bit adapters and turns adapters into filter-layer images.
// Inbound, the bake gives either ARGB pixels or one grey plane, and its data object is passed on
// as the adapter's owner. Outbound, 32-bit float pixels are widened to four float channels and
// moved to the working space here, so they avoid 8-bit rounding, while other formats pass through
// createCGImageWithOptions.
PVImageAdapterRef PVImageAdapter::imageAdapterWithCIImage(const std::shared_ptr<const ::CIImage>& image,
                                                          const PVImageOptions& options) {
    size_t w = 0, h = 0, bpr = 0;
    const bool grey = options.forceGray.value_or(false);
    const YKMutableData data =
        grey ? yk_bakedPlaneData(image, kCGImageAlphaPremultipliedFirst, CIFormat::ARGB8, 8, 32, 1,
                                 YKColorSpace::genericRGBColorSpace(), nullptr, 1, &w, &h, &bpr)
             : yk_bakedData(image, kCGImageAlphaPremultipliedFirst, CIFormat::ARGB8, 8, 32,
                            YKColorSpace::genericRGBColorSpace(), nullptr, nullptr, &w, &h, &bpr);
    if (data == nullptr)
        NSException::raise(NSInternalInconsistencyException, "data == nil");
    auto adapter = imageAdapterWithData(data->data(), data, w, h, bpr, 8, grey ? 1 : 4,
                                        grey ? kPVImageFormat_8LUM : kPVImageFormat_32ARGB);
    adapter->setColorspace(grey ? YKColorSpace::genericGrayColorSpace() : YKColorSpace::genericRGBColorSpace());
    return adapter;
}

std::shared_ptr<const ::CIImage> PVImageAdapter::ciImage() const {
    // The float path dereferences the colour space, so a missing one is refused up front.
    if (colorspace_ == nullptr)
        NSException::raise(NSInternalInconsistencyException, "self.colorspace == ((void*)0)");
    const bool floats = (format_ == kPVImageFormat_32LUMFloat && componentsPerPixel_ == 1) ||
                        (format_ == kPVImageFormat_128RGBAFloat && componentsPerPixel_ == 4);
    // Half-float formats do not count as floats here; they reach createCGImageWithOptions, which
    // raises for them.
    if (!floats)
        return ::CIImage::imageWithBitmap(*createCGImageWithOptions({}), colorspace_);
    if (bitsPerComponent_ != 32 || width_ > uint64_t(INT_MAX) || height_ > uint64_t(INT_MAX))
        NSException::raise("Not implemented", "1");
    // Float pixels carry no alpha: the fourth component, if any, is skipped and the image is opaque.
    cv::Mat rgba(int(height_), int(width_), CV_32FC4);
    for (uint64_t y = 0; y < height_; ++y) {
        // The stride is in bytes, so the row offset is added before the cast to float.
        const auto* in = reinterpret_cast<const float*>(static_cast<const uint8_t*>(imageData_) + y * bytesPerRow_);
        auto* out = rgba.ptr<cv::Vec4f>(int(y));
        for (uint64_t x = 0; x < width_; ++x) {
            const float* p = in + x * componentsPerPixel_;
            // A luminance of 0.5 becomes (0.5, 0.5, 0.5, 1).
            out[x] = componentsPerPixel_ == 1 ? cv::Vec4f(p[0], p[0], p[0], 1) : cv::Vec4f(p[0], p[1], p[2], 1);
        }
    }
    // Converts in place, so it has to follow the loop that fills the matrix.
    colorspace_->toWorking(rgba);
    return ::CIImage::imageWithPixels(rgba);
}

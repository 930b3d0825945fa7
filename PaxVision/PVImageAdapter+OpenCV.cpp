// Bridges between adapters and OpenCV images.
#include "NSException.h"
#include "PVImageAdapter.h"
#include "YKDebug.h"

#include <climits>
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>

// Wraps OpenCV images as adapters and gives adapters back to OpenCV as headers over the same
// bytes. A matrix is first described by an IplImage header, so both inbound factories share one
// set of depth and size checks, and both take the caller's format as given. cvMat and
// getSharedIplImage copy no pixels and their results own none, so the adapter's bytes must outlive
// them; readFromIplImage does copy.
PVImageAdapterRef PVImageAdapter::imageAdapterWithIplImage(const _IplImage* im, int32_t format) {
    if (im == nullptr)
        NSException::raise(NSInvalidArgumentException, "im == ((void*)0)");
    if (im->imageData == nullptr)
        NSException::raise(NSInvalidArgumentException, "im->imageData == ((void*)0)");
    // The sign is a flag bit within the depth; clearing it leaves the bit count, so signed and
    // unsigned 8-bit images both give 8. A 64-bit image raises below.
    const int bpc = int(unsigned(im->depth) & ~unsigned(IPL_DEPTH_SIGN));
    if (bpc != 8 && bpc != 16 && bpc != 32)
        NSException::raise(NSInvalidArgumentException, "bpc != 8 && bpc != 16 && bpc != 32");
    // A negative value would turn into a huge one in the unsigned casts below.
    if (im->width < 0 || im->height < 0 || im->widthStep < 0 || im->nChannels < 1)
        NSException::raise(NSInvalidArgumentException, "1");
    return imageAdapterWithData(im->imageData, uint64_t(im->width), uint64_t(im->height), uint64_t(im->widthStep),
                                uint64_t(bpc), uint64_t(im->nChannels), format);
}

PVImageAdapterRef PVImageAdapter::imageAdapterWithCVMat(const cv::Mat* mat, int32_t format) {
    if (mat == nullptr)
        NSException::raise(NSInvalidArgumentException, "mat == __null");
    IplImage header;
    try {
        // Throws for a matrix that an IplImage cannot describe, such as one with more than two
        // dimensions; the catch turns that into the exception callers of this class expect.
        header = cvIplImage(*mat);
    } catch (const cv::Exception&) {
        NSException::raise(NSInvalidArgumentException, "1");
    }
    auto adapter = imageAdapterWithIplImage(&header, format);
    // The matrix's reference keeps its bytes alive as long as the adapter.
    adapter->setImageDataSource(std::make_shared<cv::Mat>(*mat));
    return adapter;
}

cv::Mat PVImageAdapter::cvMat() const {
    int depth = -1;
    if (bitsPerComponent_ == 8)
        depth = CV_8U;
    else if (bitsPerComponent_ == 16)
        depth = (format_ == kPVImageFormat_16LUMHalf || format_ == kPVImageFormat_32BRHalf) ? CV_16F : CV_16U;
    else if (bitsPerComponent_ == 32)
        depth = CV_32F;
    // The depth test must stay first: with 1 bit per component the divisor 1 / 8 would be zero.
    // The stride must also be a whole number of components, so 16-bit pixels with 101 bytes per
    // row raise.
    if (depth < 0 || width_ > uint64_t(INT_MAX) || height_ > uint64_t(INT_MAX) ||
        bytesPerRow_ % (bitsPerComponent_ / 8) != 0)
        NSException::raise(NSInvalidArgumentException, "1");
    return cv::Mat(int(height_), int(width_), CV_MAKETYPE(depth, int(componentsPerPixel_)), imageData_,
                   size_t(bytesPerRow_));
}

bool PVImageAdapter::readFromIplImage(const _IplImage* im) const {
    if (im == nullptr || im->imageData == nullptr || uint64_t(std::max(im->width, 0)) != width_ ||
        uint64_t(std::max(im->height, 0)) != height_ || componentsPerPixel_ != 1 || bitsPerComponent_ != 8 ||
        im->depth != IPL_DEPTH_8U || uint64_t(std::max(im->widthStep, 0)) < width_)
        NSException::raise(NSInvalidArgumentException, "1");
    // The strides may differ, so rows are copied one by one, width_ bytes each, which leaves the
    // padding of the adapter's rows alone.
    for (uint64_t y = 0; y < height_; ++y)
        std::memcpy(static_cast<uint8_t*>(imageData_) + y * bytesPerRow_, im->imageData + y * uint64_t(im->widthStep),
                    width_);
    return true;
}

bool PVImageAdapter::getSharedIplImage(_IplImage* header) const {
    if (header == nullptr)
        NSException::raise(NSInvalidArgumentException, "res == nil");
    int depth = 0;
    // Three 8-bit components raise here, although cvMat accepts them.
    if (bitsPerComponent_ == 8 && (componentsPerPixel_ == 1 || componentsPerPixel_ == 2 || componentsPerPixel_ == 4))
        depth = IPL_DEPTH_8U;
    else if (bitsPerComponent_ == 32 && componentsPerPixel_ == 1)
        depth = IPL_DEPTH_32F;
    if (depth == 0 || width_ > uint64_t(INT_MAX) || height_ > uint64_t(INT_MAX) || bytesPerRow_ > uint64_t(INT_MAX)) {
        YKLogVerbose("nc={} bpr={} bpc={}", componentsPerPixel_, bytesPerRow_, bitsPerComponent_);
        NSException::raise(NSInvalidArgumentException, "1");
    }
    try {
        if (cvInitImageHeader(header, cvSize(int(width_), int(height_)), depth, int(componentsPerPixel_),
                              IPL_ORIGIN_TL, 4) == nullptr)
            return false;
        // Must follow the initialisation, which sets a stride of its own; this call puts in the
        // adapter's pointer and stride. If OpenCV rejects them, the result is false, whereas
        // unsupported layouts raise above.
        cvSetData(header, imageData_, int(bytesPerRow_));
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}

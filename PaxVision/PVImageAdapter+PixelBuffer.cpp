// Bridges between adapters and pixel buffers.
#include "CVPixelBuffer.h"
#include "NSException.h"
#include "PVImageAdapter.h"

// Makes adapters over pixel buffers, and a pixel buffer over an adapter's bytes. The two factories
// split the buffers between them: the one without a plane index takes packed buffers, the other
// takes planar ones, and each raises for the other kind. Both pass the buffer along as the owner
// of the pixels; createSharedPixelBuffer does the reverse.
PVImageAdapterRef PVImageAdapter::imageAdapterWithPixelBuffer(const std::shared_ptr<CVPixelBuffer>& buffer) {
    YK_PARAMETER_ASSERT(buffer != nullptr);
    if (buffer->isPlanar())
        NSException::raise("Unsupported planar", "CVPixelBufferIsPlanar(buffer)");
    int32_t format = kPVImageFormat_Unknown;
    // These defaults serve both four-channel formats; only the half-float case replaces them.
    uint64_t bits = 8, components = 4;
    switch (buffer->pixelFormatType()) {
    case kCVPixelFormatType_32RGBA: format = kPVImageFormat_32RGBA; break;
    case kCVPixelFormatType_32BGRA: format = kPVImageFormat_32BGRA; break;
    case kCVPixelFormatType_OneComponent16Half: format = kPVImageFormat_16LUMHalf, bits = 16, components = 1; break;
    default: break;
    }
    if (format == kPVImageFormat_Unknown)
        NSException::raise("Unsupported format", "f == kPVImageFormat_Unknown");
    return imageAdapterWithData(buffer->baseAddress(), buffer, buffer->width(), buffer->height(),
                                buffer->bytesPerRow(), bits, components, format);
}

PVImageAdapterRef PVImageAdapter::imageAdapterWithPixelBuffer(const std::shared_ptr<CVPixelBuffer>& buffer,
                                                              size_t plane) {
    YK_PARAMETER_ASSERT(buffer != nullptr);
    if (!buffer->isPlanar())
        NSException::raise("Unsupported non-planar", "!CVPixelBufferIsPlanar(buffer)");
    const uint32_t type = buffer->pixelFormatType();
    const bool biPlanar420 = type == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ||
                             type == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
    if (!biPlanar420 || plane > 1)
        NSException::raise("Unsupported format", "pvformat == kPVImageFormat_Unknown");
    // Plane 0 holds luma, one component; plane 1 holds interleaved chroma, two. That is why plane
    // + 1 is the component count, and the check above keeps it at 1 or 2.
    return imageAdapterWithData(buffer->baseAddressOfPlane(plane), buffer, buffer->widthOfPlane(plane),
                                buffer->heightOfPlane(plane), buffer->bytesPerRowOfPlane(plane), 8, plane + 1,
                                plane == 0 ? kPVImageFormat_8LUM : kPVImageFormat_16BR);
}

// Writes through the buffer change the adapter's pixels, since no copy is made. The adapter must
// itself be held by a shared_ptr, or shared_from_this throws.
std::shared_ptr<CVPixelBuffer> PVImageAdapter::createSharedPixelBuffer() const {
    if (format_ != kPVImageFormat_8LUM)
        NSException::raise("Only 8-bit lum supported", "format != kPVImageFormat_8LUM");
    // A height of zero would make height_ - 1 wrap round in the length below.
    if (bitsPerComponent_ != 8 || componentsPerPixel_ != 1 || height_ == 0)
        return nullptr;
    CVPixelBuffer::Plane plane{static_cast<uint8_t*>(imageData_), size_t(width_), size_t(height_),
                               size_t(bytesPerRow_)};
    // The last row counts only its pixels: width 100, height 3 and stride 128 give 2 × 128 + 100 =
    // 356 bytes, not 384, because a view's memory may end right there.
    const size_t length = size_t((height_ - 1) * bytesPerRow_ + width_);
    // The buffer keeps the adapter, and through it the bytes, alive.
    return CVPixelBuffer::createWithPlanes(size_t(width_), size_t(height_), kCVPixelFormatType_OneComponent8, {plane},
                                           {length}, std::const_pointer_cast<PVImageAdapter>(shared_from_this()));
}

/*
 * Creates frames of one or two pixel planes, either over freshly allocated memory or over a
 * caller's bytes. Both ways end in createWithPlanes, which checks the geometry of each plane
 * against the format and frame size before a buffer object exists. The format table in
 * bytesPerPixelOfPlane and the plane sizes from planeSize serve allocation and checking alike, so
 * the two agree on the layout. The buffer holds an owner object for its lifetime, and its lock is
 * a plain counter.
 */
#include "CVPixelBuffer.h"

namespace {

bool isBiPlanar(uint32_t format) {
    return format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ||
           format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange;
}

/// Width and height of plane i of a frame: chroma planes of 4:2:0 frames have half the size, rounded up.
void planeSize(uint32_t format, size_t width, size_t height, size_t i, size_t& w, size_t& h) {
    const bool chroma = isBiPlanar(format) && i == 1;
    // Rounding up gives odd sizes a chroma sample for their last column and row: a 5 x 3 frame has
    // a 3 x 2 chroma plane.
    w = chroma ? (width + 1) / 2 : width;
    h = chroma ? (height + 1) / 2 : height;
}

// Frames beyond this side length are refused before anything is allocated or trusted.
constexpr size_t kMaxSide = size_t(1) << 16;

void setStatus(int32_t* status, int32_t value) {
    if (status)
        *status = value;
}

} // namespace

size_t CVPixelBuffer::bytesPerPixelOfPlane(uint32_t format, size_t plane) {
    switch (format) {
    case kCVPixelFormatType_32ARGB:
    case kCVPixelFormatType_32BGRA:
    case kCVPixelFormatType_32RGBA: return plane == 0 ? 4 : 0;
    case kCVPixelFormatType_OneComponent8: return plane == 0 ? 1 : 0;
    case kCVPixelFormatType_OneComponent16Half: return plane == 0 ? 2 : 0;
    case kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
    case kCVPixelFormatType_420YpCbCr8BiPlanarFullRange: return plane == 0 ? 1 : plane == 1 ? 2 : 0;
    // A 0 for plane 0 is how both creation functions recognise an unsupported format. A new format
    // needs its case here, and an entry in isBiPlanar if it has two planes.
    default: return 0;
    }
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::create(size_t width, size_t height, uint32_t pixelFormat,
                                                     int32_t* status) {
    if (bytesPerPixelOfPlane(pixelFormat, 0) == 0) {
        setStatus(status, kCVReturnInvalidPixelFormat);
        return nullptr;
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        setStatus(status, kCVReturnInvalidArgument);
        return nullptr;
    }
    const size_t count = isBiPlanar(pixelFormat) ? 2 : 1;
    std::vector<Plane> planes(count);
    std::vector<size_t> lengths(count);
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        planeSize(pixelFormat, width, height, i, planes[i].width, planes[i].height);
        // Rounds each row up to a multiple of 16 bytes: 5 pixels of 4 bytes take 20 bytes and get
        // 32. In a 4:2:0 frame of width 5, the luma row of 5 bytes and the chroma row of 3 pairs
        // both get 16.
        planes[i].bytesPerRow = (planes[i].width * bytesPerPixelOfPlane(pixelFormat, i) + 15) / 16 * 16;
        lengths[i] = planes[i].bytesPerRow * planes[i].height;
        total += lengths[i];
    }
    // One zero-filled block holds the planes back to back. The base addresses point into it, so
    // the vector must not be resized afterwards.
    auto bytes = std::make_shared<std::vector<uint8_t>>(total);
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        planes[i].baseAddress = bytes->data() + offset;
        offset += lengths[i];
    }
    // The block is handed over as the owner, which keeps the addresses valid for as long as the
    // buffer lives. The status is set there too.
    return createWithPlanes(width, height, pixelFormat, planes, lengths, bytes, status);
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::createWithPlanes(size_t width, size_t height, uint32_t pixelFormat,
                                                               const std::vector<Plane>& planes,
                                                               const std::vector<size_t>& planeLengths,
                                                               std::shared_ptr<void> owner, int32_t* status) {
    if (bytesPerPixelOfPlane(pixelFormat, 0) == 0) {
        setStatus(status, kCVReturnInvalidPixelFormat);
        return nullptr;
    }
    const size_t count = isBiPlanar(pixelFormat) ? 2 : 1;
    auto refuse = [&] {
        setStatus(status, kCVReturnInvalidArgument);
        return nullptr;
    };
    // The counts are compared before the loop, which indexes both vectors up to count.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || planes.size() != count ||
        planeLengths.size() != count)
        return refuse();
    for (size_t i = 0; i < count; ++i) {
        size_t w = 0, h = 0;
        planeSize(pixelFormat, width, height, i, w, h);
        const Plane& p = planes[i];
        // Bytes used by the pixels of one row, without padding. A 5 x 3 luma plane with 16 bytes
        // per row needs 2 * 16 + 5 = 37 bytes, not 48. h is at least 1 here, so h - 1 cannot wrap
        // around.
        const size_t row = w * bytesPerPixelOfPlane(pixelFormat, i);
        // The plane must hold its rows: every row but the last one bytesPerRow long, the last one its pixels.
        if (p.baseAddress == nullptr || p.width != w || p.height != h || p.bytesPerRow < row ||
            p.bytesPerRow > (size_t(1) << 30) || planeLengths[i] < (h - 1) * p.bytesPerRow + row)
            return refuse();
    }
    auto buffer = std::make_shared<CVPixelBuffer>();
    buffer->format_ = pixelFormat;
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->planar_ = count == 2;
    // Holds one or two entries from here on; baseAddress() and bytesPerRow() rely on that when
    // they read planes_[0].
    buffer->planes_ = planes;
    // The owner is not checked: with a null one, the caller has to keep the bytes alive.
    buffer->owner_ = std::move(owner);
    setStatus(status, kCVReturnSuccess);
    return buffer;
}

void* CVPixelBuffer::baseAddressOfPlane(size_t i) const {
    // A chunky buffer answers nullptr even for plane 0, as its one plane is reached through
    // baseAddress().
    return planar_ && i < planes_.size() ? planes_[i].baseAddress : nullptr;
}
size_t CVPixelBuffer::widthOfPlane(size_t i) const {
    return planar_ && i < planes_.size() ? planes_[i].width : 0;
}
size_t CVPixelBuffer::heightOfPlane(size_t i) const {
    return planar_ && i < planes_.size() ? planes_[i].height : 0;
}
size_t CVPixelBuffer::bytesPerRowOfPlane(size_t i) const {
    return planar_ && i < planes_.size() ? planes_[i].bytesPerRow : 0;
}

int32_t CVPixelBuffer::lockBaseAddress(uint64_t) {
    // Locks nest, so two locks need two unlocks. The flags are ignored.
    ++locks_;
    return kCVReturnSuccess;
}

int32_t CVPixelBuffer::unlockBaseAddress(uint64_t) {
    // Refusing here keeps the count from going below zero.
    if (locks_ == 0)
        return kCVReturnInvalidArgument;
    --locks_;
    return kCVReturnSuccess;
}

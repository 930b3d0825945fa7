#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/// Pixel format codes of pixel buffers (four characters read as a big-endian number).
enum : uint32_t {
    kCVPixelFormatType_32ARGB = 0x00000020,
    kCVPixelFormatType_32BGRA = 0x42475241,                       // 'BGRA'
    kCVPixelFormatType_32RGBA = 0x52474241,                       // 'RGBA'
    kCVPixelFormatType_OneComponent8 = 0x4C303038,                // 'L008'
    kCVPixelFormatType_OneComponent16Half = 0x4C303068,           // 'L00h'
    kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange = 0x34323076, // '420v': luma plane, then Cb Cr pairs
    kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = 0x34323066,  // '420f'
};

/// Results of pixel-buffer calls.
enum : int32_t {
    kCVReturnSuccess = 0,
    kCVReturnInvalidArgument = -6661,
    kCVReturnInvalidPixelFormat = -6680,
};

/// A frame of pixels as camera and video code exchange them: one plane of chunky pixels, or for the 4:2:0
/// bi-planar formats a luma plane (one byte a pixel) and a chroma plane of Cb Cr pairs at half the size, rounded up.
/// The bytes are the buffer's own or a caller's (kept alive by an owner object the buffer holds). Readers lock
/// the base address around their access; the lock only counts here, as the memory never moves.
class CVPixelBuffer {
public:
    struct Plane {
        uint8_t* baseAddress = nullptr;
        size_t width = 0, height = 0, bytesPerRow = 0;
    };

    /// A new zeroed buffer of one of the formats above, rows padded to 16 bytes; nullptr (and `status`
    /// kCVReturnInvalidPixelFormat or kCVReturnInvalidArgument) for other formats or an empty or absurd size.
    static std::shared_ptr<CVPixelBuffer> create(size_t width, size_t height, uint32_t pixelFormat,
                                                 int32_t* status = nullptr);
    /// A buffer over a caller's bytes: one plane for chunky formats, two for the bi-planar ones, each given with
    /// its rows and the number of bytes the caller holds there. Planes whose geometry does not fit the format,
    /// the frame size or those byte counts are refused (nullptr and kCVReturnInvalidArgument): this is how frames
    /// from other programs enter. `owner` is kept alive with the buffer.
    static std::shared_ptr<CVPixelBuffer> createWithPlanes(size_t width, size_t height, uint32_t pixelFormat,
                                                           const std::vector<Plane>& planes,
                                                           const std::vector<size_t>& planeLengths,
                                                           std::shared_ptr<void> owner, int32_t* status = nullptr);

    uint32_t pixelFormatType() const { return format_; }
    size_t width() const { return width_; }
    size_t height() const { return height_; }
    bool isPlanar() const { return planar_; }
    /// 0 for chunky buffers, 2 for the bi-planar ones.
    size_t planeCount() const { return planar_ ? planes_.size() : 0; }

    /// Chunky buffers: the one plane. Planar buffers answer nullptr and 0.
    void* baseAddress() const { return planar_ ? nullptr : planes_[0].baseAddress; }
    size_t bytesPerRow() const { return planar_ ? 0 : planes_[0].bytesPerRow; }
    /// Planar buffers: plane i (nullptr and 0 for a plane that does not exist or a chunky buffer).
    void* baseAddressOfPlane(size_t i) const;
    size_t widthOfPlane(size_t i) const;
    size_t heightOfPlane(size_t i) const;
    size_t bytesPerRowOfPlane(size_t i) const;

    /// kCVReturnSuccess, or kCVReturnInvalidArgument for an unlock without a lock.
    int32_t lockBaseAddress(uint64_t flags = 0);
    int32_t unlockBaseAddress(uint64_t flags = 0);
    int lockCount() const { return locks_; }

    /// Bytes per pixel of plane `plane` of a format; 0 for a format or plane it does not have.
    static size_t bytesPerPixelOfPlane(uint32_t pixelFormat, size_t plane);

    CVPixelBuffer(const CVPixelBuffer&) = delete;
    CVPixelBuffer& operator=(const CVPixelBuffer&) = delete;
    CVPixelBuffer() = default;

private:
    uint32_t format_ = 0;
    size_t width_ = 0, height_ = 0;
    bool planar_ = false;
    std::vector<Plane> planes_;
    std::shared_ptr<void> owner_;
    int locks_ = 0;
};

using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;

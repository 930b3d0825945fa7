#pragma once
#include "CGGeometry.h"
#include "YKPixelBufferAllocator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Bits of `bitmapFormat`. Without NSAlphaFirstBitmapFormat alpha is the last sample; without
/// NSAlphaNonpremultipliedBitmapFormat the colour samples are premultiplied by alpha.
enum : uint32_t {
    NSAlphaFirstBitmapFormat = 1,
    NSAlphaNonpremultipliedBitmapFormat = 2,
    NSFloatingPointSamplesBitmapFormat = 4,
};

inline const std::string NSCalibratedRGBColorSpace = "NSCalibratedRGBColorSpace";
inline const std::string NSCalibratedWhiteColorSpace = "NSCalibratedWhiteColorSpace";
inline const std::string NSDeviceRGBColorSpace = "NSDeviceRGBColorSpace";
inline const std::string NSDeviceWhiteColorSpace = "NSDeviceWhiteColorSpace";
/// Floating-point samples in linear light with the sRGB primaries (the filter layer's working space), as
/// OpenEXR files and other floating-point pictures hold them; shown through the sRGB curve.
inline const std::string YKLinearRGBColorSpace = "YKLinearRGBColorSpace";

/// A chunky (interleaved) bitmap that owns its pixel bytes. Rows are stored top row first, `bytesPerRow` apart.
/// Samples are 8 or 16-bit unsigned integers or 32-bit floats (NSFloatingPointSamplesBitmapFormat).
class NSBitmapImageRep {
public:
    /// Allocates a zero-filled bitmap. bytesPerRow 0 means packed rows; bitsPerPixel 0 means
    /// samplesPerPixel × bitsPerSample. Sizes that do not add up, planar layouts and absurd sizes raise
    /// NSInvalidArgumentException; more bytes than YKDecodedSizeLimit(), or than the budget counting on this
    /// thread has left (YKDecodedSizeBudget), raise YKDecodedSizeLimitException.
    NSBitmapImageRep(int pixelsWide, int pixelsHigh, int bitsPerSample, int samplesPerPixel, bool hasAlpha,
                     bool isPlanar, std::string colorSpaceName, uint32_t bitmapFormat, size_t bytesPerRow = 0,
                     int bitsPerPixel = 0);

    /// The 8-bit A R G B layout every picture of the engine uses: not premultiplied, rows padded to 16 bytes.
    static std::shared_ptr<NSBitmapImageRep> alphaFirstBitmap(int pixelsWide, int pixelsHigh);
    /// Row length of the alpha-first layout: 4 × width rounded up to a multiple of 16.
    static size_t alphaFirstBytesPerRow(int pixelsWide);

    int pixelsWide() const { return pixelsWide_; }
    int pixelsHigh() const { return pixelsHigh_; }
    int bitsPerSample() const { return bitsPerSample_; }
    int samplesPerPixel() const { return samplesPerPixel_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    size_t bytesPerRow() const { return bytesPerRow_; }
    bool hasAlpha() const { return hasAlpha_; }
    bool isPlanar() const { return false; }
    uint32_t bitmapFormat() const { return bitmapFormat_; }
    const std::string& colorSpaceName() const { return colorSpaceName_; }
    bool isFloat() const { return bitmapFormat_ & NSFloatingPointSamplesBitmapFormat; }
    bool isAlphaFirst() const { return bitmapFormat_ & NSAlphaFirstBitmapFormat; }
    bool isPremultiplied() const { return hasAlpha_ && !(bitmapFormat_ & NSAlphaNonpremultipliedBitmapFormat); }

    /// Size in points; the pixel size unless set otherwise.
    CGSize size() const { return size_; }
    void setSize(CGSize size) { size_ = size; }

    uint8_t* bitmapData() { return data_.data(); }
    const uint8_t* bitmapData() const { return data_.data(); }
    uint8_t* rowAt(int y) { return data_.data() + bytesPerRow_ * size_t(y); }
    const uint8_t* rowAt(int y) const { return data_.data() + bytesPerRow_ * size_t(y); }
    /// bytesPerRow × pixelsHigh.
    size_t byteCount() const { return data_.size(); }

    /// Whether this bitmap has exactly the given layout (so a caller may reuse it instead of allocating).
    bool hasLayout(int pixelsWide, int pixelsHigh, int bitsPerSample, int samplesPerPixel, uint32_t bitmapFormat,
                   size_t bytesPerRow) const;

private:
    int pixelsWide_, pixelsHigh_, bitsPerSample_, samplesPerPixel_, bitsPerPixel_;
    size_t bytesPerRow_;
    bool hasAlpha_;
    uint32_t bitmapFormat_;
    std::string colorSpaceName_;
    CGSize size_;
    std::vector<uint8_t, YKPixelBufferAllocator<uint8_t>> data_;
};

using NSBitmapImageRepRef = std::shared_ptr<NSBitmapImageRep>;

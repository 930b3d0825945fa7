/*
 * Sets up the storage of a bitmap whose samples are interleaved in a single plane. The constructor
 * fills in defaults for a zero pixel or row size, checks the layout step by step and allocates
 * only at the end, so a refused layout raises before the pixel memory is requested.
 * alphaFirstBitmap goes through the same constructor with a fixed layout and padded rows.
 */
#include "NSBitmapImageRep.h"

#include "NSException.h"
#include "YKDecodedSizeLimit.h"

namespace {
constexpr int kMaxSide = 1 << 17;
} // namespace

NSBitmapImageRep::NSBitmapImageRep(int pixelsWide, int pixelsHigh, int bitsPerSample, int samplesPerPixel,
                                   bool hasAlpha, bool isPlanar, std::string colorSpaceName, uint32_t bitmapFormat,
                                   size_t bytesPerRow, int bitsPerPixel)
    : pixelsWide_(pixelsWide), pixelsHigh_(pixelsHigh), bitsPerSample_(bitsPerSample),
      samplesPerPixel_(samplesPerPixel), bitsPerPixel_(bitsPerPixel ? bitsPerPixel : bitsPerSample * samplesPerPixel),
      bytesPerRow_(bytesPerRow), hasAlpha_(hasAlpha), bitmapFormat_(bitmapFormat),
      colorSpaceName_(std::move(colorSpaceName)), size_{double(pixelsWide), double(pixelsHigh)} {
    if (isPlanar)
        NSException::raise(NSInvalidArgumentException, "planar bitmaps are not supported");
    if (pixelsWide < 0 || pixelsHigh < 0 || pixelsWide > kMaxSide || pixelsHigh > kMaxSide)
        NSException::raise(NSInvalidArgumentException, "bitmap size out of range");
    const bool floating = bitmapFormat & NSFloatingPointSamplesBitmapFormat;
    const bool sampleOk = floating ? bitsPerSample == 32 : (bitsPerSample == 8 || bitsPerSample == 16);
    // Alpha counts as one of the samples, so a bitmap with alpha needs at least one more beside
    // it.
    if (!sampleOk || samplesPerPixel < 1 || samplesPerPixel > 5 || (hasAlpha && samplesPerPixel < 2))
        NSException::raise(NSInvalidArgumentException, "unsupported bitmap sample layout");
    // Pixels may carry padding but must fill whole bytes: three 8-bit samples fit in 24 or 32
    // bits, while 20 is too small and 28 is not a multiple of 8.
    if (bitsPerPixel_ < bitsPerSample * samplesPerPixel || bitsPerPixel_ % 8)
        NSException::raise(NSInvalidArgumentException, "bits per pixel too small for the samples");
    const size_t packed = size_t(pixelsWide) * size_t(bitsPerPixel_ / 8);
    // Zero asks for rows without padding: 10 pixels of 24 bits give 30 bytes.
    if (bytesPerRow_ == 0)
        bytesPerRow_ = packed;
    if (bytesPerRow_ < packed)
        NSException::raise(NSInvalidArgumentException, "bytes per row too small for the width");
    // A reader handing us a bogus size must not make us allocate gigabytes: the shared decoded-size ceiling
    // holds for every bitmap, whoever asks for it.
    // Within the budget of a reader of several pictures too, while one counts on this thread.
    std::string reason;
    if (!YKDecodedBytesFit(YKDecodedByteCount(int64_t(bytesPerRow_), pixelsHigh, 1), &reason))
        NSException::raise(YKDecodedSizeLimitException, "bitmap of " + std::to_string(pixelsWide) + " x " +
                                                            std::to_string(pixelsHigh) + " pixels " + reason);
    // New bytes are zero, and a bitmap with no rows gets an empty buffer.
    data_.resize(bytesPerRow_ * size_t(pixelsHigh));
}

size_t NSBitmapImageRep::alphaFirstBytesPerRow(int pixelsWide) {
    // Rounds up to a multiple of 16 by adding 15 and clearing the low four bits: width 5 gives 20
    // + 15 = 35, then 32, while width 4 stays at 16.
    return (size_t(pixelsWide) * 4 + 15) & ~size_t(15);
}

std::shared_ptr<NSBitmapImageRep> NSBitmapImageRep::alphaFirstBitmap(int pixelsWide, int pixelsHigh) {
    return std::make_shared<NSBitmapImageRep>(pixelsWide, pixelsHigh, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                              NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat,
                                              alphaFirstBytesPerRow(pixelsWide), 32);
}

bool NSBitmapImageRep::hasLayout(int pixelsWide, int pixelsHigh, int bitsPerSample, int samplesPerPixel,
                                 uint32_t bitmapFormat, size_t bytesPerRow) const {
    // Alpha, bits per pixel and colour space name are not compared, so a caller that depends on
    // them has to check them itself.
    return pixelsWide_ == pixelsWide && pixelsHigh_ == pixelsHigh && bitsPerSample_ == bitsPerSample &&
           samplesPerPixel_ == samplesPerPixel && bitmapFormat_ == bitmapFormat && bytesPerRow_ == bytesPerRow;
}

// Bridges between adapters and Leptonica images.
//
// A PIX row is a run of 32-bit words with the first pixel (or the first eight 1-bit pixels) in the word's most
// significant byte; an adapter row is a run of bytes in pixel order. Reading byte k of a row as
// (word[k / 4] >> (24 − 8 · (k % 4))) & 0xff gives that order whatever the machine's byte order.
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PVImageAdapter.h"
#include "PVPixImage.h"
#include "YKDebug.h"

#include <algorithm>
#include <climits>
#include <leptonica/allheaders.h>

namespace {

uint8_t pixRowByte(const l_uint32* row, uint64_t k) {
    return uint8_t(row[k / 4] >> (24 - 8 * (k % 4)));
}

void setPixRowByte(l_uint32* row, uint64_t k, uint8_t value) {
    const unsigned shift = unsigned(24 - 8 * (k % 4));
    row[k / 4] = (row[k / 4] & ~(l_uint32(0xff) << shift)) | (l_uint32(value) << shift);
}

} // namespace

PVPixImage::PVPixImage(Pix* pix) : pix_(pix) {
    if (pix == nullptr)
        NSException::raise(NSInvalidArgumentException, "pix == NULL");
}

PVPixImage::~PVPixImage() {
    pixDestroy(&pix_);
}

bool PVImageAdapter::readFromPix(const Pix* constPix) const {
    Pix* pix = const_cast<Pix*>(constPix);
    if (pix == nullptr || uint64_t(std::max(pixGetWidth(pix), 0)) != width_ ||
        uint64_t(std::max(pixGetHeight(pix), 0)) != height_ || componentsPerPixel_ != 1 ||
        (bitsPerComponent_ != 1 && bitsPerComponent_ != 8) || uint64_t(pixGetDepth(pix)) != bitsPerComponent_)
        NSException::raise(NSInvalidArgumentException, "1");
    const l_uint32* data = pixGetData(pix);
    const uint64_t wpl = uint64_t(std::max(pixGetWpl(pix), 0));
    // Only the pixel bytes of each row: the PIX's padding would run into the bytes after a view's row.
    const uint64_t length = std::min(wpl * 4, packedRowBytes());
    for (uint64_t y = 0; y < height_; ++y) {
        const l_uint32* row = data + y * wpl;
        auto* out = static_cast<uint8_t*>(imageData_) + y * bytesPerRow_;
        for (uint64_t k = 0; k < length; ++k)
            out[k] = pixRowByte(row, k);
    }
    return true;
}

std::shared_ptr<PVPixImage> PVImageAdapter::getPixImage() const {
    Pix* pix = nullptr;
    if (componentsPerPixel_ == 1 && bitsPerComponent_ == 8 && width_ <= uint64_t(INT_MAX) &&
        height_ <= uint64_t(INT_MAX))
        pix = pixCreate(int(width_), int(height_), 8);
    if (pix == nullptr) {
        YKLogError("Cannot create Pix (nc={} bpr={} bpc={})", componentsPerPixel_, bytesPerRow_, bitsPerComponent_);
        NSException::raise(NSInvalidArgumentException, "1");
    }
    auto image = PVPixImage::pixImageWithPIX(pix);
    pixSetResolution(pix, 150, 150);
    l_uint32* data = pixGetData(pix);
    const uint64_t wpl = uint64_t(pixGetWpl(pix));
    for (uint64_t y = 0; y < height_; ++y) {
        const auto* in = static_cast<const uint8_t*>(imageData_) + y * bytesPerRow_;
        for (uint64_t x = 0; x < width_; ++x)
            setPixRowByte(data + y * wpl, x, in[x]);
    }
    return image;
}

std::shared_ptr<NSBitmapImageRep> PVImageAdapter::createImageWithPix(const Pix* constPix) {
    Pix* pix = const_cast<Pix*>(constPix);
    if (pix == nullptr || pixGetDepth(pix) != 8)
        NSException::raise(NSInvalidArgumentException, "pix == NULL || (pix->d != 8)");
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    const size_t rowBytes = size_t(pixGetWpl(pix)) * 4;
    auto rep = std::make_shared<NSBitmapImageRep>(w, h, 8, 1, false, false, NSDeviceWhiteColorSpace, 0, rowBytes);
    imageAdapterWithData(rep->bitmapData(), uint64_t(w), uint64_t(h), rowBytes, 8, 1, kPVImageFormat_8LUM)
        ->readFromPix(pix);
    return rep;
}

std::shared_ptr<NSBitmapImageRep> PVImageAdapter::createImageMaskWithPix(const Pix* constPix) {
    Pix* pix = const_cast<Pix*>(constPix);
    if (pix == nullptr || (pixGetDepth(pix) != 1 && pixGetDepth(pix) != 8))
        NSException::raise(NSInvalidArgumentException, "pix == NULL || (pix->d != 1 && pix->d != 8)");
    if (pixGetDepth(pix) == 8)
        return createImageWithPix(pix);
    const int w = pixGetWidth(pix), h = pixGetHeight(pix);
    const uint64_t rowBytes = uint64_t(pixGetWpl(pix)) * 4;
    std::vector<uint8_t> bits(rowBytes * uint64_t(h));
    imageAdapterWithData(bits.data(), uint64_t(w), uint64_t(h), rowBytes, 1, 1, kPVImageFormat_1BIT)->readFromPix(pix);
    // The bitmap has no 1-bit layout: every mask bit becomes a byte of 0 or 255.
    auto rep = std::make_shared<NSBitmapImageRep>(w, h, 8, 1, false, false, NSDeviceWhiteColorSpace, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rep->rowAt(y)[x] = (bits[uint64_t(y) * rowBytes + uint64_t(x) / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    return rep;
}

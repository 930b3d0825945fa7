// Camera frames handed in by other code: a 4:2:0 bi-planar frame described by its size and row lengths, over
// whatever bytes arrived, through the pixel-buffer checks and the camera response calculator.
// Input: width, height, luma row bytes, chroma row bytes (16-bit little-endian each), a range byte (0 full,
// otherwise video), then the luma plane and the chroma plane.
#include "CVPixelBuffer.h"
#include "NSException.h"
#include "PVCameraResponseCalculator.h"

#include <algorithm>
#include <cstdint>

namespace {
size_t read16(const uint8_t* p) {
    return size_t(p[0]) | size_t(p[1]) << 8;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    const size_t w = read16(data), h = read16(data + 2), lumaRow = read16(data + 4), chromaRow = read16(data + 6);
    const uint32_t type = data[8] == 0 ? kCVPixelFormatType_420YpCbCr8BiPlanarFullRange
                                       : kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    auto* bytes = const_cast<uint8_t*>(data + 9);
    const size_t available = size - 9;
    const size_t lumaLength = std::min(available, lumaRow * h);
    const CVPixelBuffer::Plane luma{bytes, w, h, lumaRow};
    const CVPixelBuffer::Plane chroma{bytes + lumaLength, (w + 1) / 2, (h + 1) / 2, chromaRow};
    auto buffer = CVPixelBuffer::createWithPlanes(w, h, type, {luma, chroma}, {lumaLength, available - lumaLength},
                                                  nullptr);
    if (!buffer)
        return 0;
    try {
        PVCameraResponseCalculator calculator;
        calculator.addPixelBuffer(buffer, 0);
        calculator.addPixelBuffer(buffer, 1);
    } catch (const NSException&) {
    }
    return 0;
}

#include "YKPictureClaims.h"

#include "YKDecodedSizeLimit.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

// Stored bytes of the claimed pixels before compression, rounded up.
uint64_t storedBytes(const YKPictureClaim& c) {
    const uint64_t bytes = YKDecodedByteCount(c.width, c.height, int64_t(c.channels) * std::max(c.bitsPerSample, 1));
    return bytes == kUnbounded ? kUnbounded : (bytes + 7) / 8;
}

// The largest expansion of a general-purpose compression; 0 when it has none worth stating.
uint64_t largestRatio(const std::string& compression) {
    if (compression == "none")
        return 1;
    if (compression == "zip" || compression == "deflate" || compression == "adobe_deflate")
        return 1032;
    if (compression == "lzw")
        return 4096;
    if (compression == "packbits")
        return 64;
    return 0;
}

uint64_t radianceSmallest(const YKPictureClaim& c) {
    // Widths of 8 to 32767 are run-length coded per scanline: a 4-byte marker, then four planes whose runs cover
    // at most 127 bytes each in 2 bytes. Other widths are stored flat, 4 bytes a pixel.
    if (c.width >= 8 && c.width <= 32767) {
        const uint64_t perRow = 4 + 4 * 2 * ((uint64_t(c.width) + 126) / 127);
        return YKDecodedByteCount(c.height, 1, int64_t(perRow));
    }
    return YKDecodedByteCount(c.width, c.height, 4);
}

} // namespace

uint64_t YKSmallestPictureFile(const YKPictureClaim& claim) {
    if (claim.width <= 0 || claim.height <= 0 || claim.channels <= 0)
        return 0;
    if (claim.format == "hdr")
        return radianceSmallest(claim);
    uint64_t ratio = 0;
    if (claim.format == "png")
        ratio = 1032; // always deflate, plus a filter byte a row that only makes the file longer
    else if (claim.format == "tiff")
        ratio = largestRatio(claim.compression);
    if (ratio == 0)
        return 0;
    const uint64_t stored = storedBytes(claim);
    return stored == kUnbounded ? kUnbounded : stored / ratio;
}

bool YKPictureClaimIsPlausible(const YKPictureClaim& claim, int bytesPerDecodedPixel, uint64_t fileBytes,
                               std::string* error) {
    if (!YKDecodedSizeFits(claim.width, claim.height, bytesPerDecodedPixel, error))
        return false;
    const uint64_t smallest = YKSmallestPictureFile(claim);
    if (fileBytes < smallest) {
        if (error)
            *error = "the file holds " + std::to_string(fileBytes) + " bytes, too few for a " + claim.format +
                     " picture of " + std::to_string(claim.width) + " x " + std::to_string(claim.height) +
                     " pixels (at least " + std::to_string(smallest) + ")";
        return false;
    }
    return true;
}

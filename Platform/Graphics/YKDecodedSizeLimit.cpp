#include "YKDecodedSizeLimit.h"

#include "NSException.h"

#include <atomic>
#include <limits>

namespace {

std::atomic<uint64_t> gLimit{YKDefaultDecodedSizeLimit};

std::string mebibytes(uint64_t bytes) {
    return std::to_string((bytes + (uint64_t(1) << 20) - 1) >> 20) + " MiB";
}

} // namespace

uint64_t YKDecodedSizeLimit() {
    return gLimit.load(std::memory_order_relaxed);
}

void YKSetDecodedSizeLimit(uint64_t bytes) {
    gLimit.store(bytes ? bytes : YKDefaultDecodedSizeLimit, std::memory_order_relaxed);
}

uint64_t YKDecodedByteCount(int64_t width, int64_t height, int64_t bytesPerPixel) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    if (width < 0 || height < 0 || bytesPerPixel < 0)
        return kMax;
    uint64_t pixels = 0, bytes = 0;
    if (__builtin_mul_overflow(uint64_t(width), uint64_t(height), &pixels) ||
        __builtin_mul_overflow(pixels, uint64_t(bytesPerPixel), &bytes))
        return kMax;
    return bytes;
}

bool YKDecodedSizeFits(int64_t width, int64_t height, int64_t bytesPerPixel, std::string* error) {
    const uint64_t limit = YKDecodedSizeLimit();
    const uint64_t bytes = YKDecodedByteCount(width, height, bytesPerPixel);
    if (bytes <= limit)
        return true;
    if (error) {
        const std::string size = "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        if (width < 0 || height < 0 || bytesPerPixel < 0)
            *error = size + " is not a valid size";
        else if (bytes == std::numeric_limits<uint64_t>::max())
            *error = size + " is too large to count, more than the limit of " + mebibytes(limit);
        else
            *error = size + " needs " + mebibytes(bytes) + ", more than the limit of " + mebibytes(limit);
    }
    return false;
}

void YKCheckDecodedSize(int64_t width, int64_t height, int64_t bytesPerPixel) {
    std::string error;
    if (!YKDecodedSizeFits(width, height, bytesPerPixel, &error))
        NSException::raise(YKDecodedSizeLimitException, error);
}

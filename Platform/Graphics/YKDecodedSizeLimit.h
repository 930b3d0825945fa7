#pragma once
#include <cstdint>
#include <string>

/// One process-wide ceiling on the bytes of decoded pixels a single picture, bitmap or filter working buffer may
/// take. Readers check the size a file claims against it before they allocate, so a short header that claims
/// gigapixels gives a clear error instead of exhausting memory; the filter layer bounds its buffers by the same
/// setting. Thread-safe.

/// The default ceiling: 1 GiB of decoded pixels.
inline constexpr uint64_t YKDefaultDecodedSizeLimit = uint64_t(1) << 30;

/// Name of the exception YKCheckDecodedSize raises.
inline constexpr const char* YKDecodedSizeLimitException = "YKDecodedSizeLimitException";

/// The current ceiling in bytes.
uint64_t YKDecodedSizeLimit();
/// Sets the ceiling in bytes; 0 restores the default.
void YKSetDecodedSizeLimit(uint64_t bytes);

/// width × height × bytesPerPixel, or UINT64_MAX when a factor is negative or the product overflows.
uint64_t YKDecodedByteCount(int64_t width, int64_t height, int64_t bytesPerPixel);

/// Whether width × height pixels of bytesPerPixel bytes each fit under the ceiling (an empty picture fits;
/// negative sizes never do). When not, *error names the size and the ceiling, for example
/// "picture of 32768 x 32768 pixels needs 4096 MiB, more than the limit of 1024 MiB".
bool YKDecodedSizeFits(int64_t width, int64_t height, int64_t bytesPerPixel, std::string* error = nullptr);

/// The same test, raising an NSException named YKDecodedSizeLimitException with that text as its reason.
void YKCheckDecodedSize(int64_t width, int64_t height, int64_t bytesPerPixel);

#pragma once
#include <cstdint>
#include <cstring>

/// Copies `rows` rows of `rowLength` bytes between two regions whose rows lie `fromRowBytes` and `toRowBytes`
/// apart; the bytes between the rows are neither read nor written.
inline void PVCopyPixelRows(const void* from, uint64_t fromRowBytes, void* to, uint64_t toRowBytes,
                            uint64_t rowLength, uint64_t rows) {
    if (rowLength == 0)
        return;
    auto* src = static_cast<const uint8_t*>(from);
    auto* dst = static_cast<uint8_t*>(to);
    for (uint64_t y = 0; y < rows; ++y)
        std::memmove(dst + y * toRowBytes, src + y * fromRowBytes, rowLength);
}

#pragma once
#include <cstddef>
#include <cstdint>

/// Signed 5 × 5 chamfer distance of a grey mask: pixels above 128 get +(their distance to the nearest pixel of
/// 128 or below), the others −(their distance to the nearest pixel above 128), both measured from pixel centre
/// to pixel centre with the steps pl (straight), 1.4142135 pl (diagonal) and 2.236068 pl (knight's move). A mask
/// without one of the two classes gives ±100000 pl, the far value of the anti-aliased transform, everywhere.
/// Strides are in bytes; rows may be padded.
void PVChamferDistanceMap(const uint8_t* mask, size_t maskRowBytes, int32_t w, int32_t h, float* output,
                          size_t outputRowBytes, float pixelLength);

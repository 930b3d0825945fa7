#pragma once
#include <cstdint>

/// Distance of a pixel that no edge has reached.
inline constexpr float kPVAntialiasedDistanceFar = 100000.0f;

/// Euclidean distance of every pixel of a w × h grey image (packed rows) to the object (grey 255 fully object,
/// 0 background, values between mark pixels the edge crosses), with the edge placed inside each edge pixel from
/// its grey value, so anti-aliased masks give sub-pixel distances. Four passes of vector propagation; offsetX and
/// offsetY (w × h each) are the caller's scratch, overwritten. Every result is multiplied by pixelLength. Any size
/// from 1 × 1 works; sides of 32768 or more (beyond the 16-bit offsets) raise NSInvalidArgumentException.
void PVAntialiasedDistanceTransform(const uint8_t* image, int32_t w, int32_t h, int16_t* offsetX, int16_t* offsetY,
                                    float* distance, float pixelLength);

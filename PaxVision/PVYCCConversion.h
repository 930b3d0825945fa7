#pragma once
#include "PVImageAdapter.h"

#include <array>
#include <cstdint>

/// Luma/chroma to 8-bit RGB, from the eight range numbers of the pixel range and the matrix of a video standard:
/// Y' = (Y − Y bias) / (Y range maximum − Y bias), chroma' = (C − CbCr bias) / (CbCr range maximum − CbCr bias) / 2
/// (so the range maximum stands for +0.5), inputs first clamped to their maximum and minimum; then
/// R = Y' + 2(1 − Kr)·Cr', B = Y' + 2(1 − Kb)·Cb', G = (Y' − Kr·R − Kb·B) / Kg, each scaled to 0…255, rounded and
/// saturated. Kept as fixed-point tables of every input byte's contribution.
struct PVYCCConversion {
    static constexpr int kShift = 14;
    std::array<int32_t, 256> luma;     // 255 · Y' · 2^kShift
    std::array<int32_t, 256> cbToBlue; // contributions of Cb and Cr, same scale
    std::array<int32_t, 256> cbToGreen;
    std::array<int32_t, 256> crToRed;
    std::array<int32_t, 256> crToGreen;
    /// Destination byte i of a pixel takes output channel permute[i] of the order A, R, G, B.
    std::array<uint8_t, 4> permute;
    /// The luma table as arithmetic, for loops the compiler can vectorise: luma[v] = (clamp(v, yMin, yMax) − yBias)
    /// × yScale, up to rounding of the scale.
    int32_t yMin, yMax, yBias, yScale;
    /// The chroma tables the same way: contribution = (clamp(v, cMin, cMax) − cBias) × scale.
    int32_t cMin, cMax, cBias, crRedScale, cbBlueScale, crGreenScale, cbGreenScale;
};

/// Fills the tables from options.yuvRange (0 full: 0, 128, 255, 255, 255, 1, 255, 0; 1 video: 16, 128, 235, 240,
/// 235, 16, 240, 16) and options.yuvColorspace (0 ITU-R BT.601-4, 1 ITU-R BT.709-2), and the channel order of
/// the destination format. Raises "Not implemented" "1" for a destination other than 32RGBA, 32BGRA or 32ARGB.
PVYCCConversion PVPrepareYCCConversion(int32_t destinationFormat, const PVImageOptions& options);

/// One pixel: Y, Cb, Cr in, four bytes out in the conversion's order.
inline void PVYCCConvertPixel(const PVYCCConversion& c, uint8_t y, uint8_t cb, uint8_t cr, uint8_t* out) {
    const int32_t half = 1 << (PVYCCConversion::kShift - 1);
    const int32_t l = c.luma[y] + half;
    auto clamp = [](int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    const uint8_t argb[4] = {255, clamp((l + c.crToRed[cr]) >> PVYCCConversion::kShift),
                             clamp((l + c.cbToGreen[cb] + c.crToGreen[cr]) >> PVYCCConversion::kShift),
                             clamp((l + c.cbToBlue[cb]) >> PVYCCConversion::kShift)};
    out[0] = argb[c.permute[0]];
    out[1] = argb[c.permute[1]];
    out[2] = argb[c.permute[2]];
    out[3] = argb[c.permute[3]];
}

/// 4:2:0 bi-planar: luma (w × h bytes) and interleaved Cb Cr at half the size, rounded up, into w × h pixels of
/// four bytes. Rows are split across threads.
void PVConvert420BiPlanar(const PVYCCConversion& c, const PVImageBuffer& luma, const PVImageBuffer& chroma,
                          const PVImageBuffer& destination);
/// 4:4:4 Cr Y Cb pixels of three bytes into pixels of four bytes, the same size.
void PVConvert444CrYCb(const PVYCCConversion& c, const PVImageBuffer& source, const PVImageBuffer& destination);

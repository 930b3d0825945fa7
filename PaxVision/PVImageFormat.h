#pragma once
#include <cstdint>

/// Pixel layouts an image adapter can describe. The code names the components in memory order.
enum PVImageFormat : int32_t {
    kPVImageFormat_1BIT = 32,           ///< one bit per pixel (a mask), first pixel in the most significant bit
    kPVImageFormat_8LUM = 64,           ///< 8-bit luminance
    kPVImageFormat_16BR = 84,           ///< two 8-bit chroma: Cb, Cr
    kPVImageFormat_24RYB = 90,          ///< Cr, Y, Cb
    kPVImageFormat_24YBR = 91,          ///< Y, Cb, Cr
    kPVImageFormat_24RGB = 96,          ///< R, G, B
    kPVImageFormat_32RGBA = 128,        ///< R, G, B, A
    kPVImageFormat_32BGRA = 129,        ///< B, G, R, A
    kPVImageFormat_32ARGB = 130,        ///< A, R, G, B
    kPVImageFormat_16LUMHalf = 200,     ///< one 16-bit half float
    kPVImageFormat_32BRHalf = 201,      ///< two 16-bit half floats (chroma pair)
    kPVImageFormat_32LUMFloat = 256,    ///< one 32-bit float
    kPVImageFormat_128RGBAFloat = 257,  ///< four 32-bit floats: R, G, B, A
    kPVImageFormat_Unknown = 1024,      ///< unknown or unsupported layout
};

/// Bits per pixel of a format code. Raises NSInternalInconsistencyException "1" for a code not listed above,
/// kPVImageFormat_Unknown included.
uint64_t PVImageFormatGetBitsPerPixel(int32_t format);

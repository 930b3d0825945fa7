#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Whether the bytes start with the PNG signature.
bool YKIsPNGSignature(const uint8_t* bytes, size_t count);

/// What YKReadPNG hands back: the bitmap, the EXIF orientation the file records (1 when none) and the ICC
/// profile of its colours: its iCCP chunk's, or, without one or an sRGB chunk, the profile its gAMA and cHRM chunks
/// amount to (YKProfileOfPNGColourChunks); empty when none. An iCCP chunk libpng found unusable gives no profile
/// and what libpng said of it in profileWarning.
struct YKPNGPicture {
    std::shared_ptr<NSBitmapImageRep> bitmap;
    int orientation = 1;
    std::vector<uint8_t> iccProfile;
    std::string profileWarning;
};

/// The size a reduced read gives a picture, asked with its upright full size.
using YKPNGFit = std::function<CGSize(CGSize uprightFullSize)>;

/// Decodes the PNG file open in `file` (fileBytes long) into 8-bit grey, grey and alpha, RGB or RGBA (alpha not
/// premultiplied): palettes and transparency chunks are expanded, 16-bit samples rounded to 8 bits. The size the
/// header claims is checked against the shared decoded-size ceiling and the file's length before anything is
/// allocated. `reuse` is filled instead of a new bitmap when it already has the layout.
///
/// libpng reports errors by jumping out of the decoder; here they end the read with the message in *error and
/// release everything, so damaged and truncated files cost nothing but the error. nullptr bitmap on failure.
YKPNGPicture YKReadPNG(std::FILE* file, uint64_t fileBytes, std::shared_ptr<NSBitmapImageRep> reuse, std::string* error);

/// The same, reduced while it is decoded to the size `fit` answers (whole pixels, at least one, at most the
/// picture's), so the full picture is never held: rows are decoded one at a time and averaged in boxes into an
/// 8-bit alpha-first bitmap (NSBitmapImageRep::alphaFirstBitmap), colours weighted by their alpha. The orientation
/// is not applied. Only the file's length is checked against its claimed size, not the decoded-size ceiling, which
/// the full picture may pass. *handled is false, and no bitmap and no error are given, for an interlaced file (its
/// rows arrive in several passes) and a picture `fit` leaves at its size: the caller reads those whole. Otherwise
/// it is true, with the bitmap, or nullptr and the reason in *error.
YKPNGPicture YKReadPNGReduced(std::FILE* file, uint64_t fileBytes, const YKPNGFit& fit, bool* handled,
                              std::string* error);

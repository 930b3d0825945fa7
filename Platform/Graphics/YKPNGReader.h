#pragma once
#include "NSBitmapImageRep.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/// Whether the bytes start with the PNG signature.
bool YKIsPNGSignature(const uint8_t* bytes, size_t count);

/// What YKReadPNG hands back: the bitmap, the EXIF orientation the file records (1 when none) and the ICC
/// profile of its iCCP chunk (empty when none, or when libpng found it unusable).
struct YKPNGPicture {
    std::shared_ptr<NSBitmapImageRep> bitmap;
    int orientation = 1;
    std::vector<uint8_t> iccProfile;
};

/// Decodes the PNG file open in `file` (fileBytes long) into 8-bit grey, grey and alpha, RGB or RGBA (alpha not
/// premultiplied): palettes and transparency chunks are expanded, 16-bit samples rounded to 8 bits. The size the
/// header claims is checked against the shared decoded-size ceiling and the file's length before anything is
/// allocated. `reuse` is filled instead of a new bitmap when it already has the layout.
///
/// libpng reports errors by jumping out of the decoder; here they end the read with the message in *error and
/// release everything, so damaged and truncated files cost nothing but the error. nullptr bitmap on failure.
YKPNGPicture YKReadPNG(std::FILE* file, uint64_t fileBytes, std::shared_ptr<NSBitmapImageRep> reuse, std::string* error);

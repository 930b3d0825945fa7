#pragma once
#include "NSBitmapImageRep.h"

#include <cstdint>
#include <string>
#include <vector>

/// The row filters a PNG encoder may choose from (the values of libpng's filter bits).
enum YKPNGFilter : int {
    YKPNGFilterNone = 0x08,
    YKPNGFilterSub = 0x10,
    YKPNGFilterUp = 0x20,
    YKPNGFilterAverage = 0x40,
    YKPNGFilterPaeth = 0x80,
    YKPNGAllFilters = 0xF8,
};

/// How a PNG is encoded. The defaults are chosen for speed, for pictures written by the hundred (an image
/// sequence): zlib's fastest level with the "sub" filter alone codes a rendered 1920 x 1080 frame several times
/// faster than zlib's usual level 6 with every filter tried on every row, for a file about a third larger.
struct YKPNGWriteSettings {
    /// zlib's level, 0 (stored) to 9 (smallest).
    int compressionLevel = 1;
    /// The filters the encoder may use: one of them, or several for it to choose among row by row (slower).
    int filters = YKPNGFilterSub;
    /// Tags the picture as sRGB: an sRGB chunk, with the gAMA and cHRM chunks of sRGB for readers that know only
    /// those.
    bool sRGB = true;
};

/// Encodes the bitmap as an 8-bit PNG into `png` (its bytes replaced, its capacity kept for the next picture).
/// Four 8-bit samples, alpha first or last, premultiplied or not, are written as straight R G B A row by row with
/// no copy of the whole picture; every other layout is first converted to R G B A as YKBitmapToRGBA8 does.
/// Returns false, with the reason in *error, when the bitmap is empty or the encoder fails; `png` is then empty.
bool YKEncodePNG(const NSBitmapImageRep& rep, const YKPNGWriteSettings& settings, std::vector<uint8_t>& png,
                 std::string* error = nullptr);

// Picture files as a user drops them or a document holds them: every format the readers know, found by content,
// read both by the general reader and as the importer takes dropped bytes (JPEG by its own decoder, fitted).
// The seeds are small pictures written by YKWritePictureFile (and two Radiance files, a PGM written by hand and a
// JPEG cut short), and pictures tagged with colour profiles as other programs write them: Adobe RGB and Display
// P3 in JPEG, PNG, TIFF, WebP and HEIF (a profile, and an AVIF colour box), a float TIFF with a profile, and
// profiles that cannot be used (damaged bytes); CMYK TIFF files and a CMYK Photoshop document with a printer's
// profile, PNG files with gamma and primaries instead of a profile, and a PNG to reduce as it is read.
#include "YKBitmapPixels.h"
#include "YKDecodedSizeLimit.h"
#include "YKImageTool.h"
#include "YKJpegDecoder.h"
#include "YKPictureFile.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A lower ceiling than the program's keeps every run fast; the refusals are the same code either way.
    YKSetDecodedSizeLimit(uint64_t(64) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader reports every failure through its error text; nothing may escape it.
    std::string error, warning, colourWarning;
    const std::vector<uint8_t> bytes(data, data + size);
    const auto rep = YKReadPictureData(bytes, {}, &error, &warning, &colourWarning);
    // Float pictures may carry NaN and infinities into the conversion every caller makes next.
    if (rep) {
        cv::Mat rgba;
        YKBitmapToRGBA8(*rep, rgba, true);
    }
    // JPEG bytes are what the importer reads another way (the others it reads just as above). A small import size
    // keeps the runs fast; the fitting is the same code at any size.
    if (YKIsJpegData(data, size))
        YKImageTool::repFromPictureData(bytes, {}, 64, &error, &warning, nullptr, &colourWarning);
    // PNG bytes are reduced as their rows are decoded when they are larger than the import size.
    bool reduced = false;
    YKReadPictureDataReduced(
        bytes,
        [](CGSize full) {
            return CGSize{full.width / 3, full.height / 3};
        },
        &reduced, &error, &colourWarning);
    return 0;
}

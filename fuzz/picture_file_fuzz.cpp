// Picture files as a user drops them or a document holds them: every format the readers know, found by content.
// The seeds are small pictures written by YKWritePictureFile (and two Radiance files and a PGM written by hand).
#include "YKBitmapPixels.h"
#include "YKDecodedSizeLimit.h"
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
    std::string error;
    const auto rep = YKReadPictureData(std::vector<uint8_t>(data, data + size), {}, &error);
    // Float pictures may carry NaN and infinities into the conversion every caller makes next.
    if (rep) {
        cv::Mat rgba;
        YKBitmapToRGBA8(*rep, rgba, true);
    }
    return 0;
}

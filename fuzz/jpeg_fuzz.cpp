// JPEG pictures, as the importer reads them: at full size and scaled towards the import cap.
#include "NSException.h"
#include "YKJpegDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto rep = YKDecodeJpeg(data, size, 0);
        YKDecodeJpeg(data, size, 64, nullptr, rep);
        // Resized to a third while decoding (the import cap on a large picture), telling what had to be patched.
        std::string error, warning;
        YKDecodeJpegFitted(
            data, size,
            [](CGSize full) {
                return CGSize{std::max(1.0, std::floor(full.width / 3)), std::max(1.0, std::floor(full.height / 3))};
            },
            &error, &warning);
    } catch (const NSException&) {
    }
    return 0;
}

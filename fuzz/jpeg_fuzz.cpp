// JPEG pictures, as the importer reads them: at full size and scaled towards the import cap.
#include "NSException.h"
#include "YKJpegDecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto rep = YKDecodeJpeg(data, size, 0);
        YKDecodeJpeg(data, size, 64, nullptr, rep);
    } catch (const NSException&) {
    }
    return 0;
}

// Masks handed in by other code, through every method of the distance map maker and the whites map.
// Input: width and height (1 to 64 each, from one byte), method (0 to 3), stop length byte (0: none), an
// "8-bit destination" flag, then the mask bytes (missing ones read as 0).
#include "NSException.h"
#include "PVBackgroundFilter.h"
#include "PVDistanceMapMaker.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    const uint64_t w = data[0] % 64 + 1, h = data[1] % 64 + 1;
    std::vector<uint8_t> mask(w * h, 0);
    for (size_t i = 0; i < mask.size() && 5 + i < size; ++i)
        mask[i] = data[5 + i];
    PVDistanceMapMaker maker;
    maker.setMethod(data[2] % 4);
    maker.setStopLength(float(data[3]) / 4);
    auto src = PVImageAdapter::imageAdapterWithData(mask.data(), w, h, w, 8, 1, kPVImageFormat_8LUM);
    std::vector<float> out(w * h, 0);
    std::vector<uint8_t> grey(w * h, 0);
    try {
        if (data[4] & 1)
            maker.processSourceAdapter(*src, *PVImageAdapter::imageAdapterWithData(grey.data(), w, h, w, 8, 1,
                                                                                   kPVImageFormat_8LUM));
        else
            maker.processSourceAdapter(*src, *PVImageAdapter::imageAdapterWithData(out.data(), w, h, 4 * w, 32, 1,
                                                                                   kPVImageFormat_32LUMFloat));
    } catch (const NSException&) {
    }
    for (float v : out)
        if (std::isnan(v))
            std::abort();

    // The same bytes as an A R G B page for the whites map.
    const uint64_t pixels = mask.size() / 4;
    if (pixels > 0) {
        try {
            auto page = PVImageAdapter::imageAdapterWithData(mask.data(), pixels, 1, 4 * pixels, 8, 4,
                                                             kPVImageFormat_32ARGB);
            PVBackgroundFilter filter;
            PVImageAdapterRef map;
            filter.getIlluminanceMapsForSource(*page, &map);
        } catch (const NSException&) {
        }
    }
    return 0;
}

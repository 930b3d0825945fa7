// The mesh's landmark input: pairs of points from a document (any floats, NaN and infinities included, with
// any path flags) meshed and solved as one warp pass.
#include "NSException.h"
#include "PMLandmark.h"
#include "VLMorpherWarp.h"

#include <cstdint>
#include <cstring>

namespace {
// One landmark pair: source x, y, target x, y (floats) and a flag byte (bit 0 first, bit 1 closing).
constexpr size_t pairSize = 4 * sizeof(float) + 1;
// Enough for every mesh path to be reached while keeping one run short.
constexpr size_t maximumPairs = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // A render size of 1 to 256 pixels each way.
    const int width = 1 + data[0], height = 1 + data[1];
    data += 2;
    size -= 2;
    PMLandmarkList sources, targets;
    for (size_t i = 0; i + pairSize <= size && sources.size() < maximumPairs; i += pairSize) {
        float values[4];
        std::memcpy(values, data + i, sizeof values);
        const uint8_t flags = data[i + 4 * sizeof(float)];
        const float source[3] = {values[0], values[1], 0}, target[3] = {values[2], values[3], 0};
        sources.push_back(std::make_shared<PMLandmark>(source, flags & 1, flags & 2));
        targets.push_back(std::make_shared<PMLandmark>(target, flags & 1, flags & 2));
    }
    VLMorpherRecord record;
    try {
        VLMorpherLoadLandmarks(record.get(), sources, targets, width, height);
        VLMorpherBuildWarp(record.get());
    } catch (const NSException&) {
    }
    return 0;
}

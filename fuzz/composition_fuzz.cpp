// Composition files, as the bundle and documents hold them: parsed, then evaluated at a small output size with a
// small picture on every image input, so hostile filter parameters reach the filter layer too; and, as an image
// effect runs them on a frame, taken as colour functions over a small 8-bit frame when that is all they do.
// The seeds are the program's own compositions and one that chains every filter.
#include "CompositionEvaluator.h"
#include "NSException.h"
#include "YKColorFunctionPixels.h"
#include "YKDecodedSizeLimit.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A lower ceiling than the program's keeps every run fast; the refusals are the same code either way.
    YKSetDecodedSizeLimit(uint64_t(64) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<Composition> composition;
    try {
        composition = Composition::compositionWithData(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const NSException&) {
        return 0; // "Bad composition", with the reason
    }
    static const CIImageRef picture =
        CIImage::imageWithPixels(cv::Mat(12, 16, CV_32FC4, cv::Scalar(0.5, 0.25, 0.125, 0.75)));
    std::map<std::string, CompositionValue> inputs;
    for (const CompositionPublishedInput& input : composition->publishedInputs())
        if (input.type == CompositionInputType::Image)
            inputs[input.key] = picture;
    try {
        // A frame that fails gives nullptr; filters refusing their inputs raise NSException, as the renderer expects.
        if (const CIImageRef frame = CompositionEvaluate(*composition, inputs, CGSizeMake(48, 32), 1.5))
            frame->renderRegion(CGRectMake(0, 0, 48, 32));
    } catch (const NSException&) {
    }
    for (const CompositionPublishedInput& input : composition->publishedInputs()) {
        if (input.type != CompositionInputType::Image)
            continue;
        try {
            if (const auto functions =
                    CompositionColorFunctions(*composition, input.key, {}, CGSizeMake(16, 12), 1.5)) {
                std::vector<uint8_t> frame(16 * 12 * 4, 0x80);
                YKApplyColorFunctions(frame.data(), 16 * 4, 16, 12, YKPixelLayout{4, 8, 1, 2, 3, 0, true}, *functions);
            }
        } catch (const NSException&) {
        }
    }
    return 0;
}

/*
 * Reduces each incoming frame to a small RGB image, takes its histogram and the histogram's
 * integral, and relates that integral to the one of the frame added just before. Buffers enter
 * through addPixelBuffer, which ends in addResizedRGBAImage, where the five member vectors grow.
 * The dump walks these vectors by frame index, so it depends on their staying in step. The order
 * in which frames are added decides which pairs are compared.
 */
#include "PVCameraResponseCalculator.h"

#include "CVPixelBuffer.h"
#include "NSException.h"
#include "NSURL+PaxBase.h"
#include "YKDebug.h"

#include <atomic>
#include <fmt/format.h>
#include <fstream>
#include <system_error>

void PVCameraResponseCalculator::addPixelBuffer(const std::shared_ptr<CVPixelBuffer>& pixelBuffer,
                                                double exposureValue) {
    if (pixelBuffer == nullptr)
        NSException::raise(NSInvalidArgumentException, "pixelBuffer == ((void *)0)");
    if (!pixelBuffer->isPlanar())
        NSException::raise(NSInvalidArgumentException, "!CVPixelBufferIsPlanar(pixelBuffer)");
    // The flag 1 requests a read-only lock; Core Video expects the same flag again when unlocking.
    if (pixelBuffer->lockBaseAddress(1) != kCVReturnSuccess) {
        YKLogError("Could not lock pixelBuffer");
        return;
    }
    // Unlocked on every way out, the exceptions of the steps below included.
    const std::shared_ptr<void> unlock(nullptr, [&](void*) { pixelBuffer->unlockBaseAddress(1); });
    const auto luma = PVImageAdapter::imageAdapterWithPixelBuffer(pixelBuffer, 0);
    const auto chroma = PVImageAdapter::imageAdapterWithPixelBuffer(pixelBuffer, 1);
    // A 1920 × 1080 frame has a 960 × 540 chroma plane, so cw × ch is 480 × 270 and the luma is
    // resampled to 960 × 540. Taking both sizes from the chroma keeps the luma exactly twice as
    // large each way.
    const uint64_t cw = chroma->width() / 2, ch = chroma->height() / 2;
    const auto smallChroma = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(cw, ch, 0, 8, 2, kPVImageFormat_16BR);
    const auto smallLuma = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(2 * cw, 2 * ch, 0, 8, 1,
                                                                                 kPVImageFormat_8LUM);
    const auto colour = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(2 * cw, 2 * ch, 0, 8, 4,
                                                                              kPVImageFormat_32ARGB);
    PVImageAdapter::resample(*luma, *smallLuma);
    PVImageAdapter::resample(*chroma, *smallChroma);
    PVImageAdapter::convertLuma(*smallLuma, *smallChroma, *colour);
    addResizedRGBAImage(*colour, exposureValue);
}

void PVCameraResponseCalculator::addResizedRGBAImage(const PVImageAdapter& image, double exposureValue) {
    // Both functions are computed before the first push_back, so an image that the histogram
    // refuses leaves the vectors as they were.
    const auto histogram = PVSampledFunction::sampleFunctionWithImageAdapterHistogram(image);
    const auto cumulative = histogram->integralFunction();
    histograms_.push_back(histogram);
    chistograms_.push_back(cumulative);
    exposureValues_.push_back(exposureValue);
    if (chistograms_.size() >= 2) {
        const PVSampledFunction& previous = *chistograms_[chistograms_.size() - 2];
        // Histogram matching pairs the levels below which two frames hold the same share of
        // pixels, hence one frame's integral joined with the inverse of the other's. The next line
        // swaps the roles for the opposite direction.
        btfunctions_.push_back(cumulative->inverseFunction()->functionByConcatenatingWith(previous));
        ibtfunctions_.push_back(previous.inverseFunction()->functionByConcatenatingWith(*cumulative));
    }
}

std::filesystem::path PVCameraResponseCalculator::computeResponseAsPolynomialOfDegree(int64_t, double*) {
    static std::atomic<int> dumps{0};
    // The counter is shared by all instances and atomic, so two dumps of one process do not get
    // the same number.
    const auto path = yk_temporaryFileURLWithName(fmt::format("{}_{}.m", "device", dumps++));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // fmt writes '.' as the decimal point whatever the user's locale.
    std::string text;
    for (size_t i = 0; i < exposureValues_.size(); ++i) {
        text += fmt::format("ev{} = {:.6f}; \n", i, float(exposureValues_[i]));
        text += fmt::format("hist{} = {}; \n", i, histograms_[i]->description());
        text += fmt::format("chist{} = {}; \n", i, chistograms_[i]->description());
        if (i >= 1) {
            text += fmt::format("dev{}_{} = {:.6f}; \n", i - 1, i,
                                float(exposureValues_[i]) - float(exposureValues_[i - 1]));
            text += fmt::format("brt{}_{} = {}; \n", i - 1, i, btfunctions_[i - 1]->description());
            text += fmt::format("brt{}_{} = {}; \n", i, i - 1, ibtfunctions_[i - 1]->description());
        }
        text += "% ======================================= \n\n";
    }
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

void PVCameraResponseCalculator::reset() {
    histograms_.clear();
    chistograms_.clear();
    btfunctions_.clear();
    ibtfunctions_.clear();
    exposureValues_.clear();
}

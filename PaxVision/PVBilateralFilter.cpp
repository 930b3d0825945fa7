/*
 * Smooths an image's luminance while keeping its edges. A request compares the current inputs with
 * those behind the kept result; when they differ, the image is rendered to linear floats, filtered
 * in place and wrapped as an image again. The processor only presents adapter memory to the grid
 * code, so the cache lives in the filter alone.
 */
#include "PVBilateralFilter.h"

#include "CIFilters.h"
#include "NSException.h"
#include "PVBilateralGrid.h"
#include "YKColorSpace.h"

#include <cmath>

void PVBilateralProcessor::processSourceAdapter(const PVImageAdapter& source, const PVImageAdapter& destination) const {
    // The grid finds pixels from the width alone, so padding would shift every row after the
    // first; 100 pixels must take exactly 1600 bytes.
    for (const PVImageAdapter* a : {&source, &destination})
        if (a->bytesPerRow() != 16 * a->width())
            NSException::raise(NSInternalInconsistencyException, "bpr != 16*w");
    const auto image = [](const PVImageAdapter& a) {
        return LBF_Image4{a.width(), a.height(), a.bytesPerRow(), static_cast<float*>(a.imageData())};
    };
    const LBF_Image4 in = image(source);
    LBF_Image4 out = image(destination);
    Image_filter::fast_LBF(in, in, spatialSigma_, valueSigma_, false, &out, &out);
}

CIImageRef PVBilateralFilter::outputImage() const {
    const Inputs inputs{inputImage(), inputSpatialSigma(), inputValueSigma(), inputValueGamma()};
    if (output_ && inputs == cachedFor_)
        return output_;
    // Dropped before the early returns, so an absent image cannot leave an older result behind.
    output_.reset();
    const CIImageRef input = inputs.image;
    if (!input || input->isInfinite())
        return nullptr;
    const CGRect extent = input->extent();
    const double w = std::trunc(extent.size.width), h = std::trunc(extent.size.height);
    // Negated so that NaN sides are refused too.
    if (!(w >= 1) || !(h >= 1))
        return nullptr;
    PVBilateralProcessor processor;
    processor.setSpatialSigma(float(inputs.spatialSigma));
    processor.setValueSigma(float(inputs.valueSigma));

    // Gamma 2.2 raises values to the power of about 0.45, so the value sigma applies to that
    // encoded scale.
    const CIImageRef grey = CIGammaAdjust(CIColorControls(input, 0), 1 / inputs.valueGamma);
    const auto& linear = YKColorSpace::linearRGBColorSpace();
    auto adapter = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(uint64_t(w), uint64_t(h), 0, 32, 4,
                                                                        kPVImageFormat_128RGBAFloat);
    auto* floats = static_cast<float*>(adapter->imageData());
    std::fill_n(floats, adapter->totalBytes() / 4, 0.f);
    const auto renderer = context_ ? context_ : CIContext::context(linear);
    renderer->render(*grey, floats, size_t(adapter->bytesPerRow()),
                     CGRectMake(extent.origin.x, extent.origin.y, w, h), CIFormat::RGBAf, linear);
    processor.processSourceAdapter(*adapter, *adapter);
    // The fourth float is not alpha any more: the filtered image is opaque.
    for (uint64_t i = 0; i < uint64_t(w) * uint64_t(h); ++i)
        floats[4 * i + 3] = 1;
    const CIImageRef filtered = CIImage::imageWithBitmapData(floats, size_t(adapter->bytesPerRow()), CGSizeMake(w, h),
                                                             CIFormat::RGBAf, linear);
    // The grid wrote only the first float; green and blue are still unfiltered and are replaced by
    // it.
    const CIVector first{1, 0, 0, 0};
    output_ = CIGammaAdjust(CIColorMatrix(filtered, first, first, first), inputs.valueGamma);
    cachedFor_ = inputs;
    return output_;
}

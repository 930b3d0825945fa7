/*
 * Estimates a page's background in one of two modes: a grey map made by Leptonica's morphology, or
 * a colour map of the paper's white. Both paths check the inputs, shrink the image by the
 * reduction and hand an adapter to the mode's own routine. Changing the image or mode drops the
 * stored maps.
 */
#include "PVBackgroundFilter.h"

#include "CIImage+PaxBaseBaking.h"
#include "NSException.h"
#include "PVPixImage.h"
#include "YKDebug.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <leptonica/allheaders.h>

// ---- Processor

int32_t PVBackgroundProcessor::leptonicaReduction() const {
    // Clamped while still 64 bits wide, so narrowing can't alter the value.
    return int32_t(std::clamp<int64_t>(reduction_, 1, 32));
}

// Maps the kernel size to 1-13 by halving: 9 gives 5, and 25 gives 13, where the cap takes over
// smoothly.
int32_t PVBackgroundProcessor::leptonicaSize() const {
    if (kernelSize_ < 0)
        return 1;
    if (kernelSize_ > 25)
        return 13;
    return int32_t(kernelSize_ / 2 + 1);
}

PVImageAdapterRef PVBackgroundProcessor::processSourceAdapter(const PVImageAdapter& source) const {
    const auto pixImage = source.getPixImage();
    Pix* pix = pixImage->pix();
    Pix* map = nullptr;
    if (pixGetBackgroundGrayMapMorph(pix, nullptr, leptonicaReduction(), leptonicaSize(), &map) != 0 || !map) {
        YKLogError("Could not process gray background");
        pixDestroy(&map);
        // On failure the source itself stands in for the map. The clone only adds a reference, so
        // the pixDestroy calls below suit both cases.
        map = pixClone(pix);
    }
    const auto w = uint64_t(pixGetWidth(map)), h = uint64_t(pixGetHeight(map));
    // The shared pointer goes in beside the raw one, because the vector would otherwise die on
    // return and leave the result pointing at freed memory.
    auto bytes = std::make_shared<std::vector<uint8_t>>(w * h, 0);
    PVImageAdapterRef result;
    try {
        result = PVImageAdapter::imageAdapterWithData(bytes->data(), bytes, w, h, w, 8, 1, kPVImageFormat_8LUM);
        result->setColorspace(source.colorspace());
        result->readFromPix(map);
    } catch (...) {
        // The map is a plain C reference with no destructor, so the exception path has to release
        // it too.
        pixDestroy(&map);
        throw;
    }
    pixDestroy(&map);
    return result;
}

// ---- Filter

void PVBackgroundFilter::setInputImage(const CIImageRef& image) {
    if (image == image_)
        return;
    image_ = image;
    invalidateOutputs();
}

void PVBackgroundFilter::setMode(int64_t mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    invalidateOutputs();
}

void PVBackgroundFilter::invalidateOutputs() {
    outputBlacksMap_.reset();
    outputWhitesMap_.reset();
}

CIImageRef PVBackgroundFilter::reducedInput() const {
    if (!image_ || !reduction_)
        return nullptr;
    const double r = std::trunc(*reduction_);
    // A reduction below 1 has no meaning (0 would divide by zero); NaN is refused the same way.
    if (!(r >= 1))
        return nullptr;
    const CGSize size = yk_bakingSize(image_);
    const auto W = uint64_t(size.width), H = uint64_t(size.height);
    // Converting a double too large for uint64 is undefined; the largest divisor instead makes
    // both sizes 0, which returns null below.
    const uint64_t divisor = r > double(UINT64_MAX / 2) ? UINT64_MAX : uint64_t(r);
    const uint64_t w = W / divisor, h = H / divisor;
    if (w == 0 || h == 0)
        return nullptr;
    // The scale comes from the whole-pixel sizes, not from 1 / r: 1000 × 751 at reduction 3
    // becomes 333 × 250, so the two axes differ slightly.
    return image_->imageByApplyingTransform(CGAffineTransformMakeScale(double(w) / double(W), double(h) / double(H)));
}

// Must run before kernelSize_ or reduction_ is dereferenced. The negated comparison also refuses a
// NaN reduction.
void PVBackgroundFilter::checkInputs() const {
    if (!image_ || !kernelSize_ || !reduction_)
        NSException::raise(NSInvalidArgumentException,
                           "self.inputImage == nil || self.inputKernelSize == nil || self.inputReduction == nil");
    if (!(*reduction_ >= 1))
        NSException::raise(NSInvalidArgumentException, "self.inputReduction < 1");
}

CIImageRef PVBackgroundFilter::outputImage() const {
    if (mode_ != PVBackgroundEstimationDetailRemoval)
        NSException::raise(NSInternalInconsistencyException, "self.mode != PVBackgroundEstimationDetailRemoval");
    checkInputs();
    PVBackgroundProcessor processor;
    // Bounded before the cast, as an out-of-range double has no defined integer value; the limits
    // lie far outside the sizes leptonicaSize tells apart.
    processor.setKernelSize(int64_t(std::clamp(*kernelSize_, -1e9, 1e9)));
    // reducedInput has already shrunk the image, so a larger value here would reduce it twice.
    processor.setReduction(1);
    PVImageOptions options;
    options.forceGray = true;
    const auto grey = PVImageAdapter::imageAdapterWithCIImage(reducedInput(), options);
    return processor.processSourceAdapter(*grey)->ciImage();
}

CIImageRef PVBackgroundFilter::outputWhitesMap() {
    if (mode_ != PVBackgroundEstimationIlluminance)
        NSException::raise(NSInternalInconsistencyException, "self.mode != PVBackgroundEstimationIlluminance");
    updateIlluminanceMaps();
    return outputWhitesMap_;
}

void PVBackgroundFilter::updateIlluminanceMaps() {
    if (mode_ == PVBackgroundEstimationDetailRemoval)
        NSException::raise(NSInternalInconsistencyException, "self.mode == PVBackgroundEstimationDetailRemoval");
    checkInputs();
    const auto argb = PVImageAdapter::imageAdapterWithCIImage(reducedInput());
    PVImageAdapterRef whites;
    getIlluminanceMapsForSource(*argb, &whites);
    outputWhitesMap_ = whites->ciImage();
}

#pragma once
#include "CIFilter.h"
#include "PVSampledFunction.h"

#include <memory>

/// Maps the colours of an image through a sampled function: component k of every pixel (premultiplied, as the
/// image holds it) becomes the function's component k at that value, by linear interpolation between samples and
/// clamped to the end samples outside 0…1. Components the function does not have pass unchanged. The output
/// covers the input's extent and is computed on every request; without an input image or a function it is nullptr.
class PVSampledFunctionMapFilter : public CIFilter {
public:
    PVSampledFunctionMapFilter() : CIFilter("PVSampledFunctionMapFilter") {}

    PVSampledFunctionRef mappingFunction() const { return mappingFunction_; }
    void setMappingFunction(PVSampledFunctionRef function) { mappingFunction_ = std::move(function); }

    CIImageRef outputImage() const override;

    /// The region the kernel reads of sampler `index` for the destination rectangle: the whole n × 1 map for
    /// sampler 1, the destination rectangle itself for the image.
    static CGRect regionOf(int index, const CGRect& destRect, const PVSampledFunction& map);

private:
    PVSampledFunctionRef mappingFunction_;
};

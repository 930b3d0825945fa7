#pragma once
#include "CIContext.h"
#include "CIFilter.h"
#include "PVImageAdapter.h"

#include <memory>

/// Applies the bilateral grid to an adapter of four 32-bit floats a pixel (packed rows), the first float of each
/// pixel being its value.
class PVBilateralProcessor {
public:
    float spatialSigma() const { return spatialSigma_; }
    void setSpatialSigma(float sigma) { spatialSigma_ = sigma; }
    float valueSigma() const { return valueSigma_; }
    void setValueSigma(float sigma) { valueSigma_ = sigma; }

    /// Filters the source (also the base) into the destination, which receives the blended weights and then the
    /// results; both may be one adapter. Rows must be packed: NSInternalInconsistencyException "bpr != 16*w".
    void processSourceAdapter(const PVImageAdapter& source, const PVImageAdapter& destination) const;

private:
    float spatialSigma_ = 16;
    float valueSigma_ = 0.1f;
};

/// Edge-preserving smoothing of an image's luminance: grey (saturation 0), power 1 / gamma, bilateral grid on the
/// first channel, grey again from that channel, power gamma. The output is computed once and kept until an input
/// that changes it is set; without an input image, or with one narrower or lower than a pixel, it is nullptr.
class PVBilateralFilter : public CIFilter {
public:
    PVBilateralFilter() : CIFilter("PVBilateralFilter") {}

    /// The inputs live under their keys ("inputImage", "inputSpatialSigma" 16, "inputValueSigma" 0.1,
    /// "inputValueGamma" 2.2), so setting them by key works as well.
    double inputSpatialSigma() const { return doubleForKey("inputSpatialSigma", 16); }
    void setInputSpatialSigma(double sigma) { setValue(sigma, "inputSpatialSigma"); }
    double inputValueSigma() const { return doubleForKey("inputValueSigma", 0.1); }
    void setInputValueSigma(double sigma) { setValue(sigma, "inputValueSigma"); }
    double inputValueGamma() const { return doubleForKey("inputValueGamma", 2.2); }
    void setInputValueGamma(double gamma) { setValue(gamma, "inputValueGamma"); }
    /// The context to render the grey image with; a linear-RGB one of the filter's own when unset. Setting it keeps
    /// the cached output.
    const std::shared_ptr<CIContext>& processingContext() const { return context_; }
    void setProcessingContext(std::shared_ptr<CIContext> context) { context_ = std::move(context); }

    /// The cached output while the image (the same object) and the three numbers are those it was made from.
    CIImageRef outputImage() const override;
    void clearOutputImage() { output_.reset(); }

private:
    struct Inputs {
        CIImageRef image;
        double spatialSigma, valueSigma, valueGamma;
        bool operator==(const Inputs&) const = default;
    };

    std::shared_ptr<CIContext> context_;
    mutable CIImageRef output_;
    mutable Inputs cachedFor_{};
};

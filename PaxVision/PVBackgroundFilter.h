#pragma once
#include "CIFilter.h"
#include "PVImageAdapter.h"

#include <cstdint>
#include <optional>

/// The page background of a photographed document as Leptonica's morphological grey background map.
class PVBackgroundProcessor {
public:
    /// Handed to Leptonica within 1 … 32.
    int64_t reduction() const { return reduction_; }
    void setReduction(int64_t reduction) { reduction_ = reduction; }
    /// Leptonica receives kernelSize / 2 + 1, 1 for a negative size and 13 above 25.
    int64_t kernelSize() const { return kernelSize_; }
    void setKernelSize(int64_t kernelSize) { kernelSize_ = kernelSize; }

    int32_t leptonicaReduction() const;
    int32_t leptonicaSize() const;

    /// A new 8LUM adapter (packed rows, the source's colour space) of the size Leptonica gives for the reduction.
    /// When Leptonica fails, the failure is logged and the map is the source itself.
    PVImageAdapterRef processSourceAdapter(const PVImageAdapter& source) const;

private:
    int64_t reduction_ = 0;
    int64_t kernelSize_ = 0;
};

enum : int64_t { PVBackgroundEstimationDetailRemoval = 0, PVBackgroundEstimationIlluminance = 1 };

namespace PVBackgroundFilterNS {

/// Detects runs of bright, nearly grey samples whose luma stays within 15 / 255 of the run's first.
struct Accumulator {
    float first = 0;
    float last = 0;
    int32_t count = 0;
    /// sample = {luma, chroma}; whether it extends the current run. A refused sample ends the run.
    bool accumulate(const float* sample);
};

/// A paper-white candidate: components / 255, luma, chroma, pixel position (row 0 at the top).
struct Candidate {
    float r, g, b;
    float luma, chroma;
    int32_t x, y;
};

} // namespace PVBackgroundFilterNS

/// Estimates a page photo's background: mode 0 (detail removal) gives the grey background with the writing
/// removed, mode 1 (illuminance) the whites map, one colour per 16 × 16 tile saying how white paper looks there.
/// Both work on the input scaled down by an integer reduction. Every request computes anew and blocks.
class PVBackgroundFilter : public CIFilter {
public:
    PVBackgroundFilter() : CIFilter("PVBackgroundFilter") {}

    CIImageRef inputImage() const { return image_; }
    /// Another image object clears the stored maps; the same one keeps them.
    void setInputImage(const CIImageRef& image);
    const std::optional<double>& inputReduction() const { return reduction_; }
    void setInputReduction(std::optional<double> reduction) { reduction_ = reduction; }
    const std::optional<double>& inputKernelSize() const { return kernelSize_; }
    void setInputKernelSize(std::optional<double> kernelSize) { kernelSize_ = kernelSize; }
    int64_t mode() const { return mode_; }
    /// A change of mode clears the stored maps.
    void setMode(int64_t mode);

    void invalidateOutputs();
    /// The input scaled down by the reduction to whole-pixel sides; nullptr without an input, for a reduction
    /// below 1, or when a side would be shorter than a pixel.
    CIImageRef reducedInput() const;

    /// The background image (mode 0). Raises NSInternalInconsistencyException in another mode and
    /// NSInvalidArgumentException without an input image, a kernel size or a reduction, or with a reduction below 1.
    CIImageRef outputImage() const override;
    /// The whites map (mode 1), computed anew from the current inputs and stored.
    CIImageRef outputWhitesMap();
    void updateIlluminanceMaps();
    /// The whites map the last request stored (nullptr after an invalidation).
    const CIImageRef& storedWhitesMap() const { return outputWhitesMap_; }

    /// The whites map of an 8-bit A R G B adapter, whose pixels are closed (3 × 3 maximum, then minimum) in
    /// place on the way. The map has one R G B A pixel (alpha 255) per 16 × 16 tile.
    void getIlluminanceMapsForSource(const PVImageAdapter& source, PVImageAdapterRef* whitesAdapter) const;

private:
    void checkInputs() const;

    CIImageRef image_;
    std::optional<double> reduction_ = 1;
    std::optional<double> kernelSize_ = 8;
    CIImageRef outputWhitesMap_;
    CIImageRef outputBlacksMap_;
    int64_t mode_ = PVBackgroundEstimationDetailRemoval;
};

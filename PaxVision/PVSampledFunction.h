#pragma once
#include "CIImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PVImageAdapter;
class PVSampledFunction;
using PVSampledFunctionRef = std::shared_ptr<PVSampledFunction>;

/// What setWithImageHistogram may be given.
struct PVSampledFunctionHistogramOptions {
    /// Runs the work it is handed (on a thread of its choice) and returns when it is done; the work runs on the
    /// caller's thread when unset.
    std::function<void(const std::function<void()>&)> thread;
};

/// A function of the unit interval stored as n equally spaced samples of c float components: sample i stands at
/// x_i = i / (n − 1), component k of sample i is float i × c + k. Histograms, cumulative histograms, tone curves
/// and transfer functions between two images are such functions. Not synchronised.
class PVSampledFunction {
public:
    /// The empty function: no samples, no components.
    PVSampledFunction() = default;
    /// n ≥ 1 samples ("samples < 1") of 1 to 4 components ("comps < 1 || comps > 4"), all 0.
    PVSampledFunction(uint64_t samples, uint64_t components);
    static PVSampledFunctionRef functionWithSampleCount(uint64_t samples, uint64_t components) {
        return std::make_shared<PVSampledFunction>(samples, components);
    }
    /// One component: value i = bins[i] × scale over the first `count` bins (count ≥ 1, at most bins.size()).
    static PVSampledFunctionRef functionWithHistogramBins(const std::vector<uint64_t>& bins, uint64_t count,
                                                          float scale);
    /// 256 samples of the adapter's normalised histogram (1 or 4 components of 8 bits).
    static PVSampledFunctionRef sampleFunctionWithImageAdapterHistogram(const PVImageAdapter& src);

    uint64_t sampleCount() const { return samples_; }
    uint64_t componentCount() const { return components_; }
    /// The n × c values, sample by sample (writable).
    float* sampleValues() { return values_.empty() ? nullptr : values_.ptr<float>(); }
    const float* sampleValues() const { return values_.empty() ? nullptr : values_.ptr<float>(); }

    /// Value (v, k) = pixels whose component k is v / (width × height). Needs 256 samples, the adapter's component
    /// count (1 or 4) and 8-bit components; an adapter without pixels is refused ("src.width <= 0 || src.height <= 0").
    void setWithImageAdapterHistogram(const PVImageAdapter& src);
    /// The filter layer's area histogram of the image over its extent, n bins, read as linear floats into the
    /// samples (the layer computes in linear RGB, so no render context is involved). Needs 4 components; raises
    /// "image == nil" for nullptr.
    void setWithImageHistogram(const CIImageRef& image, const PVSampledFunctionHistogramOptions& options = {});
    /// Sets every component of sample `index` ("index >= self.sampleCount").
    void setSampleValue(float value, uint64_t index);
    /// Every component the identity ramp; the last sample exactly 1.
    void setLinearValues();
    /// Every component non-decreasing: each value raised to the (raised) value before it.
    void makeMonotonic();

    /// All components at x by linear interpolation, clamped to the end samples (no extrapolation). Needs n ≥ 2
    /// ("self.sampleCount < 2"); a NaN x gives sample 0.
    void evaluateAtAbscissa(double x, double* values) const;
    /// One component at x ("comp >= self.componentCount").
    float evaluateAtAbscissa(float x, uint64_t component) const;
    /// The value of sample n / 2 of a component.
    float middleValueForComponent(uint64_t component) const;
    /// Mean and variance of the component read as a histogram over the abscissas (no square root is taken: the
    /// second output is the variance). With a zero sum both outputs are the raw moments. Null pointers are skipped.
    void getHistogramMean(float* mean, float* stddev, uint64_t component) const;
    /// "[" then per sample each component as "%f " and ";", then "]": matrix syntax of a numerical text language.
    /// Numbers use '.' whatever the process's locale.
    std::string description() const;
    /// An n × 1 image whose pixels hold the four components of the samples (shared, so later changes show).
    /// Needs 4 components ("self.componentCount != 4").
    CIImageRef sampleValueImage() const;
    /// Least-squares polynomial of `degree` through the samples location … location + length − 1 of a component;
    /// coefficients lowest power first into `coefficients` (degree + 1 doubles). False (and a verbose log line)
    /// when the solver fails. Raises "degree < 1", "range.location + range.length > self.sampleCount", "m<n"
    /// (fewer samples than unknowns) and "coefs == NULL".
    bool fitSampleRange(uint64_t location, uint64_t length, uint64_t component, int64_t degree,
                        double* coefficients) const;

    /// n + 1 samples: 0, then the running sum of the samples (not scaled by the spacing).
    PVSampledFunctionRef integralFunction() const;
    /// n − 1 samples: differences of neighbouring samples.
    PVSampledFunctionRef derivativeFunction() const;
    /// n samples: per component, the abscissa where the (rising) function reaches j / (n − 1); targets above every
    /// sample give 1, targets below the first sample extrapolate along the first segment.
    PVSampledFunctionRef inverseFunction() const;
    /// The receiver first, then `other` (same component count), per component, at the receiver's abscissas.
    PVSampledFunctionRef functionByConcatenatingWith(const PVSampledFunction& other) const;
    /// Raises "Not implemented".
    PVSampledFunctionRef functionByResampling(uint64_t samples) const;

private:
    void requireComponent(uint64_t component) const;
    float& at(uint64_t sample, uint64_t component) { return sampleValues()[sample * components_ + component]; }
    float at(uint64_t sample, uint64_t component) const { return sampleValues()[sample * components_ + component]; }

    uint64_t samples_ = 0;
    uint64_t components_ = 0;
    cv::Mat values_; // 1 × (n × c) floats, shared with sampleValueImage()
};

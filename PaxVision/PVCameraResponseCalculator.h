#pragma once
#include "PVImageAdapter.h"
#include "PVSampledFunction.h"

#include <filesystem>
#include <memory>
#include <vector>

class CVPixelBuffer;

/// Collects frames of one scene at different exposures and relates each frame to the one added before it by
/// matching their cumulative histograms; writes everything as a text file of assignments for a numerical text
/// language, so that a camera's response can be studied elsewhere. Used from one thread at a time.
class PVCameraResponseCalculator {
public:
    static std::shared_ptr<PVCameraResponseCalculator> cameraResponseCalculator() {
        return std::make_shared<PVCameraResponseCalculator>();
    }

    /// Per frame i: its normalised histogram (256 samples, components A, R, G, B), its integral (257 samples)
    /// and its exposure value; per frame i ≥ 1, at index i − 1, the transfer functions to and from frame i − 1.
    const std::vector<PVSampledFunctionRef>& histograms() const { return histograms_; }
    const std::vector<PVSampledFunctionRef>& chistograms() const { return chistograms_; }
    const std::vector<PVSampledFunctionRef>& btfunctions() const { return btfunctions_; }
    const std::vector<PVSampledFunctionRef>& ibtfunctions() const { return ibtfunctions_; }
    const std::vector<double>& exposureValues() const { return exposureValues_; }

    /// Adds a 4:2:0 bi-planar 8-bit frame (video or full range), reduced to half its size (rounded down to even
    /// numbers) and turned into RGB (full range, ITU-R BT.601). Raises NSInvalidArgumentException
    /// "pixelBuffer == ((void *)0)" and "!CVPixelBufferIsPlanar(pixelBuffer)"; a frame too small to reduce raises
    /// the histogram's "src.width <= 0 || src.height <= 0". A buffer that cannot be locked is logged and skipped.
    void addPixelBuffer(const std::shared_ptr<CVPixelBuffer>& pixelBuffer, double exposureValue);
    /// The second half of adding a frame: an 8-bit four-component image.
    void addResizedRGBAImage(const PVImageAdapter& image, double exposureValue);
    /// Writes the dump to device_N.m in the temporary folder (N counts the dumps of the process from 0) and returns
    /// its path. The degree and coefficients are not used: no polynomial is fitted. A failure to write is ignored.
    std::filesystem::path computeResponseAsPolynomialOfDegree(int64_t degree, double* coefficients);
    /// Forgets every frame (the dump counter goes on).
    void reset();

private:
    std::vector<PVSampledFunctionRef> histograms_, chistograms_, btfunctions_, ibtfunctions_;
    std::vector<double> exposureValues_;
};

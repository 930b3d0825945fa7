/*
 * Keeps curves over the unit interval as one row of interleaved floats, and fills, measures and
 * transforms them. Values come from bin counts, from an adapter's bytes or from a rendered area
 * histogram. The setters overwrite the samples in place, whereas integral, derivative, inverse and
 * concatenation build a new function and leave the receiver as it was. Integrating a normalised
 * histogram gives a rising curve, which the inverse can search and concatenation can feed into
 * another curve. Element access through at() has no bounds check, so the code around it must keep
 * sample and component in range.
 */
#include "PVSampledFunction.h"

#include "CIAreaHistogram.h"
#include "NSException.h"
#include "PVImageAdapter.h"
#include "YKDebug.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fmt/format.h>
#include <lapacke.h>
#include <mutex>
#include <opencv2/core/utility.hpp>

PVSampledFunction::PVSampledFunction(uint64_t samples, uint64_t components) {
    if (samples < 1)
        NSException::raise(NSInvalidArgumentException, "samples < 1");
    // One to four: grey histograms make one-component functions, and their integrals and inverses must work too.
    if (components < 1 || components > 4)
        NSException::raise(NSInvalidArgumentException, "comps < 1 || comps > 4");
    // Dividing the limit instead of multiplying the counts keeps the test itself from overflowing.
    // The limit is INT_MAX because cv::Mat takes its column count as an int; with 4 components, at
    // most 536870911 samples pass.
    if (samples > uint64_t(INT_MAX) / components)
        NSException::raise(NSInvalidArgumentException, "samples * comps > INT_MAX");
    samples_ = samples;
    components_ = components;
    // The zero fill matters beyond tidiness: integralFunction() never writes sample 0 and relies
    // on it being 0.
    values_ = cv::Mat(1, int(samples * components), CV_32F, cv::Scalar(0));
}

PVSampledFunctionRef PVSampledFunction::functionWithHistogramBins(const std::vector<uint64_t>& bins, uint64_t count,
                                                                  float scale) {
    // A count of 0 passes here and is refused by the constructor instead.
    YK_PARAMETER_ASSERT(count <= bins.size());
    auto f = functionWithSampleCount(count, 1);
    for (uint64_t i = 0; i < count; ++i)
        f->at(i, 0) = float(bins[i]) * scale;
    return f;
}

PVSampledFunctionRef PVSampledFunction::sampleFunctionWithImageAdapterHistogram(const PVImageAdapter& src) {
    if (!(src.componentsPerPixel() == 1 || src.componentsPerPixel() == 4))
        NSException::raise(NSInvalidArgumentException, "!(src.componentsPerPixel == 1 || src.componentsPerPixel == 4)");
    if (src.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException, "src.bitsPerComponent != 8");
    auto f = functionWithSampleCount(256, src.componentsPerPixel());
    f->setWithImageAdapterHistogram(src);
    return f;
}

void PVSampledFunction::setWithImageAdapterHistogram(const PVImageAdapter& src) {
    // An image without pixels would divide every count by zero.
    if (src.width() == 0 || src.height() == 0)
        NSException::raise(NSInvalidArgumentException, "src.width <= 0 || src.height <= 0");
    // Checked again although the factory above has tested the adapter, since this method can also
    // be called directly on an existing function.
    if (src.componentsPerPixel() != components_ || src.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException,
                           "src.componentsPerPixel != self.componentCount || src.bitsPerComponent != 8");
    if (samples_ != 256)
        NSException::raise(NSInvalidArgumentException, "self.sampleCount != 256");
    // The counting loop knows two pixel layouts only; two or three components would fall into the
    // one-byte branch and be miscounted.
    if (components_ != 1 && components_ != 4)
        NSException::raise(NSInvalidArgumentException, "1");
    const uint64_t c = components_, w = src.width();
    std::vector<uint64_t> counts(256 * c, 0);
    std::mutex merge;
    // Bands of rows are counted on several threads and added up at the end.
    const int bands = int(std::min<uint64_t>(src.height(), 64));
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        // Both bounds use the same rounding, so one band's end is the next one's start and no row
        // is skipped or counted twice. With 100 rows and 64 bands, band 1 covers rows 1 and 2.
        // Bands never outnumber rows, so none is empty.
        const uint64_t first = src.height() * uint64_t(range.start) / uint64_t(bands);
        const uint64_t end = src.height() * uint64_t(range.end) / uint64_t(bands);
        std::vector<uint64_t> local(256 * c, 0);
        // Counter of value v, component k, lane l: (v × c + k) × 4 + l; pixel x counts in lane x mod 4, so that
        // neighbouring pixels of one colour do not wait on the same counter.
        std::vector<uint32_t> partial(256 * c * 4, 0);
        uint64_t pending = 0;
        for (uint64_t y = first; y < end; ++y) {
            const auto* row = static_cast<const uint8_t*>(src.imageData()) + y * src.bytesPerRow();
            if (c == 4) {
                for (uint64_t x = 0; x < w; ++x) {
                    const uint8_t* p = row + 4 * x;
                    const uint64_t lane = x & 3;
                    // The counter index for c = 4 multiplied out: 16v + 4k + lane. A second
                    // component of 10 at x = 6 lands in counter 10 × 16 + 4 + 2 = 166.
                    ++partial[p[0] * 16 + 0 + lane];
                    ++partial[p[1] * 16 + 4 + lane];
                    ++partial[p[2] * 16 + 8 + lane];
                    ++partial[p[3] * 16 + 12 + lane];
                }
            } else {
                for (uint64_t x = 0; x < w; ++x)
                    ++partial[row[x] * 4 + (x & 3)];
            }
            // Fold before the 32-bit counters could overflow.
            pending += w;
            // The test runs once per row, so a fold happens after the row that reaches 2^28
            // pixels. The last row of the range forces one too; without it the remaining counts
            // would be lost.
            if (pending >= (uint64_t(1) << 28) || y + 1 == end) {
                pending = 0;
                for (uint64_t i = 0; i < 256 * c; ++i) {
                    local[i] += uint64_t(partial[4 * i]) + partial[4 * i + 1] + partial[4 * i + 2] + partial[4 * i + 3];
                    // The lanes restart from zero, otherwise the next fold would add the same
                    // pixels again.
                    std::fill_n(&partial[4 * i], 4, 0u);
                }
            }
        }
        // Each range counts into its own arrays and takes the lock only for this final sum, so
        // threads do not contend while reading pixels.
        const std::lock_guard<std::mutex> lock(merge);
        for (uint64_t i = 0; i < 256 * c; ++i)
            counts[i] += local[i];
    });
    // Each pixel adds one count per component, so each component's values sum to 1 up to rounding.
    // A value found in 50 of 200 pixels becomes 0.25.
    const double pixels = double(w) * double(src.height());
    for (uint64_t v = 0; v < 256; ++v)
        for (uint64_t k = 0; k < c; ++k)
            at(v, k) = float(double(counts[v * c + k]) / pixels);
}

void PVSampledFunction::setWithImageHistogram(const CIImageRef& image, const PVSampledFunctionHistogramOptions& options) {
    if (image == nullptr)
        NSException::raise(NSInvalidArgumentException, "image == nil");
    if (components_ != 4)
        NSException::raise(NSInvalidArgumentException, "self.componentCount != 4");
    YK_PARAMETER_ASSERT(samples_ <= 65536);
    // The bins are read as the layer holds them: a render would un-premultiply them by the alpha bin of the same
    // index (zero for most bins) and lose the colour counts.
    const auto work = [this, image] {
        const CIImageRef histogram = CIAreaHistogram(image, image->extent(), int(samples_), 1);
        // This matrix is a header over the samples' own memory, with one four-float pixel per
        // sample, so rendering into it fills the function without a copy.
        cv::Mat bins(1, int(samples_), CV_32FC4, sampleValues());
        histogram->renderRegion(histogram->extent(), bins);
    };
    if (options.thread)
        options.thread(work);
    else
        work();
}

void PVSampledFunction::setSampleValue(float value, uint64_t index) {
    if (index >= samples_)
        NSException::raise(NSInvalidArgumentException, "index >= self.sampleCount");
    for (uint64_t k = 0; k < components_; ++k)
        at(index, k) = value;
}

void PVSampledFunction::setLinearValues() {
    const double step = samples_ > 1 ? 1.0 / double(samples_ - 1) : 0;
    double x = 0;
    // Repeated addition of the step gathers rounding error, so the last sample is set to 1
    // outright. A function with one sample therefore holds 1, not 0.
    for (uint64_t i = 0; i < samples_; ++i, x += step)
        for (uint64_t k = 0; k < components_; ++k)
            at(i, k) = i + 1 == samples_ ? 1.f : float(x);
}

void PVSampledFunction::makeMonotonic() {
    // Working upwards in place carries a peak forward, because the neighbour read has already been
    // raised: 0.2, 0.5, 0.3, 0.4 becomes 0.2, 0.5, 0.5, 0.5.
    for (uint64_t i = 1; i < samples_; ++i)
        for (uint64_t k = 0; k < components_; ++k)
            at(i, k) = std::max(at(i, k), at(i - 1, k));
}

void PVSampledFunction::requireComponent(uint64_t component) const {
    if (component >= components_)
        NSException::raise(NSInvalidArgumentException, "comp >= self.componentCount");
}

void PVSampledFunction::evaluateAtAbscissa(double x, double* values) const {
    if (samples_ < 2)
        NSException::raise(NSInvalidArgumentException, "self.sampleCount < 2");
    const double t = double(samples_ - 1) * x;
    // Written as a negation so that NaN, which fails every comparison, ends here and never reaches
    // the conversion to an integer index.
    if (!(t > 0)) {
        for (uint64_t k = 0; k < components_; ++k)
            values[k] = at(0, k);
    } else if (t >= double(samples_ - 1)) {
        for (uint64_t k = 0; k < components_; ++k)
            values[k] = at(samples_ - 1, k);
    } else {
        // Here t lies strictly between 0 and n − 1, so sample a + 1 exists. With n = 5 and x =
        // 0.3, t is 1.2 and the result lies a fifth of the way from sample 1 to sample 2.
        const uint64_t a = uint64_t(std::floor(t));
        const double f = t - double(a);
        for (uint64_t k = 0; k < components_; ++k)
            values[k] = double(at(a, k)) + (double(at(a + 1, k)) - double(at(a, k))) * f;
    }
}

float PVSampledFunction::evaluateAtAbscissa(float x, uint64_t component) const {
    requireComponent(component);
    // Four slots suffice because the constructor admits no more than four components; all of them
    // are evaluated and one is kept.
    double values[4];
    evaluateAtAbscissa(double(x), values);
    return float(values[component]);
}

float PVSampledFunction::middleValueForComponent(uint64_t component) const {
    requireComponent(component);
    return at(samples_ / 2, component);
}

void PVSampledFunction::getHistogramMean(float* mean, float* stddev, uint64_t component) const {
    requireComponent(component);
    double s = 0, m1 = 0, m2 = 0;
    for (uint64_t i = 0; i < samples_; ++i) {
        const double v = at(i, component), x = samples_ > 1 ? double(i) / double(samples_ - 1) : 0;
        s += v, m1 += v * x, m2 += v * x * x;
    }
    // Samples 1, 0, 1 give s = 2, m1 = 1.5 and m2 = 1.25, hence a mean of 0.75 / 1 only after
    // division by s.
    if (s > 0) {
        m1 /= s;
        m2 = m2 / s - m1 * m1;
    }
    if (mean)
        *mean = float(m1);
    if (stddev)
        *stddev = float(m2);
}

std::string PVSampledFunction::description() const {
    // fmt ignores the C locale unless asked, so the decimal point stays '.' in every user locale.
    std::string text = "[";
    for (uint64_t i = 0; i < samples_; ++i) {
        for (uint64_t k = 0; k < components_; ++k)
            text += fmt::format("{:.6f} ", at(i, k));
        text += ';';
    }
    return text + "]";
}

CIImageRef PVSampledFunction::sampleValueImage() const {
    if (components_ != 4)
        NSException::raise(NSInvalidArgumentException, "self.componentCount != 4");
    // The reshape reinterprets the row of 4n floats as n four-channel pixels over the same memory.
    return CIImage::imageWithPixels(values_.reshape(4, 1));
}

bool PVSampledFunction::fitSampleRange(uint64_t location, uint64_t length, uint64_t component, int64_t degree,
                                       double* coefficients) const {
    if (degree < 1)
        NSException::raise(NSInvalidArgumentException, "degree < 1");
    if (location > samples_ || length > samples_ - location)
        NSException::raise(NSInvalidArgumentException, "range.location + range.length > self.sampleCount");
    const uint64_t m = length, p = uint64_t(degree) + 1;
    if (m < p)
        NSException::raise(NSInvalidArgumentException, "m<n");
    if (coefficients == nullptr)
        NSException::raise(NSInvalidArgumentException, "coefs == NULL");
    requireComponent(component);
    const uint64_t ldb = std::max(m, p);
    std::vector<double> a(m * p, 0.0), b(ldb, 0.0);
    for (uint64_t r = 0; r < m; ++r) {
        const uint64_t i = location + r;
        // Abscissas are those of the whole function, not of the chosen range, so the polynomial is
        // to be evaluated at i / (n − 1).
        const double x = samples_ > 1 ? double(i) / double(samples_ - 1) : 0;
        double power = 1;
        for (uint64_t q = 0; q < p; ++q, power *= x)
            a[q * m + r] = power;
        b[r] = at(i, component);
    }
    const lapack_int info = LAPACKE_dgels(LAPACK_COL_MAJOR, 'N', lapack_int(m), lapack_int(p), 1, a.data(),
                                          lapack_int(m), b.data(), lapack_int(ldb));
    if (info != 0) {
        YKLogVerbose("Could not compute least square solution...");
        return false;
    }
    // On success dgels has overwritten the start of b with the solution. On failure the method has
    // already returned and the caller's array is untouched.
    std::copy_n(b.begin(), p, coefficients);
    return true;
}

PVSampledFunctionRef PVSampledFunction::integralFunction() const {
    auto f = functionWithSampleCount(samples_ + 1, components_);
    // Samples 1, 2, 3 give 0, 1, 3, 6; derivativeFunction() on that result returns 1, 2, 3.
    for (uint64_t i = 0; i < samples_; ++i)
        for (uint64_t k = 0; k < components_; ++k)
            f->at(i + 1, k) = f->at(i, k) + at(i, k);
    return f;
}

PVSampledFunctionRef PVSampledFunction::derivativeFunction() const {
    auto f = functionWithSampleCount(samples_ - 1, components_);
    for (uint64_t i = 0; i + 1 < samples_; ++i)
        for (uint64_t k = 0; k < components_; ++k)
            f->at(i, k) = at(i + 1, k) - at(i, k);
    return f;
}

PVSampledFunctionRef PVSampledFunction::inverseFunction() const {
    if (samples_ < 2)
        NSException::raise(NSInvalidArgumentException, "self.sampleCount < 2");
    auto f = functionWithSampleCount(samples_, components_);
    const double step = 1.0 / double(samples_ - 1);
    for (uint64_t k = 0; k < components_; ++k) {
        // The segment index only moves forward, as the targets rise with j, so one pass per
        // component is enough. This relies on rising samples; makeMonotonic() can establish that.
        // Starting at 1 keeps s − 1 valid.
        uint64_t s = 1;
        for (uint64_t j = 0; j < samples_; ++j) {
            const double y = double(j) * step;
            while (s < samples_ && y > at(s, k))
                ++s;
            if (s < samples_) {
                const double e = at(s - 1, k), d = at(s, k);
                // A flat segment has no slope to divide by, so its left end is taken. For samples
                // 0, 0.25, 1 and target 0.5, s is 2 and x = 1 + 0.25 / 0.75, giving about 0.667
                // after scaling by the step 0.5.
                const double x = d > e ? double(s - 1) + (y - e) / (d - e) : double(s - 1);
                f->at(j, k) = float(x * step);
            } else {
                f->at(j, k) = 1.f;
            }
        }
    }
    return f;
}

PVSampledFunctionRef PVSampledFunction::functionByConcatenatingWith(const PVSampledFunction& other) const {
    if (other.componentCount() != components_)
        NSException::raise(NSInvalidArgumentException, "another.componentCount != self.componentCount");
    auto f = functionWithSampleCount(samples_, components_);
    // The receiver's values serve as abscissas for the other function, so values outside 0…1 take
    // its end samples. The other function needs at least two samples, or the evaluation raises.
    for (uint64_t i = 0; i < samples_; ++i)
        for (uint64_t k = 0; k < components_; ++k)
            f->at(i, k) = other.evaluateAtAbscissa(at(i, k), k);
    return f;
}

PVSampledFunctionRef PVSampledFunction::functionByResampling(uint64_t) const {
    NSException::raise("Not implemented", "1");
}

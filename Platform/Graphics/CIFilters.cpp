/*
 * Computes the filters on four-channel float pixels with premultiplied alpha. Colour filters are
 * built as functions on rows of straight colour; one shared routine divides by alpha, runs the
 * function and multiplies again, leaving the geometry alone. Compositing goes through a shared
 * helper that renders both images onto one grid and merges them pixel by pixel. The remaining
 * filters blur, reduce an area to one pixel, generate pixels or pass the work to CIImage. Input
 * pixels are not written to: results go into new buffers, or the input itself is returned when
 * there is nothing to do.
 */
#include "CIFilters.h"

#include "YKWorkingPixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Lets callers dereference without a null check. The result refers either to the argument or to
// the shared empty image, so it must not outlive the argument.
const CIImageRef& orEmpty(const CIImageRef& image) {
    static const CIImageRef empty = CIImage::emptyImage();
    return image ? image : empty;
}

// A colour function from fn(r, g, b, a) run on each pixel of the row's planes (references to its components).
template <class Fn> CIColorFunction eachPixel(Fn fn) {
    // fn is captured by copy, so the returned function keeps its parameters after its maker has
    // returned.
    return [fn](const CIColorPlanes& row, size_t count) {
        // __restrict promises that the four planes do not overlap, which allows vectorised code.
        // Callers must keep that promise; CIApplyColorFunction does so with consecutive blocks of
        // one buffer.
        float* __restrict red = row.red;
        float* __restrict green = row.green;
        float* __restrict blue = row.blue;
        float* __restrict alpha = row.alpha;
        for (size_t i = 0; i < count; ++i)
            fn(red[i], green[i], blue[i], alpha[i]);
    };
}

// Renders both images over a common grid and combines their premultiplied pixels with fn(out, a, b).
template <class Fn> CIImageRef combine(const CIImageRef& first, const CIImageRef& second, Fn fn) {
    const CIImage& a = *orEmpty(first);
    const CIImage& b = *orEmpty(second);
    const CGRect extent = CGRectUnion(a.extent(), b.extent());
    // Two empty images have no grid to render, so the empty image is returned before any buffer is
    // made.
    if (!CGRectIsInfinite(extent) && CGRectIsEmpty(extent))
        return CIImage::emptyImage();
    CGRect grid;
    const bool infinite = CGRectIsInfinite(extent);
    if (infinite) {
        // Everything that differs lies inside the finite parts; one more pixel all round holds the clamped
        // background alone, so repeating the result's edge continues it correctly.
        CGRect finite = CGRectZero;
        // An infinite image counts with its stored grid, a finite one with its extent rounded out
        // to whole pixels.
        for (const CIImage* image : {&a, &b}) {
            finite = CGRectUnion(finite, image->isInfinite() ? image->gridRect() : CGRectIntegral(image->extent()));
        }
        // A clamped image on (0, 0, 10, 10) and a finite one on (20, 0, 10, 10) join to (0, 0, 30,
        // 10), and the margin makes the grid (-1, -1, 32, 12).
        grid = CGRectInset(CGRectIntegral(finite), -1, -1);
    } else {
        grid = CGRectIntegral(extent);
    }
    // Both renderings use the same grid, so equal row and column indexes mean the same place in
    // both images.
    const cv::Mat pa = a.renderRegion(grid), pb = b.renderRegion(grid);
    cv::Mat out(pa.size(), CV_32FC4);
    for (int y = 0; y < out.rows; ++y) {
        const float* sa = pa.ptr<float>(y);
        const float* sb = pb.ptr<float>(y);
        float* d = out.ptr<float>(y);
        for (int x = 0; x < out.cols; ++x, sa += 4, sb += 4, d += 4)
            fn(d, sa, sb);
    }
    // A finite result keeps the exact union as its extent, though its pixel grid was rounded
    // outwards.
    return std::make_shared<CIImage>(std::move(out), grid.origin, infinite ? CGRectInfinite() : extent, infinite,
                                     false);
}

} // namespace

CIImageRef CIApplyColorFunction(const CIImageRef& input, const CIColorFunction& function) {
    const CIImage& image = *orEmpty(input);
    // With no stored pixels there is nothing to change, and the caller gets the same image back.
    if (image.pixels().empty())
        return orEmpty(input);
    // Copying a cv::Mat shares its pixels, so without clone the in-place writes below would change
    // the input image.
    cv::Mat out = image.pixels().clone();
    const size_t count = size_t(out.cols);
    // One buffer holds the four planes and is reused for each row: with 100 pixels a row it has
    // 400 floats, and blue starts at 200.
    std::vector<float> planes(4 * count);
    const CIColorPlanes row{planes.data(), planes.data() + count, planes.data() + 2 * count, planes.data() + 3 * count};
    for (int y = 0; y < out.rows; ++y) {
        float* p = out.ptr<float>(y);
        for (size_t x = 0; x < count; ++x, p += 4) {
            const float a = p[3];
            // Recovers straight colour: 0.2 stored with alpha 0.5 becomes 0.4. Alpha 0 has no
            // straight colour, so the factor 1 avoids a division by zero.
            const float inv = a > 0 && a != 1.0f ? 1.0f / a : 1.0f;
            row.red[x] = p[0] * inv, row.green[x] = p[1] * inv, row.blue[x] = p[2] * inv, row.alpha[x] = a;
        }
        function(row, count);
        // The loop above moved p past the end of the row, so it has to be set back before writing.
        p = out.ptr<float>(y);
        for (size_t x = 0; x < count; ++x, p += 4) {
            // Multiplies by the alpha the function left behind, not the original, because a colour
            // matrix may change it. Straight 0.4 with a new alpha of 0.25 is stored as 0.1.
            const float na = row.alpha[x];
            const float k = na != 1.0f ? na : 1.0f;
            p[0] = row.red[x] * k, p[1] = row.green[x] * k, p[2] = row.blue[x] * k, p[3] = na;
        }
    }
    return image.imageWithSameGeometry(std::move(out));
}

CIColorFunction CIColorInvertFunction() {
    // Works on straight colour, so alpha is kept: a stored 0.2 with alpha 0.5 is 0.4, inverts to
    // 0.6 and is stored as 0.3. Values above 1 turn negative, since nothing is clamped.
    return eachPixel([](float& r, float& g, float& b, float&) { r = 1 - r, g = 1 - g, b = 1 - b; });
}

CIColorFunction CIColorControlsFunction(double saturation, double brightness, double contrast) {
    const float s = float(saturation), br = float(brightness), c = float(contrast);
    return eachPixel([=](float& r, float& g, float& b, float&) {
        // The weights add up to 1, so a grey pixel has its own value as luminance and saturation
        // does not alter it. This must be computed before r, g and b are overwritten.
        const float luma = 0.2125f * r + 0.7154f * g + 0.0721f * b;
        // Contrast comes last and therefore also scales the brightness shift: a grey of 0.6 with
        // brightness 0.1 and contrast 2 gives (0.7 - 0.5) × 2 + 0.5 = 0.9.
        const auto control = [&](float v) { return (luma + (v - luma) * s + br - 0.5f) * c + 0.5f; };
        r = control(r), g = control(g), b = control(b);
    });
}

CIColorFunction CIExposureAdjustFunction(double ev) {
    // Computed once, when the function is made: an ev of 1 doubles the colour, -1 halves it and 0
    // leaves it alone.
    const float k = float(std::pow(2.0, ev));
    return eachPixel([=](float& r, float& g, float& b, float&) { r *= k, g *= k, b *= k; });
}

CIColorFunction CIGammaAdjustFunction(double power) {
    const float e = float(power);
    return eachPixel([=](float& r, float& g, float& b, float&) {
        // std::pow gives NaN for a negative base with a fractional exponent, so the magnitude is
        // raised and the sign put back: -0.25 to the power 0.5 gives -0.5.
        for (float* v : {&r, &g, &b})
            *v = std::copysign(std::pow(std::fabs(*v), e), *v);
    });
}

CIColorFunction CIColorMatrixFunction(const CIVector& r, const CIVector& g, const CIVector& b, const CIVector& a,
                                      const CIVector& bias) {
    const std::array<CIVector, 4> rows = {r, g, b, a};
    const std::array<double, 4> biases = {bias.x, bias.y, bias.z, bias.w};
    return eachPixel([=](float& red, float& green, float& blue, float& alpha) {
        // Each output needs all four original components. Writing red straight back would feed the
        // new red into the green, blue and alpha rows.
        float out[4];
        for (int i = 0; i < 4; ++i)
            out[i] = float(rows[i].x * red + rows[i].y * green + rows[i].z * blue + rows[i].w * alpha + biases[i]);
        red = out[0], green = out[1], blue = out[2], alpha = out[3];
    });
}

CIColorFunction CIWhitePointAdjustFunction(const CIColor& white) {
    // The white's alpha takes no part; pixels keep their own.
    const float wr = float(white.red), wg = float(white.green), wb = float(white.blue);
    return eachPixel([=](float& r, float& g, float& b, float&) { r *= wr, g *= wg, b *= wb; });
}

CIImageRef CIColorInvert(const CIImageRef& image) {
    return CIApplyColorFunction(image, CIColorInvertFunction());
}

CIImageRef CIColorControls(const CIImageRef& image, double saturation, double brightness, double contrast) {
    return CIApplyColorFunction(image, CIColorControlsFunction(saturation, brightness, contrast));
}

CIImageRef CIExposureAdjust(const CIImageRef& image, double ev) {
    return CIApplyColorFunction(image, CIExposureAdjustFunction(ev));
}

CIImageRef CIGammaAdjust(const CIImageRef& image, double power) {
    return CIApplyColorFunction(image, CIGammaAdjustFunction(power));
}

CIImageRef CIColorMatrix(const CIImageRef& image, const CIVector& r, const CIVector& g, const CIVector& b,
                         const CIVector& a, const CIVector& bias) {
    return CIApplyColorFunction(image, CIColorMatrixFunction(r, g, b, a, bias));
}

CIImageRef CIWhitePointAdjust(const CIImageRef& image, const CIColor& white) {
    return CIApplyColorFunction(image, CIWhitePointAdjustFunction(white));
}

CIImageRef CISourceOverCompositing(const CIImageRef& image, const CIImageRef& background) {
    return combine(image, background, [](float* d, const float* s, const float* b) {
        // The colours are premultiplied, so the foreground is added as it is and just the
        // background is weighted. A stored 0.3 with alpha 0.5 over an opaque 0.8 gives 0.3 + 0.8 ×
        // 0.5 = 0.7.
        const float k = 1 - s[3];
        for (int i = 0; i < 4; ++i)
            d[i] = s[i] + b[i] * k;
    });
}

CIImageRef CIMaximumCompositing(const CIImageRef& image, const CIImageRef& background) {
    // Alpha is compared like the colours, so colour and alpha of a result pixel may come from
    // different images.
    return combine(image, background, [](float* d, const float* s, const float* b) {
        for (int i = 0; i < 4; ++i)
            d[i] = std::max(s[i], b[i]);
    });
}

CIImageRef CIMinimumCompositing(const CIImageRef& image, const CIImageRef& background) {
    // Alpha takes part as well, so where one image is fully transparent the result is transparent
    // too.
    return combine(image, background, [](float* d, const float* s, const float* b) {
        for (int i = 0; i < 4; ++i)
            d[i] = std::min(s[i], b[i]);
    });
}

CIImageRef CIMultiplyCompositing(const CIImageRef& image, const CIImageRef& background) {
    // The last two terms let each colour through where the other image is not opaque. Two opaque
    // values of 0.5 give 0.25; against a transparent pixel the first image's value stays as it is.
    return combine(image, background, [](float* d, const float* s, const float* b) {
        for (int i = 0; i < 3; ++i)
            d[i] = s[i] * b[i] + s[i] * (1 - b[3]) + b[i] * (1 - s[3]);
        d[3] = s[3] + b[3] - s[3] * b[3];
    });
}

CIImageRef CIGaussianBlur(const CIImageRef& input, double radius) {
    const CIImage& image = *orEmpty(input);
    // Written as a negation so that a NaN radius is caught along with zero and negative ones; the
    // input is returned unblurred.
    if (!(radius > 0) || image.pixels().empty())
        return orEmpty(input);
    // OpenCV's kernel reaches 4 radii each way and it filters through rows padded by that much; our result grows by
    // 3 radii each way. Both buffers must fit before any size becomes an int.
    const double reach = 2 * std::ceil(4 * radius) + 1;
    const double grown = image.isClamped() ? 0 : 2 * std::ceil(3 * radius);
    YKCheckWorkingBuffer(image.pixels().cols + grown, image.pixels().rows + grown, "Gaussian blur");
    YKCheckWorkingBuffer(image.pixels().cols + grown + reach, reach, "Gaussian blur");
    // Converted to int after the checks, which reject sizes that would not fit. The margin is
    // rounded up to whole pixels: radius 2.5 gives 8.
    const int margin = int(std::ceil(3 * radius));
    if (image.isClamped()) {
        cv::Mat out;
        // Repeating the border pixels matches the way a clamped image continues beyond its grid,
        // so its geometry can stay the same. The zero kernel size makes OpenCV derive it from the
        // radius.
        cv::GaussianBlur(image.pixels(), out, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
        return image.imageWithSameGeometry(std::move(out));
    }
    // The grid is widened before blurring so that the soft edge has room: 100 × 50 pixels with
    // radius 10 become 160 × 110.
    const CGRect grid = CGRectInset(image.gridRect(), -margin, -margin);
    cv::Mat out;
    cv::GaussianBlur(image.renderRegion(grid), out, cv::Size(0, 0), radius, radius, cv::BORDER_CONSTANT);
    return std::make_shared<CIImage>(std::move(out), grid.origin, CGRectInset(image.extent(), -margin, -margin), false,
                                     false);
}

CIImageRef CIGaussianGradient(const CGRect& extent, CGPoint center, double radius, const CIColor& color0,
                              const CIColor& color1) {
    return CIImage::imageWithExtent(extent, [&](cv::Mat& out, const CGRect& rect) {
        // With a third of the radius as sigma, the weight of color0 at the radius is exp(-4.5),
        // about 0.011.
        const double sigma = radius / 3.0; // the fade is essentially complete at the radius
        for (int y = 0; y < out.rows; ++y) {
            float* p = out.ptr<float>(y);
            // Rows are stored top first while y points up, and 0.5 moves to the pixel's centre.
            // With four rows from y 0, row 0 lies at 3.5 and row 3 at 0.5.
            const double wy = rect.origin.y + (out.rows - 1 - y) + 0.5 - center.y;
            for (int x = 0; x < out.cols; ++x, p += 4) {
                const double wx = rect.origin.x + x + 0.5 - center.x;
                // A radius of zero or less gives color1 everywhere and avoids dividing by a zero
                // sigma.
                const double f = radius > 0 ? std::exp(-(wx * wx + wy * wy) / (2 * sigma * sigma)) : 0.0;
                const double a = color1.alpha + (color0.alpha - color1.alpha) * f;
                // Colour and alpha are mixed in straight form and multiplied together afterwards,
                // as the stored pixels are premultiplied.
                const double rgb[3] = {color1.red + (color0.red - color1.red) * f,
                                       color1.green + (color0.green - color1.green) * f,
                                       color1.blue + (color0.blue - color1.blue) * f};
                for (int i = 0; i < 3; ++i)
                    p[i] = float(rgb[i] * a);
                p[3] = float(a);
            }
        }
    });
}

namespace {
CIImageRef areaReduce(const CIImageRef& input, const CGRect& extent, bool maximum) {
    const CIImage& image = *orEmpty(input);
    // Clipping to the image first keeps the area around it out of the result; transparent
    // surroundings would otherwise pull the minimum down to 0.
    const CGRect area = CGRectIntegral(CGRectIntersection(extent, image.extent()));
    // This pixel of zeros is the result when the area misses the image or is infinite.
    cv::Mat one(1, 1, CV_32FC4, cv::Scalar::all(0));
    if (!CGRectIsEmpty(area) && !CGRectIsInfinite(area)) {
        const cv::Mat pixels = image.renderRegion(area);
        std::vector<cv::Mat> planes;
        // minMaxLoc handles one channel at a time, hence the split. The four values may therefore
        // come from four different pixels.
        cv::split(pixels, planes);
        cv::Vec4f v;
        for (int i = 0; i < 4; ++i) {
            double lo, hi;
            cv::minMaxLoc(planes[i], &lo, &hi);
            v[i] = float(maximum ? hi : lo);
        }
        one.at<cv::Vec4f>(0, 0) = v;
    }
    return CIImage::imageWithPixels(one);
}
} // namespace

CIImageRef CIAreaMaximum(const CIImageRef& image, const CGRect& extent) {
    return areaReduce(image, extent, true);
}
CIImageRef CIAreaMinimum(const CIImageRef& image, const CGRect& extent) {
    return areaReduce(image, extent, false);
}

CIImageRef CILanczosScaleTransform(const CIImageRef& image, double scale, double aspectRatio) {
    return orEmpty(image)->imageByApplyingTransformLanczos(CGAffineTransformMakeScale(scale * aspectRatio, scale));
}

CIImageRef CIAffineClamp(const CIImageRef& image, const CGAffineTransform& transform) {
    // The order matters: clamping last repeats the edge of the transformed image, not that of the
    // original.
    return orEmpty(image)->imageByApplyingTransform(transform)->imageByClampingToExtent();
}

CIImageRef CIConstantColorGenerator(const CIColor& color) {
    return CIImage::imageWithColor(color);
}

CIImageRef CICrop(const CIImageRef& image, const CGRect& rectangle) {
    return orEmpty(image)->imageByCroppingToRect(rectangle);
}

CIImageRef CIAffineTransform(const CIImageRef& image, const CGAffineTransform& transform) {
    return orEmpty(image)->imageByApplyingTransform(transform);
}

CIImageRef CIMedianFilter(const CIImageRef& image) {
    if (!image)
        return nullptr;
    std::vector<cv::Mat> channels;
    cv::split(image->pixels(), channels);
    // Kernel size 3 is within what OpenCV's medianBlur accepts for float samples, which stops at
    // 5. Each channel is sorted on its own, so a result pixel can mix channels of different
    // neighbours.
    for (auto& channel : channels)
        cv::medianBlur(channel, channel, 3);
    cv::Mat out;
    cv::merge(channels, out);
    return image->imageWithSameGeometry(out);
}

CIImageRef CIDifferenceBlendMode(const CIImageRef& image, const CIImageRef& background) {
    if (!image || !background || image->isInfinite())
        return nullptr;
    // Rendering on the image's own grid gives absdiff two buffers of equal size; parts of the
    // background outside that grid are left out.
    const cv::Mat back = background->renderRegion(image->gridRect());
    cv::Mat out;
    cv::absdiff(image->pixels(), back, out);
    // Alpha composites like source-over: a + b − a·b.
    for (int y = 0; y < out.rows; ++y) {
        // absdiff has also subtracted the alphas, which would make two opaque pixels transparent.
        // This replaces that value: 1 and 1 give 1 + 1 - 1 = 1.
        auto* row = out.ptr<cv::Vec4f>(y);
        const auto* a = image->pixels().ptr<cv::Vec4f>(y);
        const auto* b = back.ptr<cv::Vec4f>(y);
        for (int x = 0; x < out.cols; ++x)
            row[x][3] = a[x][3] + b[x][3] - a[x][3] * b[x][3];
    }
    return image->imageWithSameGeometry(out);
}

CIImageRef CIAreaAverage(const CIImageRef& image, const CGRect& extent) {
    // The rectangle is rounded outwards but not clipped to the image, so its pixels beyond the
    // image count in the mean too, unlike in areaReduce.
    const CGRect rect = CGRectIntegral(extent);
    if (!image || CGRectIsEmpty(rect) || CGRectIsInfinite(rect))
        return nullptr;
    // Averaging premultiplied pixels weights each colour by its alpha, so transparent pixels do
    // not tint the result.
    const cv::Scalar mean = cv::mean(image->renderRegion(rect));
    cv::Mat pixel(1, 1, CV_32FC4, cv::Scalar(mean[0], mean[1], mean[2], mean[3]));
    return CIImage::imageWithPixels(pixel);
}

// The whites map: where the paper of a photographed page is white, and how white it looks there.
#include "NSException.h"
#include "PVBackgroundFilter.h"
#include "PVThinPlateSpline.h"
#include "YKDebug.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

using PVBackgroundFilterNS::Candidate;

namespace {

constexpr int kTile = 16;
constexpr int kRunLength = 5;
constexpr float kRegularisation = 0.1f;

// Lets unique_ptr release the spline through its own destroy function on every exit, exceptions
// included.
struct SplineDeleter {
    void operator()(PVThinPlateSplineNS::ThinPlateSplineBase* s) const { PVThinPlateSplineDestroy(s); }
};

/// Reads pixels of an 8-bit A R G B adapter as candidates.
struct ARGBPixels {
    const PVImageAdapter& image;
    Candidate at(int32_t x, int32_t y) const {
        // Widened to 64 bits before multiplying, so offsets in large images don't overflow. Byte 0
        // of each pixel is alpha and is skipped.
        const uint8_t* p = static_cast<const uint8_t*>(image.imageData()) + uint64_t(y) * image.bytesPerRow() +
                           4 * uint64_t(x);
        const int R = p[1], G = p[2], B = p[3];
        Candidate c;
        c.r = R / 255.0f, c.g = G / 255.0f, c.b = B / 255.0f;
        c.luma = float((0.3 * R + 0.59 * G + 0.11 * B) / 255.0);
        // Spread between the strongest and weakest channel, 0 for pure grey: (200, 180, 170) gives
        // 30 / 255, about 0.12.
        c.chroma = float(std::max({R, G, B}) - std::min({R, G, B})) / 255.0f;
        c.x = x, c.y = y;
        return c;
    }
};

bool feed(PVBackgroundFilterNS::Accumulator& a, const Candidate& c) {
    const float sample[2] = {c.luma, c.chroma};
    return a.accumulate(sample);
}

/// Runs of five along the tile's scan row, each followed down its middle column; the middle of every vertical
/// run of five becomes a candidate.
std::vector<Candidate> tileCandidates(const ARGBPixels& pixels, int32_t w, int32_t h, int32_t tc, int32_t tr) {
    std::vector<Candidate> found;
    // Tiles at the right and bottom edges are cut to the image. One narrower than 5 pixels or
    // lower than 8 rows yields no candidate, since neither run can reach its length there.
    const int32_t th = std::min(kTile, h - kTile * tr), tw = std::min(kTile, w - kTile * tc);
    PVBackgroundFilterNS::Accumulator horizontal, vertical;
    const int32_t scanRow = kTile * tr + std::min(8, th - 1);
    for (int32_t i = 0; i < tw; ++i) {
        const int32_t x = kTile * tc + i;
        if (!feed(horizontal, pixels.at(x, scanRow)) || horizontal.count != kRunLength)
            continue;
        // The run covers x - 4 to x, so x - 2 is its middle.
        const int32_t column = x - 2;
        // The previous column may have ended in the middle of a run, which must not carry over
        // into this one.
        vertical.count = 0;
        // Ten rows, 3 to 12, leave room for at most two vertical runs per column.
        for (int32_t v = std::min(3, th); v < std::min(13, th); ++v) {
            const int32_t y = kTile * tr + v;
            if (feed(vertical, pixels.at(column, y)) && vertical.count == kRunLength) {
                found.push_back(pixels.at(column, y - 2));
                vertical.count = 0;
            }
        }
        horizontal.count = 0;
    }
    return found;
}

} // namespace

// Adds a sample to the current run if it is bright and nearly colourless, and returns whether it
// joined. Samples are compared with the run's first luma, not the previous one, so a slow gradient
// can't drift more than 15 grey levels. A sample that breaks the run does not start the next one;
// counting resumes with the sample after it.
bool PVBackgroundFilterNS::Accumulator::accumulate(const float* sample) {
    const float luma = sample[0], chroma = sample[1];
    if (double(luma) > 0.15 && double(chroma) < 0.3) {
        if (count == 0) {
            first = luma;
        } else if (!(std::fabs(luma - first) < 15.0 / 255.0)) {
            count = 0;
            return false;
        }
        last = luma;
        ++count;
        return true;
    }
    count = 0;
    return false;
}

void PVBackgroundFilter::getIlluminanceMapsForSource(const PVImageAdapter& source,
                                                     PVImageAdapterRef* whitesAdapter) const {
    if (source.componentsPerPixel() != 4 || source.bitsPerComponent() != 8)
        NSException::raise(NSInvalidArgumentException, "src.componentsPerPixel != 4 || src.bitsPerComponent != 8");
    if (source.width() == 0 || source.height() == 0)
        NSException::raise(NSInvalidArgumentException, "w == 0 || h == 0");
    // Keeps the rounding up to whole tiles below within int32.
    if (source.width() > INT32_MAX - kTile || source.height() > INT32_MAX - kTile)
        NSException::raise(NSInvalidArgumentException, "w > INT32_MAX || h > INT32_MAX");
    const auto w = int32_t(source.width()), h = int32_t(source.height());

    // Closing: a 3 × 3 maximum then minimum over all four channels; pixels outside the image take no part.
    cv::Mat pixels = source.cvMat();
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    // Closing fills dark strokes thinner than the kernel, so they interrupt fewer runs. Candidates
    // are later read from `source`, not from `pixels`, so the result matters only through storage
    // the two share.
    cv::dilate(pixels, pixels, kernel);
    cv::erode(pixels, pixels, kernel);

    // Rounded up so a partial tile still gets a map pixel: 100 pixels make 7 columns, the last 4
    // pixels wide.
    const int32_t columns = (w + kTile - 1) / kTile, rows = (h + kTile - 1) / kTile;
    const ARGBPixels reader{source};
    std::vector<std::vector<Candidate>> tiles;
    tiles.reserve(size_t(columns) * size_t(rows));
    for (int32_t tr = 0; tr < rows; ++tr)
        for (int32_t tc = 0; tc < columns; ++tc)
            tiles.push_back(tileCandidates(reader, w, h, tc, tr));

    float lumaSum = 0, lumaSquares = 0, chromaSum = 0, chromaSquares = 0;
    size_t n = 0;
    for (const auto& list : tiles)
        for (const auto& c : list) {
            lumaSum += c.luma, lumaSquares += c.luma * c.luma;
            chromaSum += c.chroma, chromaSquares += c.chroma * c.chroma;
            ++n;
        }
    float lumaMean = 0, chromaMean = 0, lumaDeviation = 0, chromaDeviation = 0;
    if (n > 0) {
        lumaMean = lumaSum / float(n), chromaMean = chromaSum / float(n);
        // Rounding can push the difference slightly below zero when the values are nearly equal,
        // and the square root would then be NaN.
        lumaDeviation = std::sqrt(std::max(0.0f, lumaSquares / float(n) - lumaMean * lumaMean));
        chromaDeviation = std::sqrt(std::max(0.0f, chromaSquares / float(n) - chromaMean * chromaMean));
    }
    YKLogVerbose("Mean: Luma={:f} Chroma={:f}", lumaMean, chromaMean);
    YKLogVerbose("Stdev: Luma={:f} Chroma={:f}", lumaDeviation, chromaDeviation);

    std::unique_ptr<PVThinPlateSplineNS::ThinPlateSplineBase, SplineDeleter> spline(PVThinPlateSplineCreate(2));
    size_t points = 0;
    // Each tile gives at most one point, its first candidate within two standard deviations in
    // both luma and chroma. The comparison is strict, so a deviation of 0 lets none through.
    for (const auto& list : tiles)
        for (const auto& c : list)
            if (std::fabs(c.luma - lumaMean) < 2 * lumaDeviation &&
                std::fabs(c.chroma - chromaMean) < 2 * chromaDeviation) {
                // Positions are in tile units, matching the whole-number (u, v) used for
                // evaluation below: pixel 40 lies at 2.5.
                const float position[2] = {c.x * 0.0625f, c.y * 0.0625f};
                const float values[3] = {c.r * 255, c.g * 255, c.b * 255};
                PVThinPlateSplineAddPoint(spline.get(), position, values);
                ++points;
                break;
            }
    if (points > 0)
        PVThinPlateSplineSolve(spline.get(), kRegularisation);

    // One pixel per tile, with R first and alpha last, unlike the source's A R G B order.
    const PVImageAdapterRef map = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(
        uint64_t(columns), uint64_t(rows), 4 * uint64_t(columns), 8, 4, kPVImageFormat_32RGBA);
    map->setColorspace(source.colorspace());
    for (int32_t v = 0; v < rows; ++v) {
        uint8_t* row = static_cast<uint8_t*>(map->imageData()) + uint64_t(v) * map->bytesPerRow();
        for (int32_t u = 0; u < columns; ++u) {
            // Stays plain white when no point was added, as the spline is then neither solved nor
            // evaluated.
            float rgb[3] = {255, 255, 255};
            if (points > 0) {
                const float position[2] = {float(u), float(v)};
                PVThinPlateSplineEvaluate(spline.get(), position, rgb);
            }
            // The fitted surface can leave the 0-255 range between and beyond its points, and
            // converting such a float to a byte would be undefined.
            for (int c = 0; c < 3; ++c)
                row[4 * u + c] = uint8_t(rgb[c] > 0 ? std::min(rgb[c], 255.0f) : 0.0f); // NaN gives 0
            row[4 * u + 3] = 255;
        }
    }
    if (whitesAdapter)
        *whitesAdapter = map;
}

/*
 * Counts the 256 levels of an 8-bit bitmap and derives the mean and the peak from the counts.
 * updateFromRep() and setBins() both replace the bins and then run updateStats(), which refreshes
 * those figures and calls the observer. cumulativeHistogram() prepares the counts that
 * monotonicReverseSearch() can search. For drawing, outlineInRect() scales the bins by the stored
 * peak, and drawInRect() rasterises that outline with OpenCV.
 */
#include "YKHistogram.h"

#include "NSColor.h"
#include "NSException.h"
#include "YKBitmapPixels.h"
#include "YKDebug.h"

#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

YKHistogram::YKHistogram(const NSBitmapImageRep* rep) {
    if (rep)
        updateFromRep(*rep);
}

void YKHistogram::updateFromRep(const NSBitmapImageRep& rep) {
    if (rep.samplesPerPixel() != 1 || rep.bitsPerSample() != 8 || rep.isFloat())
        NSException::raise(NSInvalidArgumentException, "histogram needs one 8-bit sample per pixel");
    // Counted apart from bins_, which keep the previous counts until the pass is complete.
    Bins counts{};
    for (int y = 0; y < rep.pixelsHigh(); ++y) {
        const uint8_t* row = rep.rowAt(y);
        for (int x = 0; x < rep.pixelsWide(); ++x)
            ++counts[row[x]];
    }
    bins_ = counts;
    updateStats();
}

void YKHistogram::setBins(const Bins& bins) {
    bins_ = bins;
    updateStats();
}

void YKHistogram::updateStats() {
    uint64_t total = 0, weighted = 0, maxCount = 0;
    uint8_t maxVal = 0;
    for (int i = 0; i < 256; ++i) {
        total += bins_[i];
        weighted += uint64_t(i) * bins_[i];
        // Strictly greater, so among equally full bins the lowest level is the peak.
        if (bins_[i] > maxCount)
            maxCount = bins_[i], maxVal = uint8_t(i);
    }
    // Without counts there is no mean to divide for: the earlier figures stay and the observer is
    // not called.
    if (total == 0)
        return;
    // Integer division rounds down: one pixel each at levels 10 and 13 gives 23 / 2 = 11.
    meanValue_ = uint8_t(weighted / total);
    maxVal_ = maxVal;
    maxCount_ = maxCount;
    if (observer_)
        observer_(*this);
    YKLogVerbose("mean val: {}, max count: {}, max val: {}", int(meanValue_), maxCount_, int(maxVal_));
}

std::shared_ptr<YKHistogram> YKHistogram::cumulativeHistogram() const {
    auto cumulative = std::make_shared<YKHistogram>();
    uint64_t sum = 0;
    // Sums from the top, so bin i holds the number of pixels at level i or above and bin 0 holds
    // the total.
    for (int i = 255; i >= 0; --i) {
        sum += bins_[i];
        cumulative->bins_[i] = sum;
    }
    return cumulative;
}

// Expects counts that never fall from level 255 down to 0, as cumulativeHistogram() makes them. It
// finds the first level whose count exceeds n and interpolates towards the level above. With 10 at
// level 200, 30 at level 199 and n = 15, the result is 199 + 15 / 20 = 199.75. The result can
// reach 256, and is 0 when no bin exceeds n.
double YKHistogram::monotonicReverseSearch(uint64_t n) const {
    uint64_t previous = 0;
    for (int i = 255; i >= 0; --i) {
        const uint64_t bin = bins_[i];
        // This condition also ensures that bin is greater than previous, so the unsigned
        // differences cannot wrap and the divisor is not 0.
        if (previous <= n && n < bin)
            return i + double(bin - n) / double(bin - previous);
        previous = bin;
    }
    return 0;
}

std::vector<CGPoint> YKHistogram::outlineInRect(const CGRect& rect, bool useLog) const {
    const auto height = [useLog](uint64_t count) {
        // The offset of 1000 makes an empty bin exactly 0 high, where a plain logarithm would be
        // minus infinity; a count of 9000 gives 4 - 3 = 1.
        return useLog ? std::log10(double(count) + 1000.0) - 3.0 : double(count);
    };
    const double top = height(maxCount_);
    // A histogram without counts has no scale: draw it flat instead of dividing by zero.
    const double scale = top > 0 ? rect.size.height / top : 0.0;
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width;
    std::vector<CGPoint> points;
    points.reserve(259);
    // The outline starts and ends on the base line, so closing the polygon draws its bottom edge.
    // The added 0.5 puts the points on pixel centres, with y growing upwards.
    points.push_back({std::floor(x) + 0.5, std::floor(y) + 0.5});
    for (int i = 0; i < 256; ++i)
        points.push_back({std::floor(w / 256.0 * i + x) + 0.5, std::floor(scale * height(bins_[i]) + y) + 0.5});
    points.push_back({std::floor(x + w) + 0.5, std::floor(y) + 0.5});
    return points;
}

void YKHistogram::drawInRect(const CGRect& rect, bool useLog, NSBitmapImageRep& target) const {
    const NSColor white(1, 1, 1, 1), lightGrey(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1);
    drawInRect(rect, useLog, target, &white, &lightGrey);
}

void YKHistogram::drawInRect(const CGRect& rect, bool useLog, NSBitmapImageRep& target, const NSColor* strokeColor,
                             const NSColor* fillColor) const {
    if (target.bitsPerPixel() != 32 || target.bitsPerSample() != 8)
        NSException::raise(NSInvalidArgumentException, "histogram drawing needs an 8-bit four-sample bitmap");
    cv::Mat canvas = YKBitmapAsMat(target);
    std::vector<cv::Point> polygon;
    const double scale = 16; // sub-pixel precision of the rasteriser (4 fractional bits)
    // Takes the half pixel off again, since OpenCV has pixel centres at whole coordinates, and
    // flips y because row 0 is the top. In a bitmap 100 pixels high, y = 0.5 becomes row 99,
    // stored as 99 * 16 = 1584. The scale must match the shift of 4 passed to both drawing calls.
    for (const CGPoint& p : outlineInRect(rect, useLog))
        polygon.emplace_back(int(std::lround((p.x - 0.5) * scale)),
                             int(std::lround((target.pixelsHigh() - 1 - (p.y - 0.5)) * scale)));
    const auto colour = [&target](const NSColor& c) {
        const double v[4] = {c.redComponent() * 255, c.greenComponent() * 255, c.blueComponent() * 255,
                             c.alphaComponent() * 255};
        // OpenCV writes the channels in memory order, so the alpha value has to stand where the
        // bitmap keeps it.
        return target.isAlphaFirst() ? cv::Scalar(v[3], v[0], v[1], v[2]) : cv::Scalar(v[0], v[1], v[2], v[3]);
    };
    const std::vector<std::vector<cv::Point>> shapes{polygon};
    // Filled before the outline is drawn, or the fill would cover the line. A null colour leaves
    // out its part.
    if (fillColor)
        cv::fillPoly(canvas, shapes, colour(*fillColor), cv::LINE_8, 4);
    if (strokeColor)
        cv::polylines(canvas, shapes, true, colour(*strokeColor), 1, cv::LINE_8, 4);
}

std::string YKHistogram::description() const {
    // Large enough for both forms: a bin line has at most 11 characters of label, 20 of number and
    // the line break.
    char line[64];
    std::snprintf(line, sizeof line, "YKHistogram 0x%zx\n", reinterpret_cast<size_t>(this));
    std::string text = line;
    for (int i = 0; i < 256; ++i) {
        std::snprintf(line, sizeof line, "bin[%d] = %lld\n", i, static_cast<long long>(bins_[i]));
        text += line;
    }
    return text;
}

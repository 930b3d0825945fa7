#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSColor;

/// The 256-bin histogram of an 8-bit single-channel bitmap, with its mean, most frequent value and that value's
/// count.
class YKHistogram {
public:
    using Bins = std::array<uint64_t, 256>;

    /// All bins 0 and statistics 0; with a bitmap, counted from it (updateFromRep).
    YKHistogram() = default;
    explicit YKHistogram(const NSBitmapImageRep* rep);

    /// Counts the bitmap's pixels (rows read at its bytesPerRow) and updates the statistics. The bitmap must
    /// hold one 8-bit sample per pixel; other layouts raise NSInvalidArgumentException.
    void updateFromRep(const NSBitmapImageRep& rep);
    void setBins(const Bins& bins);
    const Bins& bins() const { return bins_; }
    uint64_t binAtIndex(uint8_t index) const { return bins_[index]; }

    /// Mean (integer, truncated), most frequent value (the lowest of equals) and its count. With no pixels at all
    /// the statistics keep their previous values.
    void updateStats();
    uint8_t meanValue() const { return meanValue_; }
    uint8_t maxVal() const { return maxVal_; }
    uint64_t maxCount() const { return maxCount_; }
    /// Called after the statistics changed (the mean value's observers).
    void setMeanValueObserver(std::function<void(const YKHistogram&)> observer) { observer_ = std::move(observer); }

    /// Bin i holds the sum of bins i…255 of this one; its statistics are left at 0.
    std::shared_ptr<YKHistogram> cumulativeHistogram() const;
    /// On a cumulative histogram: the value above which n pixels lie, interpolated inside the bin; 0 when no bin
    /// qualifies (n at or above the total).
    double monotonicReverseSearch(uint64_t n) const;

    /// The closed outline of the drawing in the rectangle (y up): the bottom-left corner, one point per bin at
    /// pixel centres, the bottom-right corner. Heights are scaled to the largest count (log10(count + 1000) − 3
    /// on both with useLog); a histogram without counts lies flat on the bottom edge.
    std::vector<CGPoint> outlineInRect(const CGRect& rect, bool useLog) const;
    /// Draws the outline filled and stroked into an 8-bit RGBA or A R G B bitmap (y up, so the bottom row of the
    /// rectangle is the bitmap's last row); a null colour is not drawn. Defaults: light grey fill, white stroke.
    void drawInRect(const CGRect& rect, bool useLog, NSBitmapImageRep& target) const;
    void drawInRect(const CGRect& rect, bool useLog, NSBitmapImageRep& target, const NSColor* strokeColor,
                    const NSColor* fillColor) const;

    /// "YKHistogram 0x…" and a line "bin[i] = count" for each bin.
    std::string description() const;

private:
    Bins bins_{};
    uint64_t maxCount_ = 0;
    uint8_t maxVal_ = 0;
    uint8_t meanValue_ = 0;
    std::function<void(const YKHistogram&)> observer_;
};

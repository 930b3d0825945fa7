#pragma once
#include "CGGeometry.h"
#include "PVImageAdapter.h"

#include <memory>
#include <optional>
#include <vector>

class NSBitmapImageRep;

/// Options of the tiled method (3); the other methods ignore them.
struct PVDistanceMapOptions {
    /// Only this region of the source is read and of the destination written; made integral and clipped to the
    /// source. Its y counts rows from the top row of the buffer.
    std::optional<CGRect> computationExtent;
    /// For an 8-bit destination: +stop maps to grey 0 and −stop to 255 instead of the other way round.
    std::optional<bool> negateDistance;
};

/// Turns an 8-bit grey mask into a signed distance map, positive on the bright side and negative on the dark
/// side, by one of four methods: 0 chamfer (5 × 5, steps × pixel length), 1 anti-aliased Euclidean transform
/// (pixels × pixel length), 2 fast marching (pixels ÷ pixel length, up to the stop length), 3 fast marching in
/// 512 × 512 tiles on up to 8 threads (pixels, up to the stop length). Long calls block their caller.
class PVDistanceMapMaker {
public:
    int32_t method() const { return method_; }
    void setMethod(int32_t method) { method_ = method; }
    /// 0 or less: 1 / sqrt(width² + height²) of the source, so that the diagonal has length 1.
    float pixelLength() const { return pixelLength_; }
    void setPixelLength(float length) { pixelLength_ = length; }
    /// 0 or less: no limit.
    float stopLength() const { return stopLength_; }
    void setStopLength(float length) { stopLength_ = length; }
    /// Kept for callers; no method reads it.
    bool dualWay() const { return dualWay_; }
    void setDualWay(bool dualWay) { dualWay_ = dualWay; }

    /// The pixel length a source of this size is measured with.
    float effectivePixelLength(uint64_t width, uint64_t height) const;

    /// Fills the destination (the source's size). Methods 0 to 2 need an 8LUM source and a 32LUMFloat
    /// destination (padded rows are fine); method 3 an 8LUM source and writes 32LUMFloat or, with a stop length,
    /// 8LUM destinations, and leaves other formats unchanged. Another method number leaves the destination as it
    /// was. Every refusal raises before anything is written.
    void processSourceAdapter(const PVImageAdapter& source, const PVImageAdapter& destination,
                              const PVDistanceMapOptions& options = {}) const;
    /// A new 32-bit float grey bitmap (device white, packed rows) holding the map of an 8-bit grey bitmap.
    std::shared_ptr<NSBitmapImageRep>
    computeDistanceMapFromImage(const std::shared_ptr<NSBitmapImageRep>& image) const;

    /// One tile of method 3 and the window solved for it, relative to the extent's origin.
    struct Tile {
        int32_t column, row;
        int32_t x, y, width, height;
        int32_t windowX, windowY, windowWidth, windowHeight;
    };
    /// The tiles of a W × H extent with margin m, row by row.
    static std::vector<std::vector<Tile>> tilesForExtent(int32_t width, int32_t height, int32_t margin);
    /// ceil(stopLength) within 1 … the larger side: a window never shrinks below its tile, and never grows past
    /// the extent. Without a stop length (0 or less) it is the larger side: distances then reach across the whole
    /// extent, which is solved once.
    int32_t marginForExtent(int32_t width, int32_t height) const;

private:
    void processTiled(const PVImageAdapter& source, const PVImageAdapter& destination,
                      const PVDistanceMapOptions& options, float stop) const;

    int32_t method_ = 0;
    float pixelLength_ = 0;
    float stopLength_ = 0;
    bool dualWay_ = false;
};

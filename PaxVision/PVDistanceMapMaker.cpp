/*
 * Checks a mask and its destination, then hands them to one of four distance solvers. The first
 * three work on the whole image at once, with packed copies made where a solver needs rows without
 * padding. The fourth cuts the extent into tiles, solves each on a window widened by a margin, and
 * copies only the tile's own part out. Tiles of one row run in parallel and write separate
 * rectangles of the destination, while the settings are only read. computeDistanceMapFromImage
 * wraps bitmaps in adapters and goes through the same path.
 */
#include "PVDistanceMapMaker.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PVAntialiasedDistanceTransform.h"
#include "PVChamferDistance.h"
#include "FMFastMarching.h"
#include "PaxVisionFMS.h"
#include "YKDebug.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr int32_t kTileSize = 512;
constexpr int kMaxTileThreads = 8;

/// The source's bytes with packed rows: the adapter's own when they are, else a copy.
const uint8_t* packedBytes(const PVImageAdapter& a, std::vector<uint8_t>& copy) {
    const uint64_t w = a.width(), h = a.height();
    // The result points either into the adapter's data or into `copy`, so both must outlive its
    // use.
    if (a.bytesPerRow() == w)
        return static_cast<const uint8_t*>(a.imageData());
    copy.resize(w * h);
    for (uint64_t y = 0; y < h; ++y)
        std::memcpy(copy.data() + y * w, static_cast<const uint8_t*>(a.imageData()) + y * a.bytesPerRow(), w);
    return copy.data();
}

/// Runs `fill` on packed float rows: the destination's own when they are, else a buffer copied in afterwards.
template <class F> void withPackedFloats(const PVImageAdapter& a, F&& fill) {
    const uint64_t w = a.width(), h = a.height();
    if (a.bytesPerRow() == 4 * w) {
        fill(static_cast<float*>(a.imageData()));
        return;
    }
    // The destination is touched only after `fill` returns, so an exception from it leaves a
    // padded destination unchanged.
    std::vector<float> buffer(w * h);
    fill(buffer.data());
    for (uint64_t y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(a.imageData()) + y * a.bytesPerRow(), buffer.data() + y * w, 4 * w);
}

bool isGrey8(const PVImageAdapter& a) {
    return a.format() == kPVImageFormat_8LUM && a.bitsPerComponent() == 8 && a.componentsPerPixel() == 1;
}

bool isFloat32(const PVImageAdapter& a) {
    return a.format() == kPVImageFormat_32LUMFloat && a.bitsPerComponent() == 32 && a.componentsPerPixel() == 1;
}

} // namespace

float PVDistanceMapMaker::effectivePixelLength(uint64_t width, uint64_t height) const {
    // The comparison is false for NaN too, which therefore also selects the diagonal. A 300 × 400
    // source then gets 1 / 500 = 0.002.
    if (pixelLength_ > 0)
        return pixelLength_;
    return 1.0f / std::sqrt(float(width) * float(width) + float(height) * float(height));
}

int32_t PVDistanceMapMaker::marginForExtent(int32_t width, int32_t height) const {
    // Without a stop length a distance may reach across the whole extent, and so must every window: a tile solved
    // on its own pixels knows nothing of an edge beyond it.
    if (!(stopLength_ > 0))
        return std::max(width, height);
    // The minimum is taken in double before the conversion, because a huge stop length would not
    // fit int32_t. A stop of 10.2 gives a margin of 11 on an extent at least that large.
    return int32_t(std::min(std::ceil(double(stopLength_)), double(std::max(width, height))));
}

std::vector<std::vector<PVDistanceMapMaker::Tile>> PVDistanceMapMaker::tilesForExtent(int32_t W, int32_t H,
                                                                                        int32_t m) {
    std::vector<std::vector<Tile>> rows;
    // Rounds up so that a partial tile at the end counts: a width of 1100 gives 1611 / 512 = 3
    // columns, the last one 76 pixels wide.
    const int32_t columns = (W + kTileSize - 1) / kTileSize, rowCount = (H + kTileSize - 1) / kTileSize;
    for (int32_t r = 0; r < rowCount; ++r) {
        std::vector<Tile> row;
        for (int32_t c = 0; c < columns; ++c) {
            Tile t{};
            t.column = c, t.row = r;
            t.x = kTileSize * c, t.y = kTileSize * r;
            t.width = std::min(kTileSize, W - t.x), t.height = std::min(kTileSize, H - t.y);
            t.windowX = std::max(0, t.x - m), t.windowY = std::max(0, t.y - m);
            // With W = 1100 and m = 20, the tile at x = 512 gets the window from 492 with width
            // 552, and the tile at 1024 the window from 1004 with width min(552, 96) = 96. A
            // window cut at the left keeps its full width, so the first tile's reaches 40 pixels
            // past the tile instead of 20.
            t.windowWidth = std::min(kTileSize + 2 * m, W - t.windowX);
            t.windowHeight = std::min(kTileSize + 2 * m, H - t.windowY);
            row.push_back(t);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void PVDistanceMapMaker::processSourceAdapter(const PVImageAdapter& src, const PVImageAdapter& dst,
                                              const PVDistanceMapOptions& options) const {
    const uint64_t w = src.width(), h = src.height();
    if (w != dst.width() || h != dst.height())
        NSException::raise(NSInvalidArgumentException, "srcA.width != dstA.width || srcA.height != dstA.height");
    // The cast turns negative numbers into large ones, so a single comparison rejects both sides
    // of the range. The size check above has already run by then, so mismatched sizes raise even
    // for an unknown method.
    if (uint32_t(method_) > 3)
        return;
    if (std::isinf(pixelLength_))
        NSException::raise(NSInvalidArgumentException, "isinf(pixelLength)");
    const float pl = effectivePixelLength(w, h);
    // FLT_MAX stands for no limit towards the solvers; processTiled tests for it indirectly when
    // the destination is grey.
    const float s = stopLength_ > 0 ? stopLength_ : FLT_MAX;
    if (!isGrey8(src))
        NSException::raise(NSInvalidArgumentException, "src.format != kPVImageFormat_8LUM");
    if (w == 0 || h == 0)
        return;
    // Each side is tested first, so the product of the two 64-bit values cannot overflow when it
    // is computed.
    if (w > INT32_MAX || h > INT32_MAX || w * h > 0x3FFFFFFF)
        NSException::raise(NSInvalidArgumentException, "src.width * src.height > 0x3FFFFFFF");
    const auto W = int32_t(w), H = int32_t(h);
    // The tiled method branches off before the float check because it also accepts an 8-bit
    // destination. It takes no pixel length, so its distances stay in pixels.
    if (method_ == 3) {
        processTiled(src, dst, options, s);
        return;
    }
    if (!isFloat32(dst))
        NSException::raise(NSInvalidArgumentException, "dst.format != kPVImageFormat_32LUMFloat");

    switch (method_) {
    case 0:
        PVChamferDistanceMap(static_cast<const uint8_t*>(src.imageData()), src.bytesPerRow(), W, H,
                             static_cast<float*>(dst.imageData()), dst.bytesPerRow(), pl);
        break;
    case 1: {
        // The transform works with int16_t arrays, whose largest value is 32767.
        if (w >= 32768 || h >= 32768)
            NSException::raise(NSInvalidArgumentException, "w >= 32768 || h >= 32768");
        std::vector<uint8_t> copy;
        const uint8_t* image = packedBytes(src, copy);
        std::vector<uint8_t> inverse(w * h);
        // Inverting the grey values lets the same transform measure the other side of the edge;
        // grey 200 becomes 55.
        for (uint64_t i = 0; i < w * h; ++i)
            inverse[i] = uint8_t(255 - image[i]);
        std::vector<int16_t> ox(w * h), oy(w * h);
        std::vector<float> inside(w * h);
        withPackedFloats(dst, [&](float* out) {
            // The two runs share ox and oy as work space, so they have to follow one another.
            // Their distances go to separate buffers, since the subtraction below needs both.
            PVAntialiasedDistanceTransform(image, W, H, ox.data(), oy.data(), inside.data(), pl);
            PVAntialiasedDistanceTransform(inverse.data(), W, H, ox.data(), oy.data(), out, pl);
            for (uint64_t i = 0; i < w * h; ++i)
                out[i] -= inside[i];
        });
        break;
    }
    case 2: {
        std::vector<uint8_t> copy;
        const uint8_t* image = packedBytes(src, copy);
        withPackedFloats(dst, [&](float* out) { PVFastMarchingDistanceMap(image, W, H, out, pl, s); });
        break;
    }
    default:
        break;
    }
}

void PVDistanceMapMaker::processTiled(const PVImageAdapter& src, const PVImageAdapter& dst,
                                      const PVDistanceMapOptions& options, float s) const {
    const bool negate = options.negateDistance.value_or(false);
    int32_t ox = 0, oy = 0, W = int32_t(src.width()), H = int32_t(src.height());
    if (options.computationExtent) {
        const CGRect& e = *options.computationExtent;
        const bool isNull = std::isnan(e.origin.x) || std::isnan(e.origin.y) || std::isnan(e.size.width) ||
                            std::isnan(e.size.height);
        // A rectangle with a NaN becomes the zero rectangle, which keeps NaN out of the rounding,
        // the intersection and the later integer conversions.
        const CGRect inr = isNull ? CGRectZero : CGRectIntersection(CGRectIntegral(e), src.bounds());
        if (CGRectIsEmpty(inr) || CGRectIsInfinite(inr) || isNull)
            NSException::raise(NSInvalidArgumentException,
                               "CGRectIsEmpty(inr) || CGRectIsInfinite(inr) || CGRectIsNull(inr)");
        ox = int32_t(inr.origin.x), oy = int32_t(inr.origin.y);
        W = int32_t(inr.size.width), H = int32_t(inr.size.height);
    }
    const bool toFloat = isFloat32(dst), toGrey = isGrey8(dst);
    // Without a stop length the grey ramp would span 2 × FLT_MAX, which is infinite: nothing to map from.
    if (toGrey && !std::isfinite(2 * s))
        NSException::raise(NSInvalidArgumentException, "dst.format == kPVImageFormat_8LUM && !isfinite(2 * stop)");
    // Negating swaps the ends of the grey ramp and leaves the distances alone, so it has no effect
    // on a float destination. With a stop of 20, maxFloat becomes -20 and minFloat 20.
    const float v = negate ? -s : s;
    const int32_t m = marginForExtent(W, H);

    // The signed distances of one window of the extent (in row coordinates), in pixels.
    auto solveWindow = [&](int32_t x, int32_t y, int32_t width, int32_t height) {
        const CGRect window = CGRectMake(ox + x, oy + y, width, height);
        const PVImageAdapterRef bytes = src.imageAdapterByCopyingRect(src.flippedRect(window));
        PVImageAdapterRef floats = PVImageAdapter::imageAdapterWithAllocatedDataForWidth(
            uint64_t(width), uint64_t(height), 4 * uint64_t(width), 32, 1, kPVImageFormat_32LUMFloat);
        FMSSignedDistanceMap(static_cast<const uint8_t*>(bytes->imageData()), width, height,
                             static_cast<float*>(floats->imageData()), s);
        return floats;
    };
    // When every tile's window is the whole extent (no stop length, or one as long as the extent), the extent is
    // solved once and the tiles are cut from it.
    const auto rows = tilesForExtent(W, H, m);
    // For a 700 × 600 extent without a stop length the margin is 700, so even the tile at x = 512
    // has a window from 0 with width min(1912, 700) = 700. Solving it once per tile would repeat
    // the same work four times.
    const bool everyWindowWhole = std::all_of(rows.begin(), rows.end(), [&](const auto& row) {
        return std::all_of(row.begin(), row.end(), [&](const Tile& t) {
            return t.windowX == 0 && t.windowY == 0 && t.windowWidth == W && t.windowHeight == H;
        });
    });
    PVImageAdapterRef wholeExtent;
    if (everyWindowWhole)
        wholeExtent = solveWindow(0, 0, W, H);

    auto runTile = [&](const Tile& t) {
        YKLogVerbose("processing tile: {} {}", t.column, t.row);
        const PVImageAdapterRef floats =
            wholeExtent ? wholeExtent : solveWindow(t.windowX, t.windowY, t.windowWidth, t.windowHeight);
        // `from` is relative to the window and `to` to the whole destination. A tile at x = 512
        // with a window from 492 starts at column 20 of its floats. For the shared whole extent
        // the window origin is 0, so the tile's own position serves.
        const CGRect from = CGRectMake(t.x - t.windowX, t.y - t.windowY, t.width, t.height);
        const CGRect to = CGRectMake(ox + t.x, oy + t.y, t.width, t.height);
        if (toFloat) {
            dst.copyRect(from, *floats, to);
        } else if (toGrey) {
            PVImageOptions o;
            // The conversion already runs inside a tile worker, on a rectangle of at most 512 ×
            // 512.
            o.noTiling = true;
            o.maxFloat = v;
            o.minFloat = -v;
            dst.convertRect(from, *floats, to, o);
        }
    };

    // One row of tiles at a time, on at most 8 threads; the row is drained before its first failure is rethrown.
    for (const auto& row : rows) {
        std::atomic<size_t> next{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        auto worker = [&] {
            // The atomic increment gives each index to exactly one worker, so no two threads write
            // the same tile.
            for (size_t i = next++; i < row.size(); i = next++) {
                try {
                    runTile(row[i]);
                } catch (...) {
                    // An exception leaving a thread's function would end the process, so it is
                    // stored here. Only the first is kept, and the remaining tiles of the row
                    // still run.
                    std::lock_guard<std::mutex> lock(failureLock);
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        };
        const size_t threads = std::min<size_t>(kMaxTileThreads, row.size());
        std::vector<std::thread> pool;
        // Counting starts at 1 because the calling thread is a worker itself; a row with a single
        // tile starts no extra thread.
        for (size_t i = 1; i < threads; ++i)
            pool.emplace_back(worker);
        worker();
        for (auto& t : pool)
            t.join();
        // After a failure the following rows are not started, while tiles already finished stay in
        // the destination.
        if (failure)
            std::rethrow_exception(failure);
    }
}

std::shared_ptr<NSBitmapImageRep>
PVDistanceMapMaker::computeDistanceMapFromImage(const std::shared_ptr<NSBitmapImageRep>& image) const {
    // A null image takes the same exit as one that gives no adapter, before its size is read
    // below.
    const PVImageAdapterRef srcAdapter = image ? PVImageAdapter::imageAdapterWithBitmapImageRep(image) : nullptr;
    if (!srcAdapter)
        NSException::raise(NSInternalInconsistencyException, "srcAdapter == nil");
    const int w = image->pixelsWide(), h = image->pixelsHigh();
    auto map = std::make_shared<NSBitmapImageRep>(w, h, 32, 1, false, false, NSDeviceWhiteColorSpace,
                                                  NSFloatingPointSamplesBitmapFormat, 4 * size_t(w));
    // The adapter lies over the new bitmap's own bytes, so the solver's output lands in `map`
    // without a further copy.
    const PVImageAdapterRef dstAdapter = PVImageAdapter::imageAdapterWithData(
        map->bitmapData(), map, uint64_t(w), uint64_t(h), 4 * uint64_t(w), 32, 1, kPVImageFormat_32LUMFloat);
    if (!dstAdapter)
        NSException::raise(NSInternalInconsistencyException, "dstAdapter == nil");
    processSourceAdapter(*srcAdapter, *dstAdapter);
    return map;
}

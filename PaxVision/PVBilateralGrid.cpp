/*
 * Smooths pixel values on a coarse three-dimensional grid of position and value instead of on the
 * pixels themselves. Pixels are summed into cells, the cells are blurred between two buffers that
 * swap roles, and each pixel is read back by interpolation. Two sides of a strong edge land far
 * apart along the value axis, so the blur hardly mixes them. The grid is complete before the first
 * result is written, which lets the output share the input's memory.
 */
#include "PVBilateralGrid.h"

#include "NSException.h"
#include "YKDebug.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core/utility.hpp>

namespace {

using Cell = Mixed_vector<float, 2>;

// A cell is two floats, 8 bytes, so this bounds each of the two buffers at 512 MiB.
constexpr uint64_t kMaxCells = uint64_t(1) << 26;

struct Grid {
    uint64_t gx, gy, gz;
    std::vector<Cell> cells;
    uint64_t index(uint64_t i, uint64_t j, uint64_t k) const { return (i * gy + j) * gz + k; }
};

/// One (1 2 1) / 4 pass along an axis over the interior cells; the outermost cells are never written.
void blurPass(const Grid& from, Grid& to, int axis) {
    // The value index varies fastest: with gy = 6 and gz = 7, neighbours lie 42 cells apart along
    // x, 7 along y and 1 along value.
    const uint64_t stride = axis == 0 ? from.gy * from.gz : axis == 1 ? from.gz : 1;
    for (uint64_t i = 1; i + 1 < from.gx; ++i)
        for (uint64_t j = 1; j + 1 < from.gy; ++j)
            for (uint64_t k = 1; k + 1 < from.gz; ++k) {
                const uint64_t c = from.index(i, j, k);
                const Cell &a = from.cells[c - stride], &b = from.cells[c], &d = from.cells[c + stride];
                for (int n = 0; n < 2; ++n)
                    to.cells[c].v[n] = (a.v[n] + 2 * b.v[n] + d.v[n]) / 4;
            }
}

void checkSize(const LBF_Image4& image, const LBF_Image4& input) {
    if (image.width != input.width || image.height != input.height) {
        YKLogError("size mismatch");
        NSException::raise(NSInternalInconsistencyException, "");
    }
}

} // namespace

std::vector<std::pair<uint64_t, uint64_t>> Image_filter::slice_blocks(uint64_t rows, uint64_t blockRows) {
    std::vector<std::pair<uint64_t, uint64_t>> blocks;
    // 2500 rows give [0, 1024), [1024, 2048) and [2048, 2500). blockRows must be above 0, or the
    // loop never advances.
    for (uint64_t first = 0; first < rows; first += blockRows)
        blocks.emplace_back(first, std::min(rows, first + blockRows));
    return blocks;
}

void Image_filter::fast_LBF(const LBF_Image4& input, const LBF_Image4& base, float sigma_s, float sigma_r,
                            bool early_division, LBF_Image4* weight, LBF_Image4* result) {
    YK_PARAMETER_ASSERT(result != nullptr && (early_division || weight != nullptr));
    checkSize(base, input);
    checkSize(*result, input);
    if (!early_division)
        checkSize(*weight, input);
    if (!(sigma_s > 0) || !(sigma_r > 0) || !std::isfinite(sigma_s) || !std::isfinite(sigma_r))
        NSException::raise(NSInvalidArgumentException, "sigma_s <= 0 || sigma_r <= 0");
    const uint64_t w = input.width, h = input.height;
    if (w == 0 || h == 0)
        return;

    float vmin = base.value(0, 0), vmax = vmin;
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const float b = base.value(x, y);
            // A NaN or infinity could not be turned into a cell index, and the blur would spread
            // it to other pixels.
            if (!std::isfinite(b) || !std::isfinite(input.value(x, y)))
                NSException::raise(NSInvalidArgumentException, "non-finite pixel value");
            vmin = std::min(vmin, b);
            vmax = std::max(vmax, b);
        }

    // Sizes in single precision, truncated; checked in double before anything is allocated.
    const double cx = std::floor(double(float(w - 1) / sigma_s)) + 5;
    // For 1000 pixels and a sigma of 16, 999 / 16 = 62.4 gives 62 + 5 = 67 cells. The last pixel
    // splats into cell 64 and reads cells 64 and 65, inside the last index 66.
    const double cy = std::floor(double(float(h - 1) / sigma_s)) + 5;
    const double cz = std::floor(double((vmax - vmin) / sigma_r)) + 5;
    // Written as a negated test so that a value range overflowing to infinity is refused as well.
    if (!(cx * cy * cz <= double(kMaxCells)))
        NSException::raise(NSInvalidArgumentException, "grid too large");
    Grid grid{uint64_t(cx), uint64_t(cy), uint64_t(cz), {}};
    grid.cells.assign(grid.gx * grid.gy * grid.gz, Cell{});

    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            // Adding 0.5 picks the nearest cell and 2 skips the padding: with a sigma of 16, x =
            // 23 goes to cell 3 and x = 24 to cell 4.
            const uint64_t i = uint64_t(std::floor(float(x) / sigma_s + 0.5f)) + 2;
            const uint64_t j = uint64_t(std::floor(float(y) / sigma_s + 0.5f)) + 2;
            const uint64_t k = uint64_t(std::floor((base.value(x, y) - vmin) / sigma_r + 0.5f)) + 2;
            Cell& cell = grid.cells[grid.index(std::min(i, grid.gx - 1), std::min(j, grid.gy - 1),
                                               std::min(k, grid.gz - 1))];
            cell.v[0] += input.value(x, y);
            cell.v[1] += 1;
        }

    // Must start at zero, because the blur leaves the outermost cells of its target as they were.
    Grid other{grid.gx, grid.gy, grid.gz, std::vector<Cell>(grid.cells.size())};
    Grid* current = &grid;
    Grid* spare = &other;
    for (int axis = 0; axis < 3; ++axis)
        for (int pass = 0; pass < 2; ++pass) {
            // Swapping first makes the last result the source of the next pass. The target's old
            // interior needs no clearing, since the pass overwrites it completely.
            std::swap(current, spare);
            blurPass(*spare, *current, axis);
        }
    Grid& g = *current;

    if (early_division) {
        for (Cell& c : g.cells) {
            // An empty cell has sum 0 as well, so dividing by 1 keeps it 0.
            const float divisor = c.v[1] == 0 ? 1 : c.v[1];
            c.v[0] /= divisor;
        }
    }

    const auto sliceRows = [&](uint64_t first, uint64_t end) {
        for (uint64_t y = first; y < end; ++y)
            for (uint64_t x = 0; x < w; ++x) {
                // Read before anything is written, as the weight and result may be this same
                // pixel.
                const float v = input.value(x, y);
                const float pos[3] = {float(x) / sigma_s + 2, float(y) / sigma_s + 2,
                                      (base.value(x, y) - vmin) / sigma_r + 2};
                const uint64_t size[3] = {g.gx, g.gy, g.gz};
                uint64_t lo[3], hi[3];
                float f[3];
                for (int a = 0; a < 3; ++a) {
                    // Positions are never negative, since no base value is below vmin, so the
                    // conversion rounds down.
                    lo[a] = std::min(uint64_t(pos[a]), size[a] - 1);
                    hi[a] = std::min(lo[a] + 1, size[a] - 1);
                    f[a] = pos[a] - float(lo[a]);
                }
                float sum[2] = {0, 0};
                for (int corner = 0; corner < 8; ++corner) {
                    const uint64_t i = corner & 1 ? hi[0] : lo[0], j = corner & 2 ? hi[1] : lo[1],
                                   k = corner & 4 ? hi[2] : lo[2];
                    // Bits 0, 1 and 2 of the corner choose the upper cell along x, y and value;
                    // corner 5 is upper, lower, upper. A fraction of 0.25 weighs the lower cell
                    // 0.75 and the upper 0.25.
                    const float t = (corner & 1 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1]) *
                                    (corner & 4 ? f[2] : 1 - f[2]);
                    const Cell& c = g.cells[g.index(i, j, k)];
                    sum[0] += t * c.v[0];
                    sum[1] += t * c.v[1];
                }
                if (early_division) {
                    result->value(x, y) = sum[0];
                } else {
                    weight->value(x, y) = sum[1];
                    // No weight reached this pixel: keep its own value instead of dividing by zero.
                    result->value(x, y) = sum[1] != 0 ? sum[0] / sum[1] : v;
                }
            }
    };
    if (early_division) {
        sliceRows(0, h);
        return;
    }
    const auto blocks = slice_blocks(h);
    // Blocks write separate rows and only read the grid, so they need no lock.
    cv::parallel_for_(
        cv::Range(0, int(blocks.size())),
        [&](const cv::Range& range) {
            for (int b = range.start; b < range.end; ++b)
                sliceRows(blocks[size_t(b)].first, blocks[size_t(b)].second);
        },
        double(blocks.size()));
}

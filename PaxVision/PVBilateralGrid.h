#pragma once
#include <cstdint>
#include <utility>
#include <vector>

/// A four-channel 32-bit float image: pixel (x, y) starts at float (x + y × width) × 4 (packed rows of 16 bytes a
/// pixel). The bilateral grid reads and writes only the first float of each pixel, its value.
struct LBF_Image4 {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t rowBytes = 0;
    float* data = nullptr;

    float& value(uint64_t x, uint64_t y) const { return data[(x + y * width) * 4]; }
};

/// One grid cell: a value sum and a weight.
template <class Real, int N> struct Mixed_vector {
    Real v[N] = {};
};

namespace Image_filter {

/// The rows of each slicing block: [first, end) in blocks of `blockRows` rows, the last one shorter.
std::vector<std::pair<uint64_t, uint64_t>> slice_blocks(uint64_t rows, uint64_t blockRows = 1024);

/// Bilateral filter on a coarse grid of space (σs pixels a cell) and value (σr value units a cell) with two cells
/// of padding on each side: splat every pixel's input value and a weight of 1 into its cell by its base value, blur
/// the grid (1 2 1) / 4 twice along x, y and value, and read every pixel back trilinearly. With early division off
/// the weight image receives the blended weight and the result the blended value over it (a pixel whose blended
/// weight is 0 keeps its input value); on, cells are divided first and the weight image is left alone.
/// Slicing runs in blocks of 1024 rows on several threads and returns when all are done.
///
/// Weight and result must have the input's size (else "size mismatch" is logged and NSInternalInconsistencyException
/// raised); they may be the input itself. Sigmas must be positive and finite, pixel values finite, and the grid
/// (about width/σs × height/σs × value range/σr cells) at most 2^26 cells: NSInvalidArgumentException otherwise.
void fast_LBF(const LBF_Image4& input, const LBF_Image4& base, float sigma_s, float sigma_r, bool early_division,
              LBF_Image4* weight, LBF_Image4* result);

} // namespace Image_filter

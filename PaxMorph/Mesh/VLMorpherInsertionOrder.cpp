// The order in which the insertion places a batch of vertices. Landmarks arrive along their curves, and a
// point inserted right beside the last one of a curve cuts long thin triangles that take many flips to
// repair (about ten per point on closed curves). Rounds of random samples, each in the order of a Hilbert
// curve through the batch's bounding box, need about three and a half, and each point arrives next to
// where the last one went in, so the walk is short.
//
// The order must not change which vertices end up in the mesh. Of two points closer than the tolerance, the
// one that comes first in the vertex order survives, whichever the spatial order would reach first: the
// duplicates are settled here, in vertex order, before anything is sorted.

#include "VLMorpherInsertionOrder.h"

#include "NSException.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr uint64_t kEmptySlot = ~uint64_t(0); // no cell key reaches 2^32 - 1

/// One level of the Hilbert curve through a grid: the quadrant (x bit, y bit) of a point, seen in the turn
/// the levels above left (state bit 0: reflected through the centre, bit 1: axes swapped; the two commute),
/// gives two digits of the point's position along the curve and the turn of the level below.
constexpr uint32_t hilbertLevel(uint32_t state, uint32_t ox, uint32_t oy, uint32_t& digit) {
    const uint32_t reflected = state & 1, swapped = state >> 1;
    const uint32_t exchange = (ox ^ oy) & swapped;
    const uint32_t rx = ox ^ exchange ^ reflected, ry = oy ^ exchange ^ reflected;
    digit = (3 * rx) ^ ry;
    const uint32_t turn = ry ^ 1; // the lower quadrants turn
    return (reflected ^ (rx & turn)) | (swapped ^ turn) << 1;
}

/// Two levels at once: entry [state][x pair][y pair] holds the four digits in bits 2..5 and the next state
/// in bits 0..1.
struct HilbertTable {
    uint8_t next[4][4][4] = {};
    constexpr HilbertTable() {
        for (uint32_t state = 0; state < 4; ++state)
            for (uint32_t x = 0; x < 4; ++x)
                for (uint32_t y = 0; y < 4; ++y) {
                    uint32_t high = 0, low = 0;
                    const uint32_t middle = hilbertLevel(state, x >> 1, y >> 1, high);
                    const uint32_t after = hilbertLevel(middle, x & 1, y & 1, low);
                    next[state][x][y] = uint8_t((high << 2 | low) << 2 | after);
                }
    }
};
constexpr HilbertTable kHilbert;

/// Position along the Hilbert curve through a 2^bits x 2^bits grid (bits even) of the cell (x, y).
uint32_t hilbertIndex(uint32_t x, uint32_t y, int bits) {
    uint32_t d = 0, state = 0;
    for (int level = bits - 2; level >= 0; level -= 2) {
        const uint32_t entry = kHilbert.next[state][(x >> level) & 3][(y >> level) & 3];
        d = d << 4 | entry >> 2;
        state = entry & 3;
    }
    return d;
}

/// Sorts words[0 ... count - 1] by their upper `keyBits` bits, stably, by bytes from the lowest up; `scratch`
/// holds at least `count` words.
void radixSortByKey(uint64_t* words, uint64_t* scratch, size_t count, int keyBits) {
    uint64_t* from = words;
    uint64_t* to = scratch;
    for (int shift = 32; shift < 32 + keyBits; shift += 8) {
        size_t start[257] = {};
        for (size_t k = 0; k < count; ++k)
            ++start[((from[k] >> shift) & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            start[b + 1] += start[b];
        for (size_t k = 0; k < count; ++k)
            to[start[(from[k] >> shift) & 0xFF]++] = from[k];
        std::swap(from, to);
    }
    if (from != words)
        std::copy(from, from + count, words);
}

/// Shuffles the words with a generator of its own seeded the same way every time: the same vertices always
/// give the same order, and so the same mesh where co-circular points leave a choice.
void shuffle(uint64_t* words, size_t count) {
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (size_t k = count; k > 1; --k) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::swap(words[k - 1], words[(state >> 33) % k]);
    }
}

/// Grid cells of side `cell` over the batch, hashed: a slot holds a cell's key in its upper half and the
/// last kept point of that cell in its lower half; the kept points of a cell are chained through `next`. A
/// cell is eight times the tolerance, so the points within the tolerance of any point lie in at most two
/// columns and two rows of cells, and mostly in the point's own.
struct DuplicateGrid {
    std::vector<uint64_t>& slots;
    double minX, minY, cell;
    uint32_t mask;
    int shift; ///< 64 less the bits of a slot number

    static uint32_t cellKey(uint32_t cx, uint32_t cy) { return cx << 16 | cy; }

    /// The slot of the cell, or the empty slot where it would go.
    uint32_t slotOf(uint32_t key) const {
        // Multiplicative hashing: the product's upper bits depend on every bit of the key.
        uint32_t slot = uint32_t((key * 0x9E3779B97F4A7C15u) >> shift);
        while (slots[slot] != kEmptySlot && uint32_t(slots[slot] >> 32) != key)
            slot = (slot + 1) & mask;
        return slot;
    }

    uint32_t column(double x) const { return uint32_t(std::clamp((x - minX) / cell, 0.0, 65535.0)); }
    uint32_t row(double y) const { return uint32_t(std::clamp((y - minY) / cell, 0.0, 65535.0)); }
};

} // namespace

const std::vector<int>& VLMorpherInsertionOrder(_VLMorpher* record, const double* positions, int first, int end,
                                                const double frame[4], double tolerance) {
    _VLInsertionScratch& s = record->insertion;
    s.order.clear();
    auto source = [positions](int v) { return positions + 2 * size_t(v); };
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    try {
        for (int i = first; i < end; ++i) {
            const double* q = source(i);
            // A point on the frame's outer edge would leave a zero-area triangle there that no flip can remove
            // (nothing lies across the edge), and later points on that edge would overlap it: such points count
            // as outside, as do points that are not finite.
            if (!(q[0] > frame[0] && q[0] < frame[2] && q[1] > frame[1] && q[1] < frame[3]))
                continue;
            s.order.push_back(i);
            minX = std::min(minX, q[0]);
            maxX = std::max(maxX, q[0]);
            minY = std::min(minY, q[1]);
            maxY = std::max(maxY, q[1]);
        }
        const size_t count = s.order.size();
        if (count == 0)
            return s.order;

        // Duplicates, in vertex order: a point is kept unless a kept point before it lies within the tolerance.
        // The tolerance is 1e-5 of the diagonal of every vertex, so cells of eight times its size number at
        // most 12,500 across; the clamp only keeps a degenerate batch (all at one point) from dividing by zero.
        const double extent = std::max(maxX - minX, maxY - minY);
        const double cell = std::max({8 * tolerance, extent / 60000, 1e-300});
        int slotBits = 4;
        while ((size_t(1) << slotBits) < 2 * count)
            ++slotBits;
        const size_t slots = size_t(1) << slotBits;
        s.cells.assign(slots, kEmptySlot);
        s.next.resize(count);
        const DuplicateGrid grid{s.cells, minX, minY, cell, uint32_t(slots - 1), 64 - slotBits};
        const double reach = 1.01 * tolerance; // the test below rounds; the search never falls short of it
        const double limit = tolerance * tolerance;
        size_t kept = 0;
        for (size_t k = 0; k < count; ++k) {
            const int i = s.order[k];
            const double* q = source(i);
            const uint32_t key = DuplicateGrid::cellKey(grid.column(q[0]), grid.row(q[1]));
            const uint32_t home = grid.slotOf(key);
            bool duplicate = false;
            const uint32_t x0 = grid.column(q[0] - reach), x1 = grid.column(q[0] + reach);
            const uint32_t y0 = grid.row(q[1] - reach), y1 = grid.row(q[1] + reach);
            for (uint32_t cx = x0; cx <= x1 && !duplicate; ++cx)
                for (uint32_t cy = y0; cy <= y1 && !duplicate; ++cy) {
                    const uint32_t cellKey = DuplicateGrid::cellKey(cx, cy);
                    const uint64_t slot = s.cells[cellKey == key ? home : grid.slotOf(cellKey)];
                    if (slot == kEmptySlot)
                        continue;
                    for (int j = int(uint32_t(slot)); j >= 0; j = s.next[size_t(j)]) {
                        const double* p = source(s.order[size_t(j)]);
                        const double dx = q[0] - p[0], dy = q[1] - p[1];
                        if (dx * dx + dy * dy <= limit) {
                            duplicate = true;
                            break;
                        }
                    }
                }
            if (duplicate) {
                ++record->duplicateCount;
                continue;
            }
            // Kept points move to the front of the list; the chains name their new places.
            s.order[kept] = i;
            const uint64_t previous = s.cells[home];
            s.next[kept] = previous == kEmptySlot ? -1 : int(uint32_t(previous));
            s.cells[home] = uint64_t(key) << 32 | uint32_t(kept);
            ++kept;
        }
        s.order.resize(kept);

        // Rounds of growing size, each a random sample of the points not placed yet, in Hilbert order: the
        // random rounds keep the early triangles from all being long and thin where points arrive curve by
        // curve, which makes every later point flip many edges; the Hilbert order inside a round keeps each
        // walk short. Each round is an eighth of the next; the last holds seven eighths of all points.
        // The Hilbert grid has four to sixteen cells per point, fine enough that few points share a cell.
        int bits = 2;
        while (bits < 16 && (size_t(1) << (2 * bits)) < 4 * kept)
            bits += 2;
        const uint32_t top = (1u << bits) - 1;
        const double scale = extent > 0 ? double(top) / extent : 0;
        s.keyed.resize(kept);
        s.sortScratch.resize(kept);
        for (size_t k = 0; k < kept; ++k) {
            const double* q = source(s.order[k]);
            const uint32_t hx = std::min(top, uint32_t((q[0] - minX) * scale));
            const uint32_t hy = std::min(top, uint32_t((q[1] - minY) * scale));
            s.keyed[k] = uint64_t(hilbertIndex(hx, hy, bits)) << 32 | uint32_t(s.order[k]);
        }
        shuffle(s.keyed.data(), kept);
        size_t roundEnd = kept;
        while (roundEnd > 0) {
            const size_t roundStart = roundEnd > 64 ? roundEnd / 8 : 0;
            radixSortByKey(s.keyed.data() + roundStart, s.sortScratch.data(), roundEnd - roundStart, 2 * bits);
            roundEnd = roundStart;
        }
        for (size_t k = 0; k < kept; ++k)
            s.order[k] = int(uint32_t(s.keyed[k]));
    } catch (const std::bad_alloc&) {
        NSException::raise("Could not reallocate vertices");
    } catch (const std::length_error&) {
        NSException::raise("Could not reallocate vertices");
    }
    return s.order;
}

/*
 * Turns an 8-bit mask into a signed distance field by fast marching. Pixels with a neighbour
 * across the grey 127/128 boundary are seeded with a sub-pixel distance, and two solvers, one for
 * each class, then advance from the seeds in order of growing distance. Both solvers share the
 * distance and state planes, but each has its own binary heap, whose positions are mirrored in the
 * state words. All seeds must be in place before the first trial is added, and both heaps are
 * filled before either solver runs.
 */
#include "PaxVisionFMS.h"

#include "NSException.h"

#include <cmath>
#include <limits>

namespace PaxVisionFMS {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool isInside(uint8_t g) { return g & 0x80; }
// Maps 0..255 to about -0.5..0.5 and never gives 0: 127 becomes about -0.002 and 128 about +0.002.
// The sign therefore agrees with isInside, and the division in prepareKnown cannot meet a zero
// denominator.
float level(uint8_t g) { return float(g) * 0.003921569f - 0.5f; }

/// Pixels within two of the border take the checked paths.
bool isInner(int32_t x, int32_t y, const MarchingData& d) {
    // With a width or height under 5 no pixel qualifies, so the whole image goes through the
    // checked paths.
    return x >= 2 && x < d.source.width - 2 && y >= 2 && y < d.source.height - 2;
}

template <bool Border>
void prepareKnown(uint32_t pixel, float stop, std::vector<uint32_t>& inside, std::vector<uint32_t>& outside,
                  const MarchingData& data) {
    const int32_t w = data.source.width, h = data.source.height;
    const int32_t x = int32_t(pixel % uint32_t(w)), y = int32_t(pixel / uint32_t(w));
    const uint8_t g = data.source.at(x, y);
    const bool in = isInside(g);
    const float phi = level(g);
    auto fraction = [&](int32_t nx, int32_t ny) {
        if (Border && (nx < 0 || nx >= w || ny < 0 || ny >= h))
            return kInfinity;
        const uint8_t gn = data.source.at(nx, ny);
        if (isInside(gn) == in)
            return kInfinity;
        // Linear interpolation puts the zero crossing at this share of the step to the neighbour:
        // greys 255 and 0 give 0.5 / (0.5 + 0.5) = 0.5. The opposite signs keep the result between
        // 0 and 1.
        return phi / (phi - level(gn));
    };
    const float dx = std::fmin(fraction(x - 1, y), fraction(x + 1, y));
    const float dy = std::fmin(fraction(x, y - 1), fraction(x, y + 1));
    // Crossings on both axes define a straight boundary line, and d is the perpendicular distance
    // to it: dx = dy = 0.5 gives sqrt(1 / 8), about 0.354. With a crossing on one axis only, its
    // distance is used directly.
    const float d = std::isfinite(dx) && std::isfinite(dy) ? std::sqrt(1 / (1 / (dx * dx) + 1 / (dy * dy)))
                                                           : std::fmin(dx, dy);
    // An infinite d means no neighbour is of the other class. Such a pixel stays far and holds the
    // stop value until a solver reaches it.
    if (std::isfinite(d)) {
        (in ? inside : outside).push_back(pixel);
        data.state.at(x, y) |= kKnown;
    }
    const float magnitude = std::fmin(d, stop);
    data.distance.at(x, y) = in ? magnitude : -magnitude;
}

} // namespace

void prepareKnownBorder(uint32_t pixel, float stop, std::vector<uint32_t>& inside, std::vector<uint32_t>& outside,
                        const MarchingData& data) {
    prepareKnown<true>(pixel, stop, inside, outside, data);
}

void prepareKnownInner(uint32_t pixel, float stop, std::vector<uint32_t>& inside, std::vector<uint32_t>& outside,
                       const MarchingData& data) {
    prepareKnown<false>(pixel, stop, inside, outside, data);
}

template <class Accessor> template <bool Border> float Solver<Accessor>::trialValue(uint32_t pixel) const {
    const int32_t w = data_.source.width, h = data_.source.height;
    const int32_t x = int32_t(pixel % uint32_t(w)), y = int32_t(pixel / uint32_t(w));
    auto magnitude = [&](int32_t nx, int32_t ny) {
        if (Border && (nx < 0 || nx >= w || ny < 0 || ny >= h))
            return kInfinity;
        // Trial values can still change, so they do not count. A far or trial pixel has no
        // neighbour of the other class, which would have made it a seed, so the accessor reads
        // only values of its own sign here.
        if ((data_.state.at(nx, ny) & kStateMask) != kKnown)
            return kInfinity;
        return Accessor::read(data_.distance.at(nx, ny));
    };
    const float a = std::fmin(magnitude(x - 1, y), magnitude(x + 1, y));
    const float b = std::fmin(magnitude(x, y - 1), magnitude(x, y + 1));
    const float q = 2 - (a - b) * (a - b);
    if (std::isinf(a) || std::isinf(b) || q < 0)
        return std::fmin(a, b) + 1;
    return (a + b + std::sqrt(q)) / 2;
}

// Writes a heap slot and the matching state word together, which lets updateTrial find an entry
// without searching. Code that fills a slot directly has to sift afterwards so that this link is
// restored.
template <class Accessor> void Solver<Accessor>::place(uint32_t position, const TrialElement& element) {
    heap_[position] = element;
    data_.state.data[element.index] = kTrial | position;
}

template <class Accessor> void Solver<Accessor>::siftUp(uint32_t position) {
    // The element is held aside while larger parents move down, then written once at the end even
    // if nothing moved. addTrial relies on that final write to mark its pixel as a trial.
    const TrialElement element = heap_[position];
    while (position > 0) {
        const uint32_t parent = (position - 1) / 2;
        if (!(element.magnitude < heap_[parent].magnitude))
            break;
        place(position, heap_[parent]);
        position = parent;
    }
    place(position, element);
}

template <class Accessor> void Solver<Accessor>::siftDown(uint32_t position) {
    const TrialElement element = heap_[position];
    const uint32_t count = uint32_t(heap_.size());
    for (;;) {
        const uint32_t left = 2 * position + 1;
        if (left >= count)
            break;
        uint32_t child = left;
        // The smaller child has to move up, since it becomes the parent of the other one.
        if (left + 1 < count && heap_[left + 1].magnitude < heap_[left].magnitude)
            child = left + 1;
        if (heap_[child].magnitude > element.magnitude)
            break;
        place(position, heap_[child]);
        position = child;
    }
    place(position, element);
}

template <class Accessor> template <bool Border> void Solver<Accessor>::addTrial(uint32_t pixel) {
    const float t = trialValue<Border>(pixel);
    data_.distance.data[pixel] = Accessor::store(t);
    heap_.push_back({t, pixel});
    siftUp(uint32_t(heap_.size() - 1));
}

template <class Accessor> template <bool Border> void Solver<Accessor>::updateTrial(uint32_t pixel) {
    const uint32_t position = data_.state.data[pixel] & ~kStateMask;
    // A trial of the other solver is never a neighbour of this one's pixels (a pixel next to the other class is
    // seeded known), but the heap position is only trusted when it points back at the pixel.
    if (position >= heap_.size() || heap_[position].index != pixel)
        return;
    const float t = trialValue<Border>(pixel);
    data_.distance.data[pixel] = Accessor::store(t);
    const float old = heap_[position].magnitude;
    heap_[position].magnitude = t;
    if (t > old)
        siftDown(position);
    else
        siftUp(position);
}

template <class Accessor> template <bool Border> void Solver<Accessor>::visitNeighbours(uint32_t pixel) {
    const int32_t w = data_.source.width, h = data_.source.height;
    const int32_t x = int32_t(pixel % uint32_t(w)), y = int32_t(pixel / uint32_t(w));
    const int32_t around[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
    for (const auto& n : around) {
        if (Border && (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h))
            continue;
        const uint32_t q = uint32_t(n[1]) * uint32_t(w) + uint32_t(n[0]);
        const uint32_t state = data_.state.data[q] & kStateMask;
        // Border describes the visited pixel, innerQ the neighbour, whose trial value reads one
        // pixel further out.
        const bool innerQ = !Border || isInner(n[0], n[1], data_);
        if (state == kTrial)
            innerQ ? updateTrial<false>(q) : updateTrial<true>(q);
        else if (state == kFar)
            innerQ ? addTrial<false>(q) : addTrial<true>(q);
    }
}

template <class Accessor> void Solver<Accessor>::solve(float stop) {
    while (!heap_.empty() && heap_[0].magnitude <= stop) {
        const uint32_t pixel = heap_[0].index;
        // Set before the neighbours are visited, because trialValue counts only known pixels and
        // this one must contribute to theirs.
        data_.state.data[pixel] = kKnown;
        const TrialElement last = heap_.back();
        heap_.pop_back();
        // The last element refills the root. If the popped entry was the only one, nothing may be
        // placed, or the pixel would turn back into a trial.
        if (!heap_.empty()) {
            heap_[0] = last;
            siftDown(0);
        }
        const int32_t w = data_.source.width;
        if (isInner(int32_t(pixel % uint32_t(w)), int32_t(pixel / uint32_t(w)), data_))
            visitNeighbours<false>(pixel);
        else
            visitNeighbours<true>(pixel);
    }
}

template class Solver<PositiveDistanceAccessor>;
template class Solver<NegativeDistanceAccessor>;

void initializeMarching(const MarchingData& data, Solver<PositiveDistanceAccessor>& positive,
                        Solver<NegativeDistanceAccessor>& negative, float stop) {
    const int32_t w = data.source.width, h = data.source.height;
    std::vector<uint32_t> borderInside, borderOutside, innerInside, innerOutside;
    // Some pixels pass here more than once, for example (0, 1) when h is above 2, and more of them
    // in thin images. A repeat computes the same distance and state and only duplicates a list
    // entry, which seedFrom tolerates because the neighbours are no longer far.
    auto border = [&](int32_t x, int32_t y) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            prepareKnownBorder(uint32_t(y) * uint32_t(w) + uint32_t(x), stop, borderInside, borderOutside, data);
    };
    for (int32_t x = 0; x < w; ++x) {
        border(x, 0);
        border(x, 1);
    }
    for (int32_t x = 0; x < w; ++x) {
        border(x, h - 1);
        border(x, h - 2);
    }
    for (int32_t y = 1; y < h - 1; ++y) {
        border(0, y);
        border(1, y);
        border(w - 1, y);
        border(w - 2, y);
    }
    for (int32_t y = 2; y < h - 2; ++y)
        for (int32_t x = 2; x < w - 2; ++x)
            prepareKnownInner(uint32_t(y) * uint32_t(w) + uint32_t(x), stop, innerInside, innerOutside, data);

    // Neighbours of an inner pixel lie at least one pixel from the border, so the unchecked path reads only
    // pixels of the image.
    auto seedFrom = [&](const std::vector<uint32_t>& pixels, auto& solver, bool checked) {
        for (uint32_t p : pixels) {
            const int32_t x = int32_t(p % uint32_t(w)), y = int32_t(p / uint32_t(w));
            const int32_t around[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : around) {
                if (checked && (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h))
                    continue;
                const uint32_t q = uint32_t(n[1]) * uint32_t(w) + uint32_t(n[0]);
                // A far neighbour has the same class as the seed, otherwise it would be a seed
                // itself. That is why inside lists feed only the positive solver and outside lists
                // only the negative one.
                if ((data.state.data[q] & kStateMask) != kFar)
                    continue;
                if (checked || !isInner(x, y, data))
                    solver.addTrialBorder(q);
                else
                    solver.addTrialInner(q);
            }
        }
    };
    seedFrom(innerInside, positive, false);
    seedFrom(innerOutside, negative, false);
    seedFrom(borderInside, positive, true);
    seedFrom(borderOutside, negative, true);
}

} // namespace PaxVisionFMS

void FMSSignedDistanceMap(const uint8_t* mask, int32_t width, int32_t height, float* output, float stop) {
    using namespace PaxVisionFMS;
    if (width < 1 || height < 1)
        return;
    // Heap positions live in the 30 low bits of each state word.
    if (uint64_t(width) * uint64_t(height) > 0x3FFFFFFF)
        NSException::raise(NSInvalidArgumentException, "width * height > 0x3FFFFFFF");
    // Zero is kFar, so every pixel starts unvisited; prepareKnown ORs kKnown into these words and
    // depends on that.
    std::vector<uint32_t> states(size_t(width) * size_t(height), 0);
    const MarchingData data{{mask, width, height, width}, {output, width, height, width},
                            {states.data(), width, height, width}};
    Solver<PositiveDistanceAccessor> positive(data);
    Solver<NegativeDistanceAccessor> negative(data);
    initializeMarching(data, positive, negative, stop);
    // The order of the two runs does not matter: the seeds separate the classes, so neither solver
    // changes a pixel that belongs to the other.
    positive.solve(stop);
    negative.solve(stop);
}

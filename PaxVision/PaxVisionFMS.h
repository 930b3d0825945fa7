#pragma once
#include <cstdint>
#include <vector>

/// Signed distance map of an 8-bit mask with unit speed on a unit grid: positive on pixels from grey 128 up,
/// negative below, in pixels, marched up to ±stop. Pixels never reached keep ±stop; pixels left as trials keep
/// their trial value (beyond the stop). Any size from 1 × 1 works: pixels within two of the border take a path
/// that tests its bounds, the others one that does not. Rows are packed (stride = width). The output needs no
/// initial contents. More than 2^30 − 1 pixels raise NSInvalidArgumentException.
void FMSSignedDistanceMap(const uint8_t* mask, int32_t width, int32_t height, float* output, float stop);

namespace PaxVisionFMS {

enum : uint32_t { kFar = 0, kTrial = 0x40000000, kKnown = 0x80000000, kStateMask = 0xC0000000 };

template <class T> struct Plane {
    T* data;
    int32_t width, height, stride;
    T& at(int32_t x, int32_t y) const { return data[int64_t(y) * stride + x]; }
};

struct MarchingData {
    Plane<const uint8_t> source;
    Plane<float> distance;
    Plane<uint32_t> state;
};

struct TrialElement {
    float magnitude;
    uint32_t index;
};

/// Inside a solver every value is a magnitude (0 or more); the accessor turns it into the stored signed value.
struct PositiveDistanceAccessor {
    static float read(float stored) { return stored; }
    static float store(float magnitude) { return magnitude; }
};
struct NegativeDistanceAccessor {
    static float read(float stored) { return -stored; }
    static float store(float magnitude) { return -magnitude; }
};

template <class Accessor> class Solver {
public:
    explicit Solver(const MarchingData& data) : data_(data) {}

    void addTrialInner(uint32_t pixel) { addTrial<false>(pixel); }
    void addTrialBorder(uint32_t pixel) { addTrial<true>(pixel); }
    void updateTrialInner(uint32_t pixel) { updateTrial<false>(pixel); }
    void updateTrialBorder(uint32_t pixel) { updateTrial<true>(pixel); }
    void solve(float stop);

    const std::vector<TrialElement>& heap() const { return heap_; }

private:
    template <bool Border> float trialValue(uint32_t pixel) const;
    template <bool Border> void addTrial(uint32_t pixel);
    template <bool Border> void updateTrial(uint32_t pixel);
    template <bool Border> void visitNeighbours(uint32_t pixel);
    void siftUp(uint32_t position);
    void siftDown(uint32_t position);
    void place(uint32_t position, const TrialElement& element);

    MarchingData data_;
    std::vector<TrialElement> heap_;
};

/// Seeds one pixel from its crossings with the other class. The border form counts a neighbour outside the
/// image as one of the same class; the inner form reads all four neighbours unchecked.
void prepareKnownBorder(uint32_t pixel, float stop, std::vector<uint32_t>& inside, std::vector<uint32_t>& outside,
                        const MarchingData& data);
void prepareKnownInner(uint32_t pixel, float stop, std::vector<uint32_t>& inside, std::vector<uint32_t>& outside,
                       const MarchingData& data);
/// Seeds the whole image and the two solvers' trial sets.
void initializeMarching(const MarchingData& data, Solver<PositiveDistanceAccessor>& positive,
                        Solver<NegativeDistanceAccessor>& negative, float stop);

} // namespace PaxVisionFMS

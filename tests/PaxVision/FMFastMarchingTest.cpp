/*
 * Checks fast marching from its array and heap, through the solution of one cell, to whole signed
 * distance maps. Distances are zero midway between a black and a white pixel, negative on the
 * black side and positive on the white. Small cases have values worked out by hand; larger ones
 * send the same random image through two solvers and compare. A march takes trial cells nearest
 * first until it passes a stop length, so the tests also fix what cells beyond that length hold.
 */
#include "FMFastMarching.h"
#include "PVTestSupport.h"
#include "PaxVisionFMS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A cell has two 32-bit words, and the low 30 bits of the first are its index in the heap; the
// mask drops the two bits above.
uint32_t positionOf(const FMCellAccessor& cells, int32_t cell) { return cells.cells[2 * cell] & 0x3FFFFFFF; }

/// A 2-D context over w × h cells with the given known neighbours of cell (1, 1).
struct Grid {
    // The accessors point into these vectors and the context is built from the accessors, so the
    // vectors must not be resized. A Grid must not be copied either, since both destructors would
    // free one context.
    std::vector<float> values;
    std::vector<uint32_t> words;
    FMValueAccessor valueAccessor;
    FMCellAccessor cellAccessor;
    FMFastMarching* context;
    Grid(int w, int h, float hx = 1, float hy = 1) : values(size_t(w * h)), words(size_t(2 * w * h)) {
        valueAccessor = {values.data(), nullptr};
        cellAccessor = {words.data(), nullptr};
        // The strides are 1 along x and w along y. In a 3 × 3 grid the centre is therefore cell 4,
        // its x − 1 neighbour cell 3 and its y − 1 neighbour cell 1.
        context = FMFastMarchingCreate(2, w, h, 1, 1, w, hx, hy, 1, 0, 1, &cellAccessor, 1, &valueAccessor);
    }
    ~Grid() { FMFastMarchingFree(context); }
    void known(int cell, float value, uint32_t state) {
        values[size_t(cell)] = value;
        FMCellWrite(&cellAccessor, cell, kFMNoPosition, state, 0);
    }
};

} // namespace

// Capacities are noted before an append, so 256 shows at once although 0 was asked for, 399 after
// the 257th append and 621 after the 400th. The 622nd append finds 621 slots full and grows the
// array again, which shows only after the loop.
TEST(FMBandArray, GrowsByTheFactorFromTwoHundredFiftySix) {
    FMBandArray* array = FMBandArrayCreate(0, nullptr);
    ASSERT_NE(array, nullptr);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 622; ++i) {
        if (capacities.empty() || capacities.back() != array->capacity)
            capacities.push_back(array->capacity);
        ASSERT_EQ(FMBandArrayAppend(array, i, float(i)), kFMSuccess);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{256, 399, 621}));
    EXPECT_EQ(array->capacity, 965u);
    FMBandArrayFree(array);
    FMBandArrayFree(nullptr);
}

TEST(FMBandHeap, PopsInOrderAndKeepsCellPositions) {
    std::vector<uint32_t> words(8, 0);
    FMCellAccessor cells = {words.data(), nullptr};
    FMBandHeap* heap = FMBandHeapCreate(0, 1, &cells);
    heap->pushTag = kFMStateTrial;
    const float keys[] = {5, 3, 4, 3};
    // Heap and cells refer to each other: entries[i] names a cell whose record must name i. One
    // push or pop can move several entries, so the whole heap is compared.
    auto positionsMatch = [&] {
        for (int i = 0; i < heap->count; ++i)
            if (positionOf(cells, heap->entries[i].cell) != uint32_t(i))
                return false;
        return true;
    };
    for (int i = 0; i < 4; ++i) {
        FMBandHeapPush(heap, i, keys[i]);
        EXPECT_TRUE(positionsMatch());
    }
    std::vector<float> popped;
    while (heap->count > 0) {
        popped.push_back(heap->entries[0].value);
        // The cell must be read before the pop changes the top entry. Afterwards its position has
        // all 30 bits set, meaning that it is in no heap.
        const int32_t cell = heap->entries[0].cell;
        FMBandHeapPop(heap);
        EXPECT_EQ(positionOf(cells, cell), 0x3FFFFFFFu);
        EXPECT_TRUE(positionsMatch());
    }
    EXPECT_EQ(popped, (std::vector<float>{3, 3, 4, 5}));
    FMBandHeapPop(heap); // empty: nothing happens
    FMBandHeapFree(heap);
}

// Raising index 1 from 1 to 7 must bring that entry above the 2. Index 2 equals the count, the
// first index out of range, so the call returns a failure and leaves its text in the heap.
TEST(FMBandHeap, KeyUpdatePastTheCountFailsWithItsTextInsteadOfExiting) {
    FMBandHeap* heap = FMBandHeapCreate(4, 0, nullptr);
    FMBandHeapPush(heap, 0, 1);
    FMBandHeapPush(heap, 1, 2);
    EXPECT_EQ(heap->entries[0].value, 2); // largest first
    EXPECT_EQ(FMBandHeapUpdateKey(heap, 1, 7), kFMSuccess);
    EXPECT_EQ(heap->entries[0].value, 7);
    EXPECT_EQ(FMBandHeapUpdateKey(heap, 2, 1), kFMFailure);
    EXPECT_EQ(std::string(heap->failure).rfind("Condition <index < self->count> not verified (Index out of bound), "
                                               "PaxVision/FMBandHeap:", 0),
              0u)
        << heap->failure;
    FMBandHeapFree(heap);
}

TEST(FMFastMarching, CreationRefusesWhatItCannotServe) {
    EXPECT_EQ(FMFastMarchingCreate(4, 2, 2, 1, 1, 2, 1, 1, 1, 4, 0, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(FMFastMarchingCreate(2, 0, 2, 1, 1, 2, 1, 1, 1, 4, 0, nullptr, 0, nullptr), nullptr);
    // 2^15 × 2^15 cells pass the 30-bit positions.
    EXPECT_EQ(FMFastMarchingCreate(2, 32768, 32768, 1, 1, 32768, 1, 1, 1, 0, 0, nullptr, 0, nullptr), nullptr);
    // For two dimensions the depth 9 and depth spacing 5 passed here are replaced by 1, and the
    // slice stride becomes 3 × 2 = 6.
    FMFastMarching* c = FMFastMarchingCreate(2, 3, 2, 9, 1, 3, 1, 1, 5, 0, 0, nullptr, 0, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nz, 1);
    EXPECT_EQ(c->hz, 1);
    EXPECT_EQ(c->sz, 6);
    EXPECT_EQ(c->speedMode, 0);
    EXPECT_EQ(c->constantSpeed, 1);
    FMFastMarchingFree(c);
    FMFastMarchingFree(nullptr);
}

// The distance d solves ((d − x) / hx)² + ((d − y) / hy)² = 1. With both neighbours at 0 that is
// 2d² = 1, so 0.7071; with hy = 2 it is 1.25d² = 1, so 0.8944. For 0 and 2, 2d² − 4d + 3 = 0 has
// no real root, and the nearer neighbour alone gives 0 + 1.
TEST(FMFastMarching, CellUpdates) {
    struct Case {
        const char* name;
        float hy, x, y; // spacing on y; known values of the x − 1 and y − 1 neighbours (NaN: none)
        int negative;
        float expected;
    } cases[] = {
        {"two axes", 1, 0, 0, 0, std::sqrt(2.0f) / 2},
        {"two axes, negative side", 1, -0.0f, -0.0f, 1, -std::sqrt(2.0f) / 2},
        {"root term negative falls to one axis", 1, 0, 2, 0, 1},
        {"one axis", 1, 0.5f, NAN, 0, 1.5f},
        {"anisotropic", 2, 0, 0, 0, 2 * std::sqrt(5.0f) / 5},
    };
    for (const auto& k : cases) {
        Grid g(3, 3, 1, k.hy);
        if (!std::isnan(k.x))
            g.known(3, k.x, k.negative ? kFMStateKnownNegative : kFMStateKnownPositive);
        if (!std::isnan(k.y))
            g.known(1, k.y, k.negative ? kFMStateKnownNegative : kFMStateKnownPositive);
        float d;
        int32_t label;
        int failed;
        FMFastMarchingSolveCell(g.context, 4, k.negative, &d, &label, &failed);
        EXPECT_FALSE(failed) << k.name;
        EXPECT_NEAR(d, k.expected, 1e-5) << k.name;
    }
}

// The solved cell has speed 0 and both neighbours are at infinity. Subtracting infinities would
// give NaN, which compares false with everything, so the result has to be infinity itself.
TEST(FMFastMarching, ZeroSpeedIsAnObstacleWithoutNaN) {
    Grid g(3, 3);
    std::vector<float> speed(9, 1.0f);
    speed[4] = 0;
    g.context->speedMode = kFMSpeedFloatMap;
    g.context->speedData = speed.data();
    g.known(3, INFINITY, kFMStateKnownPositive);
    g.known(1, INFINITY, kFMStateKnownPositive);
    float d;
    int32_t label;
    int failed;
    FMFastMarchingSolveCell(g.context, 4, 0, &d, &label, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(d, INFINITY);
}

// The neighbour holds −5 but the cell is solved for the positive side, where one step gives −5 + 1
// = −4. That is flagged, and the text is left in the context.
TEST(FMFastMarching, WrongSignIsReportedNotFatal) {
    Grid g(3, 3);
    g.known(3, -5, kFMStateKnownNegative);
    float d;
    int32_t label;
    int failed;
    FMFastMarchingSolveCell(g.context, 4, 0, &d, &label, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(std::string(g.context->failure).find("Computed distance i snot signed correctly"), std::string::npos);
}

// Pixels 0 and 1 lie half a pixel from the edge and pixel 2 one step further. A step costs 1 /
// speed, so speed 0.5 doubles the values.
TEST(PVFastMarchingDistanceMap, ThreePixelRowAndSpeeds) {
    const uint8_t image[3] = {0, 255, 255};
    float out[3];
    PVFastMarchingDistanceMap(image, 3, 1, out, 1, 10);
    EXPECT_FLOAT_EQ(out[0], -0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 1.5f);
    PVFastMarchingDistanceMap(image, 3, 1, out, 0.5f, 10);
    EXPECT_FLOAT_EQ(out[0], -1);
    EXPECT_FLOAT_EQ(out[1], 1);
    EXPECT_FLOAT_EQ(out[2], 3);
}

TEST(PVFastMarchingDistanceMap, AllWhiteGivesStopAndBadArgumentsRaise) {
    std::vector<uint8_t> image(12, 255);
    std::vector<float> out(12);
    PVFastMarchingDistanceMap(image.data(), 4, 3, out.data(), 1, 7);
    for (float v : out)
        EXPECT_EQ(v, 7);
    for (float speed : {0.0f, -1.0f, NAN, INFINITY})
        EXPECT_EQ(PVExceptionText([&] { PVFastMarchingDistanceMap(image.data(), 4, 3, out.data(), speed, 7); }),
                  "NSInvalidArgumentException: !(speed > 0) || !isfinite(speed)");
    EXPECT_EQ(PVExceptionText([&] { PVFastMarchingDistanceMap(image.data(), 0, 3, out.data(), 1, 7); }),
              "NSInvalidArgumentException: w < 1 || h < 1");
}

// Pixel k lies k − 0.5 from the edge. Pixel 5 at 4.5 is accepted and gives pixel 6 its trial 5.5,
// which exceeds the stop and ends the march.
TEST(PVFastMarchingDistanceMap, StopLeavesUnreachedPixelsAtTheStop) {
    std::vector<uint8_t> image(20, 255);
    image[0] = 0;
    std::vector<float> out(20);
    PVFastMarchingDistanceMap(image.data(), 20, 1, out.data(), 1, 5);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[5], 4.5f);
    EXPECT_FLOAT_EQ(out[6], 5.5f); // the trial beyond the stop keeps its value
    EXPECT_FLOAT_EQ(out[19], 5);
}

TEST(FMSSignedDistanceMap, HalfMaskStepsByOne) {
    std::vector<uint8_t> mask(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            mask[size_t(y * 8 + x)] = x < 4 ? 0 : 255;
    std::vector<float> out(64);
    FMSSignedDistanceMap(mask.data(), 8, 8, out.data(), 100);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_NEAR(out[size_t(y * 8 + x)], x - 3.5f, 1e-5) << x << "," << y;
}

// Index 40 is the centre (4, 4), half a pixel from the edge on both axes: d² / 0.25 + d² / 0.25 =
// 1 gives 0.354. The diagonal neighbour (3, 3) solves 2(d − 0.5)² = 1, so its size is 1.207.
TEST(FMSSignedDistanceMap, SinglePixelAndStop) {
    std::vector<uint8_t> mask(81, 0);
    mask[40] = 255;
    std::vector<float> out(81);
    FMSSignedDistanceMap(mask.data(), 9, 9, out.data(), 100);
    EXPECT_NEAR(out[40], 0.354f, 1e-3);
    EXPECT_NEAR(out[39], -0.5f, 1e-6);
    EXPECT_NEAR(out[31], -0.5f, 1e-6);
    EXPECT_NEAR(out[30], -(1 + std::sqrt(2.0f)) / 2, 1e-5);

    FMSSignedDistanceMap(mask.data(), 9, 9, out.data(), 2);
    // A number satisfies one of the two comparisons; only NaN fails both.
    for (float v : out)
        EXPECT_TRUE(v >= -2 || v < -2) << "no NaN";
    EXPECT_EQ(out[0], -2); // never reached
    EXPECT_LT(out[4 * 9 + 1], -2.0f); // trial left beyond the stop
}

TEST(DistanceSolvers, AgreeWithEachOtherOnRandomMasksOfEverySmallSize) {
    std::mt19937 rng(7);
    for (int w = 1; w <= 9; ++w)
        for (int h = 1; h <= 9; ++h)
            for (float stop : {3.0f, 3.40282347e+38f}) {
                std::vector<uint8_t> mask(size_t(w * h));
                for (auto& g : mask)
                    g = uint8_t(rng() % 3 == 0 ? rng() % 256 : (rng() % 2) * 255);
                std::vector<float> general(mask.size()), signedMap(mask.size());
                PVFastMarchingDistanceMap(mask.data(), w, h, general.data(), 1, stop);
                FMSSignedDistanceMap(mask.data(), w, h, signedMap.data(), stop);
                for (size_t i = 0; i < mask.size(); ++i) {
                    ASSERT_FALSE(std::isnan(signedMap[i]));
                    ASSERT_EQ(signedMap[i] >= 0, mask[i] >= 128) << w << "x" << h << " at " << i;
                    ASSERT_EQ(general[i] >= 0, mask[i] >= 128) << w << "x" << h << " at " << i;
                    // Beyond the stop a cell may hold a trial value that depends on which
                    // neighbours were accepted before the march ended, so it is not compared.
                    if (std::fabs(general[i]) <= stop) {
                        ASSERT_NEAR(general[i], signedMap[i], 1e-4) << w << "x" << h << " at " << i;
                    }
                }
            }
}

namespace {

/// The image distance map through the general march and its heap: the seeding, then each side's march.
std::vector<float> generalMarch(const std::vector<uint8_t>& image, int w, int h, float speed, float stop) {
    std::vector<float> out(image.size());
    FMValueAccessor values = {out.data(), nullptr};
    FMFastMarching* c = FMFastMarchingCreate(2, w, h, 1, 1, w, 1, 1, 1, w * h, 0, nullptr, 1, &values);
    c->speedMode = kFMSpeedConstant;
    c->constantSpeed = speed;
    // Both sides march away from the edge. Among negative values the nearest is the largest, so
    // that heap pops largest first and the positive one smallest first.
    FMBandHeap* negative = FMBandHeapCreate(256, 0, c->cellAccessor);
    FMBandHeap* positive = FMBandHeapCreate(256, 1, c->cellAccessor);
    // This seeds both heaps, so it comes before either march. EXPECT is used because a failing
    // ASSERT needs a function returning void.
    EXPECT_EQ(PVFastMarchingInitBand(image.data(), out.data(), w, h, c, negative, speed, stop, positive), kFMSuccess);
    FMFastMarchingSetHeap(c, negative);
    EXPECT_EQ(FMFastMarchingMarch(c, stop), kFMSuccess);
    FMFastMarchingSetHeap(c, positive);
    EXPECT_EQ(FMFastMarchingMarch(c, stop), kFMSuccess);
    // The heaps were built on the context's cell records, so the context is freed last.
    FMBandHeapFree(negative);
    FMBandHeapFree(positive);
    FMFastMarchingFree(c);
    return out;
}

} // namespace

TEST(PVFastMarchingDistanceMap, ImageMarchGivesTheGeneralMarchsValues) {
    // The image march keeps its own queue; it must accept cells in the same order of distance and solve them
    // with the same arithmetic. Anti-aliased discs (many equal distances along straight runs), grey noise,
    // thin masks and stop lengths that cut the march short.
    std::mt19937 rng(19);
    struct Case {
        int w, h;
        float speed, stop;
        bool noise;
    };
    for (const Case& k : {Case{1, 1, 1, 3.4e38f, true}, Case{7, 1, 1, 3.4e38f, true}, Case{1, 9, 2, 2, true},
                          Case{64, 48, 1, 3.4e38f, true}, Case{64, 48, 0.25f, 3, true},
                          Case{300, 200, 1, 3.4e38f, false}, Case{300, 200, 1, 12, false}}) {
        std::vector<uint8_t> image(size_t(k.w * k.h), 0);
        if (k.noise) {
            for (auto& g : image)
                g = uint8_t(rng() % 3 == 0 ? rng() % 256 : (rng() % 2) * 255);
        } else {
            for (int disc = 0; disc < 6; ++disc) {
                const double cx = rng() % unsigned(k.w), cy = rng() % unsigned(k.h), r = 10 + rng() % 40;
                for (int y = 0; y < k.h; ++y)
                    for (int x = 0; x < k.w; ++x) {
                        // The cover is 1 up to r − 0.5 from the centre and 0 from r + 0.5 on. At
                        // exactly r it is 0.5, and 127.5 rounds to 128, the first grey on the
                        // white side.
                        const double cover = std::clamp(r + 0.5 - std::hypot(x - cx, y - cy), 0.0, 1.0);
                        auto& g = image[size_t(y * k.w + x)];
                        g = std::max(g, uint8_t(std::lround(255 * cover)));
                    }
            }
        }
        std::vector<float> fast(image.size());
        PVFastMarchingDistanceMap(image.data(), k.w, k.h, fast.data(), k.speed, k.stop);
        const std::vector<float> general = generalMarch(image, k.w, k.h, k.speed, k.stop);
        // The comparison is exact and includes trial values beyond the stop, so a change in the
        // order of acceptance or in the arithmetic can show here.
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_EQ(fast[i], general[i]) << k.w << "x" << k.h << " stop " << k.stop << " at " << i;
    }
}

// Meshes of points that are almost collinear, almost co-circular or almost on top of each other: the cases
// where deciding sides and circles in plain doubles used to turn triangles over. Every mesh is checked with
// exact predicates (MeshTestSupport.h).

#include "MeshTestSupport.h"
#include "VLMorpher.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int W = 1920, H = 1080;

using Points = std::vector<std::array<double, 2>>;

/// Every point lies strictly inside the frame, so each one that is not a duplicate adds two triangles.
testing::AssertionResult isCompleteMesh(_VLMorpher* record, size_t points) {
    if (testing::AssertionResult valid = isDelaunayTriangulation(record); !valid)
        return valid;
    const size_t inserted = points - size_t(record->duplicateCount);
    if (record->triangles.size() != 2 * inserted + 2)
        return testing::AssertionFailure() << record->triangles.size() << " triangles for " << inserted << " points";
    return testing::AssertionSuccess();
}

/// n points along the line through `from` in direction (dx, dy), each moved off it by a relative amount of
/// at most `jitter` (0: as close to the line as rounding leaves them).
Points nearLine(std::mt19937& random, int n, std::array<double, 2> from, double dx, double dy, double jitter) {
    std::uniform_real_distribution<double> along(0, 1), off(-1, 1);
    Points points;
    for (int i = 0; i < n; ++i) {
        const double t = along(random);
        points.push_back({(from[0] + t * dx) * (1 + jitter * off(random)), (from[1] + t * dy) * (1 + jitter * off(random))});
    }
    return points;
}

Points jitteredGrid(std::mt19937& random, int columns, int rows, double step, double jitter) {
    std::uniform_real_distribution<double> off(-jitter, jitter);
    Points points;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            points.push_back({100 + step * i + off(random), 100 + step * j + off(random)});
    return points;
}

/// Points of a circle computed in doubles: co-circular as far as rounding allows.
Points nearCircle(std::mt19937& random, int n, double cx, double cy, double radius) {
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    Points points;
    for (int i = 0; i < n; ++i) {
        const double a = angle(random);
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return points;
}

/// The 36 integer points at distance 65 from (cx, cy): exactly co-circular.
Points exactCircle(double cx, double cy) {
    const int legs[][2] = {{0, 65}, {16, 63}, {25, 60}, {33, 56}, {39, 52}};
    Points points;
    for (const auto& leg : legs)
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                for (bool swap : {false, true}) {
                    const double x = sx * (swap ? leg[1] : leg[0]), y = sy * (swap ? leg[0] : leg[1]);
                    const std::array<double, 2> p{cx + x, cy + y};
                    if (std::find(points.begin(), points.end(), p) == points.end())
                        points.push_back(p);
                }
    return points;
}

TEST(VLMorpherNearDegenerate, EachCaseGivesAValidDelaunayMesh) {
    std::mt19937 random(1);
    struct Case {
        const char* name;
        Points points;
    };
    const Case cases[] = {
        {"seven points in a near-collinear run",
         {{1796.894825089018, 144.20659684040507},
          {520.09172557340491, 976.43240733061475},
          {1007.672038144315, 663.69069488255445},
          {923.71874588730918, 856.88202184032446},
          {892.54372732449394, 928.62123589813586},
          {898.91875885545937, 913.95116438867683},
          {953.23499262093867, 788.95993421299897}}},
        {"1e-14 off a line", nearLine(random, 60, {10, 20}, 1800, 1000, 1e-14)},
        {"1e-16 off a steep line", nearLine(random, 60, {900, 5}, 37, 1070, 1e-16)},
        {"on a line as rounding leaves them", nearLine(random, 60, {0.1, 0.7}, 1919.3, 1078.9, 0)},
        {"grid with 1e-12 px jitter", jitteredGrid(random, 12, 8, 100, 1e-12)},
        {"grid without jitter", jitteredGrid(random, 12, 8, 100, 0)},
        {"exactly co-circular, with the centre", [] {
             Points p = exactCircle(960, 540);
             p.push_back({960, 540});
             return p;
         }()},
        {"co-circular as rounding leaves them", nearCircle(random, 80, 700.3, 450.9, 311.7)},
    };
    for (const Case& c : cases) {
        VLMorpherRecord record;
        meshPoints(record.get(), c.points, W, H);
        EXPECT_TRUE(isCompleteMesh(record.get(), c.points.size())) << c.name;
        EXPECT_EQ(record->duplicateCount, 0) << c.name;
    }
}

TEST(VLMorpherNearDegenerate, DuplicatesWithinTheToleranceAreSkipped) {
    // The tolerance is 1e-5 of the frame's diagonal, about 0.066 px here: the copies 0.05 px off a nearly
    // collinear run are duplicates; those 0.1 px off are points of their own.
    std::mt19937 random(3);
    Points points = nearLine(random, 20, {100, 100}, 1600, 900, 1e-15);
    const size_t originals = points.size();
    for (size_t i = 0; i < originals; ++i)
        points.push_back({points[i][0] + 0.05, points[i][1] - 1e-13});
    for (size_t i = 0; i < originals; ++i)
        points.push_back({points[i][0], points[i][1] + 0.1});
    VLMorpherRecord record;
    meshPoints(record.get(), points, W, H);
    EXPECT_EQ(record->duplicateCount, int(originals));
    EXPECT_TRUE(isCompleteMesh(record.get(), points.size()));
}

/// A small random set of one of the awkward kinds: nearly collinear, a jittered grid, nearly co-circular, or
/// a cluster of almost coincident points.
Points randomAwkwardSet(std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 3), count(3, 12);
    std::uniform_real_distribution<double> x(0, W), y(0, H), unit(0, 1), exponent(-16, -11);
    const double jitter = unit(random) < 0.2 ? 0 : std::pow(10.0, exponent(random));
    switch (kind(random)) {
    case 0: {
        const std::array<double, 2> from{x(random), y(random)};
        return nearLine(random, count(random), from, x(random) - from[0], y(random) - from[1], jitter);
    }
    case 1: {
        Points grid = jitteredGrid(random, 4, 3, 10 + 100 * unit(random), jitter * 1000);
        std::shuffle(grid.begin(), grid.end(), random);
        grid.resize(size_t(count(random)));
        return grid;
    }
    case 2:
        return nearCircle(random, count(random), 400 + 1000 * unit(random), 300 + 400 * unit(random),
                          1 + 250 * unit(random));
    default: {
        Points cluster = nearCircle(random, count(random), x(random), y(random), 0.2);
        for (auto& p : cluster)
            p[1] += jitter * p[0];
        return cluster;
    }
    }
}

TEST(VLMorpherNearDegenerate, HundredThousandRandomAwkwardSets) {
    std::mt19937 random(2026);
    VLMorpherRecord record;
    for (int set = 0; set < 100000; ++set) {
        const Points points = randomAwkwardSet(random);
        meshPoints(record.get(), points, W, H);
        ASSERT_TRUE(isCompleteMesh(record.get(), points.size())) << "set " << set;
    }
}

} // namespace

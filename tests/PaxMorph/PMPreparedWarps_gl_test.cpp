// Warps meshed ahead on threads of their own: drawn, they give the very pixels of a warp meshed in its own pass,
// and only a pass of equal inputs takes a prepared mesh.
#include "SolidBitmap.h"
#include "DrawingTestSupport.h"
#include "NSException.h"
#include "PMMorpher.h"
#include "PMTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

std::shared_ptr<PMLandmark> landmark(double x, double y, bool first = false, bool closing = false) {
    const float coords[3] = {float(x), float(y), 0};
    return std::make_shared<PMLandmark>(coords, first, closing);
}

/// A picture whose every pixel differs from its neighbours, so that any change of the warp shows.
std::shared_ptr<PMTexture> patternTexture() {
    auto rep = NSBitmapImageRep::alphaFirstBitmap(48, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            uint8_t* p = rep->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = uint8_t(x * 5), p[2] = uint8_t(y * 6), p[3] = uint8_t((x * 7) ^ (y * 3));
        }
    return std::make_shared<PMTexture>(rep);
}

struct Warp {
    const char* name;
    PMLandmarkList sources, targets;
};

/// A closed path pulled inwards, and one pushed so far that the mesh folds over itself.
std::vector<Warp> warps() {
    std::vector<Warp> list;
    Warp path{"a closed path pulled in", {}, {}};
    for (int k = 0; k < 12; ++k) {
        const double a = 6.283185307 * k / 12;
        path.sources.push_back(landmark(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a), k == 0));
        path.targets.push_back(landmark(0.5 + 0.2 * std::cos(a), 0.5 + 0.25 * std::sin(a + 0.3), k == 0));
    }
    path.sources.push_back(landmark(0.8, 0.5, false, true));
    path.targets.push_back(landmark(0.7, 0.5, false, true));
    list.push_back(path);
    list.push_back({"a fold",
                    {landmark(0.2, 0.2), landmark(0.8, 0.2), landmark(0.2, 0.8), landmark(0.8, 0.8), landmark(0.3, 0.5)},
                    {landmark(0.2, 0.2), landmark(0.8, 0.2), landmark(0.2, 0.8), landmark(0.8, 0.8), landmark(0.9, 0.5)}});
    return list;
}

} // namespace

TEST(PMPreparedWarps, APreparedMeshDrawsTheSamePixelsAsOneMadeInItsPass) {
    DrawingRig rig(96, 80);
    auto texture = patternTexture();
    for (const Warp& warp : warps()) {
        PMMorpher plain;
        plain.setRenderSize(CGSizeMake(96, 80));
        const auto expected = plain.computeMorphRep({warp.sources, warp.targets}, {1.0f}, {texture}, *rig.context);

        PMMorpher ahead;
        ahead.setRenderSize(CGSizeMake(96, 80));
        ahead.prepareWarps({warp.sources}, {warp.targets}, {texture.get()}, *rig.context);
        EXPECT_EQ(ahead.preparedWarpCount(), 1u) << warp.name;
        const auto drawn = ahead.computeMorphRep({warp.sources, warp.targets}, {1.0f}, {texture}, *rig.context);
        EXPECT_EQ(ahead.preparedWarpCount(), 0u) << warp.name << ": the pass took the prepared mesh";
        EXPECT_TRUE(samePixels(*expected, *drawn)) << warp.name;
        EXPECT_EQ(ahead.record()->triangles.size(), plain.record()->triangles.size()) << warp.name;
    }
    texture->unloadFromAllPools();
}

TEST(PMPreparedWarps, OnlyAPassOfEqualInputsTakesAPreparedMesh) {
    DrawingRig rig(96, 80);
    auto texture = patternTexture();
    const Warp warp = warps().front();
    PMMorpher morpher;
    morpher.setRenderSize(CGSizeMake(96, 80));

    // One landmark a float step away, or another render size: the pass meshes its own and leaves the prepared one.
    PMLandmarkList nudged = warp.targets;
    float coords[3];
    nudged[3]->getCoords(coords);
    coords[0] = std::nextafter(coords[0], 1.0f);
    nudged[3] = std::make_shared<PMLandmark>(coords);
    morpher.prepareWarps({warp.sources}, {warp.targets}, {texture.get()}, *rig.context);
    const auto withNudge = morpher.computeMorphRep({warp.sources, nudged}, {1.0f}, {texture}, *rig.context);
    EXPECT_EQ(morpher.preparedWarpCount(), 1u);
    PMMorpher plain;
    plain.setRenderSize(CGSizeMake(96, 80));
    EXPECT_TRUE(samePixels(*withNudge, *plain.computeMorphRep({warp.sources, nudged}, {1.0f}, {texture}, *rig.context)));
    morpher.setRenderSize(CGSizeMake(95, 80));
    morpher.computeMorphRep({warp.sources, warp.targets}, {1.0f}, {texture}, *rig.context);
    EXPECT_EQ(morpher.preparedWarpCount(), 1u);

    // Preparing again drops what was not asked for again; lists of different lengths and missing pictures are
    // left out, and their passes fail or draw nothing as before.
    PMLandmarkList shorter(warp.targets.begin(), warp.targets.end() - 1);
    morpher.prepareWarps({warp.sources, warp.sources}, {shorter, warp.targets}, {texture.get(), nullptr},
                         *rig.context);
    EXPECT_EQ(morpher.preparedWarpCount(), 0u);
    try {
        morpher.renderIncrementalWarp(warp.sources, shorter, 1.0f, texture.get(), *rig.context);
        ADD_FAILURE() << "lists of different lengths were drawn";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "Landmark mismatch");
    }
    texture->unloadFromAllPools();
}

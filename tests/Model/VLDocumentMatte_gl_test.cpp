#include "ModelTestSupport.h"

#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLOffscreenBuffer.h"
#include "NSBitmapImageRep.h"
#include "VLCurve.h"
#include "VLDocumentMatte.h"
#include "YKVector2.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentMatte, SelectedTargetsCurvesAreWhiteOnOpaqueBlackTopRowFirst) {
    ModelFixture f;
    // A square in one corner of the picture; curves hold y-up fractions of the picture, like the landmarks.
    f.target->addSquareWithFrame(NSMakeRect(0.1, 0.1, 0.3, 0.3));
    ASSERT_EQ(f.target->curves().size(), 1u);
    double centreX = 0, centreY = 0;
    const auto anchors = f.target->curves()[0]->getCentralControlPointCoordsForTime(seconds(1), 0);
    for (const auto& anchor : anchors) {
        centreX += anchor->x() / double(anchors.size());
        centreY += anchor->y() / double(anchors.size());
    }

    constexpr int w = 40, h = 30;
    auto context = EGLOffscreenContext::create();
    GLOffscreenBuffer buffer(context, w, h);
    {
        GLContextGuard guard(*context);
        buffer.bind();
    }
    const auto matte = VLRenderMatteAtTime(f.document, seconds(1), 0, *context, w, h);
    ASSERT_TRUE(matte);
    ASSERT_EQ(matte->pixelsWide(), w);
    ASSERT_EQ(matte->pixelsHigh(), h);
    EXPECT_FALSE(matte->isAlphaFirst());
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = matte->rowAt(y) + 4 * x;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    const int x = int(centreX * w), y = int((1 - centreY) * h); // rows counted from the top
    EXPECT_EQ(pixel(x, y), (std::array<int, 4>{255, 255, 255, 255})); // inside the square
    EXPECT_EQ(pixel(w - 1 - x, y), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(x, h - 1 - y), (std::array<int, 4>{0, 0, 0, 255})); // its mirror image: rows not flipped

    // The same bitmap is drawn into again.
    const auto again = VLRenderMatteAtTime(f.document, seconds(1), 0, *context, w, h, matte);
    EXPECT_EQ(again, matte);
}

} // namespace

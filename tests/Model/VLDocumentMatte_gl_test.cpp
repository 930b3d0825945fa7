#include "ModelTestSupport.h"

#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLOffscreenBuffer.h"
#include "NSBitmapImageRep.h"
#include "VLCurve.h"
#include "VLDocumentFrameSource.h"
#include "VLDocumentMatte.h"
#include "YKVector2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// A picture shown cropped to fill the frame, or fitted inside it, or through a region of interest: the matte was
// drawn as if the picture filled the frame exactly, so it missed the picture's own curves by a good part.
//
// The picture here is the matte of its own curves drawn at the picture's size, white on black: wherever the frame
// shows that picture, the frame's white is where the curves are. The export's matte must be white there, fully,
// and black wherever the frame shows no curve; only the pixels at an edge (the picture's texels are filtered, the
// outline is smoothed) may be grey.
TEST(DocumentMatte, TheMatteLiesOverThePicturesOwnCurvesWhereverTheFrameShowsThePicture) {
    constexpr int pictureWidth = 160, pictureHeight = 120, frameWidth = 192, frameHeight = 108;
    const _YKTimeValue time = YKTimeValueMake(600, 0);
    struct Case {
        const char* what;
        int resizeMode;
        bool useRoi;
        CGRect roi;
    };
    const Case cases[] = {
        {"stretched", 0, false, {}},
        {"cropped to fill", 1, false, {}},
        {"fitted", 2, false, {}},
        {"a region of interest, cropped", 1, true, CGRectMake(0.05, 0.3, 0.6, 0.65)},
        {"a region of interest, fitted", 2, true, CGRectMake(0.1, 0.35, 0.55, 0.6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VLDocument document;
        VLMorphTarget* target = document.selectedMorphTarget();
        // Two curves off the picture's middle, so that a mirrored or shifted placement shows.
        target->addSquareWithFrame(NSMakeRect(0.12, 0.5, 0.3, 0.35));
        target->addSquareWithFrame(NSMakeRect(0.5, 0.4, 0.12, 0.2));

        // The picture: its curves' matte at its own size, placed by stretching (which fills the frame exactly).
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(
                                             NSBitmapImageRep::alphaFirstBitmap(pictureWidth, pictureHeight)));
        target->textures()[0]->setResizeMode(0);
        document.setRenderSize(NSSize{pictureWidth, pictureHeight});
        auto picture = NSBitmapImageRep::alphaFirstBitmap(pictureWidth, pictureHeight);
        {
            VLDocumentFrameSource source(document);
            source.prepareFrames(pictureWidth, pictureHeight, true);
            const NSBitmapImageRep* curves = source.renderMatte(time, 0);
            ASSERT_TRUE(curves);
            for (int y = 0; y < pictureHeight; ++y)
                for (int x = 0; x < pictureWidth; ++x) {
                    const uint8_t* from = curves->rowAt(y) + 4 * x;
                    uint8_t* to = picture->rowAt(y) + 4 * x;
                    to[0] = 255, to[1] = from[0], to[2] = from[1], to[3] = from[2];
                }
            source.finishFrames();
        }

        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(picture));
        const auto& texture = target->textures()[0];
        texture->setResizeMode(c.resizeMode);
        texture->setUseRoi(c.useRoi);
        texture->setRoi(c.roi);
        document.setRenderSize(NSSize{frameWidth, frameHeight});
        VLDocumentFrameSource source(document);
        source.prepareFrames(frameWidth, frameHeight, true);
        const NSBitmapImageRep* frame = source.renderFrame(*target, time, 0);
        ASSERT_TRUE(frame);
        std::vector<uint8_t> shown(size_t(frameWidth) * frameHeight); // the frame's red, A R G B premultiplied
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x)
                shown[size_t(y) * frameWidth + x] = frame->rowAt(y)[4 * x + 1];
        const NSBitmapImageRep* matte = source.renderMatte(time, 0);
        ASSERT_TRUE(matte);

        // Whether every pixel within two of (x, y) in the frame passes `test`.
        auto around = [&](int x, int y, const std::function<bool(uint8_t)>& test) {
            for (int v = std::max(0, y - 2); v <= std::min(frameHeight - 1, y + 2); ++v)
                for (int u = std::max(0, x - 2); u <= std::min(frameWidth - 1, x + 2); ++u)
                    if (!test(shown[size_t(v) * frameWidth + u]))
                        return false;
            return true;
        };
        int inside = 0, outside = 0, wrongInside = 0, wrongOutside = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                const uint8_t* m = matte->rowAt(y) + 4 * x;
                const bool white = m[0] == 255 && m[1] == 255 && m[2] == 255 && m[3] == 255;
                const bool black = m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 255;
                if (around(x, y, [](uint8_t r) { return r > 200; })) {
                    ++inside;
                    wrongInside += !white;
                } else if (around(x, y, [](uint8_t r) { return r < 55; })) {
                    ++outside;
                    wrongOutside += !black;
                }
            }
        EXPECT_GT(inside, frameWidth * frameHeight / 20); // the curves are seen, and well inside the frame
        EXPECT_GT(outside, frameWidth * frameHeight / 4);
        EXPECT_EQ(wrongInside, 0) << "of " << inside << " pixels inside the curves";
        EXPECT_EQ(wrongOutside, 0) << "of " << outside << " pixels outside them";
        source.finishFrames();
    }
}

} // namespace

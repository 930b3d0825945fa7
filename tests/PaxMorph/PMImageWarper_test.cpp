/*
 * Checks the landmark warper at three levels: the displacement buffer it fills, the picture it
 * produces, and the interpolation function on its own. Landmarks are fractions of the image
 * extent, while the buffer holds pixels, so the extent must be set before the buffer is updated. A
 * displacement is source minus destination: it tells where an output pixel reads from, which moves
 * the picture the opposite way.
 */
#include "CIImage.h"
#include "NSBitmapImageRep.h"
#include "PMImageWarper.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {
PMLandmarkList Landmarks(int count, double x0, double dx) {
    PMLandmarkList list;
    for (int i = 0; i < count; ++i) {
        const float coords[3] = {float(x0 + dx * i), 0.5f, 0};
        list.push_back(std::make_shared<PMLandmark>(coords));
    }
    return list;
}

void ExpectEmptySlots(const PMImageWarper& warper, int from) {
    const auto& data = warper.displacementData();
    // The buffer has two blocks of 32 slots with four floats each: destination positions from 0,
    // displacements from 128. An unused slot holds (-1, -1, 0, 1) in both.
    for (int k = from; k < 32; ++k)
        for (int block : {0, 128}) {
            const float* slot = &data[size_t(block + 4 * k)];
            EXPECT_EQ(slot[0], -1);
            EXPECT_EQ(slot[1], -1);
            EXPECT_EQ(slot[2], 0);
            EXPECT_EQ(slot[3], 1);
        }
}
} // namespace

TEST(PMImageWarper, BufferHoldsAtMostThirtyTwoPairs) {
    PMImageWarper warper;
    warper.setImageExtent(CGRectMake(0, 0, 100, 50));
    // Pair k moves by k / 1000 of the width; the last eight (beyond the buffer) move much farther.
    PMLandmarkList dst = Landmarks(40, 0.01, 0.02);
    PMLandmarkList src = Landmarks(32, 0.01, 0.021);
    for (const auto& far : Landmarks(8, 0.9, 0))
        src.push_back(far);
    warper.setSrcLandmarks(src);
    warper.setDstLandmarks(dst);
    warper.updateDisplacementData();
    EXPECT_EQ(warper.pairCount(), 32);
    EXPECT_EQ(warper.kernelSize(), 32);
    const auto& data = warper.displacementData();
    // Pair 3 has its destination at 0.07 and its source at 0.073 of the width 100, which gives
    // position 7 and displacement 0.3. The height 50 turns 0.5 into 25.
    EXPECT_FLOAT_EQ(data[4 * 3], float(double(dst[3]->x()) * 100));
    EXPECT_FLOAT_EQ(data[4 * 3 + 1], 25);
    EXPECT_FLOAT_EQ(data[128 + 4 * 3], float((double(src[3]->x()) - double(dst[3]->x())) * 100));
    // Pair 31 moves 0.031 of the width, or 3.1 pixels. Pair 32 would read at 0.9 for a destination
    // of 0.65, so counting it would raise the maximum to 25.
    EXPECT_NEAR(warper.maxDisplacement(), 31 * 0.001 * 100, 1e-3);
}

TEST(PMImageWarper, KernelSizeAndEmptyBuffer) {
    PMImageWarper warper;
    warper.setImageExtent(CGRectMake(0, 0, 10, 10));
    warper.updateDisplacementData();
    ExpectEmptySlots(warper, 0);
    EXPECT_EQ(warper.maxDisplacement(), 0);
    const CGRect dest = CGRectMake(3, 4, 5, 6);
    EXPECT_EQ(warper.regionOf(0, dest), dest);
    // Input 1 is the displacement buffer, 32 slots wide and two rows high. It is needed whole,
    // whatever part of the picture is drawn.
    EXPECT_EQ(warper.regionOf(1, dest), CGRectMake(0, 0, 32, 2));
    warper.setSrcLandmarks(Landmarks(16, 0, 0.01));
    EXPECT_EQ(warper.kernelSize(), 16);
    warper.setSrcLandmarks(Landmarks(17, 0, 0.01));
    EXPECT_EQ(warper.kernelSize(), 32);
}

TEST(PMImageWarper, ReadsNoMoreDestinationsThanThereAre) {
    PMImageWarper warper;
    warper.setImageExtent(CGRectMake(0, 0, 10, 10));
    warper.setSrcLandmarks(Landmarks(20, 0, 0.01));
    warper.setDstLandmarks(Landmarks(5, 0, 0.01));
    warper.updateDisplacementData();
    // The shorter list sets the number of pairs, so the 15 surplus sources leave their slots
    // empty.
    EXPECT_EQ(warper.pairCount(), 5);
    ExpectEmptySlots(warper, 5);
}

TEST(PMImageWarper, UniformDisplacementShiftsThePicture) {
    // A transparent 32 x 16 picture with an opaque 2 x 2 block at columns 20-21, rows 6-7 (top row first).
    auto rep = NSBitmapImageRep::alphaFirstBitmap(32, 16);
    // The first byte of a pixel is its alpha, so the block is opaque black; the checks below look
    // only at alpha, channel 3 of the rendered pixels.
    for (int y = 6; y <= 7; ++y)
        for (int x = 20; x <= 21; ++x)
            rep->rowAt(y)[4 * x] = 255;
    PMImageWarper warper;
    warper.setInputImage(CIImage::imageWithBitmap(*rep));
    warper.setImageExtent(CGRectMake(0, 0, 32, 16));
    // Every pair reads 4 pixels to the right of where it draws: the block moves 4 pixels left.
    PMLandmarkList dst = Landmarks(3, 0.2, 0.25), src = Landmarks(3, 0.2 + 4.0 / 32, 0.25);
    warper.setSrcLandmarks(src);
    warper.setDstLandmarks(dst);
    CIImageRef out = warper.outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), CGRectMake(0, 0, 32, 16));
    cv::Mat pixels = out->renderRegion(CGRectMake(0, 0, 32, 16));
    EXPECT_NEAR(pixels.at<cv::Vec4f>(6, 16)[3], 1, 1e-3);
    EXPECT_NEAR(pixels.at<cv::Vec4f>(7, 17)[3], 1, 1e-3);
    // Column 20 now reads column 24 and column 15 reads column 19, both outside the block.
    EXPECT_NEAR(pixels.at<cv::Vec4f>(6, 20)[3], 0, 1e-3);
    EXPECT_NEAR(pixels.at<cv::Vec4f>(6, 15)[3], 0, 1e-3);
}

TEST(PMImageWarper, DisplacementInterpolatesBetweenPairsAndKeepsThemExact) {
    // Each entry holds a position followed by its displacement: the pair at (10, 0) moves by (-2,
    // 6).
    const CIVector pairs[2] = {{0, 0, 4, 0}, {10, 0, -2, 6}};
    double d[2];
    PMImageWarperDisplacement(pairs, 2, 0, 0, d);
    EXPECT_EQ(d[0], 4);
    EXPECT_EQ(d[1], 0);
    PMImageWarperDisplacement(pairs, 2, 5, 0, d); // halfway: the mean
    EXPECT_NEAR(d[0], 1, 1e-12);
    EXPECT_NEAR(d[1], 3, 1e-12);
    PMImageWarperDisplacement(pairs, 2, 50, 40, d); // never beyond the largest component
    EXPECT_LE(std::abs(d[0]), 4);
    EXPECT_LE(std::abs(d[1]), 6);
    // The array still holds the previous result, so the zeros show that the function writes its
    // output even without pairs.
    PMImageWarperDisplacement(pairs, 0, 1, 1, d);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 0);
}

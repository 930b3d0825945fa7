/*
 * Tests the morpher's state without drawing: what an archive round trip keeps, and how a render
 * size turns into whole pixels.
 */
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "PMMorpher.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(PMMorpher, ArchivesOnlyTheFanOption) {
    auto morpher = std::make_shared<PMMorpher>();
    EXPECT_EQ(morpher->renderSize(), CGSizeMake(1, 1));
    EXPECT_FALSE(morpher->rendersBackground());
    morpher->setUseFanTesselation(true);
    morpher->setRenderSize(CGSizeMake(640, 480));
    auto copy = std::dynamic_pointer_cast<PMMorpher>(
        NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(morpher)));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->useFanTesselation());
    EXPECT_EQ(copy->renderSize(), CGSizeMake(1, 1));

    // A plain NSObject archived under the morpher's class name gives an archive without the fan
    // option; it must still decode, with the option off.
    NSKeyedArchiver archiver;
    archiver.setClassNameForClass("PMMorpher", "NSObject");
    archiver.encodeObject(std::make_shared<NSObject>(), "root");
    auto bare =
        std::dynamic_pointer_cast<PMMorpher>(NSKeyedUnarchiver::unarchiveObjectWithData(archiver.finishEncoding()));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->useFanTesselation());
}

TEST(PMMorpher, FrameSizeTruncatesAndSurvivesAbsurdSizes) {
    int w = -1, h = -1;
    PMMorpherFrameSize(CGSizeMake(0.5, 99.9), &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 99);
    // 1e300 is beyond the range of int, so the width need only come out positive, while NaN must
    // give 0.
    PMMorpherFrameSize(CGSizeMake(1e300, std::nan("")), &w, &h);
    EXPECT_GT(w, 0);
    EXPECT_EQ(h, 0);
}

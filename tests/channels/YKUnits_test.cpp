/*
 * Checks unit conversion, unit names and the formatters that turn stored lengths, angles and times
 * into text and back. The unit tests share one controller whose default units are global state, so
 * the fixture resets them after each test. Formatter tests go both ways: a stored value is
 * converted to the shown unit for display, and typed text is converted back to the stored one.
 */
#include "YKUnitController.h"
#include "YKUnitFormatter.h"
#include "YKTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double pi = 3.141592653589793;

/// Restores the shared controller's default units after each test.
class Units : public testing::Test {
protected:
    // The controller outlives each test, so a default unit left changed here would alter the
    // conversions and name lookups of later tests.
    void TearDown() override {
        units.setDefaultLengthUnit(YKUnitMeter);
        units.setDefaultAngleUnit(YKUnitDegree);
    }
    YKUnitController& units = YKUnitController::sharedUnitController();
};

TEST_F(Units, ConvertsByTheProgramsOwnFactors) {
    // The dpi matters only where pixels are involved: 100 pixels at 144 dpi are 100 · 72 / 144 =
    // 50 points, and 0.0254 m, one inch, is 300 pixels at 300 dpi. The last two rows use codes
    // that are no length unit and expect 0.
    const struct {
        double value;
        int32_t from, to;
        double dpi;
        double expected;
    } cases[] = {
        {1, YKUnitFoot, YKUnitMeter, 72, 0.304801}, // not the international foot
        {1, YKUnitMile, YKUnitMeter, 72, 1609},     // not 1609.344
        {36, YKUnitInch, YKUnitMeter, 72, 0.9144},
        {100, YKUnitPixel, YKUnitPoint, 72, 100},
        {100, YKUnitPixel, YKUnitPoint, 144, 50},
        {2.5, YKUnitCentimeter, YKUnitMillimeter, 72, 25},
        {3, YKUnitDecimeter, YKUnitMeter, 72, 0.3},
        {0.0254, YKUnitMeter, YKUnitPixel, 300, 300},
        {1, YKUnitMeter, 5, 72, 0},
        {1, 99, YKUnitMeter, 72, 0},
    };
    // The tolerance scales with the expected value; the small constant keeps it above zero for the
    // rows that expect 0.
    for (const auto& c : cases)
        EXPECT_NEAR(units.convertLength(c.value, c.from, c.to, c.dpi), c.expected,
                    1e-12 * std::fabs(c.expected) + 1e-15)
            << c.value << " from " << c.from << " to " << c.to;

    EXPECT_DOUBLE_EQ(units.convertAngle(180, YKUnitDegree, YKUnitRadian), pi);
    EXPECT_DOUBLE_EQ(units.convertAngle(200, YKUnitGrade, YKUnitRadian), pi);
    EXPECT_DOUBLE_EQ(units.convertAngle(pi, YKUnitRadian, YKUnitGrade), 200);
    // An unknown unit gives 0 on either side of the conversion, not the unchanged input.
    EXPECT_EQ(units.convertAngle(1, YKUnitRadian, 5), 0);
    EXPECT_EQ(units.convertAngle(1, 5, YKUnitRadian), 0);
}

TEST_F(Units, DefaultUnitsDriveTheInternalConversions) {
    // Internally angles are radians and lengths are meters, so with the initial defaults pi
    // becomes 180 and a length of 2 stays 2.
    EXPECT_DOUBLE_EQ(units.convertAngleFromInternalUnit(pi), 180);
    EXPECT_DOUBLE_EQ(units.convertLengthFromInternalUnit(2), 2);
    units.setDefaultLengthUnit(YKUnitCentimeter);
    EXPECT_DOUBLE_EQ(units.convertLengthFromInternalUnit(2), 200);
    EXPECT_DOUBLE_EQ(units.convertLengthToInternalUnit(50), 0.5);
    // These two work from the default unit, now centimeters, and not from meters: 100 cm are 1 m,
    // and 1 m is 100 cm.
    EXPECT_DOUBLE_EQ(units.convertLengthToUnit(100, YKUnitMeter), 1);
    EXPECT_DOUBLE_EQ(units.convertLengthFromUnit(1, YKUnitMeter), 100);
    units.setDefaultAngleUnit(YKUnitRadian);
    EXPECT_DOUBLE_EQ(units.convertAngleToInternalUnit(1), 1);
    EXPECT_DOUBLE_EQ(units.convertAngleFromUnit(180, YKUnitDegree), pi);
}

TEST_F(Units, NamesAndTypedNames) {
    EXPECT_EQ(units.shortUnitRepresentation(YKUnitCentimeter), "cm");
    EXPECT_EQ(units.longUnitRepresentation(YKUnitFoot), "foot");
    EXPECT_EQ(units.shortUnitRepresentation(7), "");
    EXPECT_EQ(units.longUnitRepresentation(7), "meter"); // the text of "m"
    EXPECT_EQ(units.lengthUnitFromString("cm"), YKUnitCentimeter);
    EXPECT_EQ(units.lengthUnitFromString("inch"), YKUnitInch);
    EXPECT_EQ(units.lengthUnitFromString("rad"), YKUnitMeter); // an angle name is no length unit
    EXPECT_EQ(units.angleUnitFromString("rad"), YKUnitRadian);
    EXPECT_EQ(units.angleUnitFromString("cubit"), YKUnitDegree);
    // Changing the default shows that an unknown name falls back to the current default unit, not
    // to a fixed one.
    units.setDefaultLengthUnit(YKUnitMillimeter);
    EXPECT_EQ(units.lengthUnitFromString("cubit"), YKUnitMillimeter);
}

TEST_F(Units, LengthFormatterShowsAndReads) {
    YKLengthFormatter f;
    f.setStoredUnit(YKUnitMeter);
    f.setShowedUnit(YKUnitCentimeter);
    // The stored 0.0254 m is shown as centimeters: 0.0254 · 100 = 2.54.
    EXPECT_EQ(f.stringForObjectValue(0.0254), "2.54");
    f.setShowsUnit(true);
    EXPECT_EQ(f.stringForObjectValue(0.0254), "2.54 cm");
    EXPECT_EQ(f.stringForObjectValue(std::nullopt), "");

    YKLengthFormatter pixels;
    pixels.setShowedUnit(YKUnitPixel);
    pixels.setStoredUnit(YKUnitPixel);
    pixels.setRoundsPixels(true);
    // Pixel rounding goes up, not to the nearest: 10.2 becomes 11.
    EXPECT_EQ(pixels.stringForObjectValue(10.2), "11");

    std::optional<double> value;
    std::string error;
    EXPECT_TRUE(f.getObjectValue(value, "3", &error));
    EXPECT_DOUBLE_EQ(*value, 0.03); // no unit typed: the shown unit
    // A typed unit takes precedence over the shown one: 2 in is 2 · 0.0254 = 0.0508 m, whatever
    // the display uses.
    EXPECT_TRUE(f.getObjectValue(value, "2 in", &error));
    EXPECT_DOUBLE_EQ(*value, 0.0508);
    EXPECT_TRUE(f.getObjectValue(value, "  1.5e1 mm", &error));
    EXPECT_DOUBLE_EQ(*value, 0.015);
    // A unit without a number is accepted and reads as 0; only the empty text below is refused,
    // and that also clears the value.
    EXPECT_TRUE(f.getObjectValue(value, "mm", &error));
    EXPECT_DOUBLE_EQ(*value, 0);
    EXPECT_FALSE(f.getObjectValue(value, "", &error));
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(error, "No value provided");
}

TEST_F(Units, LengthFormatterBoundsAndClamping) {
    YKLengthFormatter f;
    f.setHasMinimum(true);
    f.setHasMaximum(true);
    f.setMinimumValue(0);
    f.setMaximumValue(1);
    std::optional<double> value;
    std::string error;
    // Without clamping, a value outside the limits makes the call return false, yet the parsed
    // number is still handed out, so callers must look at the result and not just at the value.
    EXPECT_FALSE(f.getObjectValue(value, "2", &error));
    EXPECT_EQ(error, "Out of bounds");
    EXPECT_DOUBLE_EQ(*value, 2); // still given
    EXPECT_FALSE(f.getObjectValue(value, "-1", &error));
    f.setClampsInput(true);
    // The earlier failures left a message behind. Emptying it lets the last check show that
    // clamped input reports no error.
    error.clear();
    EXPECT_TRUE(f.getObjectValue(value, "2", &error));
    EXPECT_DOUBLE_EQ(*value, 1);
    EXPECT_TRUE(f.getObjectValue(value, "-1", &error));
    EXPECT_DOUBLE_EQ(*value, 0);
    EXPECT_EQ(error, "");
}

TEST_F(Units, AngleFormatter) {
    // This formatter stores radians, shows degrees with two decimals and adds the unit sign.
    YKAngleFormatter& f = YKAngleFormatter::defaultFormatter();
    EXPECT_EQ(f.stringForObjectValue(pi), "180.00 °");
    EXPECT_EQ(f.stringForObjectValue(std::nullopt), "");
    std::optional<double> radians;
    // The error pointer may be null on both success and failure, as the calls below show.
    EXPECT_TRUE(f.getObjectValue(radians, "90", nullptr));
    EXPECT_NEAR(*radians, pi / 2, 1e-6);
    // 100 gon is a quarter turn, because 400 make a full circle, so it reads the same as 90
    // degrees.
    EXPECT_TRUE(f.getObjectValue(radians, "100 gon", nullptr));
    EXPECT_NEAR(*radians, pi / 2, 1e-6);
    EXPECT_FALSE(f.getObjectValue(radians, "", nullptr));
    EXPECT_FALSE(radians.has_value());
}
} // namespace

namespace {
TEST(TimeFormatter, ShowsAndReadsSeconds) {
    YKTimeFormatter f;
    EXPECT_EQ(f.stringForObjectValue(YKTime::timeWithSeconds(1.5f).get()), "1.500");
    EXPECT_EQ(f.stringForObjectValue(YKTime::timeWithSeconds(12.25f).get()), "12.250");
    EXPECT_EQ(f.stringForObjectValue(nullptr), "");
    std::shared_ptr<YKTime> time;
    EXPECT_TRUE(f.getObjectValue(time, "0.7", nullptr));
    // The float nearest to 0.7 lies just below it, so cutting off the fraction gives 699 and not
    // 700.
    EXPECT_EQ(time->timeValue().timeValue, 699); // whole milliseconds, truncated
    // Text without a number is accepted as 0 s, whereas empty text fails and resets the pointer to
    // null.
    EXPECT_TRUE(f.getObjectValue(time, "abc", nullptr));
    EXPECT_EQ(time->time(), 0);
    EXPECT_FALSE(f.getObjectValue(time, "", nullptr));
    EXPECT_EQ(time, nullptr);
}
} // namespace

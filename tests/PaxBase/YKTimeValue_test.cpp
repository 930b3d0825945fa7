/*
 * Pins down how time values, a 64-bit count over a 32-bit scale with a kind for special values,
 * are added, scaled, compared, hashed, serialised and printed. Results are checked field by field
 * with EXPECT_TIME, because times that compare as equal can differ in scale or kind. Two rules run
 * through the tables: results that leave 64 bits become infinities instead of wrapping, and
 * undefined has no order against ordinary values. Hashing has to follow equality, since the values
 * serve as keys in an unordered map.
 */
#include "YKTimeValue.h"

#include "TimeAssertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

constexpr _YKTimeValue Z = YKTimeValueZero;
constexpr _YKTimeValue U = YKTimeValueUndefined;
constexpr _YKTimeValue NI = YKTimeValueNegativeInfinity;
constexpr _YKTimeValue PI = YKTimeValuePositiveInfinity;

// One row of the table: the function pointer lets add, subtract, min and max share a loop, and the
// text names the row when it fails.
struct BinaryCase {
    const char* what;
    _YKTimeValue (*op)(_YKTimeValue, _YKTimeValue);
    _YKTimeValue a, b, want;
};

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

} // namespace

TEST(YKTimeValue, ArithmeticTable) {
    // Worked rows: 1/2 in thirds is 1.5, cut to 1, so 1/3 + 1/2 gives 2/3. One millisecond at
    // scale 30000 is 30 units, so 1001 becomes 1031. -7 ms in thirds is -0.021, which is cut to 0.
    const BinaryCase cases[] = {
        // Ordinary values: a's scale wins, b is truncated toward zero into it.
        {"1/3 + 1/2 truncates half a second to one third", YKTimeValueAdd, tv(1, 3), tv(1, 2), tv(2, 3)},
        {"same scale add", YKTimeValueAdd, tv(1000, 24000), tv(1001, 24000), tv(2001, 24000)},
        {"ntsc frame + one ms", YKTimeValueAdd, tv(1001, 30000), tv(1, 1000), tv(1031, 30000)},
        {"-7 ms into thirds truncates to 0", YKTimeValueSubtract, tv(0, 3), tv(-7, 1000), tv(0, 3)},
        {"1/3 - 1/2 keeps a's scale", YKTimeValueSubtract, tv(1, 3), tv(1, 2), tv(0, 3)},
        // The zero constant and ordinary zeros.
        {"zero + t", YKTimeValueAdd, Z, tv(5, 1000), tv(5, 1000)},
        {"t + zero", YKTimeValueAdd, tv(5, 1000), Z, tv(5, 1000)},
        {"zero + zero", YKTimeValueAdd, Z, Z, Z},
        {"zero - t", YKTimeValueSubtract, Z, tv(5, 1000), tv(-5, 1000)},
        {"zero - zero", YKTimeValueSubtract, Z, Z, Z},
        {"ordinary zero + inf", YKTimeValueAdd, tv(0, 600), PI, PI},
        // Infinities and undefined.
        {"+inf + -inf", YKTimeValueAdd, PI, NI, PI},
        {"-inf + +inf", YKTimeValueAdd, NI, PI, NI},
        {"t + +inf", YKTimeValueAdd, tv(1, 1), PI, PI},
        {"undefined + t", YKTimeValueAdd, U, tv(1, 1), U},
        {"undefined + zero", YKTimeValueAdd, U, Z, U},
        {"undefined + -inf", YKTimeValueAdd, U, NI, NI},
        {"undefined - +inf", YKTimeValueSubtract, U, PI, NI},
        {"zero - +inf", YKTimeValueSubtract, Z, PI, NI},
        {"zero - -inf", YKTimeValueSubtract, Z, NI, PI},
        {"zero - undefined", YKTimeValueSubtract, Z, U, U},
        {"+inf - +inf", YKTimeValueSubtract, PI, PI, PI},
        {"t - -inf", YKTimeValueSubtract, tv(1, 1), NI, PI},
        {"undefined - t", YKTimeValueSubtract, U, tv(1, 1), U},
        {"unknown kind behaves as undefined", YKTimeValueAdd, _YKTimeValue{0, 0, 9}, tv(1, 1), U},
        // Sums and products that leave 64 bits saturate instead of wrapping.
        {"overflowing sum", YKTimeValueAdd, tv(kMax, 1), tv(1, 1), PI},
        {"underflowing difference", YKTimeValueSubtract, tv(kMin, 1), tv(1, 1), NI},
        {"scale product beyond 64 bits", YKTimeValueAdd, tv(0, 1000000), tv(kMax / 2, 1), PI},
        {"product beyond 64 bits that fits after the division", YKTimeValueAdd, tv(0, 1000), tv(kMax / 2, 1000000),
         tv(4611686018427387, 1000)},
        {"ordinary value of scale 0 cannot be converted", YKTimeValueAdd, tv(1, 1000), tv(1, 0), U},
        // Minimum and maximum normalise zeros; ties give the second operand.
        {"max(zero, -5 ms)", YKTimeValueMax, Z, tv(-5, 1000), tv(0, 1000)},
        {"min(2 ms, 1/500)", YKTimeValueMin, tv(2, 1000), tv(1, 500), tv(1, 500)},
        {"max tie", YKTimeValueMax, tv(1, 2), tv(500, 1000), tv(500, 1000)},
        {"max(-inf, t)", YKTimeValueMax, NI, tv(3, 1), tv(3, 1)},
        {"max(+inf, t)", YKTimeValueMax, PI, tv(3, 1), PI},
        {"max(t, -inf)", YKTimeValueMax, tv(3, 1), NI, tv(3, 1)},
        {"max(undefined, +inf)", YKTimeValueMax, U, PI, PI},
        {"max(undefined, t)", YKTimeValueMax, U, tv(3, 1), U},
        {"min(+inf, t)", YKTimeValueMin, PI, tv(3, 1), tv(3, 1)},
        {"min(-inf, t)", YKTimeValueMin, NI, tv(3, 1), NI},
        {"min(t, -inf)", YKTimeValueMin, tv(3, 1), NI, NI},
        {"min(undefined, undefined)", YKTimeValueMin, U, U, U},
    };
    // An infinite first operand wins over the second, even over the opposite infinity, and an
    // infinite second operand wins over an undefined first one. In the row that fits after the
    // division, kMax / 2 times 1000 needs more than 64 bits, but dividing by 1000000 brings it
    // back to 4611686018427387. Conversion therefore has to multiply in a wider type; at scale 1
    // the same value has no division to shrink it and saturates.
    for (const BinaryCase& c : cases)
        EXPECT_TIME(c.op(c.a, c.b), c.want) << c.what;
}

TEST(YKTimeValue, NegateMultiplyAndSecondsConversions) {
    EXPECT_TIME(YKTimeValueNegate(tv(3, 24)), tv(-3, 24)) << "negate ordinary";
    EXPECT_TIME(YKTimeValueNegate(Z), Z) << "negate zero";
    EXPECT_TIME(YKTimeValueNegate(PI), NI) << "negate +inf";
    EXPECT_TIME(YKTimeValueNegate(NI), PI) << "negate -inf";
    EXPECT_TIME(YKTimeValueNegate(U), U) << "negate undefined";
    // -(-2^63) is 2^63, one more than int64_t can hold, so it saturates.
    EXPECT_TIME(YKTimeValueNegate(tv(kMin, 1)), PI) << "negate the most negative value";

    // 3 x 0.5 is 1.5, cut to 1; the next line must give -1, where rounding down would give -2.
    EXPECT_TIME(YKTimeValueMultiply(tv(3, 1000), 0.5), tv(1, 1000)) << "3 ms x 0.5 truncates";
    EXPECT_TIME(YKTimeValueMultiply(tv(-3, 1000), 0.5), tv(-1, 1000)) << "truncation toward zero";
    EXPECT_TIME(YKTimeValueMultiply(PI, -2), NI) << "+inf x -2";
    EXPECT_TIME(YKTimeValueMultiply(PI, 2), PI) << "+inf x 2";
    EXPECT_TIME(YKTimeValueMultiply(Z, -1), Z) << "zero x -1";
    EXPECT_TIME(YKTimeValueMultiply(U, 2), U) << "undefined x 2";
    EXPECT_TIME(YKTimeValueMultiply(U, -2), U) << "undefined x -2";
    EXPECT_TIME(YKTimeValueMultiply(NI, std::nan("")), PI) << "-inf x NaN swaps like a negative factor";
    // For an ordinary value a NaN factor leaves no sign or size to saturate to, so the result is
    // undefined.
    EXPECT_TIME(YKTimeValueMultiply(tv(1, 1000), std::nan("")), U) << "ordinary x NaN";
    EXPECT_TIME(YKTimeValueMultiply(tv(1, 1000), 1e300), PI) << "huge product";
    EXPECT_TIME(YKTimeValueMultiply(tv(1, 1000), -1e300), NI) << "huge negative product";
    EXPECT_TIME(YKTimeValueMultiply(tv(1, 1000), INFINITY), PI) << "infinite factor";

    EXPECT_TIME(YKTimeValueMakeWithSeconds(1000, -0.0015), tv(-1, 1000)) << "-1.5 ms truncates toward zero";
    EXPECT_TIME(YKTimeValueMakeWithSeconds(1000, 0.0019), tv(1, 1000)) << "1.9 ms";
    // The product has to land on 1001; anything just below it would be cut to 1000.
    EXPECT_TIME(YKTimeValueMakeWithSeconds(30000, 1001.0 / 30000), tv(1001, 30000)) << "one ntsc frame";
    EXPECT_TIME(YKTimeValueMakeWithSeconds(1000, std::nan("")), U) << "NaN seconds";
    EXPECT_TIME(YKTimeValueMakeWithSeconds(1000, INFINITY), PI) << "infinite seconds";
    EXPECT_TIME(YKTimeValueMakeWithSeconds(1000, -INFINITY), NI) << "minus infinite seconds";
    // 1e17 seconds are 1e20 ms, while int64_t ends near 9.2e18.
    EXPECT_TIME(YKTimeValueMakeWithSeconds(1000, 1e17), PI) << "seconds beyond 64 bits of milliseconds";
    // -2^63 is exact as a double and still fits, so the range check must include its lower limit.
    EXPECT_TIME(YKTimeValueMakeWithSeconds(1, -9223372036854775808.0), tv(kMin, 1)) << "lowest representable";
    EXPECT_TIME(YKTimeValueZeroWithScale(600), tv(0, 600)) << "ordinary zero";

    EXPECT_DOUBLE_EQ(YKTimeValueGetSeconds(tv(1001, 30000)), 1001.0 / 30000);
    EXPECT_EQ(YKTimeValueGetSeconds(Z), 0.0);
    // Infinite times come out as the largest finite float value, not as an IEEE infinity.
    EXPECT_EQ(YKTimeValueGetSeconds(PI), 3.4028234663852886e38);
    EXPECT_EQ(YKTimeValueGetSeconds(NI), -3.4028234663852886e38);
    EXPECT_TRUE(std::isnan(YKTimeValueGetSeconds(U)));
    // Kind 17 is unknown and reads as undefined; the fields 5/5 are not used as one second.
    EXPECT_TRUE(std::isnan(YKTimeValueGetSeconds(_YKTimeValue{5, 5, 17})));

    // The arguments are start, end and time: (2 - 1) / (3 - 1) is 0.5.
    EXPECT_EQ(YKTimeValueRatio(tv(1, 1), tv(3, 1), tv(2, 1)), 0.5);
    EXPECT_EQ(YKTimeValueRatio(tv(-1, 1), tv(1, 1), Z), 0.5);
    EXPECT_EQ(YKTimeValueRatio(tv(0, 1), tv(1, 1), tv(3, 1)), 3.0) << "not clamped";
    // An infinite time gives 0 and not an infinite ratio.
    EXPECT_EQ(YKTimeValueRatio(tv(1, 1), tv(3, 1), PI), 0.0);
    // A range of length zero divides 1 by 0, and the infinity is passed on to the caller.
    EXPECT_EQ(YKTimeValueRatio(tv(1, 1), tv(1, 1), tv(2, 1)), INFINITY);
}

TEST(YKTimeValue, ComparisonTable) {
    // The expected result is -1, 0 or 1 for ordered pairs and 2 for pairs without an order.
    // Undefined is unordered against ordinary values and zero, equal to itself, and lies between
    // the two infinities.
    struct Case {
        _YKTimeValue a, b;
        int32_t want;
    } cases[] = {
        {tv(1, 2), tv(500, 1000), 0},
        {tv(1001, 30000), tv(1, 30), 1},
        {tv(1, 24), tv(1001, 24000), -1},
        {Z, tv(0, 600), 0},
        {tv(0, 600), tv(0, 1000), 0},
        {Z, tv(-1, 1000), 1},
        {U, tv(1, 1), 2},
        {tv(1, 1), U, 2},
        {U, Z, 2},
        {U, U, 0},
        {U, NI, 1},
        {U, PI, -1},
        {NI, tv(kMin, 1), -1},
        {PI, tv(kMax, 1), 1},
        {PI, PI, 0},
        {NI, PI, -1},
        // Exact even where the cross products need more than 64 bits.
        {tv(kMax, 1000000), tv(kMax - 1, 1000000), 1},
        {tv(kMax / 3 * 3, 3), tv(kMax / 3 * 2, 2), 0},
    };
    for (const Case& c : cases) {
        // 1001/30000 against 1/30 is 1001 against 1000 at scale 30000, so the result is 1. The
        // kMax rows differ by one unit or not at all, which a comparison in double could not tell
        // apart.
        int32_t got = YKTimeValueCompare(c.a, c.b);
        EXPECT_EQ(got, c.want) << c.a.timeValue << "/" << c.a.timeScale << "#" << c.a.special << " vs " << c.b.timeValue
                               << "/" << c.b.timeScale << "#" << c.b.special;
        // A result of 2 has to make these predicates false except YKT_NE, so YKT_GTE cannot be
        // written as the negation of YKT_LT.
        EXPECT_EQ(YKT_LT(c.a, c.b), got == -1);
        EXPECT_EQ(YKT_LTE(c.a, c.b), got == -1 || got == 0);
        EXPECT_EQ(YKT_EQ(c.a, c.b), got == 0);
        EXPECT_EQ(YKT_NE(c.a, c.b), got != 0);
        EXPECT_EQ(YKT_GT(c.a, c.b), got == 1);
        EXPECT_EQ(YKT_GTE(c.a, c.b), got == 0 || got == 1);
    }
    // Undefined against an ordinary value: only "not equal" holds.
    EXPECT_FALSE(YKT_LT(U, tv(1, 1)) || YKT_LTE(U, tv(1, 1)) || YKT_EQ(U, tv(1, 1)) || YKT_GT(U, tv(1, 1)) ||
                 YKT_GTE(U, tv(1, 1)));
    EXPECT_TRUE(YKT_NE(U, tv(1, 1)));
}

TEST(YKTimeValue, HashAgreesWithEqualityAtEveryScale) {
    // Fixed hash values: half a second hashes alike at scales 2 and 1000, and the zero constant
    // hashes like ordinary zeros.
    EXPECT_EQ(YKTimeValueHash(tv(1, 2)), 552u);
    EXPECT_EQ(YKTimeValueHash(tv(500, 1000)), 552u);
    EXPECT_EQ(YKTimeValueHash(Z), 0u);
    EXPECT_EQ(YKTimeValueHash(tv(0, 600)), 0u);
    EXPECT_EQ(YKTimeValueHash(tv(0, 1000)), 0u);
    EXPECT_EQ(YKTimeValueHash(U), 2u);
    EXPECT_EQ(YKTimeValueHash(NI), 3u);
    EXPECT_EQ(YKTimeValueHash(PI), 4u);

    // Beyond a few million units the raw products wrap; equal times must still hash alike.
    const _YKTimeValue pairs[][2] = {
        {tv(5000000, 1000), tv(120000000, 24000)},
        {tv(86400LL * 30000, 30000), tv(86400LL * 1000, 1000)},
        {tv(-7000001, 1000), tv(-168000024, 24000)},
        {tv(kMax / 6 * 2, 2), tv(kMax / 6 * 3, 3)},
    };
    // A lookup compares keys only after their hashes lead to the same bucket, so equal times with
    // different hashes would be missed. The first pair is 5000 seconds at scales 1000 and 24000,
    // the second is one day.
    std::unordered_map<_YKTimeValue, int, hashtv, eqtv> table;
    for (const auto& pair : pairs) {
        // The hash requirement holds only for equal times, so equality is established first.
        ASSERT_TRUE(YKT_EQ(pair[0], pair[1]));
        EXPECT_EQ(YKTimeValueHash(pair[0]), YKTimeValueHash(pair[1])) << pair[0].timeValue;
        table[pair[0]] = 1;
        EXPECT_EQ(table.count(pair[1]), 1u) << "an equal time at another scale is the same key";
    }
}

TEST(YKTimeValue, SwappedFormIsLittleEndianFields) {
    // The bytes of value and scale all differ, so a swapped or misplaced byte shows. The value
    // fills bytes 0 to 7, the scale 8 to 11 and the kind 12 to 15.
    _YKTimeValue t{0x0102030405060708LL, 0x11223344, YKTimeSpecialPositiveInfinity};
    _YKSwappedTimeValue s = YKTimeValueToSwapped(t);
    const uint8_t want[16] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                              0x44, 0x33, 0x22, 0x11, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(s.bytes, want, 16), 0);
    EXPECT_TIME(YKTimeValueFromSwapped(s), t) << "round trip";
    EXPECT_TIME(YKTimeValueFromSwapped(YKTimeValueToSwapped(tv(-2, 1000))), tv(-2, 1000)) << "negative round trip";
}

TEST(YKTimeValue, PrintWritesOneLine) {
    // The capture has to start before the call, and fetching the text below ends it.
    testing::internal::CaptureStdout();
    YKTimeValuePrint(tv(3, 2));
    // 3 / 2 is 1.5, printed with six decimals; the newline belongs to the output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Time= (scale: 2 val: 3 special: 0), or 1.500000\n");
}

#include "NSData+YKBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes run(std::size_t n, std::uint8_t value) { return Bytes(n, value); }
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(NSDataCOBS, encodesGroupsAtZeroBytesAndEndsWithOneZero) {
    EXPECT_EQ(yk_encodeCOBS(Bytes{0x11, 0x22, 0x00, 0x33}), (Bytes{0x03, 0x11, 0x22, 0x02, 0x33, 0x00}));
    EXPECT_EQ(yk_encodeCOBS(Bytes{0x00}), (Bytes{0x01, 0x01, 0x00}));
    EXPECT_EQ(yk_encodeCOBS(Bytes{}), Bytes{});
    // 254 data bytes close a group with code 255, and the next group opens at once.
    EXPECT_EQ(yk_encodeCOBS(run(254, 7)), concat(concat(Bytes{0xFF}, run(254, 7)), Bytes{0x01, 0x00}));
}

TEST(NSDataCOBS, decodingInvertsEncodingAtGroupBoundaries) {
    const Bytes cases[] = {
        {0x11, 0x22, 0x00, 0x33}, {0x00}, {0x00, 0x00}, {0x11, 0x00}, {0x00, 0x11},
        run(253, 9), run(254, 9), run(255, 9), run(508, 9), concat(run(254, 9), Bytes{0x00}),
        concat(Bytes{0x00}, run(254, 9)), concat(run(254, 9), concat(Bytes{0x00}, run(254, 9))),
    };
    for (const auto& data : cases) {
        const Bytes encoded = yk_encodeCOBS(data);
        EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 0), 1) << data.size();
        EXPECT_EQ(encoded.back(), 0);
        EXPECT_EQ(yk_decodeCOBS(encoded), data) << data.size();
        // A reader that already took off the closing zero gets the same bytes.
        EXPECT_EQ(yk_decodeCOBS(std::span(encoded).first(encoded.size() - 1)), data) << data.size();
    }
}

TEST(NSDataCOBS, decodingInvertsEncodingOnRandomData) {
    std::mt19937 generator(2024);
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = 1 + generator() % 1200;
        // Vary how often zeros occur, from none to most bytes.
        const unsigned zeroOdds = round % 5 == 0 ? 0 : 1 + round % 7;
        Bytes data(size);
        for (auto& b : data)
            b = zeroOdds && generator() % zeroOdds == 0 ? 0 : static_cast<std::uint8_t>(1 + generator() % 255);
        const Bytes encoded = yk_encodeCOBS(data);
        ASSERT_EQ(yk_decodeCOBS(encoded), data) << "round " << round;
    }
}

TEST(NSDataCOBS, malformedFramesAreRejected) {
    const Bytes cases[] = {
        {0x05, 0x11, 0x22, 0x00},       // the code claims four bytes, two remain
        {0x05, 0x11, 0x22},             // the same without the closing zero
        {0xFF, 0x01},                   // a full group with one byte of 254
        {0x03, 0x11, 0x00, 0x22, 0x00}, // a zero inside the frame
        {0x02, 0x11, 0x00, 0x02, 0x22, 0x00}, // two frames run together
        {0x00},                         // a closing zero with no frame
        {0x00, 0x00},
    };
    for (const auto& frame : cases)
        EXPECT_FALSE(yk_decodeCOBS(frame).has_value()) << frame.size();
    EXPECT_EQ(yk_decodeCOBS(Bytes{}), Bytes{});
}

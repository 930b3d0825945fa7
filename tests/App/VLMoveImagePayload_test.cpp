/*
 * Round-trips row numbers through their payload bytes, then checks that malformed or unsuitable
 * bytes yield nullopt instead of a row.
 */
#include "NSPropertyListValue.h"
#include "VLMoveImagePayload.h"

#include <gtest/gtest.h>

TEST(VLMoveImagePayload, ARowComesBackAndAnythingButOneUnsigned32BitNumberIsNoRow) {
    for (uint32_t row : {0u, 3u, UINT32_MAX})
        EXPECT_EQ(VLMoveImageRowFromPayload(VLMoveImagePayloadForRow(row)), std::optional<uint32_t>(row)) << row;

    // The numbers sit just outside the range, -1 and 4294967296; 2.0 is refused for being a real
    // although its value is whole.
    const std::string notRows[] = {
        "",
        "garbage",
        NSPropertyListXMLFromValue(NSPropertyListValue(-1)),
        NSPropertyListXMLFromValue(NSPropertyListValue(static_cast<long long>(UINT32_MAX) + 1)),
        NSPropertyListXMLFromValue(NSPropertyListValue("2")),
        NSPropertyListXMLFromValue(NSPropertyListValue(2.0)),
        NSPropertyListXMLFromValue(NSPropertyListValue(NSPropertyListArray{NSPropertyListValue(1)})),
    };
    for (const std::string& bytes : notRows)
        EXPECT_EQ(VLMoveImageRowFromPayload(bytes), std::nullopt) << bytes;
}

// The request a second start of the program sends the running one: what it sends is read back whole, however the
// bytes arrive, and anything else another program of the user could send is refused without opening anything.
#include "VLHandoverRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(VLHandoverRequest, ARequestReadsBackWholeAndEachPartOfItWaitsForTheRest) {
    for (const std::vector<fs::path>& documents :
         {std::vector<fs::path>{}, {"/home/ann/Trip.velora"}, {"/a/One.velora", "/b c/Two ü.velora", "/a/One.velora"}}) {
        const std::string bytes = VLEncodeHandoverRequest(documents);
        std::vector<fs::path> read{"/left over"};
        EXPECT_EQ(VLParseHandoverRequest(bytes, &read), VLHandoverParse::complete);
        EXPECT_EQ(read, documents);
        // Bytes arrive in pieces: every beginning of the request waits for the rest, and opens nothing yet.
        for (size_t length = 0; length < bytes.size(); ++length)
            EXPECT_EQ(VLParseHandoverRequest(std::string_view(bytes).substr(0, length), nullptr),
                      VLHandoverParse::incomplete)
                << length;
    }
}

TEST(VLHandoverRequest, WhatThisProgramDoesNotSendIsRefused) {
    const std::string header = "velora-open 1\n";
    const std::string longPath = "/" + std::string(5000, 'a');
    std::string tooMany = header;
    for (size_t i = 0; i <= VLHandoverRequestMaximumDocuments; ++i)
        tooMany += "/d" + std::to_string(i) + '\0';
    tooMany += '\0';
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another program's greeting", "GET / HTTP/1.1\r\n"},
        {"another version", "velora-open 2\n/a.velora\0\0"s},
        {"a relative path", header + "Trip.velora\0\0"s},
        {"a relative path, still arriving", header + "Trip"},
        {"bytes after the end", header + "/a.velora\0\0/b.velora\0\0"s},
        {"a path longer than any the system opens", header + longPath + '\0' + '\0'},
        {"a path longer than any the system opens, still arriving", header + longPath},
        {"more documents than a start sends", tooMany},
        {"more bytes than any request", header + "/" + std::string(VLHandoverRequestMaximumSize, 'a')},
    };
    for (const auto& c : cases) {
        std::vector<fs::path> read{"/untouched"};
        EXPECT_EQ(VLParseHandoverRequest(c.bytes, &read), VLHandoverParse::invalid) << c.what;
        EXPECT_EQ(read, std::vector<fs::path>{"/untouched"}) << c.what;
    }
}

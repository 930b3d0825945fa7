// The conversation in which a second start of the program hands its documents to the running one: what a start
// sends is read back whole however the bytes arrive, nothing is opened before the start confirmed (a start that
// gave up waiting withdraws by ending the connection instead), and anything else another program of the user could
// send is refused without opening anything.
#include "VLHandoverRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::string_literals;
using State = VLHandoverReceiver::State;

TEST(VLHandoverRequest, ARequestReadsBackWholeHoweverItArrivesAndOpensOnlyOnceConfirmed) {
    for (const std::vector<fs::path>& documents :
         {std::vector<fs::path>{}, {"/home/ann/Trip.velora"}, {"/a/One.velora", "/b c/Two ü.velora", "/a/One.velora"}}) {
        const std::string request = VLEncodeHandoverRequest(documents);
        const std::string conversation = request + std::string(VLHandoverCommit);
        // Bytes arrive in pieces: cut anywhere, the same conversation is read.
        for (size_t cut = 0; cut <= conversation.size(); ++cut) {
            VLHandoverReceiver receiver;
            const State first = receiver.take(std::string_view(conversation).substr(0, cut));
            EXPECT_EQ(first, cut < request.size()    ? State::readingRequest
                             : cut < conversation.size() ? State::awaitingCommit
                                                         : State::committed)
                << cut;
            EXPECT_EQ(receiver.take(std::string_view(conversation).substr(cut)), State::committed) << cut;
            EXPECT_EQ(receiver.documents(), documents) << cut;
        }
        // One byte at a time: the request is whole at its last byte and waits for the commit, which a start that
        // gave up never sends.
        VLHandoverReceiver receiver;
        for (size_t at = 0; at < request.size(); ++at)
            EXPECT_EQ(receiver.take(std::string_view(request).substr(at, 1)),
                      at + 1 < request.size() ? State::readingRequest : State::awaitingCommit)
                << at;
        EXPECT_EQ(receiver.documents(), documents);
    }
}

TEST(VLHandoverRequest, WhatThisProgramDoesNotSendIsRefused) {
    const std::string header = "velora-open 1\n";
    const std::string longPath = "/" + std::string(5000, 'a');
    std::string tooMany = header;
    for (size_t i = 0; i <= VLHandoverRequestMaximumDocuments; ++i)
        tooMany += "/d" + std::to_string(i) + '\0';
    tooMany += '\0';
    std::string tooLong = header;
    while (tooLong.size() <= VLHandoverRequestMaximumSize)
        tooLong += "/" + std::string(3999, 'a') + '\0';
    const std::string request = VLEncodeHandoverRequest({"/a.velora"});
    const std::string commit(VLHandoverCommit);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another program's greeting", "GET / HTTP/1.1\r\n"},
        {"another version", "velora-open 2\n/a.velora\0\0"s},
        {"a relative path", header + "Trip.velora\0\0"s},
        {"a relative path, still arriving", header + "Trip"},
        {"a second request instead of the commit", request + request},
        {"a commit with more after it", request + commit + "go\n"},
        {"another answer than the commit", request + "no\n"},
        {"a path longer than any the system opens", header + longPath + '\0' + '\0'},
        {"a path longer than any the system opens, still arriving", header + longPath},
        {"more documents than a start sends", tooMany},
        {"more bytes than any request", tooLong},
    };
    for (const auto& c : cases) {
        VLHandoverReceiver receiver;
        EXPECT_EQ(receiver.take(c.bytes), State::refused) << c.what;
        EXPECT_TRUE(receiver.documents().empty()) << c.what;
        // Nothing said afterwards changes that.
        EXPECT_EQ(receiver.take(commit), State::refused) << c.what;
    }
}

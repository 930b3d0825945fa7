/*
 * Checks password encryption against the openssl command line in both directions, then checks that
 * unusable input gives no result. Random clear bytes go through our functions and through the
 * external tool, and the outputs must agree byte for byte. That comparison works because the tool
 * runs without a salt, which makes its output depend on the input and password alone.
 */
#include "NSData+YKBase.h"
#include "NSString+PaxBase.h"

#include "YKTestBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Runs the openssl command line on `input` and returns what it wrote.
std::vector<std::uint8_t> opensslEnc(const std::vector<std::uint8_t>& input, const std::string& password,
                                     bool decrypt) {
    const auto folder = std::filesystem::temp_directory_path();
    // A new UUID in each name keeps calls and parallel runs from sharing files.
    const auto in = folder / ("cipher-in-" + yk_stringWithNewUUID());
    const auto out = folder / ("cipher-out-" + yk_stringWithNewUUID());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command reads the file.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                              static_cast<std::streamsize>(input.size()));
    // The password sits inside single quotes in a shell command, so test passwords must not
    // contain a single quote.
    const std::string command = std::string("openssl enc -aes-256-cbc -nosalt -md md5") + (decrypt ? " -d" : "") +
                                " -pass 'pass:" + password + "' -in '" + in.string() + "' -out '" + out.string() +
                                "' 2>/dev/null";
    const int status = std::system(command.c_str());
    std::ifstream file(out, std::ios::binary);
    std::vector<std::uint8_t> result{std::istreambuf_iterator<char>(file), {}};
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failure the
    // caller still gets whatever was written, possibly nothing.
    EXPECT_EQ(status, 0) << command;
    return result;
}
} // namespace

TEST(NSDataCipher, matchesTheOpensslCommandLineBothWays) {
    struct Case {
        std::size_t size;
        std::string password;
    };
    // Sizes lie around the 16-byte block: 15 bytes pad to 16, while 16 bytes need a whole extra
    // block and become 32.
    const Case cases[] = {{0, "k3rnelPass"}, {1, "k3rnelPass"}, {15, "x"}, {16, "x"},
                          {17, "pass word"}, {1000, "\xC3\xA4\xC3\xB6\xC3\xBC-utf8"}, {4096, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto clear = YKTestRandomBytes(c.size, static_cast<unsigned>(c.size) + 1);
        const auto enciphered = yk_encryptedDataWithPassword(clear, c.password);
        ASSERT_TRUE(enciphered.has_value());
        EXPECT_EQ(enciphered->size(), (c.size / 16 + 1) * 16); // padding always adds 1 to 16 bytes
        EXPECT_EQ(*enciphered, opensslEnc(clear, c.password, false));
        EXPECT_EQ(yk_decryptedDataWithPassword(opensslEnc(clear, c.password, false), c.password), clear);
        EXPECT_EQ(opensslEnc(*enciphered, c.password, true), clear);
    }
}

TEST(NSDataCipher, damagedOrWronglyKeyedDataGivesNoResult) {
    // The fixed seed matters for the wrong password below: with other bytes the padding could come
    // out valid by chance.
    const auto clear = YKTestRandomBytes(100, 5);
    const auto enciphered = *yk_encryptedDataWithPassword(clear, "right");
    // Not a whole number of blocks.
    EXPECT_FALSE(yk_decryptedDataWithPassword(std::span(enciphered).first(enciphered.size() - 1), "right"));
    // Zero is a multiple of 16, yet it is refused: padding makes even empty clear data one full
    // block.
    EXPECT_FALSE(yk_decryptedDataWithPassword(std::vector<std::uint8_t>{}, "right"));
    // The last block decides the padding check: this password leaves it invalid for these bytes.
    EXPECT_FALSE(yk_decryptedDataWithPassword(enciphered, "wrong"));
}

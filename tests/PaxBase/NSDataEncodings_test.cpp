/*
 * Checks conversions of bytes to text, MD5 digests, a reversible byte scrambling and the mapping
 * of data written to a file. Expected results come from published vectors, from hand-worked bytes,
 * from OpenSSL's decoder as a second opinion, or from a round trip back to the input. Larger
 * inputs are made by YKTestRandomBytes from a length and a fixed second number. The tests share no
 * changing state and can run in any order.
 */
#include "NSData+PaxBase.h"
#include "NSString+PaxBase.h"

#include "YKTestBytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>

namespace {


struct EncodingCase {
    std::string input, base32, base64;
};

// RFC 4648 section 10 vectors; base-32 is written here without its "=" padding.
const EncodingCase kRfc4648[] = {
    {"", "", ""},
    {"f", "MY", "Zg=="},
    {"fo", "MZXQ", "Zm8="},
    {"foo", "MZXW6", "Zm9v"},
    {"foob", "MZXW6YQ", "Zm9vYg=="},
    {"fooba", "MZXW6YTB", "Zm9vYmE="},
    {"foobar", "MZXW6YTBOI", "Zm9vYmFy"},
    {"hello", "NBSWY3DP", "aGVsbG8="},
};
} // namespace

TEST(NSDataEncodings, base32AndBase64MatchRfc4648Vectors) {
    for (const auto& c : kRfc4648) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(yk_base64String(YKTestBytes(c.input)), c.base64);
        // The two encodings differ on empty input: base-64 gives an empty string, base-32 gives no
        // value at all.
        if (c.input.empty())
            EXPECT_FALSE(yk_base32String(YKTestBytes(c.input)).has_value());
        else
            EXPECT_EQ(yk_base32String(YKTestBytes(c.input)), c.base32);
    }
    // Eight bits need two characters of five bits; the second is filled up with zero bits, and
    // zero is written "A".
    EXPECT_EQ(yk_base32String(std::vector<std::uint8_t>{0x00}), "AA");
    // Forty bits split into eight groups of 31 with nothing left over, and 31 is written "7", the
    // last character of the alphabet.
    EXPECT_EQ(yk_base32String(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "77777777");
}

TEST(NSDataEncodings, hexStringIsLowerCaseTwoDigitsPerByte) {
    // The zero byte shows that leading zeros are kept, so the text is twice as long as the data.
    EXPECT_EQ(yk_hexString(std::vector<std::uint8_t>{0x00, 0xAB, 0xFF}), "00abff");
    EXPECT_EQ(yk_hexString(std::vector<std::uint8_t>{}), "");
}

TEST(NSDataEncodings, base32LengthIsCeilingOfEightFifthsForEveryRemainder) {
    // Adding 4 before the integer division rounds up: one byte gives 12 / 5 = 2 characters, five
    // bytes give 44 / 5 = 8. The loop starts at 1 because empty data has no value to dereference.
    for (std::size_t n = 1; n <= 12; ++n)
        EXPECT_EQ(yk_base32String(YKTestRandomBytes(n, 7))->size(), (8 * n + 4) / 5) << n;
}

TEST(NSDataEncodings, base64OfLargeDataDecodesBackAcrossEncoderSlices) {
    // Longer than one 3 MiB slice of the encoder, and not a multiple of 3.
    const auto data = YKTestRandomBytes(3 * (1u << 20) + 5, 11);
    const std::string text = yk_base64String(data);
    // The 3145733 bytes make 1048578 groups and so 4194312 characters. Padding written at the end
    // of a slice instead of the end of the data would break the decoding below.
    ASSERT_EQ(text.size(), (data.size() + 2) / 3 * 4);
    std::vector<std::uint8_t> decoded(text.size());
    const int n = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // EVP_DecodeBlock returns -1 for malformed text.
    ASSERT_GE(n, 0);
    decoded.resize(data.size()); // EVP_DecodeBlock counts the padding as zero bytes
    EXPECT_EQ(decoded, data);
}

TEST(NSDataEncodings, md5MatchesRfc1321Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) {
        EXPECT_EQ(yk_hexMD5(YKTestBytes(input)), digest) << input;
        EXPECT_EQ(yk_hexMD5(std::string_view(input)), digest) << "text form of " << input;
        EXPECT_EQ(yk_MD5(YKTestBytes(input)).size(), 16u);
    }
    // Base-32 of the 16 digest bytes: 26 characters, whatever the text (UTF-8 included).
    for (std::string_view text : {"", "x", "Gr\xC3\xBC\xC3\x9F" "e", "a much longer text than the digest itself"})
        EXPECT_EQ(yk_base32MD5(text).size(), 26u) << text;
    // The raw digest bytes are encoded, not their hex text, whose 32 characters would give 52 in
    // base-32.
    EXPECT_EQ(yk_base32MD5(std::string_view("abc")), *yk_base32String(yk_MD5(YKTestBytes("abc"))));
}

TEST(NSDataScrambling, keyByteIsAppendedAndEveryByteIsNibbleSwappedThenXored) {
    // 0x12 becomes 0x21 when its halves change places, and 0x21 xor 0x0F is 0x2E; 0xAB becomes
    // 0xBA and then 0xB5. The last byte is the key as it stands.
    EXPECT_EQ(yk_encryptedDataWithKey(std::vector<std::uint8_t>{0x12, 0xAB}, 0x0F),
              (std::vector<std::uint8_t>{0x2E, 0xB5, 0x0F}));
}

TEST(NSDataScrambling, decryptionInvertsEncryptionIncludingEmptyData) {
    // With n = 0 the scrambled data is the key byte alone and decrypts to empty data. An empty
    // vector lacks even that byte, so decrypting it gives no value.
    for (std::size_t n : {0u, 1u, 2u, 100u}) {
        const auto data = YKTestRandomBytes(n, static_cast<unsigned>(n));
        const auto scrambled = yk_encryptedData(data);
        ASSERT_EQ(scrambled.size(), n + 1);
        EXPECT_EQ(yk_decryptedData(scrambled), data) << n;
    }
    EXPECT_FALSE(yk_decryptedData(std::vector<std::uint8_t>{}).has_value());
}

TEST(NSDataMappedData, writesAFileThatStaysAndMapsItBack) {
    const auto folder = std::filesystem::temp_directory_path() / ("mapped-" + yk_stringWithNewUUID());
    std::filesystem::create_directories(folder);
    const auto data = YKTestRandomBytes(10000, 3);
    const auto mapped = yk_mappedDataByWritingToDirectoryAtPath(data, folder);
    ASSERT_TRUE(mapped);
    // The form of std::equal with both ends compares the lengths too, so a mapping that is too
    // short or too long fails.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), mapped->data(), mapped->data() + mapped->size()));
    // The file is still in the folder while the mapping is alive, and no helper file is left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // Empty data is a success with a mapping of size zero, distinct from the null result for a
    // failed write.
    const auto empty = yk_mappedDataByWritingToDirectoryAtPath(std::vector<std::uint8_t>{}, folder);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);

    // Missing parent folders are not created; the call fails instead.
    EXPECT_FALSE(yk_mappedDataByWritingToDirectoryAtPath(data, folder / "missing" / "folder"));
    std::filesystem::remove_all(folder);
}

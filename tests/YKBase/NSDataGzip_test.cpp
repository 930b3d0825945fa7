#include "NSData+YKBase.h"
#include "NSString+PaxBase.h"
#include "YKDecodedSizeLimit.h"

#include "YKTestBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELORA_ALLOCATOR_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELORA_ALLOCATOR_HOOKS 1
#endif
#ifdef VELORA_ALLOCATOR_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace {
using Bytes = std::vector<std::uint8_t>;


Bytes repetitiveText(std::size_t n) {
    const std::string line = "VLMorphTarget transition blend 0.25 motion 0.75\n";
    Bytes out;
    while (out.size() < n)
        out.insert(out.end(), line.begin(), line.end());
    out.resize(n);
    return out;
}

// What the gzip tool makes of our output.
Bytes gunzipWithTheCommandLine(const Bytes& compressed) {
    const auto path = std::filesystem::temp_directory_path() / ("gzip-" + yk_stringWithNewUUID() + ".gz");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(compressed.data()),
                                                static_cast<std::streamsize>(compressed.size()));
    Bytes result;
    if (FILE* pipe = popen(("gzip -dc '" + path.string() + "'").c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.insert(result.end(), buffer, buffer + n);
        EXPECT_EQ(pclose(pipe), 0);
    }
    std::filesystem::remove(path);
    return result;
}
} // namespace

TEST(NSDataGzip, roundTripsAndWritesRealGzipStreams) {
    // Sizes on both sides of the 16 KiB output steps, compressible and not.
    const Bytes cases[] = {Bytes{0x42}, repetitiveText(100), repetitiveText(200000), YKTestRandomBytes(16384, 1),
                           YKTestRandomBytes(70000, 2)};
    for (const auto& data : cases) {
        const Bytes compressed = yk_gzipDeflate(data);
        ASSERT_GE(compressed.size(), 18u);
        EXPECT_EQ(compressed[0], 0x1F);
        EXPECT_EQ(compressed[1], 0x8B);
        EXPECT_EQ(yk_gzipInflate(compressed), data) << data.size();
        // With a limit of exactly its size, a stream longer than a quarter of the limit is inflated twice: once
        // to count it, once into a buffer of its size.
        EXPECT_EQ(yk_gzipInflate(compressed, data.size()), data) << data.size();
        EXPECT_EQ(gunzipWithTheCommandLine(compressed), data) << data.size();
    }
    EXPECT_EQ(yk_gzipDeflate(Bytes{}), Bytes{});
    EXPECT_EQ(yk_gzipInflate(Bytes{}), Bytes{});
}

TEST(NSDataGzip, inflateAlsoReadsZlibStreams) {
    const Bytes data = repetitiveText(50000);
    uLongf size = compressBound(data.size());
    Bytes zlibStream(size);
    ASSERT_EQ(compress(zlibStream.data(), &size, data.data(), data.size()), Z_OK);
    zlibStream.resize(size);
    EXPECT_EQ(yk_gzipInflate(zlibStream), data);
}

TEST(NSDataGzip, damagedOrTruncatedInputGivesNoResult) {
    const Bytes data = repetitiveText(30000);
    const Bytes compressed = yk_gzipDeflate(data);

    EXPECT_FALSE(yk_gzipInflate(data).has_value()) << "plain bytes are not a stream";
    EXPECT_FALSE(yk_gzipInflate(YKTestRandomBytes(500, 9)).has_value());
    for (std::size_t keep : {std::size_t(1), std::size_t(10), compressed.size() / 2, compressed.size() - 1})
        EXPECT_FALSE(yk_gzipInflate(std::span(compressed).first(keep)).has_value()) << "truncated to " << keep;

    Bytes badChecksum = compressed;
    badChecksum[badChecksum.size() - 6] ^= 0xFF; // inside the CRC-32 of the trailer
    EXPECT_FALSE(yk_gzipInflate(badChecksum).has_value());

    Bytes badBody = compressed;
    badBody[20] ^= 0x55;
    EXPECT_FALSE(yk_gzipInflate(badBody).has_value());
}

TEST(NSDataVCard, nameAndTitleLinesAreMarkedAsUtf8) {
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\nFN:J\xC3\xBCrgen "
                             "M\xC3\xBCller\r\nORG:Morph & Co\r\nTITLE:Chef\r\nNOTE:N: stays\r\nEND:VCARD\r\n";
    const std::string expected = "BEGIN:VCARD\r\nVERSION:3.0\r\nN;CHARSET=utf-8:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\n"
                                 "FN;CHARSET=utf-8:J\xC3\xBCrgen M\xC3\xBCller\r\nORG;CHARSET=utf-8:Morph & Co\r\n"
                                 "TITLE;CHARSET=utf-8:Chef\r\nNOTE:N: stays\r\nEND:VCARD\r\n";
    const auto result = yk_vCardDataWithFullySpecifiedUTF8Encoding(Bytes(card.begin(), card.end()));
    EXPECT_EQ(std::string(result.begin(), result.end()), expected);

    const Bytes notText = {'N', ':', 0xFF, 0xFE, '\n'};
    EXPECT_EQ(yk_vCardDataWithFullySpecifiedUTF8Encoding(notText), notText);
}

TEST(NSDataGzip, aStreamInflatingPastItsLimitGivesNoResultAndSaysWhy) {
    // 4 MiB of zeros compress to a few kilobytes: the kind of stream that claims far more than it holds.
    const Bytes zeros(4 << 20, 0);
    const Bytes compressed = yk_gzipDeflate(zeros);

    std::string error;
    EXPECT_FALSE(yk_gzipInflate(compressed, 1 << 20, &error).has_value());
    EXPECT_NE(error.find("more than 1048576 bytes"), std::string::npos) << error;
    EXPECT_EQ(yk_gzipInflate(compressed, zeros.size()), zeros) << "a limit of exactly the size is enough";

    // Without a limit of its own the call obeys the process's decoded-size limit.
    YKSetDecodedSizeLimit(2 << 20);
    EXPECT_FALSE(yk_gzipInflate(compressed).has_value());
    YKSetDecodedSizeLimit(0);
    EXPECT_EQ(yk_gzipInflate(compressed), zeros);
}

#ifdef VELORA_ALLOCATOR_HOOKS
namespace {
// The most memory held at once while recording, through the sanitizer's allocator hooks (installed once, for the
// rest of the process; they count only while recording).
std::atomic<bool> recording{false};
std::atomic<std::int64_t> heldNow{0}, heldMost{0};

void onAllocation(const volatile void*, std::size_t size) {
    if (!recording)
        return;
    const std::int64_t now = heldNow += static_cast<std::int64_t>(size);
    std::int64_t most = heldMost;
    while (now > most && !heldMost.compare_exchange_weak(most, now)) {
    }
}

void onRelease(const volatile void* pointer) {
    if (recording)
        heldNow -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

template <class Call> std::int64_t peakHeldDuring(Call&& call) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    EXPECT_TRUE(installed);
    heldNow = 0;
    heldMost = 0;
    recording = true;
    call();
    recording = false;
    return heldMost;
}
} // namespace
#endif

TEST(NSDataGzip, inflatingNeverHoldsMuchMoreThanTheLimit) {
#ifndef VELORA_ALLOCATOR_HOOKS
    GTEST_SKIP() << "measured through the address sanitizer's allocator hooks";
#else
    // A lowered limit stands for the 1 GiB one. Doubling the buffer held the half-size buffer beside the full
    // one, and asked for twice the half rather than the limit: about 1.5 to 2 times the output.
    constexpr std::size_t limit = 32 << 20, slack = 1 << 20;
    struct Case {
        std::size_t size;
        bool fits;
    };
    for (const Case c : {Case{24 << 20, true}, Case{limit, true}, Case{40 << 20, false}}) {
        SCOPED_TRACE(c.size);
        const Bytes compressed = yk_gzipDeflate(Bytes(c.size, 0));
        std::optional<Bytes> result;
        const std::int64_t peak = peakHeldDuring([&] { result = yk_gzipInflate(compressed, limit); });
        EXPECT_EQ(result.has_value(), c.fits);
        EXPECT_LE(peak, static_cast<std::int64_t>(std::min(c.size, limit) + slack));
        if (result) {
            EXPECT_EQ(result->size(), c.size);
            EXPECT_EQ(std::count(result->begin(), result->end(), 0), static_cast<std::ptrdiff_t>(c.size));
        }
    }
#endif
}

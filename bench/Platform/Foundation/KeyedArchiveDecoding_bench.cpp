// Decoding a keyed archive of one dictionary with 200,000 keys, beside the property-list library's own parse of
// the same bytes (which every decode starts with). Goal: the whole decode at most 3x the bare parse.
#include "NSDictionary.h"
#include "NSKeyedUnarchiver.h"
#include "../../../tests/support/YKTestPropertyLists.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

namespace {
const std::string& archive() {
    static const std::string bytes = YKTestDictionaryArchive(200000);
    return bytes;
}
} // namespace

static void BM_PeerParseOnly(benchmark::State& state) {
    const std::string& bytes = archive();
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
}
BENCHMARK(BM_PeerParseOnly)->Unit(benchmark::kMillisecond);

static void BM_DecodeDictionary(benchmark::State& state) {
    const std::string& bytes = archive();
    for (auto _ : state) {
        NSKeyedUnarchiver unarchiver(bytes.data(), bytes.size());
        auto dictionary = unarchiver.decodeObjectOfClass<NSDictionary>("root");
        benchmark::DoNotOptimize(dictionary);
    }
}
BENCHMARK(BM_DecodeDictionary)->Unit(benchmark::kMillisecond);

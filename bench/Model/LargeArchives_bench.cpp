// Large documents' archives, each beside the property-list library's own parse of the same bytes in the same
// run (the first step of every decode), with the heap settings the application starts with:
// - opening a texture with 2,000, 20,000 and 200,000 attachments (name -> number);
// - writing keyed archives of 2,000, 20,000 and 200,000 model-like objects (a name, numbers, a flag and a
//   reference to one shared object each).
// Goals: the time per attachment and per object about the same at every size (linear growth), and writing at
// most 1.5x the bare parse of what was written.
#include "NSArray.h"
#include "NSCoder.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSNumber.h"
#include "PMArchivedClasses.h"
#include "PMTexture.h"
#include "VLProcessHeap.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <map>
#include <string>
#include <vector>

namespace {
[[maybe_unused]] const bool heapKeptForReuse = VLKeepFreedHeapForReuse();

class BenchRecord : public NSObject {
public:
    NS_OBJECT_CLASS(BenchRecord, NSObject)
    std::string name;
    int64_t index = 0;
    double weight = 0;
    bool visible = false;
    NSObjectPtr shared;

    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeInt64(index, "index");
        coder.encodeDouble(weight, "weight");
        coder.encodeBool(visible, "visible");
        coder.encodeObject(shared, "shared");
    }
    void initWithCoder(NSCoder&) override {}
};

const NSObjectPtr& records(int count) {
    static std::map<int, NSObjectPtr> made;
    NSObjectPtr& root = made[count];
    if (!root) {
        auto shared = std::make_shared<BenchRecord>();
        shared->name = "shared";
        std::vector<NSObjectPtr> items;
        for (int i = 0; i < count; ++i) {
            auto record = std::make_shared<BenchRecord>();
            record->name = "record " + std::to_string(i);
            record->index = -i;
            record->weight = i * 0.25;
            record->visible = i % 2 == 0;
            record->shared = shared;
            items.push_back(record);
        }
        root = NSArray::make(items);
    }
    return root;
}

const std::vector<uint8_t>& textureArchive(int attachments) {
    static std::map<int, std::vector<uint8_t>> made;
    std::vector<uint8_t>& bytes = made[attachments];
    if (bytes.empty()) {
        PMRegisterArchivedClasses();
        auto texture = std::make_shared<PMTexture>();
        for (int i = 0; i < attachments; ++i)
            texture->setAttachment(NSNumber::numberWithInt(i), "attachment " + std::to_string(i));
        bytes = NSKeyedArchiver::archivedDataWithRootObject(texture);
    }
    return bytes;
}

void parse(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

static void BM_OpenTextureAttachments(benchmark::State& state) {
    const auto& bytes = textureArchive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto texture = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<PMTexture>(bytes);
        benchmark::DoNotOptimize(texture.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenTextureAttachments)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

static void BM_PeerParseOfTheTexture(benchmark::State& state) {
    parse(state, textureArchive(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PeerParseOfTheTexture)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

static void BM_WriteArchive(benchmark::State& state) {
    const NSObjectPtr& root = records(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteArchive)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

static void BM_PeerParseOfTheArchive(benchmark::State& state) {
    parse(state, NSKeyedArchiver::archivedDataWithRootObject(records(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_PeerParseOfTheArchive)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

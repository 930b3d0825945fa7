// Random mutations of valid archives: the readers may refuse them, but only with NSException, and never crash
// or touch memory they should not (this runs under AddressSanitizer in the test build).
#include "NSArchiver.h"
#include "NSArray.h"
#include "NSColor.h"
#include "NSData.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSNumber.h"
#include "NSSet.h"
#include "NSString.h"
#include "NSUnarchiver.h"
#include "NSValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {
// Reads every kind of keyed value; its references are weak so that no mutation can build a leaking cycle.
class FuzzNode : public NSObject {
public:
    // A mutated archive can still name this class, so the tests register it by name before they
    // read anything back.
    NS_OBJECT_CLASS(FuzzNode, NSObject)
    std::weak_ptr<NSObject> other;
    std::vector<std::weak_ptr<NSObject>> list;

    // The branches match the two families of coder: keyed calls throw on a sequential coder, and
    // unkeyed calls throw on a keyed one. Whatever a branch writes here must be read by the same
    // branch of initWithCoder.
    void encodeWithCoder(NSCoder& coder) const override {
        if (coder.allowsKeyedCoding()) {
            coder.encodeBool(true, "b");
            coder.encodeInt32(-5, "i");
            coder.encodeInt64(1ll << 40, "q");
            coder.encodeFloat(0.5f, "f");
            coder.encodeDouble(0.25, "d");
            coder.encodeBytes(std::vector<uint8_t>{1, 2, 3, 4}, "bytes");
            coder.encodeString("text", "s");
            coder.encodeRect(NSMakeRect(1, 2, 3, 4), "rect");
            coder.encodeConditionalObject(other.lock(), "other");
            // Entries are locked into owning pointers first, so none can disappear while the list
            // is being encoded; expired ones are left out.
            std::vector<NSObjectPtr> strong;
            for (const auto& each : list)
                if (auto locked = each.lock())
                    strong.push_back(locked);
            coder.encodeArray(strong, "list");
        } else {
            // Values in a sequential archive carry no keys, so order and type alone tie these
            // calls to the reads in initWithCoder. Changing one side without the other misreads
            // the rest of the object.
            coder.encodeInt32Value(-5);
            const float pair[2] = {0.5f, 2};
            coder.encodeArrayOfObjCType("f", 2, pair);
            coder.encodeConditionalObject(other.lock());
        }
    }
    // The scalar results are dropped: the calls matter because each typed read has its own checks,
    // and a mutated archive can make them throw halfway through the object.
    void initWithCoder(NSCoder& coder) override {
        if (coder.allowsKeyedCoding()) {
            coder.decodeBool("b");
            coder.decodeInt32("i");
            coder.decodeInt64("q");
            coder.decodeFloat("f");
            coder.decodeDouble("d");
            coder.decodeBytes("bytes");
            coder.decodeString("s");
            coder.decodeRect("rect");
            // A weak pointer takes no ownership, so the decoded object lives on only if something
            // else in the graph, such as the "Nodes" array, holds it.
            other = coder.decodeObject("other");
            for (const auto& each : coder.decodeArrayOfClass<NSObject>("list"))
                list.push_back(each);
        } else {
            coder.decodeInt32Value();
            float pair[2];
            // sizeof pair is 8, two floats of four bytes, and tells the coder how much room it may
            // fill.
            coder.decodeArrayOfObjCType("f", 2, pair, sizeof pair);
            other = coder.decodeObject();
        }
    }
};

// The two nodes point at each other weakly, so the "Nodes" array is what keeps them alive after
// this function returns. The keyed graph adds a node list, a colour, a rectangle and a map table
// to what both forms share.
std::shared_ptr<NSDictionary> sampleGraph(bool keyed) {
    auto a = std::make_shared<FuzzNode>(), b = std::make_shared<FuzzNode>();
    auto dictionary = NSDictionary::make();
    a->other = b;
    b->other = a;
    dictionary->setObject(NSArray::make({a, b, NSString::make("layer"), NSNumber::numberWithInt(70000)}), "Nodes");
    dictionary->setObject(NSNumber::numberWithBool(true), "Flag");
    dictionary->setObject(NSNumber::numberWithDouble(-0.125), "Real");
    // 0x84, 0x85 and 0x86 also serve as structure marks in a sequential archive, so plain data
    // here looks like the marks around it.
    dictionary->setObject(NSData::make({0x84, 0x85, 0x86, 0, 0xff}), "Data");
    dictionary->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(3600), "Date");
    dictionary->setObject(NSSet::make({NSString::make("x"), NSNumber::numberWithFloat(2.5f)}), "Set");
    if (keyed) {
        a->list = {b, NSString::make("listed")};
        dictionary->setObject(NSColor::colorWithCalibratedRed(1, 0, 0.45, 1), "Colour");
        dictionary->setObject(NSValue::valueWithRect(NSMakeRect(0, 0, 1, 1)), "Rect");
        auto map = NSMapTable::make();
        map->setObject(b, a);
        dictionary->setObject(map, "Map");
    }
    return dictionary;
}

// Works on its own copy of the archive, so damage does not add up from one run to the next. One to
// four operations are applied in turn, each to the result of the one before.
std::vector<uint8_t> mutate(std::vector<uint8_t> data, std::mt19937& random) {
    static const uint8_t interesting[] = {0x00, 0x01, 0x7f, 0x80, 0x81, 0x82, 0x83, 0x84,
                                          0x85, 0x86, 0x92, 0xff, 0x0f, 0x1f, 0x4f, 0xd0};
    // n must be at least 1, since n - 1 would wrap round at zero; the loop condition keeps the
    // calls on data.size() within that rule.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const int operations = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < operations && !data.empty(); ++i) {
        const std::size_t at = pick(data.size());
        switch (pick(6)) {
        case 0:
            data[at] ^= static_cast<uint8_t>(1u << pick(8));
            break;
        case 1:
            data[at] = interesting[pick(sizeof interesting)];
            break;
        case 2:
            // Cuts the data to its first `at` bytes. With `at` 0 nothing is left, and the loop
            // ends there.
            data.resize(at);
            break;
        case 3: { // duplicate a slice
            // The length is cut to what remains: at 95 of 100 bytes, a picked length of 16 becomes
            // 5.
            const std::size_t length = std::min<std::size_t>(1 + pick(16), data.size() - at);
            // The slice is a separate vector because inserting a range of a vector into itself is
            // not allowed.
            std::vector<uint8_t> slice(data.begin() + at, data.begin() + at + length);
            data.insert(data.begin() + pick(data.size()), slice.begin(), slice.end());
            break;
        }
        case 4: { // delete a slice
            const std::size_t length = std::min<std::size_t>(1 + pick(16), data.size() - at);
            data.erase(data.begin() + at, data.begin() + at + length);
            break;
        }
        default: // the binary property list trailer and offset table live at the end
            // Reaches back at most 48 bytes, or the whole data if it is shorter: with 10 bytes the
            // index runs from 0 to 9.
            data[data.size() - 1 - pick(std::min<std::size_t>(data.size(), 48))] = static_cast<uint8_t>(pick(256));
            break;
        }
    }
    return data;
}

// refused counts the runs that ended in an NSException; runs also includes one that stopped the
// loop with a failure.
struct FuzzResult {
    int runs = 0, refused = 0;
};

// A fixed number of mutations from a fixed seed, so every run of the test tries the same inputs.
FuzzResult fuzz(const std::vector<uint8_t>& seed, const std::function<void(const std::vector<uint8_t>&)>& read,
                unsigned randomSeed, int runs) {
    // Created once, outside the loop: a generator made anew for each run would repeat the same
    // mutation.
    std::mt19937 random(randomSeed);
    FuzzResult result;
    while (result.runs < runs) {
        const auto input = mutate(seed, random);
        ++result.runs;
        try {
            read(input);
        } catch (const NSException&) {
            ++result.refused;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "run " << result.runs << " raised something other than NSException: " << e.what();
            break;
        }
    }
    return result;
}

TEST(ArchiveFuzz, MutatedKeyedArchivesNeverCrash) {
    NSClassRegistry::registerClass<FuzzNode>("FuzzNode");
    const auto seed = NSKeyedArchiver::archivedDataWithRootObject(sampleGraph(true));
    // The undamaged archive must read. Otherwise the mutated ones could all be refused for that
    // same reason and the test would pass without reaching the decoding code.
    ASSERT_NO_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(seed));
    const FuzzResult result = fuzz(
        seed, [](const auto& data) { NSKeyedUnarchiver::unarchiveObjectWithData(data); }, 17, 3000);
    // At least one refusal shows that the mutations really do damage the archive; if all were
    // accepted, the run would prove little.
    EXPECT_GT(result.refused, 0);
}

TEST(ArchiveFuzz, MutatedXmlKeyedArchivesNeverCrash) {
    NSClassRegistry::registerClass<FuzzNode>("FuzzNode");
    NSKeyedArchiver archiver;
    // The key has to be "root", where unarchiveObjectWithData looks for the top object.
    archiver.encodeObject(sampleGraph(true), "root");
    const auto seed = archiver.finishEncoding(true);
    ASSERT_NO_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(seed));
    const FuzzResult result = fuzz(
        seed, [](const auto& data) { NSKeyedUnarchiver::unarchiveObjectWithData(data); }, 19, 1000);
    EXPECT_GT(result.refused, 0);
}

TEST(ArchiveFuzz, MutatedSequentialArchivesNeverCrash) {
    NSClassRegistry::registerClass<FuzzNode>("FuzzNode");
    // Sequential coders refuse keyed calls, so the graph is built without its keyed extras and
    // FuzzNode takes its unkeyed branch.
    const auto seed = NSArchiver::archivedDataWithRootObject(sampleGraph(false));
    ASSERT_NO_THROW(NSUnarchiver::unarchiveObjectWithData(seed));
    const FuzzResult result = fuzz(
        seed, [](const auto& data) { NSUnarchiver::unarchiveObjectWithData(data); }, 23, 3000);
    EXPECT_GT(result.refused, 0);
}
} // namespace

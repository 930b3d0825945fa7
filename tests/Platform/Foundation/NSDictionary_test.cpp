// The dictionary keeps its entries in insertion order while it finds keys through a hash index: checked
// against a plain list searched entry by entry, through small and large sizes and every kind of change.
#include "NSDictionary.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSNumber.h"
#include "NSString.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
// Keys compared as the dictionary compares them: strings by value, other objects by identity.
bool sameKey(const NSObjectPtr& a, const NSObjectPtr& b) {
    auto sa = dynamic_cast<const NSString*>(a.get()), sb = dynamic_cast<const NSString*>(b.get());
    return a == b || (sa && sb && sa->value() == sb->value());
}

struct Reference {
    std::vector<NSDictionary::Entry> entries;
    std::ptrdiff_t find(const NSObjectPtr& key) const {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (sameKey(entries[i].first, key))
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    void set(const NSObjectPtr& key, const NSObjectPtr& value) {
        if (auto i = find(key); i >= 0)
            entries[i].second = value;
        else
            entries.emplace_back(key, value);
    }
    void remove(const NSObjectPtr& key) {
        if (auto i = find(key); i >= 0)
            entries.erase(entries.begin() + i);
    }
};

void expectSame(const NSDictionary& dictionary, const Reference& reference, const std::vector<NSObjectPtr>& keys) {
    ASSERT_EQ(dictionary.count(), reference.entries.size());
    for (std::size_t i = 0; i < reference.entries.size(); ++i) {
        ASSERT_EQ(dictionary.entries()[i].first, reference.entries[i].first) << "order at " << i;
        ASSERT_EQ(dictionary.entries()[i].second, reference.entries[i].second) << "value at " << i;
    }
    for (const NSObjectPtr& key : keys) {
        const auto i = reference.find(key);
        const NSObjectPtr expected = i < 0 ? nullptr : reference.entries[i].second;
        ASSERT_EQ(dictionary.objectForKey(key), expected);
        if (auto string = std::dynamic_pointer_cast<NSString>(key))
            ASSERT_EQ(dictionary.objectForKey(string->value()), expected);
    }
}
} // namespace

TEST(NSDictionary, KeepsInsertionOrderAndFindsEveryKeyThroughRandomChanges) {
    // Few distinct keys keep it around the size where the index starts; many let it grow through several
    // rebuilds. Keys are fresh string objects equal by value to earlier ones, and objects compared by identity.
    for (const int distinct : {6, 12, 1000}) {
        SCOPED_TRACE(distinct);
        std::mt19937 random(static_cast<unsigned>(distinct));
        std::vector<NSObjectPtr> identities;
        for (int i = 0; i < distinct / 3 + 1; ++i)
            identities.push_back(NSNumber::numberWithInt(i));
        auto anyKey = [&]() -> NSObjectPtr {
            const int n = static_cast<int>(random() % static_cast<unsigned>(distinct));
            if (n % 3 == 0)
                return identities[static_cast<std::size_t>(n / 3)];
            return NSString::make("key " + std::to_string(n));
        };
        NSDictionary dictionary;
        Reference reference;
        std::vector<NSObjectPtr> probes;
        for (int i = 0; i < distinct; ++i)
            probes.push_back(i % 3 == 0 ? identities[static_cast<std::size_t>(i / 3)]
                                        : NSString::make("key " + std::to_string(i)));
        for (int step = 0; step < 6 * distinct; ++step) {
            const NSObjectPtr key = anyKey();
            switch (random() % 8) {
            case 0:
                dictionary.removeObjectForKey(key);
                reference.remove(key);
                break;
            case 1:
                dictionary.setObject(nullptr, key);
                reference.remove(key);
                break;
            default: {
                const NSObjectPtr value = NSNumber::numberWithInt(step);
                dictionary.setObject(value, key);
                reference.set(key, value);
            }
            }
            if (distinct < 100 || step % 250 == 0)
                expectSame(dictionary, reference, probes);
        }
        expectSame(dictionary, reference, probes);

        // A copy finds its keys as the original does, and changes apart from it.
        NSDictionary copy = dictionary;
        expectSame(copy, reference, probes);
        copy.setObject(NSNumber::numberWithInt(-1), "key 1");
        expectSame(dictionary, reference, probes);
    }
}

TEST(NSDictionary, ArchivedKeysComeBackInTheirOrder) {
    auto dictionary = NSDictionary::make();
    for (int i = 0; i < 50; ++i)
        dictionary->setObject(NSNumber::numberWithInt(i), "key " + std::to_string((i * 37) % 50));
    dictionary->removeObjectForKey(NSString::make("key 0"));
    dictionary->setObject(NSNumber::numberWithInt(99), "key 0");

    auto copy = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<NSDictionary>(
        NSKeyedArchiver::archivedDataWithRootObject(dictionary));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->count(), dictionary->count());
    for (std::size_t i = 0; i < copy->count(); ++i)
        EXPECT_EQ(std::static_pointer_cast<NSString>(copy->entries()[i].first)->value(),
                  std::static_pointer_cast<NSString>(dictionary->entries()[i].first)->value());
    EXPECT_EQ(std::static_pointer_cast<NSNumber>(copy->objectForKey("key 0"))->intValue(), 99);
    EXPECT_EQ(std::static_pointer_cast<NSString>(copy->entries().back().first)->value(), "key 0");
    // The decoded dictionary takes new keys as any other does.
    copy->setObject(NSNumber::numberWithInt(7), "key 1");
    EXPECT_EQ(std::static_pointer_cast<NSNumber>(copy->objectForKey("key 1"))->intValue(), 7);
    EXPECT_EQ(copy->count(), dictionary->count());
}

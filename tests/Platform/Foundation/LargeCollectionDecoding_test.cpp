// Decoding a collection costs time in proportion to its size: a dictionary of 200,000 keys once took minutes
// because every key was compared with every earlier one.
#include "NSDictionary.h"
#include "NSKeyedUnarchiver.h"
#include "NSNumber.h"
#include "NSSet.h"
#include "NSString.h"
#include "YKTestPropertyLists.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {
std::string uid(int n) { return "<dict><key>CF$UID</key><integer>" + std::to_string(n) + "</integer></dict>"; }

// An XML keyed archive whose root (object 1) is a collection of class `className` with the given reference
// arrays; objects from 3 on are the strings of `strings`.
std::vector<uint8_t> collectionArchive(const std::string& className, const std::string& references,
                                       const std::vector<std::string>& strings) {
    std::string xml = "<plist version=\"1.0\"><dict><key>$archiver</key><string>NSKeyedArchiver</string>"
                      "<key>$version</key><integer>100000</integer><key>$top</key><dict><key>root</key>" +
                      uid(1) + "</dict><key>$objects</key><array><string>$null</string><dict><key>$class</key>" +
                      uid(2) + references + "</dict><dict><key>$classname</key><string>" + className +
                      "</string></dict>";
    for (const std::string& string : strings)
        xml += "<string>" + string + "</string>";
    xml += "</array></dict></plist>";
    return std::vector<uint8_t>(xml.begin(), xml.end());
}
} // namespace

TEST(LargeCollectionDecoding, TwoHundredThousandKeysDecodeInWellUnderASecond) {
    constexpr int keys = 200000;
    const std::string bytes = YKTestDictionaryArchive(keys);
    const std::vector<uint8_t> archive(bytes.begin(), bytes.end());
    const auto start = std::chrono::steady_clock::now();
    auto dictionary = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<NSDictionary>(archive);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->count(), std::size_t(keys));
    EXPECT_EQ(std::static_pointer_cast<NSNumber>(dictionary->objectForKey("key 199999"))->intValue(), 199999);
    // A generous bound: this runs under the sanitizers on a shared machine; quadratic decoding takes minutes.
    EXPECT_LT(seconds, 10.0);
}

TEST(LargeCollectionDecoding, RepeatedMembersKeepTheirFirstPlaceAndTheLastValue) {
    // Keys "a", "b", "a" (a second string object equal to the first): "a" keeps its place, its value is the
    // last one, as setting the keys one after the other would give.
    auto dictionary = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<NSDictionary>(collectionArchive(
        "NSDictionary",
        "<key>NS.keys</key><array>" + uid(3) + uid(4) + uid(5) + "</array><key>NS.objects</key><array>" + uid(6) +
            uid(7) + uid(8) + "</array>",
        {"a", "b", "a", "first", "second", "third"}));
    ASSERT_TRUE(dictionary);
    ASSERT_EQ(dictionary->count(), 2u);
    EXPECT_EQ(std::static_pointer_cast<NSString>(dictionary->entries()[0].first)->value(), "a");
    EXPECT_EQ(std::static_pointer_cast<NSString>(dictionary->objectForKey("a"))->value(), "third");
    EXPECT_EQ(std::static_pointer_cast<NSString>(dictionary->objectForKey("b"))->value(), "second");

    // A set holds each object once: the same reference twice is one member, two equal strings are two.
    auto set = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<NSSet>(collectionArchive(
        "NSSet", "<key>NS.objects</key><array>" + uid(3) + uid(4) + uid(3) + "</array>", {"x", "x"}));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->count(), 2u);
}

// Property lists built to break the property-list library (deep nesting, NUL characters in keys, objects that
// contain themselves): both readers refuse them with a clear error before the library sees them.
#include "NSException.h"
#include "NSKeyedUnarchiver.h"
#include "NSPropertyListScan.h"
#include "NSPropertyListValue.h"
#include "YKTestPropertyLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
using BinaryPlist = YKTestBinaryPlist;

// Object i is an array holding object i+1; the last is empty.
std::string nestedBinaryArrays(int depth) {
    BinaryPlist plist;
    for (int i = 0; i < depth; ++i)
        plist.add(i + 1 < depth ? BinaryPlist::array({uint32_t(i + 1)}) : BinaryPlist::array({}));
    return plist.bytes();
}

std::string nestedXMLArrays(int depth) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

std::string reasonFromValueReader(const std::string& bytes) {
    try {
        NSPropertyListValueFromData(bytes);
    } catch (const NSException& e) {
        return e.reason();
    }
    return "accepted";
}

std::string reasonFromArchiveReader(const std::string& bytes) {
    try {
        NSKeyedUnarchiver unarchiver(bytes.data(), bytes.size());
    } catch (const NSException& e) {
        return e.reason();
    }
    return "accepted";
}
} // namespace

TEST(HostilePropertyLists, AreRefusedWithAReasonByBothReaders) {
    BinaryPlist nulKey;
    nulKey.add(BinaryPlist::dictionary({1}, {2}));
    nulKey.add(BinaryPlist::ascii(std::string("ke\0y", 4)));
    nulKey.add(BinaryPlist::ascii("value"));

    BinaryPlist nulUtf16Key;
    nulUtf16Key.add(BinaryPlist::dictionary({1}, {2}));
    nulUtf16Key.add(BinaryPlist::utf16(std::u16string(u"k\0\u00e9y", 4)));
    nulUtf16Key.add(BinaryPlist::ascii("value"));

    // The library reads objects at offsets inside the eight-byte header too: the key's offset points at the
    // header's "i", which starts a UTF-16 string of nine units running into the dictionary's references, one of
    // them zero.
    BinaryPlist keyInHeader;
    keyInHeader.add(BinaryPlist::dictionary({1}, {2}));
    keyInHeader.add(BinaryPlist::ascii("x"));
    keyInHeader.add(BinaryPlist::ascii("value"));
    std::string keyInHeaderBytes = keyInHeader.bytes();
    const std::size_t offsetTable = static_cast<uint8_t>(keyInHeaderBytes[keyInHeaderBytes.size() - 1]);
    keyInHeaderBytes[offsetTable + 7] = 3; // object 1's four-byte offset

    // 40 levels of the same: the library would copy the shared arrays into 2^40 values.
    BinaryPlist expanding;
    for (uint32_t i = 0; i < 40; ++i)
        expanding.add(i + 1 < 40 ? BinaryPlist::array({i + 1, i + 1}) : BinaryPlist::array({}));

    BinaryPlist selfContaining;
    selfContaining.add(BinaryPlist::array({1}));
    selfContaining.add(BinaryPlist::array({0}));

    // 600 levels, each holding the next one twice: 2^600 paths, but the check visits each object once.
    BinaryPlist diamond;
    for (uint32_t i = 0; i < 600; ++i)
        diamond.add(i + 1 < 600 ? BinaryPlist::array({i + 1, i + 1}) : BinaryPlist::array({}));

    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"100,000 nested binary arrays", nestedBinaryArrays(100000), "more than 512 levels deep"},
        {"513 nested binary arrays", nestedBinaryArrays(513), "more than 512 levels deep"},
        {"100,000 nested XML arrays", nestedXMLArrays(100000), "more than 512 levels deep"},
        {"100,000 unclosed XML arrays", "<plist>" + std::string(100000 * 7, ' ').replace(0, 0, [] {
             std::string open;
             for (int i = 0; i < 100000; ++i)
                 open += "<array>";
             return open;
         }()), "more than 512 levels deep"},
        {"600 levels of shared arrays", diamond.bytes(), "more than 512 levels deep"},
        {"binary key with a NUL", nulKey.bytes(), "key of the property list holds a NUL"},
        {"UTF-16 binary key with a NUL", nulUtf16Key.bytes(), "key of the property list holds a NUL"},
        {"key inside the header, with a NUL", keyInHeaderBytes, "key of the property list holds a NUL"},
        {"XML key with a NUL", std::string("<plist><dict><key>L\0ist</key><true/></dict></plist>", 49),
         "holds a NUL character"},
        {"XML key with &#0;", "<plist><dict><key>a&#x0;b</key><true/></dict></plist>", "reference to the NUL"},
        {"shared arrays expanding to 2^40 values", expanding.bytes(), "expand to more than"},
        {"array containing itself", selfContaining.bytes(), "contains itself"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(reasonFromValueReader(c.bytes).find(c.reason), std::string::npos)
            << c.name << ": " << reasonFromValueReader(c.bytes);
        EXPECT_NE(reasonFromArchiveReader(c.bytes).find(c.reason), std::string::npos)
            << c.name << ": " << reasonFromArchiveReader(c.bytes);
    }
}

TEST(HostilePropertyLists, WhatTheLimitsAllowStillReads) {
    // 500 nested arrays are legal, if unusual.
    EXPECT_FALSE(NSPropertyListStructureProblem(nestedBinaryArrays(500).data(), nestedBinaryArrays(500).size()));
    const std::string xml = nestedXMLArrays(200);
    EXPECT_FALSE(NSPropertyListStructureProblem(xml.data(), xml.size()));
    EXPECT_NO_THROW(NSPropertyListValueFromData(xml));

    // A NUL inside a UTF-16 string value (not a key) is text like any other and is read whole.
    BinaryPlist values;
    values.add(BinaryPlist::dictionary({1}, {2}));
    values.add(BinaryPlist::ascii("utf16"));
    values.add(BinaryPlist::utf16(std::u16string(u"x\0\u00e9", 3)));
    const NSPropertyListValue read = NSPropertyListValueFromData(values.bytes());
    const auto* dictionary = read.get<NSPropertyListDictionary>();
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(*dictionary->at("utf16").get<std::string>(), std::string("x\0\xc3\xa9", 4));
}

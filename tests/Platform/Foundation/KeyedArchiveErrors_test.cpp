// Archives that are damaged or hostile must give a clear NSException, never a crash or a silent result.
#include "ArchiveTestNode.h"
#include "NSArray.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSString.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>

namespace {
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The XML form of an object reference is a dictionary with the single key CF$UID, so uid(2) points
// at entry 2 of $objects.
std::string uid(int n) { return "<dict><key>CF$UID</key><integer>" + std::to_string(n) + "</integer></dict>"; }

// An XML keyed archive whose root is object 1, with the given entries after "$null".
std::string archive(const std::string& objects, const std::string& top = "<key>root</key>" + uid(1),
                    const std::string& header = "<key>$archiver</key><string>NSKeyedArchiver</string>"
                                                "<key>$version</key><integer>100000</integer>") {
    // "$null" takes index 0, so the entries passed in are numbered from 1 in the order given: the
    // third one is reached with uid(3).
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + header + "<key>$top</key><dict>" +
           top + "</dict><key>$objects</key><array><string>$null</string>" + objects + "</array></dict></plist>";
}

// node() appends this record right after the node, which makes it object 2; further objects passed
// by a test start at 3. The class name must be the registered one.
const std::string nodeClass = "<dict><key>$classname</key><string>ArchiveTestNode</string><key>$classes</key>"
                              "<array><string>ArchiveTestNode</string><string>NSObject</string></array></dict>";
// Tests that use this record append it themselves as object 2, directly after the collection that
// refers to it.
const std::string arrayClass = "<dict><key>$classname</key><string>NSArray</string><key>$classes</key>"
                               "<array><string>NSArray</string><string>NSObject</string></array></dict>";

// A node (object 1, class record 2) with the given extra keys.
std::string node(const std::string& keys) { return "<dict><key>$class</key>" + uid(2) + keys + "</dict>" + nodeClass; }

// Returns the reason of the refusal for the caller to search. Other exception types are not caught
// here and fail the test through GoogleTest.
std::string reasonOf(const std::vector<uint8_t>& data) {
    try {
        NSKeyedUnarchiver::unarchiveObjectWithData(data);
    } catch (const NSException& e) {
        // A non-fatal check, so the reason is still returned and compared when the name is wrong.
        EXPECT_EQ(e.name(), NSInvalidUnarchiveOperationException);
        return e.reason();
    }
    // Holds none of the expected fragments, so an archive that is wrongly accepted fails the
    // comparison in the caller.
    return "(no exception)";
}

class KeyedArchiveErrors : public ::testing::Test {
protected:
    // Runs before each test, so a test started on its own also finds the class.
    void SetUp() override { registerArchiveTestNode(); }
};

TEST_F(KeyedArchiveErrors, WellFormedFixtureReads) {
    // The fixture helpers themselves make a readable archive, so the failures below come from the one fault.
    auto result = NSKeyedUnarchiver::unarchiveObjectWithData(
        bytesOf(archive(node("<key>name</key>" + uid(3) + "<key>small</key><integer>7</integer>") + "<string>n</string>")));
    // Object 1 is the node, 2 its class record and 3 the string "n". The cast gives null if the
    // root came back as another class.
    auto copy = std::dynamic_pointer_cast<ArchiveTestNode>(result);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "n");
    EXPECT_EQ(copy->small, 7);
}

// The rows go from the container inwards: property list, header, object table, references, class
// records, typed fields, collections. Some rows also fix the order of the checks. The wrong
// archiver and wrong version rows have no root either, yet the header must be what is reported;
// the row without "$null" has a root reference out of range, yet "$null" must be named.
TEST_F(KeyedArchiveErrors, MalformedArchivesNameTheirFault) {
    // This is 2^40, a valid property-list integer that is too large for the 32-bit field "small".
    const std::string bigInteger = "<integer>1099511627776</integer>";
    struct Case {
        const char* what;
        std::string data;
        // A fragment to be found anywhere in the reason, so the wording around it is free to
        // change.
        const char* reason;
    } cases[] = {
        {"empty", "", "empty or truncated"},
        {"not a property list", "hello, this is not an archive at all", "not a property list"},
        {"array at the root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", "root is not a dictionary"},
        {"wrong archiver", archive("", "", "<key>$archiver</key><string>Other</string><key>$version</key><integer>100000</integer>"), "$archiver"},
        {"wrong version", archive("", "", "<key>$archiver</key><string>NSKeyedArchiver</string><key>$version</key><integer>5</integer>"), "version"},
        {"no $objects", "<plist version=\"1.0\"><dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$version</key>"
                        "<integer>100000</integer><key>$top</key><dict/></dict></plist>", "$objects"},
        {"no $null", archive("").replace(archive("").find("$null"), 5, "null!"), "$null"},
        {"root out of range", archive(node(""), "<key>root</key>" + uid(99)), "reference 99 is out of range"},
        {"dangling reference in a key", archive(node("<key>partner</key>" + uid(1000))), "reference 1000 is out of range"},
        {"no $class", archive("<dict><key>x</key><integer>1</integer></dict>"), "no $class"},
        {"$class out of range", archive("<dict><key>$class</key>" + uid(50) + "</dict>"), "$class reference out of range"},
        {"$class is the object itself", archive("<dict><key>$class</key>" + uid(1) + "</dict>"), "no $classname"},
        {"class record is a string", archive("<dict><key>$class</key>" + uid(2) + "</dict><string>x</string>"), "not a dictionary"},
        {"$classes not an array", archive("<dict><key>$class</key>" + uid(2) + "</dict><dict><key>$classname</key><string>NSArray</string><key>$classes</key><string>x</string></dict>"), "not an array"},
        {"unknown class", archive("<dict><key>$class</key>" + uid(2) + "</dict><dict><key>$classname</key><string>Nope</string></dict>"), "class 'Nope'"},
        {"object is an array", archive("<array/>"), "is an array"},
        {"string expected, number found", archive(node("<key>name</key><integer>3</integer>")), "unexpected class NSNumber"},
        {"integer expected, string found", archive(node("<key>small</key><string>x</string>")), "not a number"},
        {"int32 out of range", archive(node("<key>small</key>" + bigInteger)), "out of range for a 32-bit integer"},
        {"real out of range", archive(node("<key>large</key><real>1e300</real>")), "does not fit an integer"},
        {"float out of range", archive(node("<key>single</key><real>1e300</real>")), "out of range for a float"},
        {"bytes expected, string found", archive(node("<key>bytes</key><string>x</string>")), "not data"},
        {"array expected, node found", archive(node("<key>children</key>" + uid(1))), "unexpected class ArchiveTestNode"},
        {"reference expected, dictionary found", archive(node("<key>partner</key><dict><key>a</key><integer>1</integer></dict>")), "not an object"},
        {"collection element not a reference", archive("<dict><key>$class</key>" + uid(2) + "<key>NS.objects</key><array><integer>1</integer></array></dict>" + arrayClass), "not an object reference"},
        {"collection with a null element", archive("<dict><key>$class</key>" + uid(2) + "<key>NS.objects</key><array>" + uid(0) + "</array></dict>" + arrayClass), "null reference"},
        {"collection containing itself", archive("<dict><key>$class</key>" + uid(2) + "<key>NS.objects</key><array>" + uid(1) + "</array></dict>" + arrayClass), "contains itself"},
        {"dictionary with more keys than values", archive("<dict><key>$class</key>" + uid(2) + "<key>NS.keys</key><array>" + uid(3) + uid(3) + "</array><key>NS.objects</key><array>" + uid(3) + "</array></dict><dict><key>$classname</key><string>NSDictionary</string></dict><string>k</string>"), "2 keys but 1 values"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure; the check below does not stop the loop, so one run
        // reports all the rows that fail.
        SCOPED_TRACE(c.what);
        const std::string reason = reasonOf(bytesOf(c.data));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << "reason: " << reason;
    }
}

// A binary property list ends with the trailer that locates its objects, so a prefix has lost at
// least part of it.
TEST_F(KeyedArchiveErrors, EveryTruncationOfABinaryArchiveIsRefused) {
    auto root = ArchiveTestNode::make("root");
    root->addChild(ArchiveTestNode::make("child"));
    root->bytes = {1, 2, 3};
    const auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
    // Starts with no bytes and stops one short of the full archive, which is valid and would not
    // throw. The copied bytes grow with the square of the size, so the graph should stay small.
    for (std::size_t length = 0; length < data.size(); ++length) {
        std::vector<uint8_t> prefix(data.begin(), data.begin() + length);
        EXPECT_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(prefix), NSException) << "length " << length;
    }
}

TEST_F(KeyedArchiveErrors, AbsurdObjectCountInTheBinaryTrailerIsRefused) {
    auto data = NSKeyedArchiver::archivedDataWithRootObject(ArchiveTestNode::make("x"));
    // Fatal, because on shorter data the subtraction below could wrap round and the loop would
    // write out of bounds.
    ASSERT_GE(data.size(), 32u);
    // The last 32 bytes: 6 unused, offset size, reference size, object count, top object, offset-table offset
    // (each count big-endian 64-bit).
    const std::size_t countAt = data.size() - 24;
    // Four zero bytes and then four 0xff bytes, read big-endian, claim 4,294,967,295 objects in an
    // archive of a few hundred bytes or so. The reader must refuse the count rather than allocate
    // or loop for it.
    for (int i = 0; i < 8; ++i)
        data[countAt + i] = i < 4 ? 0 : 0xff;
    EXPECT_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(data), NSException);
}

// The arrays lie side by side in $objects and are linked by UID, so the property list itself is
// only a few levels deep. The depth appears when the references are followed, which makes this a
// test of the unarchiver's own limit and not of the one on nested property lists.
TEST_F(KeyedArchiveErrors, DeepNestingIsRefusedBeforeTheStackRunsOut) {
    // 5000 arrays, each the only element of the one before: a reader that recursed without a limit would
    // exhaust the stack.
    const int depth = 5000;
    // Position in this array is the UID, so the order of the appends matters: "$null" is 0, the
    // class record 1, and the nested arrays follow from 2.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t record = plist_new_dict();
    plist_dict_set_item(record, "$classname", plist_new_string("NSArray"));
    plist_array_append_item(objects, record); // UID 1: the class record
    for (int i = 0; i < depth; ++i) {
        plist_t array = plist_new_dict();
        plist_dict_set_item(array, "$class", plist_new_uid(1));
        // Array i has UID i + 2 and refers to UID i + 3: the first, UID 2, holds UID 3. The last,
        // UID 5001, stays empty and ends the chain.
        plist_t elements = plist_new_array();
        if (i + 1 < depth)
            plist_array_append_item(elements, plist_new_uid(static_cast<uint64_t>(i) + 3));
        plist_dict_set_item(array, "NS.objects", elements);
        plist_array_append_item(objects, array); // UID i + 2
    }
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(2));
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive, &bytes, &length);
    // Setting or appending an item hands it to its container, so freeing the outermost dictionary
    // frees the whole tree. The serialised bytes are a separate allocation and outlive it.
    plist_free(archive);
    std::vector<uint8_t> data(bytes, bytes + length);
    // The buffer came from the library and goes back through its own function, after the vector
    // has copied it.
    plist_to_bin_free(bytes);

    const std::string reason = reasonOf(data);
    EXPECT_NE(reason.find("nested more than"), std::string::npos) << reason;
}

// The order matters: the first two calls are refused while the archiver is still open, and
// finishEncoding must succeed after them. From then on the archiver is closed, and even a null
// object or a plain bool is refused.
TEST_F(KeyedArchiveErrors, MisuseOfTheCodersIsReported) {
    NSKeyedArchiver archiver;
    EXPECT_THROW(archiver.encodeObjectArray({nullptr}, "NS.objects"), NSException);
    EXPECT_THROW(archiver.encodeInt32Value(1), NSException) << "unkeyed calls need a sequential coder";
    archiver.finishEncoding();
    EXPECT_THROW(archiver.finishEncoding(), NSException);
    EXPECT_THROW(archiver.encodeObject(nullptr, "late"), NSException);
    EXPECT_THROW(archiver.encodeBool(true, "late"), NSException);
}
} // namespace

namespace {
// Besides the NUL, the inputs are malformed UTF-8 of different kinds, such as "caf" followed by
// the first byte of a character that is never completed. The strings with a NUL are built with a
// length, since a plain literal would end at it.
TEST(KeyedArchiveText, TextThePropertyListCannotHoldIsRefusedNotCut) {
    // The property-list library would cut a string at a NUL and mangle malformed UTF-8.
    for (const std::string& text : {std::string("a\0b", 3), std::string("\xff\xfe"), std::string("caf\xc3"),
                                    std::string("\xed\xa0\x80"), std::string("\xc0\xaf")}) {
        // PrintToString escapes the bytes, so a NUL or broken character does not spoil the failure
        // message.
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(NSKeyedArchiver::archivedDataWithRootObject(NSString::make(text)), NSException);
        NSKeyedArchiver archiver;
        // Keys go into the property list as strings too, so they need the same check as values.
        EXPECT_THROW(archiver.encodeInt32(1, text), NSException);
    }
    // The counterpart: well-formed characters of two, three and four UTF-8 bytes must pass the
    // check and come back unchanged.
    auto copy = std::dynamic_pointer_cast<NSString>(
        NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(NSString::make("é ✓ 𝄞"))));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value(), "é ✓ 𝄞");
}

TEST(KeyedArchiveText, NulInsideAStoredStringIsReadWithoutCrashing) {
    // Other writers may store a NUL inside a binary string; libplist's copying accessor asserts on it.
    auto data = NSKeyedArchiver::archivedDataWithRootObject(NSString::make("aXb"));
    const std::string marker = "aXb";
    // An ASCII string is stored one byte per character in a binary property list, so the text can
    // be found as it stands and patched without changing its length or any offset.
    auto at = std::search(data.begin(), data.end(), marker.begin(), marker.end());
    ASSERT_NE(at, data.end());
    at[1] = 0;
    auto copy = std::dynamic_pointer_cast<NSString>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(copy);
    // Only the first character is checked, so the reader may either keep the text after the NUL or
    // stop there.
    EXPECT_EQ(copy->value().substr(0, 1), "a");
}
} // namespace

// Damaged or hostile sequential archives must give a clear NSException, never a crash.
#include "NSArchiver.h"
#include "NSArray.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSUnarchiver.h"

#include <gtest/gtest.h>

namespace {
// Put in front of every body built by stream(). The reader accepts these bytes: with an empty body
// it complains of truncation, not of the signature.
const std::vector<uint8_t> header = {0x04, 0x0b, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd', 0x81, 0xe8, 0x03};

// Each value is cut down to one byte, so the list may mix characters and numbers but must stay
// within 0 to 255.
std::vector<uint8_t> stream(std::initializer_list<int> body) {
    std::vector<uint8_t> bytes = header;
    for (int value : body)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// The group "@", a new object, and the class chain NSArray v0 -> NSObject v0 (object 0, classes 1 and 2).
#define ARRAY_OBJECT                                                                                               \
    0x84, 0x01, '@', 0x84, 0x84, 0x84, 0x07, 'N', 'S', 'A', 'r', 'r', 'a', 'y', 0x00, 0x84, 0x84, 0x08, 'N', 'S',  \
        'O', 'b', 'j', 'e', 'c', 't', 0x00, 0x85

// Returns the reason the reader gave and checks the exception's name on the way, so every caller
// tests both. Any other kind of exception passes through and fails the test.
std::string reasonOf(const std::vector<uint8_t>& data) {
    try {
        NSUnarchiver::unarchiveObjectWithData(data);
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidUnarchiveOperationException);
        return e.reason();
    }
    // This text contains none of the fragments the tests look for, so a stream that is read
    // without complaint fails its case.
    return "(no exception)";
}

TEST(SequentialArchiveErrors, WellFormedFixtureReads) {
    // An array of one element, the number 1: the base of the damaged streams below.
    auto array = std::dynamic_pointer_cast<NSArray>(NSUnarchiver::unarchiveObjectWithData(stream(
        {ARRAY_OBJECT, 0x84, 0x01, 'i', 0x01, 0x92, 0x84, 0x84, 0x84, 0x08, 'N', 'S', 'N', 'u', 'm', 'b', 'e', 'r', 0x00,
         0x84, 0x84, 0x07, 'N', 'S', 'V', 'a', 'l', 'u', 'e', 0x00, 0x94, 0x84, 0x01, '*', 0x84, 0x95, 0x95, 0x01, 0x86,
         0x86})));
    // The cast gives null if the root is of another class, and the lines below dereference it.
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<NSNumber>(array->objectAtIndex(0))->intValue(), 1);
}

// Most cases spoil one place in a stream that is otherwise sound, so the reason must match that
// fault. References are bytes counted up from 0x92: in the case with 0x99 the message says 7,
// because 0x99 - 0x92 = 7, and 0x92 itself is entry 0, which is how an array can name itself as
// its element.
TEST(SequentialArchiveErrors, MalformedStreamsNameTheirFault) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        // Only a fragment of the message, found anywhere in it, so the rest of the wording is free
        // to change.
        const char* reason;
    } cases[] = {
        {"empty", {}, "too short"},
        {"old streamer version", {0x03, 0x0b, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd', 0x00}, "version 3"},
        {"wrong signature", {0x04, 0x0b, 's', 't', 'r', 'e', 'a', 'm', 'x', 'x', 'x', 'x', 'x', 0x00}, "not a sequential"},
        {"nothing after the header", stream({}), "truncated"},
        {"value instead of an object", stream({0x84, 0x01, 'i', 0x05}), "an object was expected"},
        {"string reference out of range", stream({0xa0}), "string reference"},
        {"object reference out of range", stream({0x84, 0x01, '@', 0x99}), "reference 7 is out of range"},
        {"class chain refers to an object", stream({ARRAY_OBJECT, 0x84, 0x01, 'i', 0x01, 0x92, 0x84, 0x92}),
         "another kind"},
        {"unknown tag as an integer", stream({ARRAY_OBJECT, 0x84, 0x01, 'i', 0x80}), "unexpected tag"},
        {"absurd count", stream({ARRAY_OBJECT, 0x84, 0x01, 'i', 0x82, 0xff, 0xff, 0xff, 0x7f}), "impossible array"},
        {"negative count", stream({ARRAY_OBJECT, 0x84, 0x01, 'i', 0xff}), "impossible array"},
        {"array containing itself", stream({ARRAY_OBJECT, 0x84, 0x01, 'i', 0x01, 0x92, 0x92}), "contains itself"},
        {"array holding nil", stream({ARRAY_OBJECT, 0x84, 0x01, 'i', 0x01, 0x92, 0x85}), "holds nil"},
        {"object not ended", stream({ARRAY_OBJECT, 0x84, 0x01, 'i', 0x00, 0x93, 0x00, 0x86}), "do not end"},
        {"unknown class",
         stream({0x84, 0x01, '@', 0x84, 0x84, 0x84, 0x04, 'N', 'o', 'p', 'e', 0x00, 0x85, 0x86}), "class 'Nope'"},
        {"string holding a number",
         stream({0x84, 0x01, '@', 0x84, 0x84, 0x84, 0x08, 'N', 'S', 'S', 't', 'r', 'i', 'n', 'g', 0x01, 0x85, 0x84,
                 0x01, 'i', 0x05, 0x86}),
         "type 'i'"},
        {"string longer than the data",
         stream({0x84, 0x01, '@', 0x84, 0x84, 0x84, 0x08, 'N', 'S', 'S', 't', 'r', 'i', 'n', 'g', 0x01, 0x85, 0x84,
                 0x01, '+', 0x7f, 'a'}),
         "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = reasonOf(c.data);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << "reason: " << reason;
    }
}

TEST(SequentialArchiveErrors, EveryTruncationIsRefused) {
    auto dictionary = NSDictionary::make();
    // A dictionary, an array, a string and a number inside one another, so the cuts fall within
    // different kinds of value.
    dictionary->setObject(NSArray::make({NSString::make("layer"), NSNumber::numberWithDouble(0.5)}), "Layers");
    const auto data = NSArchiver::archivedDataWithRootObject(dictionary);
    // Runs from the empty archive to the one lacking its last byte. The full length is left out,
    // since that archive is complete.
    for (std::size_t length = 0; length < data.size(); ++length) {
        // A copy that ends at the cut, so the bytes after it are not there for the reader to find.
        std::vector<uint8_t> prefix(data.begin(), data.begin() + length);
        EXPECT_THROW(NSUnarchiver::unarchiveObjectWithData(prefix), NSException) << "length " << length;
    }
}

// The stream breaks off inside the innermost array. A reader without a depth limit would go 5000
// levels down and then report truncation, so the reason must speak of nesting to show that the
// limit came first.
TEST(SequentialArchiveErrors, DeepNestingIsRefusedBeforeTheStackRunsOut) {
    // 5000 arrays, each holding the next one.
    std::vector<uint8_t> data = header;
    auto append = [&](std::initializer_list<int> bytes) {
        for (int b : bytes)
            data.push_back(static_cast<uint8_t>(b));
    };
    // The outermost array spells out its class chain, which the others then only refer to.
    append({ARRAY_OBJECT, 0x84, 0x01, 'i', 0x01});
    // Starts at 1 because the outermost array is already written: 1 + 4999 = 5000.
    for (int i = 1; i < 5000; ++i)
        append({0x92, 0x84, 0x93, 0x95, 0x01}); // group "@", new object of class 1 (a reference), count 1
    const std::string reason = reasonOf(data);
    EXPECT_NE(reason.find("nested more than"), std::string::npos) << reason;
}
} // namespace

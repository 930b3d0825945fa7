/*
 * Checks the unkeyed archiver and unarchiver against each other and against a fixed byte sequence.
 * Values in this format are found by position, so a class must read them in the order and with the
 * types it wrote. The tests move from numbers through collections with shared objects to a model
 * class with a version and a conditional reference, then to type conversion and refused calls. The
 * fixture registers that model class before each test, because reading looks classes up by name.
 */
#include "NSArchiver.h"
#include "NSArray.h"
#include "NSColor.h"
#include "NSData.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSSet.h"
#include "NSString.h"
#include "NSUnarchiver.h"

#include <gtest/gtest.h>

namespace {
// A class with an unkeyed form and a class version, like the layers and channels of old documents.
class SequentialShape : public NSObject {
public:
    NS_OBJECT_CLASS(SequentialShape, NSObject)
    std::string name;
    int32_t count = 0;
    float point[2] = {0, 0};
    std::shared_ptr<SequentialShape> owner; // written conditionally
    // Starts at a value that differs from the registered version, so a test can tell that
    // initWithCoder ran and got an answer.
    int readVersion = -2;

    // The four writes have no keys; initWithCoder must make the matching four reads in this order.
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeObject(NSString::make(name));
        coder.encodeInt32Value(count);
        coder.encodeArrayOfObjCType("f", 2, point);
        coder.encodeConditionalObject(owner);
    }
    void initWithCoder(NSCoder& coder) override {
        readVersion = coder.versionForClassName("SequentialShape");
        // The cast gives null for a missing object as well as for one of another class, and the
        // name is then left empty.
        auto text = std::dynamic_pointer_cast<NSString>(coder.decodeObject());
        name = text ? text->value() : "";
        count = coder.decodeInt32Value();
        // sizeof point is 8, the room for two four-byte floats; the count of 2 must match the one
        // used when writing.
        coder.decodeArrayOfObjCType("f", 2, point, sizeof point);
        owner = std::dynamic_pointer_cast<SequentialShape>(coder.decodeObject());
    }
};

class SequentialArchive : public ::testing::Test {
protected:
    // The 3 is the class version, which the model class test expects to get back from the archive.
    void SetUp() override { NSClassRegistry::registerClass<SequentialShape>("SequentialShape", 3); }
};

// Taking ints lets characters and values above 127 stand in one list; each is cut to its low eight
// bits.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// The version file of a document package: the platform's archive of the number 5, byte for byte.
const std::vector<uint8_t> versionFive = bytesOf({
    0x04, 0x0b, 's', 't', 'r', 'e', 'a', 'm', 't', 'y', 'p', 'e', 'd', 0x81, 0xe8, 0x03,       // header
    0x84, 0x01, '@',                                                                        // group "@"
    0x84,                                                                                   // new object
    0x84, 0x84, 0x08, 'N', 'S', 'N', 'u', 'm', 'b', 'e', 'r', 0x00,                         // class NSNumber v0
    0x84, 0x84, 0x07, 'N', 'S', 'V', 'a', 'l', 'u', 'e', 0x00,                              // NSValue v0
    0x84, 0x84, 0x08, 'N', 'S', 'O', 'b', 'j', 'e', 'c', 't', 0x00, 0x85,                   // NSObject v0, root
    0x84, 0x01, '*', 0x84, 0x84, 0x01, 'i',                                                 // type code "i"
    0x97, 0x05,                                                                             // group "i": 5
    0x86,                                                                                   // end of object
});

TEST_F(SequentialArchive, VersionNumberIsWrittenAndReadInThePlatformsForm) {
    // The writer is compared with fixed bytes and the reader is then fed those same bytes, not the
    // writer's output. A mistake made alike on both sides would pass a round trip but not this.
    EXPECT_EQ(NSArchiver::archivedDataWithRootObject(NSNumber::numberWithInt(5)), versionFive);
    auto number = std::dynamic_pointer_cast<NSNumber>(NSUnarchiver::unarchiveObjectWithData(versionFive));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->intValue(), 5);
}

TEST_F(SequentialArchive, NumbersOfEveryKindRoundTrip) {
    // The integers lie at edges of the storage sizes: 127 is the largest signed byte, -32769 is
    // one below the 16-bit range, and the last is the smallest 32-bit value.
    const std::vector<std::shared_ptr<NSNumber>> numbers = {
        NSNumber::numberWithInt(0),          NSNumber::numberWithInt(-111), NSNumber::numberWithInt(127),
        NSNumber::numberWithInt(-32769),     NSNumber::numberWithInt(std::numeric_limits<int32_t>::min()),
        NSNumber::numberWithBool(true),      NSNumber::numberWithFloat(0.1f), NSNumber::numberWithDouble(-2.75e300),
    };
    for (const auto& number : numbers) {
        auto copy = std::dynamic_pointer_cast<NSNumber>(
            NSUnarchiver::unarchiveObjectWithData(NSArchiver::archivedDataWithRootObject(number)));
        ASSERT_TRUE(copy);
        // Equal value is not enough: a bool true read back as the integer 1 would have lost its
        // kind.
        EXPECT_EQ(copy->kind(), number->kind());
        EXPECT_TRUE(copy->isEqualToNumber(*number)) << number->doubleValue() << " read back as " << copy->doubleValue();
    }
}

TEST_F(SequentialArchive, CollectionsAndSharedObjectsRoundTrip) {
    auto shared = NSString::make("shared");
    auto dictionary = NSDictionary::make();
    dictionary->setObject(NSArray::make({shared, NSNumber::numberWithDouble(1.5), shared}), "Layers");
    dictionary->setObject(NSData::make({0, 0x84, 0x85, 0x86, 255}), "Data");
    dictionary->setObject(NSSet::make({NSString::make("x")}), "Set");
    dictionary->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(-1.25), "Date");
    dictionary->setObject(NSColor::colorWithCalibratedRed(1.0, 0.0, 0.45, 1.0), "Colour");

    auto copy = std::dynamic_pointer_cast<NSDictionary>(
        NSUnarchiver::unarchiveObjectWithData(NSArchiver::archivedDataWithRootObject(dictionary)));
    ASSERT_TRUE(copy);
    auto layers = copy->objectOfClassForKey<NSArray>("Layers");
    ASSERT_TRUE(layers);
    ASSERT_EQ(layers->count(), 3u);
    // This compares pointers, not text: two separate strings that both say "shared" would fail.
    EXPECT_EQ(layers->objectAtIndex(0), layers->objectAtIndex(2)) << "one object, read back once";
    EXPECT_EQ(std::dynamic_pointer_cast<NSString>(layers->objectAtIndex(0))->value(), "shared");
    EXPECT_EQ(copy->objectOfClassForKey<NSData>("Data")->bytes(), (std::vector<uint8_t>{0, 0x84, 0x85, 0x86, 255}));
    EXPECT_EQ(copy->objectOfClassForKey<NSSet>("Set")->count(), 1u);
    EXPECT_EQ(copy->objectOfClassForKey<NSDate>("Date")->timeIntervalSinceReferenceDate(), -1.25);
    auto colour = copy->objectOfClassForKey<NSColor>("Colour");
    ASSERT_TRUE(colour);
    EXPECT_TRUE(colour->isCalibrated());
    EXPECT_EQ(colour->redComponent(), 1.0);
    // 0.45 has no exact binary form, so the single-precision value differs from the double that
    // went in and the check needs 0.45f. The other components are 0 or 1, which survive the
    // narrowing exactly.
    EXPECT_EQ(colour->blueComponent(), 0.45f) << "the stream holds single-precision components";
    EXPECT_EQ(colour->alphaComponent(), 1.0);
}

TEST_F(SequentialArchive, ModelClassesReadTheirValuesVersionAndConditionalObjects) {
    auto owner = std::make_shared<SequentialShape>();
    owner->name = "owner";
    auto child = std::make_shared<SequentialShape>();
    child->name = "child";
    // -70000 does not fit 16 bits, so the count has to be stored in a wider form.
    child->count = -70000;
    child->point[0] = 0.25f;
    child->point[1] = -3;
    child->owner = owner;

    // The owner is only referenced conditionally: it is not written.
    auto alone = std::dynamic_pointer_cast<SequentialShape>(
        NSUnarchiver::unarchiveObjectWithData(NSArchiver::archivedDataWithRootObject(child)));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->name, "child");
    EXPECT_EQ(alone->count, -70000);
    EXPECT_EQ(alone->point[0], 0.25f);
    EXPECT_EQ(alone->point[1], -3.0f);
    EXPECT_EQ(alone->owner, nullptr);
    // The version given at registration in SetUp comes back through versionForClassName.
    EXPECT_EQ(alone->readVersion, 3);

    // Written unconditionally elsewhere (after the conditional reference): the reference is kept.
    auto both = std::dynamic_pointer_cast<NSArray>(
        NSUnarchiver::unarchiveObjectWithData(NSArchiver::archivedDataWithRootObject(NSArray::make({child, owner}))));
    ASSERT_TRUE(both);
    auto copyChild = std::dynamic_pointer_cast<SequentialShape>(both->objectAtIndex(0));
    ASSERT_TRUE(copyChild);
    // The child is written first, when the owner is known just by a conditional reference. That
    // reference must still lead to the very object that appears later as element 1, not to null or
    // a second copy.
    EXPECT_EQ(copyChild->owner, both->objectAtIndex(1));
}

// The values are read in the order written but with the other type: 300 as a double gives 300.0,
// 7.0 as an integer gives 7, and 7.5 as an integer is refused because the fraction would be lost.
TEST_F(SequentialArchive, ValuesConvertBetweenTypesOnlyWhenNothingIsLost) {
    NSArchiver archiver;
    const int32_t big = 300;
    const double whole = 7.0, fraction = 7.5;
    archiver.encodeValueOfObjCType("i", &big);
    archiver.encodeValueOfObjCType("d", &whole);
    archiver.encodeValueOfObjCType("d", &fraction);
    archiver.encodeValueOfObjCType("i", &big);
    NSUnarchiver unarchiver(archiver.archiverData());

    double asReal = 0;
    unarchiver.decodeValueOfObjCType("d", &asReal, sizeof asReal);
    EXPECT_EQ(asReal, 300.0);
    int32_t asInteger = 0;
    unarchiver.decodeValueOfObjCType("i", &asInteger, sizeof asInteger);
    EXPECT_EQ(asInteger, 7);
    EXPECT_THROW(unarchiver.decodeValueOfObjCType("i", &asInteger, sizeof asInteger), NSException);

    // A second reader starts again at the first value, 300, which is beyond the 127 that a signed
    // byte can hold.
    NSUnarchiver narrow(archiver.archiverData());
    int8_t tooSmall = 0;
    EXPECT_THROW(narrow.decodeValueOfObjCType("c", &tooSmall, sizeof tooSmall), NSException);
}

TEST_F(SequentialArchive, KeyedCallsOnSequentialCodersAreRefused) {
    NSArchiver archiver;
    EXPECT_FALSE(archiver.allowsKeyedCoding());
    EXPECT_THROW(archiver.encodeInt32(1, "key"), NSException);
    NSUnarchiver unarchiver(versionFive);
    EXPECT_THROW(unarchiver.decodeInt32("key"), NSException);
}
} // namespace

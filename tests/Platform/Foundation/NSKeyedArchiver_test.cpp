/*
 * Writes object graphs to keyed archives and reads them back, checking exact values, object
 * identity, conditional references, renamed classes and repeated keys. The fixture registers the
 * node class before each test, and its helper joins writing and reading for tests that need no
 * special setup; the others drive an archiver or unarchiver themselves. Pointers are compared as
 * well as values, because an object shared in the graph has to come back as one object. Some tests
 * also pass the bytes through outside tools or the property list library, so a mistake made alike
 * by writer and reader would still show.
 */
#include "ArchiveTestNode.h"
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
#include "NSValue.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <limits>

namespace {
class KeyedArchive : public ::testing::Test {
protected:
    void SetUp() override { registerArchiveTestNode(); }

    // A root of another class gives a recorded failure and a null result, not an abort, because
    // EXPECT_TRUE lets the function go on. Callers therefore assert the result before they
    // dereference it.
    template <class T> static std::shared_ptr<T> roundTrip(const NSObjectPtr& root) {
        auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
        auto result = std::dynamic_pointer_cast<T>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
        EXPECT_TRUE(result != nullptr) << "root of the wrong class";
        return result;
    }
};

TEST_F(KeyedArchive, TypedFieldsRoundTripExactly) {
    auto node = ArchiveTestNode::make("émigré ✓");
    node->flag = true;
    // The values are picked to show any loss on the way. A double near -2^63 steps by 1024, so
    // min() + 7 sent through one would come back as min(). 0.1f and -1.0 / 3.0 have no exact
    // binary form and survive only if every stored bit is kept. The byte list has zeros inside and
    // at its end, so its length cannot be found by looking for a terminator.
    node->small = std::numeric_limits<int32_t>::min();
    node->large = std::numeric_limits<int64_t>::min() + 7;
    node->single = 0.1f;
    node->precise = -1.0 / 3.0;
    node->bytes = {0, 1, 2, 255, 0};

    auto copy = roundTrip<ArchiveTestNode>(node);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, node->name);
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->small, node->small);
    EXPECT_EQ(copy->large, node->large);
    EXPECT_EQ(copy->single, node->single);
    EXPECT_EQ(copy->precise, node->precise);
    EXPECT_EQ(copy->bytes, node->bytes);
    EXPECT_TRUE(copy->children.empty());
    EXPECT_EQ(copy->partner, nullptr);
}

TEST_F(KeyedArchive, SharedObjectsStaySharedAndCyclesCloseOnTheSameObject) {
    auto root = ArchiveTestNode::make("root");
    auto a = ArchiveTestNode::make("a");
    auto b = ArchiveTestNode::make("b");
    auto shared = ArchiveTestNode::make("shared");
    root->addChild(a);
    root->addChild(b);
    a->partner = shared;
    b->partner = shared;
    shared->partner = root; // strong cycle root -> a -> shared -> root

    // Decoding goes from root to a, to shared, and from there back to root while root is still
    // being filled in. The reader has to hand out the unfinished root at that point; building a
    // second one would recurse without end or break the identity checks below.
    auto copy = roundTrip<ArchiveTestNode>(root);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->children.size(), 2u);
    auto copyA = copy->children[0], copyB = copy->children[1];
    EXPECT_EQ(copyA->name, "a");
    ASSERT_TRUE(copyA->partner);
    EXPECT_EQ(copyA->partner, copyB->partner) << "one object referenced twice must read back as one object";
    EXPECT_EQ(copyA->partner->partner, copy) << "the cycle must close on the root being decoded";
    EXPECT_EQ(copyA->parent.lock(), copy);
    EXPECT_EQ(copyB->parent.lock(), copy);

    // Each graph has its own strong cycle, so both links have to be cut: this one in the original,
    // the next in the copy. The shared node is on every cycle, through a and through b, so one
    // reset per graph is enough.
    shared->partner.reset(); // break the cycles so nothing leaks
    copyA->partner->partner.reset();
}

TEST_F(KeyedArchive, ConditionalObjectsAreKeptOnlyWhenEncodedElsewhere) {
    auto parent = ArchiveTestNode::make("parent");
    auto child = ArchiveTestNode::make("child");
    parent->addChild(child);

    // Archiving only the child: its parent is referenced conditionally and nothing else writes it.
    auto alone = roundTrip<ArchiveTestNode>(child);
    // The child itself must still decode. Only the link to the parent is dropped, and it reads
    // back as null, not as an error.
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->parent.lock(), nullptr);

    // The conditional reference is met before the object is encoded: it still resolves.
    auto holder = NSArray::make({child, parent});
    // The child comes first in the array, so its parent reference is met while the parent has no
    // entry yet. The writer can settle it only after the second element has been written.
    auto copy = roundTrip<NSArray>(holder);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->count(), 2u);
    auto copyChild = std::dynamic_pointer_cast<ArchiveTestNode>(copy->objectAtIndex(0));
    auto copyParent = std::dynamic_pointer_cast<ArchiveTestNode>(copy->objectAtIndex(1));
    ASSERT_TRUE(copyChild && copyParent);
    // The parent link is weak, and locking it works here because the copied array keeps the parent
    // alive.
    EXPECT_EQ(copyChild->parent.lock(), copyParent);
    ASSERT_EQ(copyParent->children.size(), 1u);
    EXPECT_EQ(copyParent->children[0], copyChild);
}

TEST_F(KeyedArchive, StringsAreSharedByTextWhereverTheyAreMet) {
    // Two string objects of one text, one of them also referenced conditionally: one entry, and the conditional
    // reference is kept because the text is written anyway.
    auto first = NSString::make("same text");
    auto second = NSString::make("same text");
    auto holder = NSArray::make({first, second, NSString::make("other")});
    NSKeyedArchiver archiver;
    archiver.encodeObject(holder, "root");
    // Conditional encoding alone would not write the text. It counts as written because first, a
    // different object with equal text, went out under the root key; matching by address would
    // leave "maybe" null.
    archiver.encodeConditionalObject(second, "maybe");
    NSKeyedUnarchiver reader(archiver.finishEncoding());
    auto array = std::dynamic_pointer_cast<NSArray>(reader.decodeObject("root"));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 3u);
    EXPECT_EQ(array->objectAtIndex(0), array->objectAtIndex(1)) << "equal text is one object";
    auto maybe = std::dynamic_pointer_cast<NSString>(reader.decodeObject("maybe"));
    ASSERT_TRUE(maybe);
    EXPECT_EQ(maybe->value(), "same text");
    EXPECT_EQ(maybe, array->objectAtIndex(0));
}

TEST_F(KeyedArchive, ValueClassesRoundTrip) {
    auto dictionary = NSDictionary::make();
    dictionary->setObject(NSString::make("text"), "string");
    dictionary->setObject(NSNumber::numberWithInt(-42), "int");
    // The kind is checked below as well as the value, so a boolean that came back as the integer 1
    // would fail.
    dictionary->setObject(NSNumber::numberWithBool(true), "bool");
    dictionary->setObject(NSNumber::numberWithDouble(2.5), "double");
    dictionary->setObject(NSData::make({1, 2, 3}), "data");
    dictionary->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(123456.75), "date");
    // 0.45 has no exact binary form and is compared exactly below. Components stored as float
    // would come back as about 0.44999999 and fail, while 0.5 would pass either way.
    dictionary->setObject(NSColor::colorWithCalibratedRed(1.0, 0.0, 0.45, 0.5), "colour");
    dictionary->setObject(NSValue::valueWithRect(NSMakeRect(0.25, 0, 1, 0.75)), "rect");
    dictionary->setObject(NSSet::make({NSString::make("x"), NSString::make("y")}), "set");
    // "text" is also the value under "string", in a separate string object. After reading, the
    // array element and that value must be the same pointer.
    dictionary->setObject(NSArray::make({NSNumber::numberWithFloat(1.5f), NSString::make("text")}), "array");

    auto copy = roundTrip<NSDictionary>(dictionary);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->count(), dictionary->count());
    EXPECT_EQ(copy->objectOfClassForKey<NSString>("string")->value(), "text");
    EXPECT_EQ(copy->objectOfClassForKey<NSNumber>("int")->intValue(), -42);
    EXPECT_EQ(copy->objectOfClassForKey<NSNumber>("bool")->kind(), NSNumber::Kind::Bool);
    EXPECT_EQ(copy->objectOfClassForKey<NSNumber>("double")->doubleValue(), 2.5);
    EXPECT_EQ(copy->objectOfClassForKey<NSData>("data")->bytes(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(copy->objectOfClassForKey<NSDate>("date")->timeIntervalSinceReferenceDate(), 123456.75);
    auto colour = copy->objectOfClassForKey<NSColor>("colour");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->blueComponent(), 0.45);
    EXPECT_EQ(colour->alphaComponent(), 0.5);
    EXPECT_EQ(copy->objectOfClassForKey<NSValue>("rect")->rectValue(), NSMakeRect(0.25, 0, 1, 0.75));
    EXPECT_EQ(copy->objectOfClassForKey<NSSet>("set")->count(), 2u);
    auto array = copy->objectOfClassForKey<NSArray>("array");
    ASSERT_TRUE(array);
    EXPECT_EQ(std::dynamic_pointer_cast<NSNumber>(array->objectAtIndex(0))->floatValue(), 1.5f);
    EXPECT_EQ(array->objectAtIndex(1), copy->objectForKey("string")) << "equal strings are stored once";
}

TEST_F(KeyedArchive, ClassNamesAreMappedOnRead) {
    // An archive written under an older class name reads into the class that replaced it.
    NSKeyedArchiver archiver;
    // The archived name comes first here and the class second. The two reader calls below take
    // them the other way round: the class to build, then the name found in the archive.
    archiver.setClassNameForClass("OldNode", "ArchiveTestNode");
    archiver.encodeObject(ArchiveTestNode::make("renamed"), "root");
    auto data = archiver.finishEncoding();

    // No class is registered as OldNode, so reading raises. This check has to run before the
    // class-wide mapping is set below, which would let the same call succeed.
    EXPECT_THROW(NSKeyedUnarchiver::unarchiveObjectWithData(data), NSException);

    // This mapping belongs to one reader. The static call further down reaches readers made inside
    // unarchiveObjectOfClassWithData, which the test has no other way to set up.
    NSKeyedUnarchiver unarchiver(data);
    unarchiver.setClass("ArchiveTestNode", "OldNode");
    auto node = unarchiver.decodeObjectOfClass<ArchiveTestNode>("root");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "renamed");

    NSKeyedUnarchiver::setClassForClassName("ArchiveTestNode", "OldNode");
    auto classWide = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<ArchiveTestNode>(data);
    // Removed before the result is asserted, because a failing ASSERT_TRUE returns from the test
    // at once and would leave the mapping in place for later tests in the process.
    NSKeyedUnarchiver::removeClassForClassName("OldNode");
    ASSERT_TRUE(classWide);
    EXPECT_EQ(classWide->name, "renamed");
}
} // namespace

namespace {
// The process id in the name keeps test runs going on at the same time from overwriting each
// other's files. The stream is a temporary, destroyed at the end of its statement, so the file is
// flushed and closed before the path is returned to be read by other programs.
std::filesystem::path writeTemporary(const std::string& name, const std::vector<uint8_t>& bytes) {
    auto path = std::filesystem::temp_directory_path() / ("velora-" + std::to_string(getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// The stream buffer iterator takes raw bytes without skipping white space, and the empty braces
// stand for the end-of-stream iterator. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(KeyedArchive, IndependentReadersAcceptWhatWeWrite) {
    auto root = ArchiveTestNode::make("root");
    auto a = ArchiveTestNode::make("a"), b = ArchiveTestNode::make("b");
    auto shared = ArchiveTestNode::make("shared");
    root->addChild(a);
    root->addChild(b);
    a->partner = shared;
    b->partner = shared;
    const auto path = writeTemporary("archive.plist", NSKeyedArchiver::archivedDataWithRootObject(root));

    // The environment has to name the directory of the checking script, and python3 and plistutil
    // have to be found on the path. The single quotes keep paths with spaces in one argument.
    const std::string script = std::string(std::getenv("VELORA_TEST_DATA")) + "/keyed_archive_check.py";
    EXPECT_EQ(std::system(("python3 '" + script + "' '" + path.string() + "' ArchiveTestNode shared").c_str()), 0);

    // The same archive as XML from plistutil: references become {"CF$UID": n} dictionaries there.
    const auto xmlPath = path.string() + ".xml";
    // Fatal, unlike the script check above: without the converted file there is nothing to read
    // next, whereas a failed script still leaves the XML part worth running.
    ASSERT_EQ(std::system(("plistutil -i '" + path.string() + "' -o '" + xmlPath + "' -f xml").c_str()), 0);
    auto copy = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<ArchiveTestNode>(readFile(xmlPath));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->children.size(), 2u);
    EXPECT_EQ(copy->children[0]->partner, copy->children[1]->partner);
    EXPECT_EQ(copy->children[1]->parent.lock(), copy);
    std::filesystem::remove(path);
    std::filesystem::remove(xmlPath);
}
} // namespace

namespace {
// Sets keys more than once while objects of its own class, setting the same keys, are written in between.
class RepeatedKeys : public NSObject {
public:
    NS_OBJECT_CLASS(RepeatedKeys, NSObject)
    std::string name;
    std::shared_ptr<RepeatedKeys> child;
    // In the root, conditional and x hold the same string and sure a different one. In the child
    // all three stay null.
    NSObjectPtr conditional, sure, x;

    // The order of calls is the test. "other" goes from conditional to plain, so the plain call
    // has to cancel the pending reference; otherwise it would be settled at the end and replace
    // sure, since x does write its target. "other2" goes the opposite way and has to end up with
    // the conditional object. "name" is set on both sides of the child, which shows that replacing
    // a key touches only the object being written.
    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeString("draft", "name");
        coder.encodeObject(child, "child"); // its own "name", in its own dictionary
        coder.encodeString(name, "name");
        coder.encodeConditionalObject(conditional, "other"); // pending: nothing wrote it yet
        coder.encodeObject(sure, "other");                   // and overwritten before it is decided
        coder.encodeObject(sure, "other2");
        coder.encodeConditionalObject(conditional, "other2"); // the last word, decided at the end
        coder.encodeObject(x, "x");
    }
    void initWithCoder(NSCoder& coder) override {
        name = coder.decodeString("name");
        child = coder.decodeObjectOfClass<RepeatedKeys>("child");
        // Each field is read from the key where its value was set last: "other" ends with sure,
        // "other2" with the conditional object.
        sure = coder.decodeObject("other");
        conditional = coder.decodeObject("other2");
        x = coder.decodeObject("x");
    }
};

TEST_F(KeyedArchive, AKeySetAgainKeepsOneEntryWithTheLastValue) {
    NSClassRegistry::registerClass<RepeatedKeys>("RepeatedKeys");
    auto root = std::make_shared<RepeatedKeys>();
    root->name = "root";
    root->child = std::make_shared<RepeatedKeys>();
    root->child->name = "child";
    auto conditional = NSString::make("written later");
    root->conditional = conditional;
    root->sure = NSString::make("sure");
    root->x = conditional; // written unconditionally after both conditional references

    const auto data = NSKeyedArchiver::archivedDataWithRootObject(root);
    auto copy = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<RepeatedKeys>(data);
    ASSERT_TRUE(copy && copy->child);
    EXPECT_EQ(copy->name, "root");
    EXPECT_EQ(copy->child->name, "child");
    EXPECT_EQ(std::static_pointer_cast<NSString>(copy->sure)->value(), "sure");
    ASSERT_TRUE(copy->conditional);
    EXPECT_EQ(copy->conditional, copy->x);

    // Each key once in the root's dictionary (readers disagree on which of two equal keys wins).
    plist_t archive = nullptr;
    // Parsed with the property list library because a keyed read returns one value per key and
    // would not show a duplicate entry.
    plist_from_bin(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()), &archive);
    ASSERT_TRUE(archive);
    uint64_t rootUID = 0;
    // "$top" maps the root key to a UID, which is an index into the "$objects" array. The nodes
    // looked up here belong to the archive tree and go away with the single plist_free below.
    plist_get_uid_val(plist_dict_get_item(plist_dict_get_item(archive, "$top"), "root"), &rootUID);
    plist_t rootObject = plist_array_get_item(plist_dict_get_item(archive, "$objects"), static_cast<uint32_t>(rootUID));
    // encodeWithCoder makes eight calls on five distinct keys, and $class makes six entries.
    // Keeping the overwritten ones would give nine.
    EXPECT_EQ(plist_dict_get_size(rootObject), 6u) << "name, child, other, other2, x and $class";
    plist_free(archive);
}

TEST_F(KeyedArchive, ArchivesReadTheSameWhenThePropertyListLibraryWroteThem) {
    auto root = ArchiveTestNode::make("racine ✓");
    root->large = std::numeric_limits<int64_t>::min();
    root->small = -7;
    // 1e300 is far beyond the range of float, so it survives only as a double.
    root->precise = 1e300;
    root->bytes = {0, 0xff};
    auto shared = ArchiveTestNode::make("shared");
    auto a = ArchiveTestNode::make("a"), b = ArchiveTestNode::make("b");
    root->addChild(a);
    root->addChild(b);
    a->partner = shared;
    b->partner = shared;
    auto values = NSDictionary::make();
    values->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(-1.25), "date");
    values->setObject(NSNumber::numberWithBool(false), "no");
    values->setObject(NSNumber::numberWithLongLong(std::numeric_limits<int64_t>::max()), "max");
    values->setObject(NSArray::make({root, NSData::make({1, 2})}), "array");
    // These four bytes are U+1F600, which lies outside the 16-bit range and takes a surrogate pair
    // in the UTF-16 that binary property lists use for text beyond ASCII.
    values->setObject(NSString::make("\xf0\x9f\x98\x80"), "emoji");

    const auto ours = NSKeyedArchiver::archivedDataWithRootObject(values);
    plist_t tree = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(ours.data()), static_cast<uint32_t>(ours.size()), &tree);
    ASSERT_TRUE(tree);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &bytes, &length);
    plist_free(tree);
    ASSERT_TRUE(bytes);
    // The library allocated this buffer, so the bytes are copied out before it is given back to
    // the library's own free function.
    const std::vector<uint8_t> theirs(bytes, bytes + length);
    plist_to_bin_free(bytes);

    // Both read to the same objects: archived again, they give the same bytes.
    auto fromOurs = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<NSDictionary>(ours);
    auto fromTheirs = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<NSDictionary>(theirs);
    ASSERT_TRUE(fromOurs && fromTheirs);
    EXPECT_EQ(NSKeyedArchiver::archivedDataWithRootObject(fromOurs), NSKeyedArchiver::archivedDataWithRootObject(fromTheirs));
    // Stronger than reading equal values: writing what was read gives the first archive byte for
    // byte, so neither entry order nor sharing may change in a round trip.
    EXPECT_EQ(NSKeyedArchiver::archivedDataWithRootObject(fromOurs), ours);
    auto copy = std::dynamic_pointer_cast<ArchiveTestNode>(fromTheirs->objectOfClassForKey<NSArray>("array")->objectAtIndex(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "racine ✓");
    EXPECT_EQ(copy->large, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(copy->children[0]->partner, copy->children[1]->partner);
    EXPECT_EQ(fromTheirs->objectOfClassForKey<NSDate>("date")->timeIntervalSinceReferenceDate(), -1.25);
}

TEST_F(KeyedArchive, ArchivesOfManyObjectsRoundTrip) {
    // Enough objects for four-byte references and offsets.
    std::vector<NSObjectPtr> items;
    // Each node brings at least a dictionary and a name of its own, so 40000 nodes make over 80000
    // entries, more than the 65536 a two-byte reference can tell apart.
    for (int i = 0; i < 40000; ++i) {
        auto node = ArchiveTestNode::make("node " + std::to_string(i));
        // Differs in every node, so an entry reached through a wrong reference shows up as a wrong
        // number.
        node->large = -i;
        items.push_back(node);
    }
    auto copy = roundTrip<NSArray>(NSArray::make(items));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->count(), items.size());
    // The first and last nodes stand at the two ends of the reference range; 39999 follows from
    // the loop count above.
    for (std::size_t i : {std::size_t(0), std::size_t(39999)}) {
        auto node = std::dynamic_pointer_cast<ArchiveTestNode>(copy->objectAtIndex(i));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->name, "node " + std::to_string(i));
        EXPECT_EQ(node->large, -static_cast<int64_t>(i));
    }
}
} // namespace

// Our binary property lists, read by the property-list library and by Python's plistlib, which know nothing of
// how they were written.
#include "NSBinaryPropertyListWriter.h"
#include "NSException.h"
#include "NSPropertyListValue.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
using Writer = NSBinaryPropertyListWriter;
using Reference = Writer::Reference;
using Bytes = std::vector<uint8_t>;

// Frees the whole tree below the node, so a Plist may own only a root; items fetched from a tree
// stay plain plist_t and must not outlive it.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// When the library refuses the bytes, root stays null and the result tests false, so callers
// assert on it before they read anything from the tree.
Plist parse(const Bytes& bytes) {
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    return Plist(root);
}

// A node as text, integers as the 64 bits the library holds, reals by their bits: two trees with the same text
// hold the same values.
std::string describe(plist_t node) {
    char buffer[64];
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? "true" : "false";
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A negative number shows as its unsigned pattern: -5 becomes "int 18446744073709551611",
        // whichever side built the node.
        return "int " + std::to_string(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        // The %a form writes the binary value exactly, so two doubles that differ in the last bit
        // give different texts, which rounded decimals could hide.
        std::snprintf(buffer, sizeof buffer, "real %a", value);
        return buffer;
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        return "date " + std::to_string(seconds) + "." + std::to_string(micros);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        // The text belongs to the node and is not freed here. Passing the length keeps a NUL
        // inside the string from ending it early.
        const char* text = plist_get_string_ptr(node, &length);
        return "'" + std::string(text, length) + "'";
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        std::string text = "data";
        for (uint64_t i = 0; i < length; ++i) {
            std::snprintf(buffer, sizeof buffer, " %02x", bytes[i]);
            text += buffer;
        }
        return text;
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return "uid " + std::to_string(value);
    }
    case PLIST_ARRAY: {
        std::string text = "[";
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            text += describe(plist_array_get_item(node, i)) + ", ";
        return text + "]";
    }
    // Entries are listed in the order in which the library iterates, so two dictionaries give the
    // same text only if their entries also come in the same order.
    case PLIST_DICT: {
        std::string text = "{";
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // The end of the iteration is reported by a null key. Otherwise the key is a copy that
            // must be freed here, while the value still belongs to the dictionary.
            if (!key)
                break;
            text += std::string(key) + ": " + describe(value) + ", ";
            free(key);
        }
        free(iterator);
        return text + "}";
    }
    default:
        return "?";
    }
}

// One value of every kind a keyed archive holds, built twice: by our writer and as the library's own tree.
struct EveryKind {
    Bytes ours;
    Plist theirs;
};

// 2013-05-07 14:03:22.5 UTC, in seconds since 2001-01-01.
constexpr double kDate = 1367935402.5 - 978307200.0;

// Fills both dictionaries through the same add calls, which gives them the same entries in the
// same order, as the comparison by describe needs. The library's containers take over the nodes
// put into them, so freeing the root frees them all.
EveryKind everyKind() {
    Writer w;
    std::vector<Reference> keys, values;
    Plist tree(plist_new_dict());
    // Keys and values are pushed together, so the same index in both vectors belongs to one entry
    // when the dictionary is made at the end.
    auto add = [&](const char* key, Reference ours, plist_t theirs) {
        keys.push_back(w.string(key));
        values.push_back(ours);
        plist_dict_set_item(tree.get(), key, theirs);
    };
    // Holds characters of two, three and four UTF-8 bytes; the last one lies above U+FFFF and
    // takes a surrogate pair in UTF-16.
    const std::string nonASCII = "émigré ✓ 𝄞";
    add("uid", w.uid(7), plist_new_uid(7));
    add("uid above 65535", w.uid(70000), plist_new_uid(70000));
    // 5,000,000 lies above 1 << 22 = 4,194,304, the value around which the test of equal scalars
    // checks how UIDs are found.
    add("uid of a sparse archive", w.uid(5000000), plist_new_uid(5000000));
    add("zero", w.integer(0), plist_new_uint(0));
    add("small", w.integer(200), plist_new_uint(200));
    add("two to the 32", w.integer(int64_t(1) << 32), plist_new_uint(uint64_t(1) << 32));
    // The expected node is made from the same 64 bits, 2^64 - 5, because describe reads integers
    // as unsigned.
    add("negative", w.integer(-5), plist_new_uint(static_cast<uint64_t>(int64_t(-5))));
    add("int64 min", w.integer(std::numeric_limits<int64_t>::min()), plist_new_uint(uint64_t(1) << 63));
    add("int64 max", w.integer(std::numeric_limits<int64_t>::max()), plist_new_uint(uint64_t(-1) >> 1));
    // These are also the 64 bits of -1, which describe would print alike; that the writer keeps
    // the two apart is checked in the test of equal scalars.
    add("uint64 max", w.unsignedInteger(std::numeric_limits<uint64_t>::max()), plist_new_uint(uint64_t(-1)));
    add("real", w.real(0.1), plist_new_real(0.1));
    add("tiny negative real", w.real(-2.5e-300), plist_new_real(-2.5e-300));
    add("ascii", w.string("plain text"), plist_new_string("plain text"));
    add("non-ascii", w.string(nonASCII), plist_new_string(nonASCII.c_str()));
    add("empty string", w.string(""), plist_new_string(""));
    // A length of 100 does not fit into the four length bits of the marker, so it has to be
    // written as an integer after it.
    add("long ascii", w.string(std::string(100, 'x')), plist_new_string(std::string(100, 'x').c_str()));
    add("clé", w.string("plain text"), plist_new_string("plain text")); // shared with "ascii"
    const uint8_t bytes[] = {0, 1, 0xff};
    add("data", w.data(bytes), plist_new_data(reinterpret_cast<const char*>(bytes), 3));
    add("empty data", w.data({}), plist_new_data("", 0));
    // kDate is 389628202.5, so the cast cuts it to 389628202 whole seconds and the half second is
    // given as 500000 microseconds.
    add("date", w.date(kDate), plist_new_date(static_cast<int32_t>(kDate), 500000));
    add("true", w.boolean(true), plist_new_bool(1));
    add("false", w.boolean(false), plist_new_bool(0));

    const Reference nestedKey = w.string("nested");
    const Reference nestedValue = w.boolean(false);
    const Reference inner[] = {w.real(3.0)};
    // The parts of a container must exist before it, since it is made from their references. A
    // reference with a count of 1 passes a single key or value as a list.
    const Reference items[] = {w.integer(1), w.string("two"), w.array(inner),
                               w.dictionary({&nestedKey, 1}, {&nestedValue, 1})};
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_uint(1));
    plist_array_append_item(array, plist_new_string("two"));
    plist_t innerArray = plist_new_array();
    plist_array_append_item(innerArray, plist_new_real(3.0));
    plist_array_append_item(array, innerArray);
    plist_t nested = plist_new_dict();
    plist_dict_set_item(nested, "nested", plist_new_bool(0));
    plist_array_append_item(array, nested);
    add("array", w.array(items), array);

    // Fifteen entries and more: the count follows the marker as an integer.
    std::vector<Reference> manyKeys, manyValues;
    plist_t many = plist_new_dict();
    for (int i = 0; i < 20; ++i) {
        const std::string key = "k" + std::to_string(i);
        manyKeys.push_back(w.string(key));
        manyValues.push_back(w.integer(i));
        plist_dict_set_item(many, key.c_str(), plist_new_uint(i));
    }
    add("many", w.dictionary(manyKeys, manyValues), many);

    // The bytes are made last, when each entry has its reference; the writer and its references
    // end with this function.
    return {w.bytes(w.dictionary(keys, values)), std::move(tree)};
}

// The process id in the name keeps test programs that run at the same time apart. The caller has
// to remove the file.
std::filesystem::path writeTemporary(const std::string& name, const Bytes& bytes) {
    auto path = std::filesystem::temp_directory_path() / ("velora-" + std::to_string(getpid()) + "-" + name);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before another program opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// Python's own reader compares the file with what the check script expects for `mode`.
int checkWithPython(const std::string& mode, const Bytes& bytes) {
    const auto path = writeTemporary(mode + ".bplist", bytes);
    const std::string script = std::string(std::getenv("VELORA_TEST_DATA")) + "/binary_plist_check.py";
    const int status = std::system(("python3 '" + script + "' " + mode + " '" + path.string() + "'").c_str());
    // Removed before the status is returned, so a failed check leaves no file behind either.
    std::filesystem::remove(path);
    return status;
}
} // namespace

TEST(BinaryPropertyListWriter, EveryKindReadsBackThroughThePropertyListLibrary) {
    EveryKind every = everyKind();
    Plist read = parse(every.ours);
    // Stops the test here, because without a tree there is nothing to describe.
    ASSERT_TRUE(read) << "the property-list library refused our bytes";
    EXPECT_EQ(describe(read.get()), describe(every.theirs.get()));
}

TEST(BinaryPropertyListWriter, EveryKindReadsBackThroughPython) {
    EXPECT_EQ(checkWithPython("every-kind", everyKind().ours), 0);
}

TEST(BinaryPropertyListWriter, WideReferencesAndOffsetsReadBack) {
    // More than 65,535 objects and offsets: references and offsets four bytes wide.
    constexpr int n = 40000;
    // 40,000 different strings, 40,000 different integers and the array make 80,001 objects; as no
    // two items are equal, sharing cannot lower that number.
    Writer w;
    std::vector<Reference> items;
    for (int i = 0; i < n; ++i)
        items.push_back(w.string("item " + std::to_string(i)));
    for (int i = 0; i < n; ++i)
        items.push_back(w.integer(i));
    const Bytes bytes = w.bytes(w.array(items));
    // Guards the premise of the test: with fewer objects the narrower references would be used and
    // the checks below would prove nothing about wide ones.
    ASSERT_GT(w.count(), 65535u);

    Plist read = parse(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(plist_array_get_size(read.get()), uint32_t(2 * n));
    // Samples the start, middle and end of both halves. Strings fill the indexes 0 to 39,999 and
    // integers follow, so for i = 39,999 the integer is item 79,999.
    for (int i : {0, 1, n / 2, n - 1}) {
        EXPECT_EQ(describe(plist_array_get_item(read.get(), i)), "'item " + std::to_string(i) + "'");
        EXPECT_EQ(describe(plist_array_get_item(read.get(), n + i)), "int " + std::to_string(i));
    }
    EXPECT_EQ(checkWithPython("range-" + std::to_string(n), bytes), 0);
}

TEST(BinaryPropertyListWriter, ListsLargerThanTheWritersBlocksReadBack) {
    // The writer keeps objects, encoded scalars and container entries in blocks growing to 2 MiB: 600,000 objects
    // run through every growing block into several full ones, and a string, a data value and an array each
    // larger than a block take blocks of their own.
    constexpr int n = 150000;
    Writer w;
    // 3 MiB of text here and 5 MiB of data below both exceed the largest block of 2 MiB.
    const std::string longText(3 << 20, 'x');
    const Bytes longData(5 << 20, 0xa5);
    std::vector<Reference> items;
    items.push_back(w.string(longText));
    items.push_back(w.data(longData));
    for (int i = 0; i < n; ++i) {
        items.push_back(w.string("item " + std::to_string(i)));
        // Runs from -1 down to -150,000, so none of these integers equals one of the dictionary's
        // values 0 to 39 and none is shared with them.
        items.push_back(w.integer(-i - 1));
    }
    // A dictionary made late, with more keys than are compared pair by pair, has a value replaced afterwards.
    std::vector<Reference> keys, values;
    for (int i = 0; i < 40; ++i) {
        keys.push_back(w.string("key " + std::to_string(i)));
        values.push_back(w.integer(i));
    }
    const Reference dictionary = w.dictionary(keys, values);
    // Index 39 is the last entry, "key 39", whose value was the integer 39. The change comes
    // before the bytes are made and so must show up in them.
    w.replaceDictionaryValue(dictionary, 39, w.string("replaced"));
    items.push_back(dictionary);
    for (int i = 0; i < 300000; ++i)
        items.push_back(w.uid(static_cast<uint64_t>(i)));
    const Reference top = w.array(items);
    // 150,000 strings, as many integers and 300,000 UIDs already make 600,000; the long values,
    // the dictionary with its parts and the top array bring the count above that.
    ASSERT_GT(w.count(), 600000u);
    const Bytes bytes = w.bytes(top);

    Plist read = parse(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(plist_array_get_size(read.get()), uint32_t(items.size()));
    uint64_t length = 0;
    EXPECT_EQ(std::string(plist_get_string_ptr(plist_array_get_item(read.get(), 0), &length), 3 << 20), longText);
    const char* data = plist_get_data_ptr(plist_array_get_item(read.get(), 1), &length);
    EXPECT_EQ(Bytes(data, data + length), longData);
    for (int i : {0, 1, 255, 256, 130815, 130816, n - 1}) {
        SCOPED_TRACE(i);
        // The two long values come first, then a string and an integer for each i: for i = 255
        // they are items 512 and 513.
        EXPECT_EQ(describe(plist_array_get_item(read.get(), 2 + 2 * i)), "'item " + std::to_string(i) + "'");
        // The cast gives the unsigned form that describe prints: for i = 0 the value -1 reads "int
        // 18446744073709551615".
        EXPECT_EQ(describe(plist_array_get_item(read.get(), 3 + 2 * i)),
                  "int " + std::to_string(static_cast<uint64_t>(-i - 1)));
    }
    // After 2 long values and 2 * 150,000 items the dictionary is item 300,002, with the UIDs
    // behind it.
    plist_t readDictionary = plist_array_get_item(read.get(), 2 + 2 * n);
    EXPECT_EQ(describe(plist_dict_get_item(readDictionary, "key 0")), "int 0");
    EXPECT_EQ(describe(plist_dict_get_item(readDictionary, "key 39")), "'replaced'");
    // Still 40 entries: the replacement took the place of the old value and added nothing.
    EXPECT_EQ(plist_dict_get_size(readDictionary), 40u);
    uint64_t uid = 0;
    plist_get_uid_val(plist_array_get_item(read.get(), static_cast<uint32_t>(items.size() - 1)), &uid);
    // UIDs were added from 0 upwards, so the last of the 300,000 is 299,999.
    EXPECT_EQ(uid, 299999u);
    EXPECT_EQ(checkWithPython("blocks-" + std::to_string(n), bytes), 0);
}

TEST(BinaryPropertyListWriter, EqualScalarsAreStoredOnceAndOnlyEqualOnes) {
    Writer w;
    // Equal references mean one stored object, so these checks compare identity within the writer
    // and need no bytes.
    EXPECT_EQ(w.string("key"), w.string("key"));
    EXPECT_EQ(w.string("é"), w.string("é"));
    EXPECT_EQ(w.uid(3), w.uid(3));
    // Dense UIDs are found by value and sparse ones by their bytes: each is stored once either way.
    for (uint64_t value : {uint64_t(1) << 22, (uint64_t(1) << 22) - 1, uint64_t(4000000000)})
        EXPECT_EQ(w.uid(value), w.uid(value)) << value;
    // Neighbours on the two sides of the limit between dense and sparse must not be taken for each
    // other.
    EXPECT_NE(w.uid(uint64_t(1) << 22), w.uid((uint64_t(1) << 22) - 1));
    EXPECT_EQ(w.integer(-1), w.integer(-1));
    // Sharing goes by the value and not by the method that made it: a 5 is the same object, signed
    // or unsigned.
    EXPECT_EQ(w.integer(5), w.unsignedInteger(5));
    EXPECT_EQ(w.boolean(true), w.boolean(true));
    const uint8_t bytes[] = {1, 2};
    EXPECT_EQ(w.data(bytes), w.data(bytes));
    // Same bits, other kinds or other values: distinct objects.
    const std::vector<Reference> distinct = {w.integer(1),    w.real(1.0),
                                             w.date(1.0),     w.uid(1),
                                             w.boolean(true), w.string("1"),
                                             w.real(0.0),     w.real(-0.0),
                                             w.integer(-1),   w.unsignedInteger(std::numeric_limits<uint64_t>::max())};
    // Compares each of the 45 pairs of the ten objects once. 0.0 and -0.0 are equal as doubles,
    // and -1 and the largest unsigned value have the same 64 bits, so neither test alone could
    // decide what is shared.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = i + 1; j < distinct.size(); ++j)
            EXPECT_NE(distinct[i], distinct[j]) << i << " and " << j;
    // Containers are never merged.
    const Reference one[] = {w.integer(1)};
    EXPECT_NE(w.array(one), w.array(one));
}

TEST(BinaryPropertyListWriter, StringsKeepNulAndEveryPlaneThroughBothReaders) {
    Writer w;
    // The explicit length 3 keeps the NUL, where a plain literal would end. The next ones are
    // U+007F, the last ASCII character, U+0080, the first of two bytes, U+FFFF, the last of three
    // bytes, and one of four bytes.
    const std::string texts[] = {std::string("a\0b", 3),     "\x7f", "\xc2\x80", "\xef\xbf\xbf", "\xf0\x9f\x98\x80 x",
                                 std::string(300, 'z') + "é"};
    std::vector<Reference> items;
    for (const std::string& text : texts)
        items.push_back(w.string(text));
    Plist read = parse(w.bytes(w.array(items)));
    ASSERT_TRUE(read);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(plist_array_get_item(read.get(), static_cast<uint32_t>(i)), &length);
        // Compares by length, so a reader or writer that stopped at the NUL would give "a" instead
        // of three bytes.
        EXPECT_EQ(std::string(text, length), texts[i]) << i;
    }
}

TEST(BinaryPropertyListWriter, MisuseIsRefusedWithAReason) {
    Writer w;
    const Reference key = w.string("key");
    const Reference number = w.integer(1);
    const Reference twice[] = {key, key};
    const Reference two[] = {number, number};
    const Reference notAKey[] = {number};
    // No object has the number 999, as this writer makes only a few dozen.
    const Reference unknown[] = {Reference(999)};
    const Reference one[] = {number};
    // These are valid containers, made up front, so that the cases that replace a value fail for
    // the reason they name.
    const Reference dictionary = w.dictionary({&key, 1}, {&number, 1});
    const Reference array = w.array(one);
    // A large dictionary's keys are checked another way than a small one's.
    std::vector<Reference> manyKeys, manyValues;
    for (int i = 0; i < 30; ++i) {
        manyKeys.push_back(w.string("k" + std::to_string(i)));
        manyValues.push_back(number);
    }
    // Key 29 becomes a second "k3", a duplicate far from the first one, which a check of
    // neighbouring keys would miss.
    manyKeys.back() = manyKeys[3];
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // The calls capture by reference and run only in the loop below, all on the same writer. The
    // text cases are malformed UTF-8: C0 AF spells "/" in two bytes, ED A0 80 is U+D800, and F4 90
    // 80 80 is U+110000, one past the last code point.
    const Case cases[] = {
        {"a key twice", [&] { w.dictionary(twice, two); }},
        {"a key twice among many", [&] { w.dictionary(manyKeys, manyValues); }},
        {"a key that is no string", [&] { w.dictionary(notAKey, one); }},
        {"more keys than values", [&] { w.dictionary(twice, one); }},
        {"a reference to nothing", [&] { w.array(unknown); }},
        {"a top object that does not exist", [&] { w.bytes(999); }},
        {"a UID above 32 bits", [&] { w.uid(uint64_t(1) << 32); }},
        {"a lone continuation byte", [&] { w.string("\x80"); }},
        {"a cut sequence", [&] { w.string("caf\xc3"); }},
        {"an overlong form", [&] { w.string("\xc0\xaf"); }},
        {"a surrogate", [&] { w.string("\xed\xa0\x80"); }},
        {"above U+10FFFF", [&] { w.string("\xf4\x90\x80\x80"); }},
        {"a container put into a dictionary", [&] { w.replaceDictionaryValue(dictionary, 0, array); }},
        {"an entry past the end", [&] { w.replaceDictionaryValue(dictionary, 1, number); }},
        {"an entry of an array", [&] { w.replaceDictionaryValue(array, 0, number); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.call(), NSException);
    }
    // The writer is still sound after refusing.
    w.replaceDictionaryValue(dictionary, 0, w.string("replaced"));
    // Reads back the dictionary that the refused calls aimed at: it must hold its one key with the
    // new value and no trace of them.
    Plist read = parse(w.bytes(dictionary));
    ASSERT_TRUE(read);
    EXPECT_EQ(describe(read.get()), "{key: 'replaced', }");
}

TEST(BinaryPropertyListWriter, PropertyListValuesRoundTrip) {
    NSPropertyListDictionary dictionary;
    dictionary["bool"] = true;
    dictionary["negative"] = -42LL;
    dictionary["large"] = std::numeric_limits<long long>::max();
    dictionary["real"] = -0.125;
    dictionary["text"] = "émigré";
    dictionary["data"] = NSPropertyListData{0, 255, 7};
    // A quarter second is exact in binary, so the date can pass through a double of seconds and
    // still compare equal.
    dictionary["date"] = NSPropertyListDate(std::chrono::seconds(1367935402) + std::chrono::microseconds(250000));
    // One day after 1970 is -978,220,800 seconds from 2001, so the sign of the stored date
    // matters.
    dictionary["before 2001"] = NSPropertyListDate(std::chrono::seconds(86400));
    dictionary["array"] = NSPropertyListArray{1, "two", NSPropertyListArray{}, NSPropertyListDictionary{}};
    const NSPropertyListValue value(dictionary);
    EXPECT_EQ(NSPropertyListValueFromData(NSPropertyListBinaryFromValue(value)), value);
    // Dates the readers cannot hold are refused, as by the text writer: 1684 lies further from 2001 than 64 bits
    // of nanoseconds reach, 2100 beyond 32 bits of seconds.
    for (const auto since1970 : {std::chrono::seconds(-9000000000LL), std::chrono::seconds(4102444800LL)})
        EXPECT_THROW(NSPropertyListBinaryFromValue(NSPropertyListValue(NSPropertyListDate(since1970))), NSException);
}

/*
 * Reads a sequential archive front to back and rebuilds the object graph stored in it. The
 * constructor checks the header and settles the byte order; later reads take a group's type codes
 * first and then the values those codes describe. The nested state holds the cursor and two
 * numbered lists, one of shared strings and one of objects, classes and C strings. Back-references
 * index these lists, so entries must be added in stream order. Common Foundation classes are
 * decoded here; others come from the class registry and call back into this reader through
 * initWithCoder.
 */
#include "NSUnarchiver.h"

#include "NSArray.h"
#include "NSColor.h"
#include "NSData.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSSet.h"
#include "NSString.h"
#include "NSTypedStreamFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace TS = NSTypedStreamFormat;

namespace {
// Deeper nesting than any document needs; stops hostile archives from exhausting the stack.
constexpr int maximumDepth = 400;

[[noreturn]] void fail(const std::string& reason) { NSException::raise(NSInvalidUnarchiveOperationException, reason); }

// A value read from the stream before it is converted to what the caller asked for.
struct Scalar {
    // One of the three value fields counts: real when isReal is set, unsignedInteger when
    // isUnsigned is set, integer otherwise. The bytes of C and B also use integer, where 0 to 255
    // fits.
    bool isReal = false;
    int64_t integer = 0;
    uint64_t unsignedInteger = 0; // for unsigned codes, where integer may not hold the value
    bool isUnsigned = false;
    double real = 0;
};

template <class T> void store(T value, void* address) { std::memcpy(address, &value, sizeof value); }

// Writes `value` into the C type of `type`, raising when it does not fit.
void convert(const Scalar& value, char type, void* address) {
    if (type == 'f' || type == 'd') {
        const double real = value.isReal ? value.real
                            : value.isUnsigned ? static_cast<double>(value.unsignedInteger)
                                               : static_cast<double>(value.integer);
        if (type == 'f') {
            // Infinities and NaN pass into a float as they are; only a finite number beyond the
            // float range, such as 1e39, raises.
            if (std::isfinite(real) && std::fabs(real) > std::numeric_limits<float>::max())
                fail("a stored value is out of range for a float");
            store(static_cast<float>(real), address);
        } else {
            store(real, address);
        }
        return;
    }
    // Integers: a real is accepted when it holds a whole number.
    bool negative = false;
    // Sign and magnitude are kept apart so that unsigned comparisons cover the full signed and
    // unsigned 64-bit ranges, including the lowest int64, whose magnitude 2^63 has no positive
    // int64.
    uint64_t magnitude = 0;
    if (value.isReal) {
        // The limit lies just under 2^63, about 9.22e18, so the magnitude fits in 64 bits. 3.0
        // passes, while 3.5, infinity and NaN raise.
        if (!std::isfinite(value.real) || value.real != std::trunc(value.real) || std::fabs(value.real) >= 9.2e18)
            fail("a stored real is read where a whole number is expected");
        negative = value.real < 0;
        magnitude = static_cast<uint64_t>(std::fabs(value.real));
    } else if (value.isUnsigned) {
        magnitude = value.unsignedInteger;
    } else {
        negative = value.integer < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(value.integer) : static_cast<uint64_t>(value.integer);
    }
    const std::size_t size = TS::sizeOfType(type);
    const bool isUnsigned = TS::isUnsignedType(type) || type == 'B';
    // For one byte this gives 127 signed and 255 unsigned. Eight bytes are a separate case because
    // shifting a 64-bit value by 64 is undefined.
    const uint64_t maximum = size == 8 ? (isUnsigned ? ~0ull : 0x7fffffffffffffffull)
                                       : (isUnsigned ? (1ull << (8 * size)) - 1 : (1ull << (8 * size - 1)) - 1);
    // Two's complement has one more negative value than positive ones: -128 fits type c with
    // magnitude 128, while +128 does not. For unsigned targets the limit 0 rejects negative
    // numbers.
    const uint64_t minimumMagnitude = isUnsigned ? 0 : maximum + 1;
    if ((!negative && magnitude > maximum) || (negative && magnitude > minimumMagnitude))
        fail("a stored integer is out of range for type '" + std::string(1, type) + "'");
    // Restores two's complement, and the casts below keep the low bytes: -5 becomes 0xFB in one
    // byte.
    const uint64_t bits = negative ? 0 - magnitude : magnitude;
    switch (size) {
    case 1:
        store(static_cast<uint8_t>(bits), address);
        break;
    case 2:
        store(static_cast<uint16_t>(bits), address);
        break;
    case 4:
        store(static_cast<uint32_t>(bits), address);
        break;
    default:
        store(bits, address);
        break;
    }
}

} // namespace

// Everything one reading pass shares. Reading moves position through bytes and fills both lists as
// new items appear; nothing is taken out of them again, since a reference is simply an entry's
// index plus -110.
struct NSUnarchiver::State {
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
    bool bigEndian = false;
    std::vector<std::string> sharedStrings;

    enum class Kind : uint8_t { Object, Class, CString };
    struct Entry {
        Kind kind = Kind::Object;
        NSObjectPtr object; // objects; null while its class chain is read
        bool decoding = false;
        std::string text;   // class name or C string
        int64_t superclass = -1;
    };
    // Objects, classes and C strings draw their numbers from this one list. It grows during nested
    // decoding, so a C++ reference to an element may dangle once another object is read; keep the
    // index instead.
    std::vector<Entry> table;
    // Keyed by the name in the archive, not by the replacement given to setClass.
    std::map<std::string, int> classVersions;
    std::map<std::string, std::string> classForArchivedName;
    int depth = 0;
    std::vector<const NSObject*> decodingStack; // objects whose contents are being read, innermost last

    std::size_t remaining() const { return bytes.size() - position; }

    const uint8_t* take(std::size_t count) {
        // Comparing with what remains, instead of adding count to position, cannot overflow for a
        // huge count.
        if (count > remaining())
            fail("the archive is truncated (needs " + std::to_string(count) + " more bytes at offset " +
                 std::to_string(position) + ")");
        const uint8_t* p = bytes.data() + position;
        position += count;
        return p;
    }
    int8_t head() { return static_cast<int8_t>(*take(1)); }

    // Assembles the number byte by byte, so the result does not depend on the host's byte order.
    // E8 03 gives 0x03E8 = 1000 in a little-endian stream, and 03 E8 gives the same in a
    // big-endian one.
    uint64_t ordered(std::size_t size) {
        const uint8_t* p = take(size);
        uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<uint64_t>(bigEndian ? p[size - 1 - i] : p[i]) << (8 * i);
        return value;
    }

    // Decodes a signed integer whose first byte is already read. Values from -110 to 127 are that
    // byte itself; two tags announce two or four more bytes, whose sign the narrowing casts
    // restore. A byte of 5 is 5, while -127 followed by 2C 01 in a little-endian stream is 300.
    int64_t integer(int8_t first) {
        if (!TS::isTag(first))
            return first;
        if (first == TS::tagInteger2)
            return static_cast<int16_t>(ordered(2));
        if (first == TS::tagInteger4)
            return static_cast<int32_t>(ordered(4));
        fail("unexpected tag " + std::to_string(first) + " where an integer is expected (offset " +
             std::to_string(position - 1) + ")");
    }
    // Takes the same heads without sign: -56 stands for 200. The byte values 128 to 145 coincide
    // with the tags, so those numbers can arrive only in a longer form.
    uint64_t unsignedInteger(int8_t first) {
        if (!TS::isTag(first))
            return static_cast<uint8_t>(first);
        if (first == TS::tagInteger2)
            return ordered(2);
        if (first == TS::tagInteger4)
            return ordered(4);
        fail("unexpected tag " + std::to_string(first) + " where an integer is expected (offset " +
             std::to_string(position - 1) + ")");
    }
    // elementSize is the fewest bytes one element can take. Dividing what remains by it rejects an
    // absurd count before a loop runs on it: with 10 bytes left, at most 5 two-byte dictionary
    // entries are possible.
    std::size_t count(int8_t first, std::size_t elementSize, const char* what) {
        const int64_t value = integer(first);
        if (value < 0 || static_cast<uint64_t>(value) > remaining() / elementSize)
            fail(std::string("the archive holds an impossible ") + what + " count " + std::to_string(value));
        return static_cast<std::size_t>(value);
    }

    std::optional<std::string> unsharedString(int8_t first) {
        if (first == TS::tagNil)
            return std::nullopt;
        const uint64_t length = unsignedInteger(first);
        if (length > remaining())
            fail("the archive is truncated inside a string");
        const uint8_t* p = take(length);
        return std::string(reinterpret_cast<const char*>(p), length);
    }
    // A new string is recorded before it is returned, so a later head of -110 yields the first one
    // and -109 the second. Nil takes no number.
    std::optional<std::string> sharedString(int8_t first) {
        if (first == TS::tagNil)
            return std::nullopt;
        if (first == TS::tagNew) {
            auto text = unsharedString(head());
            if (!text)
                fail("a shared string is nil");
            sharedStrings.push_back(*text);
            return text;
        }
        const int64_t index = integer(first) - TS::firstReference;
        if (index < 0 || static_cast<uint64_t>(index) >= sharedStrings.size())
            fail("string reference " + std::to_string(index) + " is out of range");
        return sharedStrings[static_cast<std::size_t>(index)];
    }
    Entry& entry(int8_t first, Kind kind) {
        const int64_t index = integer(first) - TS::firstReference;
        if (index < 0 || static_cast<uint64_t>(index) >= table.size())
            fail("reference " + std::to_string(index) + " is out of range (" + std::to_string(table.size()) +
                 " objects so far)");
        Entry& found = table[static_cast<std::size_t>(index)];
        // The three kinds share one numbering, so without this check a wrong number could pass a
        // class off as an object.
        if (found.kind != kind)
            fail("reference " + std::to_string(index) + " points to something of another kind");
        return found;
    }
    // A new C string takes a table entry of its own, while its text goes through the shared
    // strings and may refer to one already there. Leaving out either step would shift the numbers
    // of what follows.
    std::string cString(int8_t first) {
        if (first == TS::tagNil)
            fail("a type code is nil");
        if (first == TS::tagNew) {
            auto text = sharedString(head());
            if (!text)
                fail("a C string is nil");
            table.push_back({Kind::CString, nullptr, false, *text, -1});
            return *text;
        }
        return entry(first, Kind::CString).text;
    }
    // The class chain of an object; answers the most derived class name.
    std::string classChain(int8_t first) {
        std::vector<std::pair<std::string, int64_t>> fresh;
        // Collects the classes not met before, most derived first, each as a name and a version.
        // The chain ends at nil after a root class or at a reference to a class already in the
        // table.
        while (first == TS::tagNew) {
            auto name = sharedString(head());
            if (!name)
                fail("a class name is nil");
            const int64_t version = integer(head());
            fresh.emplace_back(*name, version);
            first = head();
        }
        int64_t superclass = -1;
        std::string referencedName;
        if (first != TS::tagNil) {
            const Entry& found = entry(first, Kind::Class);
            superclass = &found - table.data();
            referencedName = found.text;
        }
        if (fresh.empty()) {
            if (superclass < 0)
                fail("an object has no class");
            return referencedName;
        }
        const std::size_t base = table.size();
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const int64_t next = i + 1 < fresh.size() ? static_cast<int64_t>(base + i + 1) : superclass;
            table.push_back({Kind::Class, nullptr, false, fresh[i].first, next});
            classVersions[fresh[i].first] = static_cast<int>(std::clamp<int64_t>(fresh[i].second, std::numeric_limits<int32_t>::min(),
                                                                               std::numeric_limits<int32_t>::max()));
        }
        return fresh.front().first;
    }

    // Reads the type codes that lead a group of values.
    std::string groupType() {
        auto type = sharedString(head());
        if (!type)
            fail("a group of values has no type");
        return *type;
    }

    // Reads one value by its code. The bytes of c, C and B are taken as they are, so 0x81 is data
    // here and not the two-byte tag; the other codes go through the tagged forms.
    Scalar scalar(char type) {
        Scalar value;
        switch (type) {
        case 'c':
            value.integer = static_cast<int8_t>(*take(1));
            return value;
        case 'C':
        case 'B':
            value.integer = *take(1);
            return value;
        case 'f':
        case 'd': {
            const int8_t first = head();
            if (first == TS::tagFloatingPoint) {
                value.isReal = true;
                if (type == 'f') {
                    const uint32_t bits = static_cast<uint32_t>(ordered(4));
                    float real;
                    std::memcpy(&real, &bits, sizeof real);
                    value.real = real;
                } else {
                    const uint64_t bits = ordered(8);
                    std::memcpy(&value.real, &bits, sizeof value.real);
                }
            } else {
                // A real without its tag is stored as an integer. isReal stays false, and whoever
                // uses the value converts it.
                value.integer = integer(first);
            }
            return value;
        }
        default:
            if (TS::isUnsignedType(type)) {
                value.isUnsigned = true;
                value.unsignedInteger = unsignedInteger(head());
            } else {
                value.integer = integer(head());
            }
            return value;
        }
    }
};

NSUnarchiver::NSUnarchiver(const std::vector<uint8_t>& data) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.bytes = data;
    const std::size_t signatureLength = std::strlen(TS::littleEndianSignature);
    // The header is a version byte, the signature's length and the signature, 2 + 11 bytes in all.
    // Both signatures have 11 characters, so one length serves for both.
    if (data.size() < 2 + signatureLength)
        fail("the data is too short for a sequential archive");
    if (data[0] != TS::streamerVersion)
        fail("unsupported sequential archive version " + std::to_string(data[0]));
    const char* signature = reinterpret_cast<const char*>(data.data() + 2);
    if (data[1] != signatureLength)
        fail("the data is not a sequential archive");
    if (std::memcmp(signature, TS::littleEndianSignature, signatureLength) == 0)
        state.bigEndian = false;
    else if (std::memcmp(signature, TS::bigEndianSignature, signatureLength) == 0)
        state.bigEndian = true;
    else
        fail("the data is not a sequential archive");
    state.position = 2 + signatureLength;
    // The number must be consumed although its value is not used, or the first group would start
    // in the wrong place. In a little-endian stream 1000 is the tag -127 followed by E8 03.
    state.unsignedInteger(state.head()); // the system version: any
}

NSUnarchiver::~NSUnarchiver() = default;

NSObjectPtr NSUnarchiver::unarchiveObjectWithData(const std::vector<uint8_t>& data) {
    NSUnarchiver unarchiver(data);
    return unarchiver.decodeObject();
}

// The map is consulted when an object is read, so set the name before that. Only the object's most
// derived archived name is looked up, not its superclasses.
void NSUnarchiver::setClass(const std::string& className, const std::string& archivedName) {
    state_->classForArchivedName[archivedName] = className;
}

bool NSUnarchiver::isAtEnd() const { return state_->remaining() == 0; }

// Answers -1 for a class not yet met. An object's class chain is read before its initWithCoder
// runs, so the version is available there.
int NSUnarchiver::versionForClassName(const std::string& className) const {
    auto found = state_->classVersions.find(className);
    return found == state_->classVersions.end() ? -1 : found->second;
}

NSObjectPtr NSUnarchiver::decodeObject() {
    const std::string type = state_->groupType();
    if (type != "@")
        fail("an object was expected, the archive holds values of type '" + type + "'");
    return decodeObjectAfterType();
}

// Reads and drops groups up to the end tag of the innermost object. The tag is only peeked at,
// because decodeObjectAfterType consumes it once initWithCoder returns.
void NSUnarchiver::skipObjectContents() {
    State& state = *state_;
    if (state.decodingStack.empty())
        fail("there is no object whose contents could be skipped");
    while (true) {
        if (state.remaining() == 0)
            fail("the archive is truncated inside an object");
        if (static_cast<int8_t>(state.bytes[state.position]) == TS::tagEndOfObject)
            return;
        const std::string type = state.groupType();
        for (std::size_t i = 0; i < type.size(); ++i) {
            const char code = type[i];
            if (code == '@') {
                // Skipped objects are still decoded in full, as they and their classes take table
                // numbers and later references may point to them.
                decodeObjectAfterType();
            } else if (code == '*') {
                state.sharedString(state.head());
            } else if (code == '[') {
                // "[<count><code>]": a fixed array of one scalar type.
                std::size_t end = type.find(']', i);
                if (end == std::string::npos || end < i + 3)
                    fail("an array type without its end: '" + type + "'");
                const char element = type[end - 1];
                // In "[12c]" with i at 0, end is 4, so element is 'c' and digits is "12". The
                // limit of nine digits keeps stoul within range.
                const std::string digits = type.substr(i + 1, end - i - 2);
                if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
                    TS::sizeOfType(element) == 0)
                    fail("an array of unsupported type '" + type + "'");
                const std::size_t count = std::stoul(digits);
                if (count > state.remaining())
                    fail("an array longer than the archive");
                if (element == 'c' || element == 'C')
                    state.take(count);
                else
                    for (std::size_t k = 0; k < count; ++k)
                        state.scalar(element);
                i = end;
            } else if (TS::sizeOfType(code) != 0) {
                state.scalar(code);
            } else {
                fail("values of unsupported type '" + type + "' cannot be skipped");
            }
        }
    }
}

NSObjectPtr NSUnarchiver::decodeObjectAfterType() {
    State& state = *state_;
    const int8_t first = state.head();
    if (first == TS::tagNil)
        return nullptr;
    if (first != TS::tagNew) {
        State::Entry& found = state.entry(first, State::Kind::Object);
        // Null means the entry has its number but the object is not built yet.
        if (!found.object)
            fail("a reference to an object that is still being read");
        // A collection met again while one of its own elements is read would own itself through shared_ptr.
        if (found.decoding && found.object->isCollection() && !state.decodingStack.empty() &&
            state.decodingStack.back()->isCollection())
            fail("a collection contains itself");
        return found.object;
    }

    if (state.depth >= maximumDepth)
        fail("objects are nested more than " + std::to_string(maximumDepth) + " levels deep");
    const std::size_t index = state.table.size();
    // The object takes its number before its classes do: a first object of a new class is 0 and
    // the class 1. The entry stays without an object until registerObject fills it.
    state.table.push_back({State::Kind::Object, nullptr, false, {}, -1});
    const std::string archivedName = state.classChain(state.head());
    auto mapped = state.classForArchivedName.find(archivedName);
    const std::string name = mapped == state.classForArchivedName.end() ? archivedName : mapped->second;

    NSObjectPtr object;
    // Makes the object reachable by back-references. It goes through the index, not a saved
    // reference, because reading the class chain and contents can reallocate the table.
    auto registerObject = [&](NSObjectPtr made) {
        object = std::move(made);
        state.table[index].object = object;
        state.table[index].decoding = true;
        state.decodingStack.push_back(object.get());
    };
    const std::size_t stackSize = state.decodingStack.size();
    ++state.depth;
    try {
        // Strings, numbers, data, colours and dates register once their values are complete.
        // Collections and registry classes register first, since their contents may refer back to
        // them.
        if (name == "NSString" || name == "NSMutableString") {
            const std::string stringType = state.groupType();
            if (stringType != "+")
                fail("a string holds values of type '" + stringType + "'");
            auto text = state.unsharedString(state.head());
            registerObject(NSString::make(text.value_or("")));
        } else if (name == "NSNumber") {
            if (state.groupType() != "*")
                fail("a number has no type code");
            const std::string code = state.cString(state.head());
            if (code.size() != 1 || TS::sizeOfType(code[0]) == 0)
                fail("a number of unsupported type '" + code + "'");
            if (state.groupType() != code)
                fail("a number's value does not have its declared type");
            const Scalar value = state.scalar(code[0]);
            if (code[0] == 'c' || code[0] == 'B')
                registerObject(NSNumber::numberWithBool(value.integer != 0));
            else if (code[0] == 'f')
                registerObject(NSNumber::numberWithFloat(static_cast<float>(value.isReal ? value.real : value.integer)));
            else if (code[0] == 'd')
                registerObject(NSNumber::numberWithDouble(value.isReal ? value.real : value.integer));
            else if (value.isUnsigned)
                registerObject(NSNumber::numberWithLongLong(static_cast<int64_t>(value.unsignedInteger)));
            else
                registerObject(NSNumber::numberWithLongLong(value.integer));
        } else if (name == "NSData" || name == "NSMutableData") {
            int32_t length = decodeInt32Value();
            if (length < 0 || static_cast<std::size_t>(length) > state.remaining())
                fail("data of impossible length " + std::to_string(length));
            std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
            // The length is checked again here against the count in the array code, so a length of
            // 3 needs a code such as "[3c]".
            decodeArrayOfObjCType("c", bytes.size(), bytes.data(), bytes.size());
            registerObject(NSData::make(std::move(bytes)));
        } else if (name == "NSArray" || name == "NSMutableArray") {
            auto array = NSArray::make();
            registerObject(array);
            if (state.groupType() != "i")
                fail("an array has no count");
            const std::size_t count = state.count(state.head(), 1, "array element");
            for (std::size_t i = 0; i < count; ++i) {
                NSObjectPtr element = decodeObject();
                if (!element)
                    fail("an array holds nil");
                array->addObject(std::move(element));
            }
        } else if (name == "NSDictionary" || name == "NSMutableDictionary") {
            auto dictionary = NSDictionary::make();
            registerObject(dictionary);
            if (state.groupType() != "i")
                fail("a dictionary has no count");
            const std::size_t count = state.count(state.head(), 2, "dictionary entry");
            for (std::size_t i = 0; i < count; ++i) {
                // The key precedes its value in the stream, so the two reads must stay separate
                // statements in this order.
                NSObjectPtr key = decodeObject();
                NSObjectPtr value = decodeObject();
                if (!key || !value)
                    fail("a dictionary holds nil");
                dictionary->setObject(std::move(value), std::move(key));
            }
        } else if (name == "NSSet" || name == "NSMutableSet") {
            auto set = NSSet::make();
            registerObject(set);
            const std::string countType = state.groupType();
            if (countType != "I" && countType != "i")
                fail("a set has no count");
            const std::size_t count = state.count(state.head(), 1, "set element");
            for (std::size_t i = 0; i < count; ++i) {
                NSObjectPtr element = decodeObject();
                if (!element)
                    fail("a set holds nil");
                set->addObject(element);
            }
        } else if (name == "NSColor") {
            char kind = 0;
            decodeValueOfObjCType("c", &kind, sizeof kind);
            const bool rgb = kind == 1 || kind == 2, white = kind == 3 || kind == 4;
            if (!rgb && !white)
                fail("a colour of unsupported kind " + std::to_string(kind));
            const std::string expected = rgb ? "ffff" : "ff";
            if (state.groupType() != expected)
                fail("a colour's components are not the expected group '" + expected + "'");
            float components[4] = {0, 0, 0, 1};
            for (std::size_t i = 0; i < expected.size(); ++i)
                convert(state.scalar('f'), 'f', &components[i]);
            if (white) {
                // Alpha moves first, because the next line overwrites component 1. The pair 0.5,
                // 0.8 becomes 0.5, 0.5, 0.5, 0.8.
                components[3] = components[1];
                components[1] = components[2] = components[0];
            }
            registerObject(std::make_shared<NSColor>(components[0], components[1], components[2], components[3],
                                                     kind == 1 || kind == 3));
        } else if (name == "NSDate") {
            double time = 0;
            decodeValueOfObjCType("d", &time, sizeof time);
            registerObject(NSDate::dateWithTimeIntervalSinceReferenceDate(time));
        } else {
            auto factory = NSClassRegistry::factoryForClassName(name);
            if (!factory)
                fail("cannot decode an object of class '" + archivedName + "' (class unknown)");
            NSObjectPtr made = factory();
            if (!made)
                fail("the factory of class '" + name + "' made nothing");
            registerObject(made);
            // initWithCoder must consume exactly the object's contents; leftovers fail the end-tag
            // check below unless it discards them with skipObjectContents.
            made->initWithCoder(*this);
        }
    } catch (...) {
        // Depth and stack return to their state before this object, whether the failure came at
        // this level or deeper.
        --state.depth;
        state.decodingStack.resize(stackSize);
        throw;
    }
    --state.depth;
    state.decodingStack.resize(stackSize);
    state.table[index].decoding = false;
    if (state.head() != TS::tagEndOfObject)
        fail("the contents of an object of class '" + archivedName + "' do not end where expected");
    return object;
}

// The caller's type need not match the stored one. A stored short can be read as an int, and
// convert raises if the value does not fit, as 300 would not in type c.
void NSUnarchiver::decodeValueOfObjCType(const char* type, void* address, std::size_t size) {
    YK_PARAMETER_ASSERT(type != nullptr && std::strlen(type) == 1 && TS::sizeOfType(type[0]) != 0);
    YK_PARAMETER_ASSERT(address != nullptr && size == TS::sizeOfType(type[0]));
    State& state = *state_;
    const std::string stored = state.groupType();
    if (stored.size() != 1 || TS::sizeOfType(stored[0]) == 0)
        fail("a value of type '" + std::string(type) + "' was expected, the archive holds '" + stored + "'");
    convert(state.scalar(stored[0]), type[0], address);
}

// size is the byte length of the whole buffer, not the number of values: eight values of type s
// need 16. The stored count must equal count, while the element type may differ.
void NSUnarchiver::decodeArrayOfObjCType(const char* type, std::size_t count, void* address, std::size_t size) {
    YK_PARAMETER_ASSERT(type != nullptr && std::strlen(type) == 1 && TS::sizeOfType(type[0]) != 0);
    const std::size_t element = TS::sizeOfType(type[0]);
    YK_PARAMETER_ASSERT((address != nullptr || count == 0) && size == count * element);
    State& state = *state_;
    const std::string stored = state.groupType();
    // "[<count><code>]" with the count the caller expects.
    if (stored.size() < 3 || stored.front() != '[' || stored.back() != ']' ||
        stored.substr(1, stored.size() - 3) != std::to_string(count))
        fail("an array of " + std::to_string(count) + " values was expected, the archive holds '" + stored + "'");
    const char storedType = stored[stored.size() - 2];
    if (TS::sizeOfType(storedType) == 0)
        fail("an array of unsupported type '" + stored + "'");
    auto* p = static_cast<uint8_t*>(address);
    // Single bytes carry no tags, so they are copied in one block, without conversion or a range
    // check.
    if ((storedType == 'c' || storedType == 'C') && element == 1) {
        std::memcpy(p, state.take(count), count);
        return;
    }
    // Other elements are read one by one, since tagged values can differ in length within the same
    // array.
    for (std::size_t i = 0; i < count; ++i)
        convert(state.scalar(storedType), type[0], p + i * element);
}

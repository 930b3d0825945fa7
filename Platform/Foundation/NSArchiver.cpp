/*
 * Turns an object graph into one typed-stream byte sequence. A value goes out as a type string
 * followed by its data; encodeObject recurses through collections and, for other classes, through
 * encodeWithCoder, which calls back into the same archiver. State holds the growing bytes and the
 * tables that turn a repeated string, class or object into a short reference number, so the order
 * of writing decides the numbers. encodeRootObject runs the graph twice over that state, while
 * direct calls to the encode methods append in a single pass. Unsupported types and integers
 * beyond 32 bits raise NSInvalidArchiveOperationException.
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
#include "NSTypedStreamFormat.h"

#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace TS = NSTypedStreamFormat;

namespace {
[[noreturn]] void fail(const std::string& reason) { NSException::raise(NSInvalidArchiveOperationException, reason); }

// The one type code of a value; anything else (structures, pointers, several codes) is not supported.
char singleType(const char* type) {
    // The null test must come first, as strlen and type[0] need a real string. A group such as
    // "ii" ends here too.
    if (!type || std::strlen(type) != 1 || TS::sizeOfType(type[0]) == 0)
        fail(std::string("unsupported type code '") + (type ? type : "") + "'");
    return type[0];
}
} // namespace

// The numbers given out here are not stored in the stream, so a reader has to count along. An item
// must therefore take its number at a fixed point of its first appearance; moving a nextNumber++
// shifts the references that follow.
struct NSArchiver::State {
    std::vector<uint8_t> bytes;
    // Type strings, class names and C string texts, numbered from 0 by the size of this map, apart
    // from nextNumber.
    std::unordered_map<std::string, int32_t> sharedStrings;
    int32_t nextNumber = 0; // objects, classes and C strings share one numbering
    // Keyed by address, not by content: one object met twice becomes a reference, two equal
    // objects are both written.
    std::unordered_map<const NSObject*, int32_t> objectNumbers;
    std::unordered_map<std::string, int32_t> classNumbers;
    std::unordered_map<std::string, int32_t> cStringNumbers;
    std::vector<NSObjectPtr> keepAlive; // no address reuse while the archive is written
    bool headerWritten = false;
    bool collecting = false; // the first pass of encodeRootObject
    bool hasUnconditional = false;
    std::unordered_set<const NSObject*> unconditional;

    // Leaves keepAlive, collecting and the unconditional set alone. encodeRootObject calls this
    // after filling that set, and the addresses in it must still belong to the same objects in the
    // second pass.
    void reset() {
        bytes.clear();
        sharedStrings.clear();
        nextNumber = 0;
        objectNumbers.clear();
        classNumbers.clear();
        cStringNumbers.clear();
        headerWritten = false;
    }

    void byte(int8_t value) { bytes.push_back(static_cast<uint8_t>(value)); }
    void raw(const void* data, std::size_t length) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + length);
    }
    // Lowest byte first whatever the byte order of the machine: the 16-bit value 0x1234 gives 34
    // 12.
    template <class T> void little(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    }

    // One byte holds the values from TS::firstReference to 127. Smaller numbers move to a tagged
    // form, so that they are not read as tags. 1000 becomes tagInteger2, e8, 03.
    void integer(int64_t value) {
        if (value >= TS::firstReference && value <= 127) {
            byte(static_cast<int8_t>(value));
        } else if (value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()) {
            byte(TS::tagInteger2);
            little(static_cast<uint16_t>(value));
        } else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
            byte(TS::tagInteger4);
            little(static_cast<uint32_t>(value));
        } else {
            fail("integer " + std::to_string(value) + " does not fit a sequential archive");
        }
    }
    // Values from 128 leave the one-byte form, since as a signed byte they would turn negative.
    // 200 becomes tagInteger2, c8, 00. The tag does not tell the sign: 40000 here and -25536 in
    // integer both give 40 9c, and the type string written before decides.
    void unsignedInteger(uint64_t value) {
        if (value <= 127) {
            byte(static_cast<int8_t>(value));
        } else if (value <= std::numeric_limits<uint16_t>::max()) {
            byte(TS::tagInteger2);
            little(static_cast<uint16_t>(value));
        } else if (value <= std::numeric_limits<uint32_t>::max()) {
            byte(TS::tagInteger4);
            little(static_cast<uint32_t>(value));
        } else {
            fail("integer " + std::to_string(value) + " does not fit a sequential archive");
        }
    }
    // Number 0 comes out as TS::firstReference, the lowest value of the one-byte form; high
    // numbers widen through integer like any other value.
    void reference(int32_t number) { integer(static_cast<int64_t>(number) + TS::firstReference); }

    void unsharedString(const std::string& text) {
        unsignedInteger(text.size());
        raw(text.data(), text.size());
    }
    // Text seen before shrinks to a reference, which matters for type strings such as "@" that
    // precede each object. The number is the map's size before the insertion.
    void sharedString(const std::string& text) {
        if (auto found = sharedStrings.find(text); found != sharedStrings.end()) {
            reference(found->second);
            return;
        }
        byte(TS::tagNew);
        unsharedString(text);
        const int32_t number = static_cast<int32_t>(sharedStrings.size());
        sharedStrings[text] = number;
    }
    // Two numberings are involved: the text gets one in sharedStrings, the C string itself one
    // from nextNumber. A repeat refers to the latter.
    void cString(const std::string& text) {
        if (auto found = cStringNumbers.find(text); found != cStringNumbers.end()) {
            reference(found->second);
            return;
        }
        byte(TS::tagNew);
        sharedString(text);
        cStringNumbers[text] = nextNumber++;
    }
    // Writes a class and then its superclasses, stopping at the first one already numbered,
    // because the rest of the chain went out with it. If a number is the first object, it takes 0
    // and its classes NSNumber, NSValue and NSObject take 1, 2 and 3; a later class directly below
    // NSObject writes its own name and a reference to 3.
    void classChain(const std::vector<std::string>& chain) {
        for (const std::string& name : chain) {
            if (auto found = classNumbers.find(name); found != classNumbers.end()) {
                reference(found->second);
                return;
            }
            byte(TS::tagNew);
            sharedString(name);
            integer(NSClassRegistry::versionForClassName(name));
            classNumbers[name] = nextNumber++;
        }
        // Reached only when no class of the chain was known: nil stands for the missing superclass
        // of the root.
        byte(TS::tagNil);
    }

    // encodeObject and both value methods call this first, so the stream opens with the header
    // whichever of them starts it.
    void header() {
        if (headerWritten)
            return;
        headerWritten = true;
        byte(TS::streamerVersion);
        byte(static_cast<int8_t>(std::strlen(TS::littleEndianSignature)));
        raw(TS::littleEndianSignature, std::strlen(TS::littleEndianSignature));
        unsignedInteger(TS::systemVersion);
    }

    // Writes the data alone; the caller has already written the type string. One-byte types go out
    // raw, because their width is fixed and they need no tag.
    void scalar(char type, const void* address) {
        switch (type) {
        case 'c':
        case 'C':
        case 'B':
            raw(address, 1);
            return;
        case 'f': {
            float value;
            std::memcpy(&value, address, sizeof value);
            // The tag is followed by the bit pattern, lowest byte first: 1.5f gives 00 00 c0 3f.
            byte(TS::tagFloatingPoint);
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            little(bits);
            return;
        }
        case 'd': {
            double value;
            std::memcpy(&value, address, sizeof value);
            byte(TS::tagFloatingPoint);
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            little(bits);
            return;
        }
        default:
            break;
        }
        // The remaining codes are integers, read at their own width and then written in the
        // shortest form. memcpy is used so that the address needs no alignment.
        switch (TS::sizeOfType(type)) {
        case 2: {
            uint16_t bits;
            std::memcpy(&bits, address, 2);
            TS::isUnsignedType(type) ? unsignedInteger(bits) : integer(static_cast<int16_t>(bits));
            return;
        }
        case 4: {
            uint32_t bits;
            std::memcpy(&bits, address, 4);
            TS::isUnsignedType(type) ? unsignedInteger(bits) : integer(static_cast<int32_t>(bits));
            return;
        }
        default: {
            uint64_t bits;
            std::memcpy(&bits, address, 8);
            TS::isUnsignedType(type) ? unsignedInteger(bits) : integer(static_cast<int64_t>(bits));
            return;
        }
        }
    }
};

NSArchiver::NSArchiver() : state_(std::make_unique<State>()) {}

// Defined here because State is complete only in this file, and unique_ptr needs the complete type
// to delete it.
NSArchiver::~NSArchiver() = default;

std::vector<uint8_t> NSArchiver::archivedDataWithRootObject(const NSObjectPtr& root) {
    NSArchiver archiver;
    archiver.encodeRootObject(root);
    // Copies the bytes, since archiverData refers into the local archiver.
    return archiver.archiverData();
}

const std::vector<uint8_t>& NSArchiver::archiverData() const { return state_->bytes; }

// Drops whatever this archiver wrote before. Two passes are needed when a conditional reference
// comes ahead of the full encoding of its object: the first pass writes nil there and numbers the
// object later on; the second finds it in the unconditional set, writes it in full at the early
// place and a reference at the later one.
void NSArchiver::encodeRootObject(const NSObjectPtr& root) {
    State& state = *state_;
    // First pass: learn which objects are written unconditionally; its bytes are thrown away.
    state.reset();
    state.collecting = true;
    try {
        encodeObject(root);
    } catch (...) {
        // Left on, this flag would make later encodeConditionalObject calls ignore the
        // unconditional set.
        state.collecting = false;
        throw;
    }
    state.collecting = false;
    state.unconditional.clear();
    // During the first pass an object gets a number only by an unconditional encode, so the keys
    // of objectNumbers are the set wanted.
    for (const auto& entry : state.objectNumbers)
        state.unconditional.insert(entry.first);
    state.hasUnconditional = true;
    state.reset();
    encodeObject(root);
}

namespace {
std::vector<std::string> archivedChain(const NSObject& object) {
    if (dynamic_cast<const NSNumber*>(&object))
        return {"NSNumber", "NSValue", "NSObject"};
    if (dynamic_cast<const NSMapTable*>(&object))
        fail("map tables are written to keyed archives only");
    return object.classHierarchy();
}
} // namespace

// Nil and a repeated object return early, with neither a class chain nor an end tag. A new object
// is the tag, its classes, its contents and the end tag.
void NSArchiver::encodeObject(const NSObjectPtr& object) {
    State& state = *state_;
    state.header();
    state.sharedString("@");
    if (!object) {
        state.byte(TS::tagNil);
        return;
    }
    if (auto found = state.objectNumbers.find(object.get()); found != state.objectNumbers.end()) {
        state.reference(found->second);
        return;
    }
    state.byte(TS::tagNew);
    // The number is taken before the contents are written, so an object that contains itself,
    // directly or through others, meets its own number and the recursion ends.
    state.objectNumbers[object.get()] = state.nextNumber++;
    state.keepAlive.push_back(object);
    state.classChain(archivedChain(*object));

    // dynamic_cast matches subclasses too: a class derived from one of these value classes is
    // written in the form given here, and its own encodeWithCoder is not called.
    if (auto string = dynamic_cast<const NSString*>(object.get())) {
        state.sharedString("+");
        state.unsharedString(string->value());
    } else if (auto number = dynamic_cast<const NSNumber*>(object.get())) {
        // The value's type is first named as a C string and then written again as the type string
        // of the value: 5 gives "*", the C string "i", the type "i" and 5.
        state.sharedString("*");
        switch (number->kind()) {
        case NSNumber::Kind::Bool: {
            state.cString("c");
            const char value = number->boolValue() ? 1 : 0;
            encodeValueOfObjCType("c", &value);
            break;
        }
        case NSNumber::Kind::Integer: {
            const int64_t value = number->longLongValue();
            if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
                state.cString("i");
                const int32_t narrow = static_cast<int32_t>(value);
                encodeValueOfObjCType("i", &narrow);
            } else {
                state.cString("q");
                encodeValueOfObjCType("q", &value);
            }
            break;
        }
        case NSNumber::Kind::Float: {
            state.cString("f");
            const float value = number->floatValue();
            encodeValueOfObjCType("f", &value);
            break;
        }
        case NSNumber::Kind::Double: {
            state.cString("d");
            const double value = number->doubleValue();
            encodeValueOfObjCType("d", &value);
            break;
        }
        }
    } else if (auto data = dynamic_cast<const NSData*>(object.get())) {
        encodeInt32Value(static_cast<int32_t>(data->length()));
        encodeArrayOfObjCType("c", data->length(), data->bytes().data());
    } else if (auto array = dynamic_cast<const NSArray*>(object.get())) {
        encodeInt32Value(static_cast<int32_t>(array->count()));
        for (const NSObjectPtr& element : array->objects())
            encodeObject(element);
    } else if (auto dictionary = dynamic_cast<const NSDictionary*>(object.get())) {
        encodeInt32Value(static_cast<int32_t>(dictionary->count()));
        for (const auto& [key, value] : dictionary->entries()) {
            encodeObject(key);
            encodeObject(value);
        }
    } else if (auto set = dynamic_cast<const NSSet*>(object.get())) {
        // Sets write their count under the unsigned code "I", unlike the arrays and dictionaries
        // above.
        const uint32_t count = static_cast<uint32_t>(set->count());
        encodeValueOfObjCType("I", &count);
        for (const NSObjectPtr& element : set->allObjects())
            encodeObject(element);
    } else if (auto colour = dynamic_cast<const NSColor*>(object.get())) {
        // The kind (1 calibrated, 2 device RGB), then the four components as one group of floats.
        const char kind = colour->isCalibrated() ? 1 : 2;
        encodeValueOfObjCType("c", &kind);
        state.sharedString("ffff");
        for (double component : {colour->redComponent(), colour->greenComponent(), colour->blueComponent(),
                                  colour->alphaComponent()}) {
            // scalar is called directly, because encodeValueOfObjCType would put an "f" type
            // string before each component and break up the "ffff" group.
            const float value = static_cast<float>(component);
            state.scalar('f', &value);
        }
    } else if (auto date = dynamic_cast<const NSDate*>(object.get())) {
        const double time = date->timeIntervalSinceReferenceDate();
        encodeValueOfObjCType("d", &time);
    } else {
        object->encodeWithCoder(*this);
    }
    state.byte(TS::tagEndOfObject);
}

// Writes the object if it already has a number, or if the first pass found it encoded
// unconditionally somewhere; otherwise nil. Outside encodeRootObject there is no such knowledge at
// first, so only objects already written count.
void NSArchiver::encodeConditionalObject(const NSObjectPtr& object) {
    State& state = *state_;
    const bool written = object && (state.objectNumbers.count(object.get()) ||
                                    (!state.collecting && state.hasUnconditional &&
                                     state.unconditional.count(object.get())));
    encodeObject(written ? object : nullptr);
}

// The type is checked before anything is written, so an unsupported code leaves the bytes as they
// were.
void NSArchiver::encodeValueOfObjCType(const char* type, const void* address) {
    const char code = singleType(type);
    YK_PARAMETER_ASSERT(address != nullptr);
    state_->header();
    state_->sharedString(type);
    state_->scalar(code, address);
}

void NSArchiver::encodeArrayOfObjCType(const char* type, std::size_t count, const void* address) {
    const char code = singleType(type);
    YK_PARAMETER_ASSERT(address != nullptr || count == 0);
    state_->header();
    state_->sharedString(TS::arrayType(count, code));
    // Bytes are copied in one piece, giving the same result as the loop below. Wider elements go
    // one by one, as each integer takes its own shortest form.
    if (code == 'c' || code == 'C') {
        state_->raw(address, count);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(address);
    for (std::size_t i = 0; i < count; ++i)
        state_->scalar(code, p + i * TS::sizeOfType(code));
}

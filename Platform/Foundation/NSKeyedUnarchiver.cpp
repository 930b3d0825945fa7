/*
 * Parses a keyed archive into a property-list tree and rebuilds objects from it on demand. The
 * constructor checks the outer structure and makes one slot per item of "$objects". The decode
 * methods look a key up in the current container; a reference goes on to decodeReference, which
 * finds the factory for the class, makes the object and runs its initWithCoder, and that reads its
 * keys through this same unarchiver. The container is therefore switched to the object's own
 * dictionary during that call and put back afterwards. Class names have to be mapped before the
 * first object of that class is decoded.
 */
#include "NSKeyedUnarchiver.h"

#include "NSData.h"
#include "NSDate.h"
#include "NSException.h"
#include "NSKeyedArchiveFormat.h"
#include "NSNumber.h"
#include "NSPropertyListScan.h"
#include "NSString.h"
#include "YKMappedTableAllocator.h"

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

// Deeper nesting than any document needs; stops hostile archives from exhausting the stack.
constexpr int maximumDepth = 400;

[[noreturn]] void fail(const std::string& reason) { NSException::raise(NSInvalidUnarchiveOperationException, reason); }

// Mappings from archived names to class names that are shared by the unarchivers of the whole
// process; the mutex is held wherever the map is read or changed.
struct ClassWideNames {
    std::mutex mutex;
    std::map<std::string, std::string> classForArchivedName;
};

// A local static is built on first use, so a mapping may be set even while other files' static
// objects are being initialised.
ClassWideNames& classWideNames() {
    static ClassWideNames names;
    return names;
}

const char* typeName(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
        return "a boolean";
    case PLIST_UINT:
        return "an integer";
    case PLIST_REAL:
        return "a real";
    case PLIST_STRING:
        return "a string";
    case PLIST_ARRAY:
        return "an array";
    case PLIST_DICT:
        return "a dictionary";
    case PLIST_DATE:
        return "a date";
    case PLIST_DATA:
        return "data";
    case PLIST_KEY:
        return "a key";
    case PLIST_UID:
        return "an object reference";
    default:
        return "an unknown value";
    }
}

// By pointer and length: a binary property list may hold a NUL inside a string, on which libplist's copying
// accessor asserts.
std::string stringValue(plist_t node) {
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    return value ? std::string(value, length) : std::string();
}

// A reference: a UID, or the {"CF$UID": n} dictionary that stands for one in XML property lists.
std::optional<uint64_t> uidValue(plist_t node) {
    // Lookup results are passed in unchecked, so a missing "$class" ends as nullopt just as one of
    // the wrong type does.
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UID) {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return value;
    }
    // The size must be exactly 1: a dictionary with further keys beside "CF$UID" is not taken for
    // a reference.
    if (plist_get_node_type(node) == PLIST_DICT && plist_dict_get_size(node) == 1) {
        plist_t inner = plist_dict_get_item(node, "CF$UID");
        if (inner && plist_get_node_type(inner) == PLIST_UINT) {
            uint64_t value = 0;
            plist_get_uint_val(inner, &value);
            return value;
        }
    }
    return std::nullopt;
}

// The items of an array node in one pass: indexing the library's arrays item by item walks the list each
// time, which made archives of many objects decode in quadratic time.
template <class Visit> void forEachItem(plist_t array, Visit&& visit) {
    plist_array_iter iterator = nullptr;
    plist_array_new_iter(array, &iterator);
    if (!iterator)
        return;
    // The visitor may throw, as the lambdas below do through fail; the destructor frees the
    // iterator on that path as well as at the normal end.
    struct Release {
        plist_array_iter iterator;
        ~Release() { free(iterator); }
    } release{iterator};
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, iterator, &item);
        if (!item)
            break;
        visit(item);
    }
}

// Converts a node that carries its whole value in itself. Null means the node is of another kind,
// such as a dictionary, an array or a reference, and the callers go on to treat it as that or
// refuse it.
NSObjectPtr inlineValue(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        return NSString::make(stringValue(node));
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return NSNumber::numberWithBool(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The library hands integers over as unsigned 64-bit patterns; the cast gives negative
        // ones their sign back, so 18446744073709551615 becomes -1.
        return NSNumber::numberWithLongLong(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return NSNumber::numberWithDouble(value);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
        return NSData::make(bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>());
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // libplist counts seconds from the start of 2001, the platform's reference date, so no
        // offset is added: 5 seconds and 250000 microseconds give 5.25.
        return NSDate::dateWithTimeIntervalSinceReferenceDate(seconds + microseconds / 1e6);
    }
    default:
        return nullptr;
    }
}
} // namespace

// The nodes held here are borrowed from the tree under `archive`, which has to outlive them; that
// root alone is freed.
struct NSKeyedUnarchiver::State {
    plist_t archive = nullptr;
    // Length of `slots`; UIDs read from the archive are compared with it before they are used as
    // an index.
    uint32_t objectCount = 0;
    plist_t container = nullptr; // the dictionary the current keys are read from
    // Number of initWithCoder calls now running; it rises and falls together with `decodingStack`.
    int depth = 0;
    std::vector<const NSObject*> decodingStack; // objects whose initWithCoder is running, innermost last
    // None: nothing made yet. Decoding: the object exists but its initWithCoder has not returned.
    // Done: the object can be handed out as complete.
    enum class Progress : uint8_t { None, Decoding, Done };
    // One slot per archive object, indexed by its UID: archives hold hundreds of thousands of objects, and
    // hashing every UID into node-based maps cost more than the decoding itself. The table is as long as the
    // object table the file really holds, so its size is bounded by the file's.
    struct Slot {
        plist_t node = nullptr; // the item of "$objects"
        NSObjectPtr object;
        Progress progress = Progress::None;
    };
    std::vector<Slot, YKMappedTableAllocator<Slot>> slots;
    std::unordered_map<uint64_t, NSClassRegistry::Factory> factories; // by class-record UID (few)
    // Starts as a copy of the class-wide map. setClass writes into this copy, so its entries win
    // over class-wide ones for this unarchiver alone.
    std::map<std::string, std::string> classForArchivedName;

    ~State() {
        // The decoded objects the caller did not keep go first, then the parsed tree.
        slots.clear();
        // Still null when the constructor raised before the parse or the parse itself gave
        // nothing.
        if (archive)
            plist_free(archive);
    }

    plist_t valueForKey(const std::string& key) const {
        // A coder's key "$class" is looked up as "$$class", so it cannot hit the archive's own
        // entry. A missing key gives null.
        return plist_dict_get_item(container, NSKeyedArchiveFormat::escapedKey(key).c_str());
    }
};

NSKeyedUnarchiver::NSKeyedUnarchiver(const std::vector<uint8_t>& data) : NSKeyedUnarchiver(data.data(), data.size()) {}

// Tests run from the raw bytes inwards: length, structure, parse, then the outer dictionary.
// `state_` already owns the tree by the time the later tests raise, so the tree is freed although
// the unarchiver's own destructor does not run for an object whose constructor threw.
NSKeyedUnarchiver::NSKeyedUnarchiver(const void* bytes, std::size_t length) : state_(std::make_unique<State>()) {
    static constexpr char binaryMagic[] = "bplist00";
    // Eight bytes is the length of the binary magic, which the memcmp below reads in full.
    if (!bytes || length < 8)
        fail("the archive is empty or truncated (" + std::to_string(length) + " bytes)");
    // The library takes 32-bit lengths; a longer input would be cut short by the casts below.
    if (length > std::numeric_limits<uint32_t>::max())
        fail("the archive is too large");
    const char* text = static_cast<const char*>(bytes);
    // The property-list library crashes on some hostile inputs instead of refusing them: look first.
    if (auto problem = NSPropertyListStructureProblem(text, length))
        fail(*problem);
    // Whatever lacks the binary magic is tried as XML. A failed parse leaves `archive` null, which
    // is tested next.
    if (std::memcmp(text, binaryMagic, 8) == 0)
        plist_from_bin(text, static_cast<uint32_t>(length), &state_->archive);
    else
        plist_from_xml(text, static_cast<uint32_t>(length), &state_->archive);
    plist_t archive = state_->archive;
    if (!archive)
        fail("the data is not a property list, or it is damaged or truncated");
    if (plist_get_node_type(archive) != PLIST_DICT)
        fail("the property list is not a keyed archive (its root is not a dictionary)");

    plist_t archiver = plist_dict_get_item(archive, "$archiver");
    if (!archiver || plist_get_node_type(archiver) != PLIST_STRING ||
        stringValue(archiver) != NSKeyedArchiveFormat::archiverName)
        fail("the property list is not a keyed archive ($archiver is missing or wrong)");
    plist_t version = plist_dict_get_item(archive, "$version");
    // Stays 0 when "$version" is missing or not an integer, so the one comparison below refuses
    // those cases along with a wrong number.
    uint64_t versionValue = 0;
    if (version && plist_get_node_type(version) == PLIST_UINT)
        plist_get_uint_val(version, &versionValue);
    if (versionValue != NSKeyedArchiveFormat::version)
        fail("unsupported keyed archive version (expected 100000)");
    plist_t objects = plist_dict_get_item(archive, "$objects");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || plist_array_get_size(objects) == 0)
        fail("the keyed archive has no $objects array");
    // UID 0 stands for the null reference and decodeReference answers it without looking at the
    // item, so the item is checked here once. The size test above guarantees that it exists.
    plist_t null = plist_array_get_item(objects, 0);
    if (plist_get_node_type(null) != PLIST_STRING || stringValue(null) != "$null")
        fail("the keyed archive's $objects does not begin with \"$null\"");
    plist_t top = plist_dict_get_item(archive, "$top");
    if (!top || plist_get_node_type(top) != PLIST_DICT)
        fail("the keyed archive has no $top dictionary");
    // Reserved at full length, so the table is allocated once instead of being moved as it grows.
    state_->slots.reserve(plist_array_get_size(objects));
    forEachItem(objects, [&](plist_t item) { state_->slots.push_back({item, nullptr, State::Progress::None}); });
    state_->objectCount = static_cast<uint32_t>(state_->slots.size());
    // Keys are read from "$top" whenever no object is being decoded.
    state_->container = top;

    // The map is copied under the lock, so decoding needs no lock later, and class-wide changes
    // made from here on do not reach this unarchiver.
    std::lock_guard lock(classWideNames().mutex);
    state_->classForArchivedName = classWideNames().classForArchivedName;
}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

// Gives null when "$top" has no "root" or it refers to "$null". The tree and the slots go with the
// local unarchiver; the result lives on through its shared ownership.
NSObjectPtr NSKeyedUnarchiver::unarchiveObjectWithData(const std::vector<uint8_t>& data) {
    NSKeyedUnarchiver unarchiver(data);
    return unarchiver.decodeObject("root");
}

// Has no effect on a class record that was already resolved, because decodeReference keeps the
// factory it found for it.
void NSKeyedUnarchiver::setClass(const std::string& className, const std::string& archivedName) {
    state_->classForArchivedName[archivedName] = className;
}

// The archived name, though the second argument, is the key: setting it again replaces the earlier
// class.
void NSKeyedUnarchiver::setClassForClassName(const std::string& className, const std::string& archivedName) {
    std::lock_guard lock(classWideNames().mutex);
    classWideNames().classForArchivedName[archivedName] = className;
}

void NSKeyedUnarchiver::removeClassForClassName(const std::string& archivedName) {
    std::lock_guard lock(classWideNames().mutex);
    classWideNames().classForArchivedName.erase(archivedName);
}

namespace {
// The factory for a class record {"$classname": ..., "$classes": [...]}.
NSClassRegistry::Factory resolveClass(plist_t record, uint64_t uid, const std::map<std::string, std::string>& mapping) {
    if (!record || plist_get_node_type(record) != PLIST_DICT)
        fail("class record " + std::to_string(uid) + " is not a dictionary");
    plist_t nameNode = plist_dict_get_item(record, "$classname");
    if (!nameNode || plist_get_node_type(nameNode) != PLIST_STRING)
        fail("class record " + std::to_string(uid) + " has no $classname");
    const std::string name = stringValue(nameNode);
    // The list may be absent, but if present it must be an array of strings. It has no say in
    // which class is chosen.
    if (plist_t classes = plist_dict_get_item(record, "$classes")) {
        if (plist_get_node_type(classes) != PLIST_ARRAY)
            fail("class record " + std::to_string(uid) + " has a $classes that is not an array");
        forEachItem(classes, [&](plist_t each) {
            if (plist_get_node_type(each) != PLIST_STRING)
                fail("class record " + std::to_string(uid) + " has a $classes entry that is not a string");
        });
    }
    // Only the class itself: falling back on a superclass in "$classes" would drop the subclass's state
    // without a word.
    auto mapped = mapping.find(name);
    // The mapping is applied once and not followed further: with A mapped to B and B to C, an
    // archived A is made as B.
    if (auto factory = NSClassRegistry::factoryForClassName(mapped == mapping.end() ? name : mapped->second))
        return factory;
    fail("cannot decode an object of class '" + name + "' (class unknown)");
}
} // namespace

// Answers the object for a UID, making it on first request and sharing it afterwards: two keys
// that both refer to UID 5 get the same pointer. It calls itself indirectly, through the
// initWithCoder of the object being made.
NSObjectPtr NSKeyedUnarchiver::decodeReference(uint64_t uid) {
    State& state = *state_;
    if (uid >= state.objectCount)
        fail("object reference " + std::to_string(uid) + " is out of range (the archive holds " +
             std::to_string(state.objectCount) + " objects)");
    if (uid == 0)
        return nullptr;
    State::Slot& slot = state.slots[uid];
    // The innermost entry of the stack is the object asking. If array 3 lists itself, or lists
    // array 4 which lists 3, the asker is a collection and decoding fails; if 3 lists a plain
    // object 4 that refers back to 3, the reference is allowed.
    if (slot.progress != State::Progress::None) {
        // A collection met again while one of its own elements is read would own itself through shared_ptr.
        if (slot.progress == State::Progress::Decoding && slot.object->isCollection() &&
            !state.decodingStack.empty() && state.decodingStack.back()->isCollection())
            fail("a collection contains itself (object " + std::to_string(uid) + ")");
        // For a slot still marked Decoding this closes a cycle: the caller gets an object whose
        // fields may not be read yet, so it can keep the pointer but not rely on the contents.
        return slot.object;
    }

    plist_t node = slot.node;
    // Such values need neither class nor coder and are complete at once; later references share
    // the one kept in the slot.
    if (NSObjectPtr value = inlineValue(node)) {
        slot.object = value;
        slot.progress = State::Progress::Done;
        return value;
    }
    if (plist_get_node_type(node) != PLIST_DICT)
        fail("object " + std::to_string(uid) + " is " + typeName(node) + ", not an archived object");
    std::optional<uint64_t> classUID = uidValue(plist_dict_get_item(node, "$class"));
    if (!classUID)
        fail("object " + std::to_string(uid) + " has no $class reference");
    // 0 is refused too, since that item is "$null" and not a class record.
    if (*classUID == 0 || *classUID >= state.objectCount)
        fail("object " + std::to_string(uid) + " has a $class reference out of range");
    NSClassRegistry::Factory factory;
    // Each class record is checked and looked up on first use. If resolveClass raises, no entry is
    // left behind, because the right side of the assignment is evaluated first.
    if (auto found = state.factories.find(*classUID); found != state.factories.end())
        factory = found->second;
    else
        factory = state.factories[*classUID] = resolveClass(
            state.slots[*classUID].node, *classUID, state.classForArchivedName);

    // The outermost object starts at depth 0, so 400 nested initWithCoder calls may run and the
    // next one is refused. Inline values and objects already made returned earlier and do not
    // count.
    if (state.depth >= maximumDepth)
        fail("objects are nested more than " + std::to_string(maximumDepth) + " levels deep");
    NSObjectPtr object = factory();
    if (!object)
        fail("the factory of object " + std::to_string(uid) + "'s class made nothing");
    // Registered before its keys are read, so references back to it (cycles) find this object.
    // (slots never move: the table is sized once, so the reference stays valid through initWithCoder)
    slot.object = object;
    slot.progress = State::Progress::Decoding;
    // Remembered so that the object that asked can go on reading its own keys once this one is
    // done.
    plist_t outer = state.container;
    state.container = node;
    ++state.depth;
    state.decodingStack.push_back(object.get());
    // The container, depth and stack are put back on the failing path as well; otherwise a caller
    // that catches the exception would go on reading keys from this object's dictionary.
    try {
        object->initWithCoder(*this);
    } catch (...) {
        state.container = outer;
        --state.depth;
        state.decodingStack.pop_back();
        throw;
    }
    state.container = outer;
    --state.depth;
    state.decodingStack.pop_back();
    // Set only after initWithCoder has returned, since the test for self-containing collections
    // relies on Decoding until then.
    slot.progress = State::Progress::Done;
    return object;
}

// Tells a missing key from a stored null or zero, for which the decode methods give the same
// answer. A reference to UID 0 counts as present.
bool NSKeyedUnarchiver::containsValueForKey(const std::string& key) const { return state_->valueForKey(key) != nullptr; }

// A missing key and a null reference both give null; a value that is neither a reference nor
// convertible raises. Values stored directly under the key have no slot, so they are converted
// again on each call.
NSObjectPtr NSKeyedUnarchiver::decodeObject(const std::string& key) {
    plist_t node = state_->valueForKey(key);
    if (!node)
        return nullptr;
    if (std::optional<uint64_t> uid = uidValue(node))
        return decodeReference(*uid);
    // Strings, numbers and data stored directly under a key (the mutable string and data forms) read as
    // objects too.
    if (NSObjectPtr value = inlineValue(node))
        return value;
    fail("value for key '" + key + "' is " + typeName(node) + ", not an object");
}

// Keeps the order and repeats of the stored array. A missing key gives an empty result, the same
// as an empty array, while a null element raises, matching what the archiver refuses to write.
std::vector<NSObjectPtr> NSKeyedUnarchiver::decodeObjectArray(const std::string& key) {
    // Fetched before the loop, because decodeReference switches the container while an element
    // reads its own keys.
    plist_t node = state_->valueForKey(key);
    if (!node)
        return {};
    if (plist_get_node_type(node) != PLIST_ARRAY)
        fail("value for key '" + key + "' is " + typeName(node) + ", not an array of references");
    std::vector<NSObjectPtr> result;
    result.reserve(plist_array_get_size(node));
    forEachItem(node, [&](plist_t item) {
        std::optional<uint64_t> uid = uidValue(item);
        if (!uid)
            fail("array for key '" + key + "' holds something that is not an object reference");
        NSObjectPtr object = decodeReference(*uid);
        if (!object)
            fail("array for key '" + key + "' holds a null reference");
        result.push_back(std::move(object));
    });
    return result;
}

namespace {
// A number under the key as int64 (integers as stored, reals truncated when they fit, booleans 0/1), or
// nullopt when the key is missing.
std::optional<int64_t> integerValue(plist_t node, const std::string& key) {
    if (!node)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<int64_t>(value);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? 1 : 0;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        // The bounds are 2^63 and -2^63. The upper one does not fit an int64 and the lower one
        // does, hence >= against <. Converting a value outside them, or a NaN, would be undefined
        // behaviour.
        if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
            fail("value for key '" + key + "' does not fit an integer");
        // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(value);
    }
    default:
        fail("value for key '" + key + "' is " + typeName(node) + ", not a number");
    }
}

std::optional<double> realValue(plist_t node, const std::string& key) {
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    // The node is not null here, so integerValue either returns a number or raises, and the
    // dereference holds. Integers beyond 2^53 may be rounded: 9007199254740993 becomes
    // 9007199254740992.
    return static_cast<double>(*integerValue(node, key));
}
} // namespace

bool NSKeyedUnarchiver::decodeBool(const std::string& key) {
    plist_t node = state_->valueForKey(key);
    // Reals are compared as they are, since going through integerValue would cut 0.5 to 0 and read
    // it as false.
    if (node && plist_get_node_type(node) == PLIST_REAL)
        return *realValue(node, key) != 0;
    return integerValue(node, key).value_or(0) != 0;
}

// Reads the full 64-bit value first, so that 2147483648 raises instead of wrapping to a negative
// number. A missing key gives 0.
int32_t NSKeyedUnarchiver::decodeInt32(const std::string& key) {
    const int64_t value = decodeInt64(key);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        fail("value " + std::to_string(value) + " for key '" + key + "' is out of range for a 32-bit integer");
    return static_cast<int32_t>(value);
}

int64_t NSKeyedUnarchiver::decodeInt64(const std::string& key) {
    return integerValue(state_->valueForKey(key), key).value_or(0);
}

float NSKeyedUnarchiver::decodeFloat(const std::string& key) {
    const double value = decodeDouble(key);
    // Infinities and NaN pass, as a float can hold them; a finite value too large for one, such as
    // 1e39, raises rather than being converted.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        fail("value for key '" + key + "' is out of range for a float");
    return static_cast<float>(value);
}

double NSKeyedUnarchiver::decodeDouble(const std::string& key) {
    return realValue(state_->valueForKey(key), key).value_or(0.0);
}

// Accepts both forms: bytes stored directly under the key, as encodeBytes writes them, and a
// reference to a data object. A missing key and a null reference both give an empty vector.
std::vector<uint8_t> NSKeyedUnarchiver::decodeBytes(const std::string& key) {
    plist_t node = state_->valueForKey(key);
    if (!node)
        return {};
    if (plist_get_node_type(node) == PLIST_DATA) {
        // The static cast holds because inlineValue makes an NSData for this node type.
        auto data = std::static_pointer_cast<NSData>(inlineValue(node));
        return data->bytes();
    }
    if (std::optional<uint64_t> uid = uidValue(node)) {
        NSObjectPtr object = decodeReference(*uid);
        if (!object)
            return {};
        // A reference may lead to an object of any class, so here the type is tested at run time.
        if (auto data = std::dynamic_pointer_cast<NSData>(object))
            return data->bytes();
        fail("value for key '" + key + "' is a " + object->className() + ", not data");
    }
    fail("value for key '" + key + "' is " + typeName(node) + ", not data");
}

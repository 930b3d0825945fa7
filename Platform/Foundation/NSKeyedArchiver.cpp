#include "NSKeyedArchiver.h"

#include "NSBinaryPropertyListWriter.h"
#include "NSData.h"
#include "NSException.h"
#include "NSKeyedArchiveFormat.h"
#include "NSNumber.h"
#include "NSString.h"
#include "YKMappedTableAllocator.h"

#include <plist/plist.h>

#include <unordered_map>

namespace {
using Reference = NSBinaryPropertyListWriter::Reference;

void raiseFinished() {
    NSException::raise(NSInvalidArchiveOperationException, "the archive was already finished");
}

// The key as stored; raises for a key the property list cannot hold.
std::string storedKey(const std::string& key) {
    if (!NSKeyedArchiveFormat::isStorableText(key))
        NSException::raise(NSInvalidArchiveOperationException, "the key '" + key + "' is not NUL-free UTF-8");
    return NSKeyedArchiveFormat::escapedKey(key);
}

void checkStorable(const std::string& text) {
    if (!NSKeyedArchiveFormat::isStorableText(text))
        NSException::raise(NSInvalidArchiveOperationException,
                           "a string of " + std::to_string(text.size()) + " bytes is not NUL-free UTF-8");
}

// The binary form as XML, through the property-list library (for people and tools that read archives).
std::vector<uint8_t> asXML(const std::vector<uint8_t>& binary) {
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(binary.data()), static_cast<uint32_t>(binary.size()), &root);
    if (!root)
        NSException::raise(NSInvalidArchiveOperationException, "the property list could not be written");
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml)
        NSException::raise(NSInvalidArchiveOperationException, "the property list could not be written");
    std::vector<uint8_t> result(xml, xml + length);
    plist_to_xml_free(xml);
    return result;
}
} // namespace

// The UID of each object archived so far, by its address: open addressing in one array, so that a large archive
// finds an object in one probe of memory instead of a bucket and a node.
class ObjectUIDs {
public:
    const uint64_t* find(const NSObject* object) const {
        if (slots_.empty())
            return nullptr;
        for (std::size_t slot = slotOf(object);; slot = (slot + 1) & (slots_.size() - 1)) {
            const Slot& each = slots_[slot];
            if (each.object == object)
                return &each.uid;
            if (!each.object)
                return nullptr;
        }
    }

    void set(const NSObject* object, uint64_t uid) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        Slot& slot = place(object);
        if (!slot.object) {
            slot.object = object;
            ++count_;
        }
        slot.uid = uid;
    }

private:
    struct Slot {
        const NSObject* object = nullptr;
        uint64_t uid = 0;
    };

    std::size_t slotOf(const NSObject* object) const {
        const uint64_t h = (reinterpret_cast<uintptr_t>(object) >> 4) * 0x9e3779b97f4a7c15ULL;
        return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
    }

    Slot& place(const NSObject* object) {
        std::size_t slot = slotOf(object);
        while (slots_[slot].object && slots_[slot].object != object)
            slot = (slot + 1) & (slots_.size() - 1);
        return slots_[slot];
    }

    void grow() {
        decltype(slots_) old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& each : old)
            if (each.object)
                place(each.object) = each;
    }

    std::vector<Slot, YKHugeTableAllocator<Slot>> slots_;
    std::size_t count_ = 0;
};

// The archive goes straight into the binary writer: every object's keys are collected while its
// encodeWithCoder runs and become one dictionary when it returns. Objects nest, so the keys of all
// dictionaries being filled share one stack, the innermost last.
struct NSKeyedArchiver::State {
    NSBinaryPropertyListWriter writer;
    std::vector<Reference> objects; // the property-list object of each UID; 0 is "$null"
    struct Entry {
        Reference key;
        Reference value;
        uint32_t conditional; // 1 + its index in `conditionals`, 0 for none
        uint32_t shadowed;    // what keyPositions held for this key before this entry
    };
    std::vector<Entry> entries;
    std::vector<std::size_t> frames{0}; // where each open dictionary's entries start; the first is "$top"
    // Per key (by its reference): 1 + the position in `entries` of its latest entry, so a key set twice in one
    // dictionary is found without searching it. A closing dictionary gives back what it shadowed.
    std::vector<uint32_t> keyPositions;
    ObjectUIDs uids;
    // 1 + the UID of the string whose text the writer stores as each reference; 0 for none. UIDs are below
    // 2^32 - 2, as the writer's references are.
    std::vector<uint32_t, YKHugeTableAllocator<uint32_t>> stringUIDs;
    std::unordered_map<std::string, uint64_t> classUIDs;
    std::unordered_map<std::string, std::string> classNames;
    // Encoded objects stay alive until the archive is done, so a temporary freed during encoding cannot pass
    // its address on to a new object and be mistaken for it.
    std::vector<NSObjectPtr> keepAlive;
    struct PendingConditional {
        NSObjectPtr object;       // null once its entry was overwritten
        Reference dictionary = 0; // set when the dictionary holding it is made
        std::size_t position = 0;
        bool placed = false;
    };
    std::vector<PendingConditional> conditionals;
    std::vector<Reference> keyScratch, valueScratch;
    Reference nullString = writer.string("$null");
    Reference classKey = writer.string("$class");
    bool finished = false;

    State() { objects.push_back(nullString); }

    std::string archivedName(const std::string& name) const {
        auto found = classNames.find(name);
        return found == classNames.end() ? name : found->second;
    }

    // Sets `key` of the innermost open dictionary; a key set again keeps its place and takes the new value.
    void put(Reference key, Reference value, uint32_t conditional = 0) {
        if (keyPositions.size() <= key)
            keyPositions.resize(std::size_t(key) + 1, 0);
        const uint32_t held = keyPositions[key];
        if (held != 0 && held - 1 >= frames.back()) {
            Entry& entry = entries[held - 1];
            if (entry.conditional)
                conditionals[entry.conditional - 1].object.reset();
            entry.value = value;
            entry.conditional = conditional;
            return;
        }
        entries.push_back({key, value, conditional, held});
        keyPositions[key] = static_cast<uint32_t>(entries.size());
    }

    void put(const std::string& key, Reference value, uint32_t conditional = 0) {
        put(writer.string(storedKey(key)), value, conditional);
    }

    void openDictionary() { frames.push_back(entries.size()); }

    // Drops the innermost dictionary's entries, giving their keys' earlier positions back.
    void discardDictionary() {
        const std::size_t start = frames.back();
        for (std::size_t i = entries.size(); i-- > start;)
            keyPositions[entries[i].key] = entries[i].shadowed;
        entries.resize(start);
        frames.pop_back();
    }

    // Makes the innermost dictionary from its entries and closes it.
    Reference closeDictionary() {
        const std::size_t start = frames.back();
        keyScratch.clear();
        valueScratch.clear();
        for (std::size_t i = start; i < entries.size(); ++i) {
            keyScratch.push_back(entries[i].key);
            valueScratch.push_back(entries[i].value);
        }
        const Reference dictionary = writer.dictionary(keyScratch, valueScratch);
        for (std::size_t i = start; i < entries.size(); ++i)
            if (uint32_t conditional = entries[i].conditional) {
                PendingConditional& pending = conditionals[conditional - 1];
                pending.dictionary = dictionary;
                pending.position = i - start;
                pending.placed = true;
            }
        discardDictionary();
        return dictionary;
    }

    // Equal strings share one entry, as the platform's constant strings do; the writer stores each text once,
    // so its reference finds the entry. A string needs neither its address kept nor its text copied.
    uint64_t stringUID(const std::string& text) {
        checkStorable(text);
        const Reference node = writer.string(text);
        if (node < stringUIDs.size() && stringUIDs[node])
            return stringUIDs[node] - 1;
        const uint64_t uid = objects.size();
        objects.push_back(node);
        if (stringUIDs.size() <= node)
            stringUIDs.resize(std::max<std::size_t>(std::size_t(node) + 1, 2 * stringUIDs.size()), 0);
        stringUIDs[node] = static_cast<uint32_t>(uid + 1);
        return uid;
    }

    uint64_t classRecord(const NSObject& object) {
        const std::string name = archivedName(object.className());
        if (auto found = classUIDs.find(name); found != classUIDs.end())
            return found->second;
        checkStorable(name);
        std::vector<Reference> classes;
        for (const std::string& each : object.classHierarchy()) {
            const std::string archived = archivedName(each);
            checkStorable(archived);
            classes.push_back(writer.string(archived));
        }
        const Reference keys[] = {writer.string("$classname"), writer.string("$classes")};
        const Reference values[] = {writer.string(name), writer.array(classes)};
        const uint64_t uid = objects.size();
        objects.push_back(writer.dictionary(keys, values));
        classUIDs[name] = uid;
        return uid;
    }
};

NSKeyedArchiver::NSKeyedArchiver() : state_(std::make_unique<State>()) {}

NSKeyedArchiver::~NSKeyedArchiver() = default;

std::vector<uint8_t> NSKeyedArchiver::archivedDataWithRootObject(const NSObjectPtr& root) {
    NSKeyedArchiver archiver;
    archiver.encodeObject(root, "root");
    return archiver.finishEncoding();
}

void NSKeyedArchiver::setClassNameForClass(const std::string& archivedName, const std::string& className) {
    state_->classNames[className] = archivedName;
}

void NSKeyedArchiver::checkOpen() const {
    if (state_->finished)
        raiseFinished();
}

uint64_t NSKeyedArchiver::encodeReferenced(const NSObjectPtr& object) {
    State& state = *state_;
    if (!object)
        return 0;
    if (auto string = dynamic_cast<const NSString*>(object.get()))
        return state.stringUID(string->value());
    if (const uint64_t* found = state.uids.find(object.get()))
        return *found;
    state.keepAlive.push_back(object);

    // The UID is taken before the object's keys are written, so references back to it (cycles) find it. Until
    // the object is done its slot holds "$null", which is also what is left should its encoding fail.
    const uint64_t uid = state.objects.size();
    state.objects.push_back(state.nullString);
    state.uids.set(object.get(), uid);
    Reference node;
    if (auto number = dynamic_cast<const NSNumber*>(object.get())) {
        switch (number->kind()) {
        case NSNumber::Kind::Bool:
            node = state.writer.boolean(number->boolValue());
            break;
        case NSNumber::Kind::Integer:
            node = state.writer.integer(number->longLongValue());
            break;
        default:
            node = state.writer.real(number->doubleValue());
            break;
        }
    } else if (auto data = dynamic_cast<const NSData*>(object.get())) {
        node = state.writer.data(data->bytes());
    } else {
        state.openDictionary();
        try {
            object->encodeWithCoder(*this);
            state.put(state.classKey, state.writer.uid(state.classRecord(*object)));
        } catch (...) {
            state.discardDictionary();
            throw;
        }
        node = state.closeDictionary();
    }
    state.objects[uid] = node;
    return uid;
}

void NSKeyedArchiver::encodeObject(const NSObjectPtr& object, const std::string& key) {
    checkOpen();
    const uint64_t uid = encodeReferenced(object);
    state_->put(key, state_->writer.uid(uid));
}

void NSKeyedArchiver::encodeString(const std::string& value, const std::string& key) {
    checkOpen();
    const uint64_t uid = state_->stringUID(value);
    state_->put(key, state_->writer.uid(uid));
}

void NSKeyedArchiver::encodeConditionalObject(const NSObjectPtr& object, const std::string& key) {
    checkOpen();
    State& state = *state_;
    if (dynamic_cast<const NSString*>(object.get())) {
        // A string is a value, found by its text and not by its address: it is stored as any equal text is.
        encodeObject(object, key);
        return;
    }
    if (object) {
        if (const uint64_t* found = state.uids.find(object.get())) {
            state.put(key, state.writer.uid(*found));
            return;
        }
        // Decided in finishEncoding, once it is known whether anything encodes the object. Until then it is
        // stored as no object, in the same order as a null one (value before key): an object that was left out
        // and the same object read back as null archive to the same bytes.
        const Reference none = state.writer.uid(0);
        state.conditionals.push_back({object});
        state.put(key, none, static_cast<uint32_t>(state.conditionals.size()));
        return;
    }
    state.put(key, state.writer.uid(0));
}

void NSKeyedArchiver::encodeObjectArray(const std::vector<NSObjectPtr>& objects, const std::string& key) {
    checkOpen();
    std::vector<Reference> items;
    items.reserve(objects.size());
    for (const NSObjectPtr& object : objects) {
        if (!object)
            NSException::raise(NSInvalidArchiveOperationException,
                               "a collection under '" + key + "' holds a null element");
        items.push_back(state_->writer.uid(encodeReferenced(object)));
    }
    state_->put(key, state_->writer.array(items));
}

void NSKeyedArchiver::encodeBool(bool value, const std::string& key) {
    checkOpen();
    state_->put(key, state_->writer.boolean(value));
}

void NSKeyedArchiver::encodeInt32(int32_t value, const std::string& key) { encodeInt64(value, key); }

void NSKeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
    checkOpen();
    state_->put(key, state_->writer.integer(value));
}

void NSKeyedArchiver::encodeFloat(float value, const std::string& key) { encodeDouble(value, key); }

void NSKeyedArchiver::encodeDouble(double value, const std::string& key) {
    checkOpen();
    state_->put(key, state_->writer.real(value));
}

void NSKeyedArchiver::encodeBytes(const void* bytes, std::size_t length, const std::string& key) {
    checkOpen();
    YK_PARAMETER_ASSERT(bytes != nullptr || length == 0);
    state_->put(key, state_->writer.data({static_cast<const uint8_t*>(bytes), length}));
}

std::vector<uint8_t> NSKeyedArchiver::finishEncoding(bool xml) {
    checkOpen();
    State& state = *state_;
    state.finished = true;
    const Reference top = state.closeDictionary();
    for (const auto& pending : state.conditionals)
        if (pending.object && pending.placed)
            if (const uint64_t* found = state.uids.find(pending.object.get()))
                state.writer.replaceDictionaryValue(pending.dictionary, pending.position, state.writer.uid(*found));

    NSBinaryPropertyListWriter& writer = state.writer;
    const Reference keys[] = {writer.string("$version"), writer.string("$archiver"), writer.string("$top"),
                              writer.string("$objects")};
    const Reference values[] = {writer.integer(NSKeyedArchiveFormat::version),
                                writer.string(NSKeyedArchiveFormat::archiverName), top, writer.array(state.objects)};
    std::vector<uint8_t> binary = writer.bytes(writer.dictionary(keys, values));
    if (xml)
        return asXML(binary);
    return binary;
}

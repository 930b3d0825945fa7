#include "NSKeyedArchiver.h"

#include "NSData.h"
#include "NSException.h"
#include "NSKeyedArchiveFormat.h"
#include "NSNumber.h"
#include "NSString.h"

#include <plist/plist.h>

#include <unordered_map>

namespace {
void raiseFinished() {
    NSException::raise(NSInvalidArchiveOperationException, "the archive was already finished");
}

// The key as stored; raises for a key the property list cannot hold.
std::string storedKey(const std::string& key) {
    if (!NSKeyedArchiveFormat::isStorableText(key))
        NSException::raise(NSInvalidArchiveOperationException, "the key '" + key + "' is not NUL-free UTF-8");
    return NSKeyedArchiveFormat::escapedKey(key);
}

// Stores `node` under `key`, freeing it when the key cannot be stored.
void setItem(plist_t container, const std::string& key, plist_t node) {
    std::string stored;
    try {
        stored = storedKey(key);
    } catch (...) {
        plist_free(node);
        throw;
    }
    plist_dict_set_item(container, stored.c_str(), node);
}

plist_t storedString(const std::string& text) {
    if (!NSKeyedArchiveFormat::isStorableText(text))
        NSException::raise(NSInvalidArchiveOperationException,
                           "a string of " + std::to_string(text.size()) + " bytes is not NUL-free UTF-8");
    return plist_new_string(text.c_str());
}
} // namespace

struct NSKeyedArchiver::State {
    std::vector<plist_t> objects{plist_new_string("$null")};
    plist_t top = plist_new_dict();
    plist_t container = top; // the dictionary the current keys go into
    std::unordered_map<const NSObject*, uint64_t> uids;
    std::unordered_map<std::string, uint64_t> stringUIDs;
    std::unordered_map<std::string, uint64_t> classUIDs;
    std::unordered_map<std::string, std::string> classNames;
    // Encoded objects stay alive until the archive is done, so a temporary freed during encoding cannot pass
    // its address on to a new object and be mistaken for it.
    std::vector<NSObjectPtr> keepAlive;
    struct PendingConditional {
        plist_t dictionary;
        std::string key;
        NSObjectPtr object;
    };
    std::vector<PendingConditional> conditionals;
    bool finished = false;

    ~State() {
        for (plist_t node : objects)
            if (node)
                plist_free(node);
        if (top)
            plist_free(top);
    }

    std::string archivedName(const std::string& name) const {
        auto found = classNames.find(name);
        return found == classNames.end() ? name : found->second;
    }

    uint64_t classRecord(const NSObject& object) {
        const std::string name = archivedName(object.className());
        if (auto found = classUIDs.find(name); found != classUIDs.end())
            return found->second;
        plist_t nameNode = storedString(name);
        plist_t classes = plist_new_array();
        try {
            for (const std::string& each : object.classHierarchy())
                plist_array_append_item(classes, storedString(archivedName(each)));
        } catch (...) {
            plist_free(nameNode);
            plist_free(classes);
            throw;
        }
        plist_t record = plist_new_dict();
        plist_dict_set_item(record, "$classname", nameNode);
        plist_dict_set_item(record, "$classes", classes);
        const uint64_t uid = objects.size();
        objects.push_back(record);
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
    if (auto found = state.uids.find(object.get()); found != state.uids.end())
        return found->second;
    state.keepAlive.push_back(object);

    if (auto string = dynamic_cast<const NSString*>(object.get())) {
        // Equal strings share one entry, as the platform's constant strings do.
        if (auto found = state.stringUIDs.find(string->value()); found != state.stringUIDs.end()) {
            state.uids[object.get()] = found->second;
            return found->second;
        }
        plist_t node = storedString(string->value());
        const uint64_t uid = state.objects.size();
        state.objects.push_back(node);
        state.uids[object.get()] = uid;
        state.stringUIDs[string->value()] = uid;
        return uid;
    }

    const uint64_t uid = state.objects.size();
    state.objects.push_back(nullptr);
    state.uids[object.get()] = uid;
    plist_t node = nullptr;
    if (auto number = dynamic_cast<const NSNumber*>(object.get())) {
        switch (number->kind()) {
        case NSNumber::Kind::Bool:
            node = plist_new_bool(number->boolValue());
            break;
        case NSNumber::Kind::Integer:
            // No signed constructor: the two's complement bits are what a binary plist stores anyway.
            node = plist_new_uint(static_cast<uint64_t>(number->longLongValue()));
            break;
        case NSNumber::Kind::Float:
        case NSNumber::Kind::Double:
            node = plist_new_real(number->doubleValue());
            break;
        }
    } else if (auto data = dynamic_cast<const NSData*>(object.get())) {
        node = plist_new_data(reinterpret_cast<const char*>(data->bytes().data()), data->length());
    } else {
        plist_t dictionary = plist_new_dict();
        plist_t outer = state.container;
        state.container = dictionary;
        try {
            object->encodeWithCoder(*this);
        } catch (...) {
            state.container = outer;
            plist_free(dictionary);
            throw;
        }
        state.container = outer;
        plist_dict_set_item(dictionary, "$class", plist_new_uid(state.classRecord(*object)));
        node = dictionary;
    }
    state.objects[uid] = node;
    return uid;
}

void NSKeyedArchiver::encodeObject(const NSObjectPtr& object, const std::string& key) {
    checkOpen();
    plist_t container = state_->container;
    const uint64_t uid = encodeReferenced(object);
    setItem(container, key, plist_new_uid(uid));
}

void NSKeyedArchiver::encodeConditionalObject(const NSObjectPtr& object, const std::string& key) {
    checkOpen();
    const std::string escaped = storedKey(key);
    uint64_t uid = 0;
    if (object) {
        if (auto found = state_->uids.find(object.get()); found != state_->uids.end())
            uid = found->second;
        else // decided in finishEncoding, once it is known whether anything encodes the object
            state_->conditionals.push_back({state_->container, escaped, object});
    }
    plist_dict_set_item(state_->container, escaped.c_str(), plist_new_uid(uid));
}

void NSKeyedArchiver::encodeObjectArray(const std::vector<NSObjectPtr>& objects, const std::string& key) {
    checkOpen();
    plist_t container = state_->container;
    plist_t array = plist_new_array();
    try {
        for (const NSObjectPtr& object : objects) {
            if (!object)
                NSException::raise(NSInvalidArchiveOperationException,
                                   "a collection under '" + key + "' holds a null element");
            plist_array_append_item(array, plist_new_uid(encodeReferenced(object)));
        }
    } catch (...) {
        plist_free(array);
        throw;
    }
    setItem(container, key, array);
}

void NSKeyedArchiver::encodeBool(bool value, const std::string& key) {
    checkOpen();
    setItem(state_->container, key, plist_new_bool(value));
}

void NSKeyedArchiver::encodeInt32(int32_t value, const std::string& key) { encodeInt64(value, key); }

void NSKeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
    checkOpen();
    setItem(state_->container, key, plist_new_uint(static_cast<uint64_t>(value)));
}

void NSKeyedArchiver::encodeFloat(float value, const std::string& key) { encodeDouble(value, key); }

void NSKeyedArchiver::encodeDouble(double value, const std::string& key) {
    checkOpen();
    setItem(state_->container, key, plist_new_real(value));
}

void NSKeyedArchiver::encodeBytes(const void* bytes, std::size_t length, const std::string& key) {
    checkOpen();
    YK_PARAMETER_ASSERT(bytes != nullptr || length == 0);
    setItem(state_->container, key, plist_new_data(static_cast<const char*>(bytes), length));
}

std::vector<uint8_t> NSKeyedArchiver::finishEncoding(bool xml) {
    checkOpen();
    state_->finished = true;
    for (const auto& pending : state_->conditionals)
        if (auto found = state_->uids.find(pending.object.get()); found != state_->uids.end())
            plist_dict_set_item(pending.dictionary, pending.key.c_str(), plist_new_uid(found->second));

    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$version", plist_new_uint(NSKeyedArchiveFormat::version));
    plist_dict_set_item(archive, "$archiver", plist_new_string(NSKeyedArchiveFormat::archiverName));
    plist_dict_set_item(archive, "$top", state_->top);
    state_->top = nullptr;
    plist_t objects = plist_new_array();
    for (plist_t& node : state_->objects) {
        plist_array_append_item(objects, node);
        node = nullptr;
    }
    plist_dict_set_item(archive, "$objects", objects);

    char* bytes = nullptr;
    uint32_t length = 0;
    if (xml)
        plist_to_xml(archive, &bytes, &length);
    else
        plist_to_bin(archive, &bytes, &length);
    plist_free(archive);
    if (!bytes)
        NSException::raise(NSInvalidArchiveOperationException, "the property list could not be written");
    std::vector<uint8_t> result(bytes, bytes + length);
    if (xml)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    return result;
}

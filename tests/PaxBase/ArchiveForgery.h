#pragma once
// Helpers for archive tests: round trips through the real keyed archiver, archives with hand-picked keys
// (to feed readers malformed or older data), and a coder that is not keyed.
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"

#include <functional>
#include <memory>
#include <string>

/// Writes whatever keys the test gives it; archived under another class's name it forges that class's archive.
class ForgedObject : public NSObject {
public:
    NS_OBJECT_CLASS(ForgedObject, NSObject)
    std::function<void(NSCoder&)> write;
    void encodeWithCoder(NSCoder& coder) const override { write(coder); }
};

/// An archive whose root claims to be `className` and holds the keys `write` puts there.
inline std::vector<uint8_t> forgeArchive(const std::string& className, std::function<void(NSCoder&)> write) {
    auto object = std::make_shared<ForgedObject>();
    object->write = std::move(write);
    NSKeyedArchiver archiver;
    archiver.setClassNameForClass(className, "ForgedObject");
    archiver.encodeObject(object, "root");
    return archiver.finishEncoding();
}

template <class T> std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object) {
    return NSKeyedUnarchiver::unarchiveObjectOfClassWithData<T>(NSKeyedArchiver::archivedDataWithRootObject(object));
}

/// A coder of the older sequential kind, as far as `allowsKeyedCoding` tells.
class SequentialCoderStub : public NSCoder {
public:
    bool allowsKeyedCoding() const override { return false; }
};

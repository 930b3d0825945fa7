/*
 * Holds the empty defaults of the root class and one process-wide table that maps archived class
 * names to a factory and a version. The table fills itself with the Foundation classes when first
 * used; later registrations add to it or replace entries. Registering and both lookups go through
 * the same accessor and take the same mutex.
 */
#include "NSObject.h"

#include "NSArray.h"
#include "NSColor.h"
#include "NSData.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSNumber.h"
#include "NSSet.h"
#include "NSString.h"
#include "NSValue.h"

#include <map>
#include <mutex>

NSObject::~NSObject() = default;

void NSObject::encodeWithCoder(NSCoder&) const {}

void NSObject::initWithCoder(NSCoder&) {}

namespace {
struct ClassEntry {
    NSClassRegistry::Factory factory;
    int version = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, ClassEntry> classes;

    // Takes no lock: it is called from the constructor, which the language runs once, before
    // another thread can get the instance.
    template <class T> void add(const char* name, int version = 0) {
        classes[name] = {[] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); }, version};
    }

    Registry() {
        // The value classes, with the mutable names other archives use for them. The versions are those
        // sequential archives carry for these classes.
        add<NSObject>("NSObject");
        add<NSString>("NSString", 1);
        add<NSString>("NSMutableString", 1);
        add<NSNumber>("NSNumber");
        add<NSValue>("NSValue");
        add<NSData>("NSData");
        add<NSData>("NSMutableData");
        add<NSArray>("NSArray");
        add<NSArray>("NSMutableArray");
        add<NSSet>("NSSet");
        add<NSSet>("NSMutableSet");
        add<NSDictionary>("NSDictionary");
        add<NSDictionary>("NSMutableDictionary");
        add<NSMapTable>("NSMapTable");
        add<NSDate>("NSDate");
        add<NSColor>("NSColor");
    }
};

Registry& registry() {
    // Built on the first call, so a registration made during static initialisation of another
    // source file finds a filled table whatever the initialisation order.
    static Registry instance;
    return instance;
}
} // namespace

void NSClassRegistry::registerClass(const std::string& className, Factory factory, int version) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Replaces factory and version together: registering "NSString" again with the default version
    // turns its 1 into 0.
    r.classes[className] = {std::move(factory), version};
}

NSClassRegistry::Factory NSClassRegistry::factoryForClassName(const std::string& className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.classes.find(className);
    // Returns a copy, so the caller runs the factory after the lock is released.
    return found == r.classes.end() ? Factory{} : found->second.factory;
}

int NSClassRegistry::versionForClassName(const std::string& className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.classes.find(className);
    // 0 also stands for classes registered without a version, so it does not tell whether a name
    // is known.
    return found == r.classes.end() ? 0 : found->second.version;
}

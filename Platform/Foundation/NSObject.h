#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NSCoder;

/// Root of every class that archives itself. Objects are held by std::shared_ptr; an archive keeps the identity
/// of a shared_ptr target (one object referenced twice is stored once and read back as one object).
///
/// Decoding is two-phase: the unarchiver asks the class registry for a fresh object of the archived class name,
/// registers it (so references back to it, also from inside its own keys, resolve to it), then calls
/// `initWithCoder`. A back-reference to an object still being decoded therefore points at an object whose
/// `initWithCoder` has not finished: keep such references non-owning (plain pointer or std::weak_ptr).
class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    virtual ~NSObject();

    /// The class name written to archives and used to find the factory on reading.
    virtual std::string className() const { return "NSObject"; }
    /// The archived class chain, most derived first, ending in "NSObject" (written as "$classes").
    virtual std::vector<std::string> classHierarchy() const { return {"NSObject"}; }

    /// Writes the object's state; the default writes nothing.
    virtual void encodeWithCoder(NSCoder& coder) const;
    /// Reads the object's state into a freshly made object; the default reads nothing.
    virtual void initWithCoder(NSCoder& coder);

    /// True for the collection classes (arrays, dictionaries, sets). Collections own their elements, so an
    /// archive in which a collection still being read is reached again through collections only (it contains
    /// itself) is refused instead of building a shared_ptr cycle that would never be freed.
    virtual bool isCollection() const { return false; }
};

using NSObjectPtr = std::shared_ptr<NSObject>;

/// Declares className() and classHierarchy() of an archivable class derived from `Super`.
#define NS_OBJECT_CLASS(Name, Super)                                                                             \
    std::string className() const override { return #Name; }                                                     \
    std::vector<std::string> classHierarchy() const override {                                                   \
        auto chain = Super::classHierarchy();                                                                    \
        chain.insert(chain.begin(), #Name);                                                                      \
        return chain;                                                                                            \
    }

/// Process-wide table from archived class names to factories and class versions (the version is what a
/// sequential archive stores for the class). The Foundation value classes are always present. Thread-safe.
class NSClassRegistry {
public:
    using Factory = std::function<NSObjectPtr()>;

    /// Registers (or replaces) the factory of `className`.
    static void registerClass(const std::string& className, Factory factory, int version = 0);
    template <class T> static void registerClass(const std::string& className, int version = 0) {
        registerClass(className, [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); }, version);
    }
    /// The factory of `className`, or an empty function when the name is unknown.
    static Factory factoryForClassName(const std::string& className);
    /// The registered version of `className`, 0 when unknown.
    static int versionForClassName(const std::string& className);
};

/// Registers a class at static initialisation: `static const NSClassRegistration<VLCurve> reg("VLCurve", 4);`.
/// A static library drops object files nothing refers to, so put the registration in the .cpp that also holds
/// the class's code, or call NSClassRegistry::registerClass from an explicit set-up function.
template <class T> struct NSClassRegistration {
    explicit NSClassRegistration(const char* className, int version = 0) {
        NSClassRegistry::registerClass<T>(className, version);
    }
};

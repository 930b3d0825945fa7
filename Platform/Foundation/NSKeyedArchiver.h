#pragma once
#include "NSCoder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// Writes an object graph as a keyed archive: a binary property list {"$archiver": "NSKeyedArchiver",
/// "$version": 100000, "$top": {"root": UID}, "$objects": ["$null", ...]}. Strings, numbers and data are stored
/// inline in "$objects"; every other object is a dictionary of its keys plus "$class", a UID of a class record
/// {"$classname", "$classes"}. Each object is written once however often it is referenced.
///
///     auto data = NSKeyedArchiver::archivedDataWithRootObject(document);
class NSKeyedArchiver : public NSCoder {
public:
    NSKeyedArchiver();
    ~NSKeyedArchiver() override;
    NSKeyedArchiver(const NSKeyedArchiver&) = delete;
    NSKeyedArchiver& operator=(const NSKeyedArchiver&) = delete;

    /// The whole archive of `root` (under the top-level key "root") as binary property-list bytes.
    static std::vector<uint8_t> archivedDataWithRootObject(const NSObjectPtr& root);

    /// Archives `object` under the class name `archivedName` instead of its own className().
    void setClassNameForClass(const std::string& archivedName, const std::string& className);

    /// Ends the archive (objects encoded only conditionally become null references) and returns the bytes.
    /// Top-level objects are added with encodeObject(object, key) before this call. Call once.
    std::vector<uint8_t> finishEncoding(bool xml = false);

    bool allowsKeyedCoding() const override { return true; }
    using NSCoder::encodeBytes;
    using NSCoder::encodeObject;
    using NSCoder::encodeConditionalObject;
    void encodeObject(const NSObjectPtr& object, const std::string& key) override;
    void encodeConditionalObject(const NSObjectPtr& object, const std::string& key) override;
    void encodeBool(bool value, const std::string& key) override;
    void encodeInt32(int32_t value, const std::string& key) override;
    void encodeInt64(int64_t value, const std::string& key) override;
    void encodeFloat(float value, const std::string& key) override;
    void encodeDouble(double value, const std::string& key) override;
    void encodeBytes(const void* bytes, std::size_t length, const std::string& key) override;
    /// Stored as an NSString would be, without making one.
    void encodeString(const std::string& value, const std::string& key) override;
    /// An array of references under one key (the "NS.objects" form of collections); elements may not be null.
    void encodeObjectArray(const std::vector<NSObjectPtr>& objects, const std::string& key);

private:
    struct State;
    /// Writes the object (once) and answers its UID.
    uint64_t encodeReferenced(const NSObjectPtr& object);
    /// Raises once finishEncoding has run: the keys' containers belong to the finished archive then.
    void checkOpen() const;
    std::unique_ptr<State> state_;
};

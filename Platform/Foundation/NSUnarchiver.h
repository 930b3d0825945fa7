#pragma once
#include "NSCoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Reads sequential (typed-stream) archives, of either byte order: the document package's version file and
/// the data archive of the oldest documents. Objects are made by the factory registered for their class
/// name (after the mappings set with setClass) and registered before their `initWithCoder` runs, so cycles
/// resolve; `versionForClassName` answers the class versions the stream carries.
///
/// Nothing in the data is trusted: truncation, unknown tags, references out of range, values of another type
/// than the reader asks for, counts beyond what the data can hold, objects whose contents are not read to
/// their end and unknown classes raise NSInvalidUnarchiveOperationException.
class NSUnarchiver : public NSCoder {
public:
    explicit NSUnarchiver(const std::vector<uint8_t>& data);
    ~NSUnarchiver() override;
    NSUnarchiver(const NSUnarchiver&) = delete;
    NSUnarchiver& operator=(const NSUnarchiver&) = delete;

    /// The first object of the archive.
    static NSObjectPtr unarchiveObjectWithData(const std::vector<uint8_t>& data);

    /// Objects archived as `archivedName` are made by the factory of `className`.
    void setClass(const std::string& className, const std::string& archivedName);
    /// True when every byte was read.
    bool isAtEnd() const;

    bool allowsKeyedCoding() const override { return false; }
    using NSCoder::decodeObject;
    NSObjectPtr decodeObject() override;
    void decodeValueOfObjCType(const char* type, void* address, std::size_t size) override;
    void decodeArrayOfObjCType(const char* type, std::size_t count, void* address, std::size_t size) override;
    int versionForClassName(const std::string& className) const override;
    /// Reads and drops what is left of the contents of the object being decoded: its value groups up to the
    /// object's end, objects among them decoded and registered as usual so later references to them resolve.
    /// For a stand-in that reads an object of a class whose contents the program cannot interpret. Raises like
    /// every read on damaged data.
    void skipObjectContents();

private:
    struct State;
    /// An object after its group type: nil, a reference, or a new object with its class chain and contents.
    NSObjectPtr decodeObjectAfterType();
    std::unique_ptr<State> state_;
};

#pragma once
#include "NSCoder.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Writes a sequential (typed-stream) archive: the older, unkeyed form the platform's NSArchiver writes, used
/// for the document package's version file. The Foundation value classes (strings, numbers, data, arrays,
/// dictionaries, sets, dates, colours) are written in the platform's own forms; other classes write themselves with
/// the unkeyed calls (encodeObject, encodeValueOfObjCType...) and carry their registered class version.
///
///     auto bytes = NSArchiver::archivedDataWithRootObject(NSNumber::numberWithInt(5));
class NSArchiver : public NSCoder {
public:
    NSArchiver();
    ~NSArchiver() override;
    NSArchiver(const NSArchiver&) = delete;
    NSArchiver& operator=(const NSArchiver&) = delete;

    static std::vector<uint8_t> archivedDataWithRootObject(const NSObjectPtr& root);

    /// Writes the graph of `root`. Runs the graph twice: once to learn which objects are encoded
    /// unconditionally, then to write (objects encoded only conditionally are written as nil).
    void encodeRootObject(const NSObjectPtr& root);
    /// The bytes written so far.
    const std::vector<uint8_t>& archiverData() const;

    bool allowsKeyedCoding() const override { return false; }
    using NSCoder::encodeObject;
    using NSCoder::encodeConditionalObject;
    void encodeObject(const NSObjectPtr& object) override;
    void encodeConditionalObject(const NSObjectPtr& object) override;
    void encodeValueOfObjCType(const char* type, const void* address) override;
    void encodeArrayOfObjCType(const char* type, std::size_t count, const void* address) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

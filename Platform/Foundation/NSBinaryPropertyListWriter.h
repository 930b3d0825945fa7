#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

/// Writes a binary property list ("bplist00") in time proportional to its size: a keyed archive of hundreds of
/// thousands of objects is written in a fraction of a second.
///
/// Objects are added children first and answered by reference; a container lists references to objects added
/// before it, so the list can never contain itself. Equal scalars (strings, numbers, dates, data, UIDs) are
/// stored once however often they are added. Strings are stored as ASCII when every character is, else as
/// UTF-16, so every reader keeps non-ASCII text and NUL characters.
///
///     NSBinaryPropertyListWriter writer;
///     auto key = writer.string("name");
///     auto value = writer.integer(-3);
///     auto bytes = writer.bytes(writer.dictionary({&key, 1}, {&value, 1}));
///
/// Misuse (a reference that does not exist yet, a key that is not a string, a key twice in one dictionary,
/// text that is not UTF-8, a UID above 2^32 - 1) raises NSInvalidArgumentException.
class NSBinaryPropertyListWriter {
public:
    using Reference = std::uint32_t;

    Reference boolean(bool value);
    /// Negative values are stored in eight bytes, two's complement, as every reader expects.
    Reference integer(std::int64_t value);
    /// Values above INT64_MAX take the sixteen-byte form, which readers of signed eight-byte integers read
    /// as the positive value.
    Reference unsignedInteger(std::uint64_t value);
    Reference real(double value);
    /// Seconds since 2001-01-01 00:00:00 UTC.
    Reference date(double secondsSinceReferenceDate);
    Reference string(std::string_view utf8);
    Reference data(std::span<const std::uint8_t> bytes);
    /// An archive's object reference.
    Reference uid(std::uint64_t value);
    Reference array(std::span<const Reference> items);
    /// Keys must be strings, each at most once.
    Reference dictionary(std::span<const Reference> keys, std::span<const Reference> values);
    /// Replaces the value at `position` (the order the dictionary was given its keys in) by a scalar.
    void replaceDictionaryValue(Reference dictionary, std::size_t position, Reference scalar);

    std::size_t count() const { return objects_.size(); }

    /// The whole property list with `top` as its root.
    std::vector<std::uint8_t> bytes(Reference top) const;

private:
    enum class Kind : std::uint8_t { Scalar, String, Array, Dictionary };
    struct Object {
        std::uint64_t start;  // in scalars_ (its encoded bytes) or references_ (keys then values)
        std::uint32_t length; // encoded bytes of a scalar, entries of a container
        Kind kind;
    };

    /// Stores an encoded scalar, or answers the equal one stored before.
    Reference intern(const std::uint8_t* encoded, std::size_t length, Kind kind);
    /// The same for the scalar encoded at the end of scalars_ from `start` on, dropped there if not new.
    Reference internTail(std::size_t start, Kind kind);
    std::size_t probe(const std::uint8_t* encoded, std::size_t length, std::uint32_t hash, bool& found) const;
    Reference store(std::size_t slot, std::uint32_t hash, std::size_t start, std::size_t length, Kind kind);
    Reference add(Object object);
    void checkReference(Reference reference) const;
    void rehash();

    std::vector<Object> objects_;
    std::vector<std::uint8_t> scalars_;
    std::vector<Reference> references_;
    std::vector<std::uint64_t> table_; // open addressing: upper half a hash tag, lower half reference + 1
    std::size_t scalarCount_ = 0;
    std::vector<std::uint32_t> keyStamps_; // per object: the last dictionary that used it as a key
    // UIDs are numbered densely from 0 in an archive: the reference + 1 of each stored UID by its value, so that
    // the many references of a large archive are found without probing the table. Larger values go through it.
    static constexpr std::uint64_t directUIDLimit = std::uint64_t(1) << 22;
    std::vector<Reference> uidReferences_;
    std::uint32_t dictionaryStamp_ = 0;
};

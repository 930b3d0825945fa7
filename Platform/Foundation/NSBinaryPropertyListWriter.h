#pragma once
#include "YKMappedTableAllocator.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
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

    std::size_t count() const { return count_; }

    /// The whole property list with `top` as its root.
    std::vector<std::uint8_t> bytes(Reference top) const;

private:
    enum class Kind : std::uint8_t { Scalar, String, Array, Dictionary };
    struct Object {
        union {
            const std::uint8_t* encoded; // a scalar's bytes as written
            Reference* references;       // a container's entries: keys then values
        };
        std::uint32_t length; // encoded bytes of a scalar, entries of a container
        Kind kind;
    };

    /// Storage in blocks that never move once allocated: growing never copies what was stored, and a large
    /// property list takes about its own size instead of twice it while a vector doubles. Blocks start at 4 KiB
    /// and double up to 2 MiB, so a small list stays small. Each stretch handed out is contiguous; one larger
    /// than the next block gets a block of its own size.
    template <typename T> class Blocks {
    public:
        Blocks() = default;
        Blocks(const Blocks&) = delete;
        Blocks& operator=(const Blocks&) = delete;
        ~Blocks() {
            for (const Block& block : blocks_)
                YKHugeTableAllocator<T>().deallocate(block.items, block.count);
        }
        /// Room for `count` items, contiguous; stays unused until commit.
        T* room(std::size_t count);
        void commit(std::size_t count) { next_ += count; }
        /// The `index`th item committed, when only room(1) was ever asked for (every block then is full).
        T& operator[](std::size_t index) const;
        /// How many items follow the `index`th one in its block, itself included (the same condition).
        std::size_t runFrom(std::size_t index) const;

    private:
        static constexpr std::size_t firstItems = 4096 / sizeof(T);
        static constexpr unsigned doublings = 9; // 4 KiB << 9 = 2 MiB
        static constexpr std::size_t largestItems = firstItems << doublings;
        static constexpr std::size_t growingItems = largestItems - firstItems; // in the blocks before the largest
        struct Block {
            T* items;
            std::size_t count;
        };
        std::pair<std::size_t, std::size_t> locate(std::size_t index) const;
        std::vector<Block> blocks_;
        T* next_ = nullptr;
        T* end_ = nullptr;
    };

    /// Stores the scalar just encoded at scalars_.room(length), or answers the equal one stored before (and the
    /// encoded bytes stay uncommitted).
    Reference intern(const std::uint8_t* encoded, std::size_t length, Kind kind);
    /// The same for a scalar encoded elsewhere: copied in when it is new.
    Reference internCopy(const std::uint8_t* encoded, std::size_t length, Kind kind);
    /// Room in scalars_ for a length-prefixed scalar (a string or data) with its marker written; refuses one whose
    /// encoded length does not fit in 32 bits.
    struct MarkedRoom {
        std::uint8_t* start;
        std::uint8_t* payload;
        std::size_t length; // marker and payload
    };
    MarkedRoom markedRoom(std::uint8_t type, std::uint64_t count, std::uint64_t payloadBytes);
    std::size_t probe(const std::uint8_t* encoded, std::size_t length, std::uint32_t hash, bool& found) const;
    Reference add(const Object& object);
    const Object& object(Reference reference) const { return objects_[reference]; }
    void checkReference(Reference reference) const;
    template <typename F> void forEachObject(F each) const;
    void checkKeys(std::span<const Reference> keys);
    void rehash();

    Blocks<Object> objects_;
    std::size_t count_ = 0;
    Blocks<std::uint8_t> scalars_;
    Blocks<Reference> references_;
    // Open addressing: upper half a hash tag, lower half reference + 1.
    std::vector<std::uint64_t, YKHugeTableAllocator<std::uint64_t>> table_;
    std::size_t scalarCount_ = 0;
    std::vector<Reference> sortedKeys_; // scratch for finding a key given twice in a large dictionary
    // UIDs are numbered densely from 0 in an archive: the reference + 1 of each stored UID by its value, so that
    // the many references of a large archive are found without probing the table. Larger values go through it.
    static constexpr std::uint64_t directUIDLimit = std::uint64_t(1) << 22;
    std::vector<Reference, YKHugeTableAllocator<Reference>> uidReferences_;
};

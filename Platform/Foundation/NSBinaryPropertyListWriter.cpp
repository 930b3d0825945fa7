/*
 * Builds a binary property list from the leaves up. Scalars are encoded when they are added,
 * containers store references to objects added before them, and bytes lays everything out at the
 * end. Each adding method returns a reference, which is the object's position in the order of
 * adding, and the output keeps that order. A scalar is first built in uncommitted room and looked
 * up; only a new one is committed, so an equal value gets the earlier reference. Storage grows in
 * blocks that stay in place, which lets objects keep plain pointers into it. Misuse raises
 * NSInvalidArgumentException.
 */
#include "NSBinaryPropertyListWriter.h"

#include "NSException.h"
#include "NSUTF8Decoding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace {
// Object markers: the type in the upper four bits.
constexpr std::uint8_t markerFalse = 0x08, markerTrue = 0x09, markerInteger = 0x10, markerReal = 0x20,
                       markerDate = 0x30, markerData = 0x40, markerASCII = 0x50, markerUTF16 = 0x60,
                       markerUID = 0x80, markerArray = 0xa0, markerDictionary = 0xd0;

[[noreturn]] void misuse(const std::string& reason) { NSException::raise(NSInvalidArgumentException, reason); }

// The fewest of 1, 2, 4 or 8 bytes that hold `value`: the widths every reader takes for integers, references
// and offsets.
unsigned widthFor(std::uint64_t value) {
    if (value <= 0xff)
        return 1;
    if (value <= 0xffff)
        return 2;
    if (value <= 0xffffffffu)
        return 4;
    return 8;
}

// Exact because the widths are powers of two: 1, 2, 4 and 8 give 0, 1, 2 and 3, the form in which
// integer markers hold them.
unsigned log2Width(unsigned width) { return static_cast<unsigned>(std::countr_zero(width)); }

// Highest byte first. Bytes of the value above the width are dropped, so the caller picks a width
// that holds it.
void putBig(std::uint8_t* out, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// The marker of a length-prefixed object: counts of 15 and more follow as an integer object.
std::size_t markerSize(std::uint64_t count) { return count < 15 ? 1 : 2 + widthFor(count); }

// Must write exactly markerSize(count) bytes, as room and offsets are computed from that. Data of
// 14 bytes starts with 4e; 20 bytes give 4f 10 14, and 300 bytes give 4f 11 01 2c.
std::uint8_t* putMarker(std::uint8_t* out, std::uint8_t type, std::uint64_t count) {
    if (count < 15) {
        *out = static_cast<std::uint8_t>(type | count);
        return out + 1;
    }
    const unsigned width = widthFor(count);
    out[0] = static_cast<std::uint8_t>(type | 0x0f);
    out[1] = static_cast<std::uint8_t>(markerInteger | log2Width(width));
    putBig(out + 2, count, width);
    return out + 2 + width;
}

// 64-bit multiply-and-fold over eight bytes at a time: scalars are mostly short keys and small numbers.
std::uint32_t hashBytes(const std::uint8_t* bytes, std::size_t length) {
    // The length goes into the seed, so that a short tail and the same tail with zero bytes after
    // it start from different states.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ length;
    auto mix = [&](std::uint64_t word) {
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 29;
    };
    for (; length >= 8; bytes += 8, length -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        mix(word);
    }
    if (length) {
        // The last one to seven bytes are padded with zeros to a full word. The word depends on
        // the machine's byte order, which does no harm: the hash only picks table slots and is not
        // written out.
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, length);
        mix(word);
    }
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h);
}

// The UTF-16 code units of well-formed UTF-8 text (no overlong forms, no surrogates, nothing above U+10FFFF),
// or -1 when the text is not such.
std::int64_t utf16Length(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    std::int64_t units = 0;
    while (p < end) {
        const std::int32_t code = NSDecodeUTF8CodePoint(p, end);
        // A negative code reports malformed text. The decoder moves p forward itself, which is
        // what ends this loop.
        if (code < 0)
            return -1;
        units += code >= 0x10000 ? 2 : 1;
    }
    return units;
}

// Writes well-formed UTF-8 text (checked by utf16Length) as big-endian UTF-16.
void putUTF16(std::uint8_t* out, std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    auto unit = [&](std::uint32_t u) {
        *out++ = static_cast<std::uint8_t>(u >> 8);
        *out++ = static_cast<std::uint8_t>(u);
    };
    while (p < end) {
        // Checked by utf16Length first: every code point decodes.
        auto code = static_cast<std::uint32_t>(NSDecodeUTF8CodePoint(p, end));
        // Code points above U+FFFF become a surrogate pair. For U+1F600 the remainder is 0xf600,
        // whose upper bits 0x3d and lower bits 0x200 give d8 3d de 00.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xd800 | (code >> 10));
            unit(0xdc00 | (code & 0x3ff));
        } else {
            unit(code);
        }
    }
}

// Dictionaries up to this many keys are checked for a repeated key pair by pair, larger ones by sorting.
constexpr std::size_t pairwiseKeyCheckLimit = 16;
} // namespace

// Returns space for count items in a row without taking it: until commit, the next call may return
// the same place. That is how a duplicate scalar leaves no trace. When the current block is too
// short, its tail stays unused and a new block starts.
template <typename T> T* NSBinaryPropertyListWriter::Blocks<T>::room(std::size_t count) {
    if (static_cast<std::size_t>(end_ - next_) >= count)
        return next_;
    // Left as it comes: every item is written before it is committed.
    const std::size_t next = firstItems << std::min<std::size_t>(blocks_.size(), doublings);
    const std::size_t size = std::max(count, next);
    // Reserved before the allocation, so that push_back cannot throw and lose the new items.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back({YKHugeTableAllocator<T>().allocate(size), size});
    next_ = blocks_.back().items;
    end_ = next_ + size;
    return next_;
}

// The block and the place in it: blocks 0 to 8 hold firstItems << k items each, those after largestItems.
template <typename T>
std::pair<std::size_t, std::size_t> NSBinaryPropertyListWriter::Blocks<T>::locate(std::size_t index) const {
    // Valid only for blocks of the regular sizes that are filled without gaps, as objects_ is,
    // being extended one item at a time. With F for firstItems, index 3F gives 3F / F + 1 = 4, of
    // bit width 3, hence block 2; the blocks before it hold 3F items, so the place is 0.
    if (index < growingItems) {
        const auto block = static_cast<std::size_t>(std::bit_width(index / firstItems + 1) - 1);
        return {block, index - firstItems * ((std::size_t(1) << block) - 1)};
    }
    const std::size_t past = index - growingItems;
    return {doublings + past / largestItems, past % largestItems};
}

template <typename T> T& NSBinaryPropertyListWriter::Blocks<T>::operator[](std::size_t index) const {
    const auto [block, at] = locate(index);
    return blocks_[block].items[at];
}

// Counts to the end of the block's capacity, including places not yet filled, so the caller must
// also stop at its own item count.
template <typename T> std::size_t NSBinaryPropertyListWriter::Blocks<T>::runFrom(std::size_t index) const {
    const auto [block, at] = locate(index);
    return blocks_[block].count - at;
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::add(const Object& object) {
    // References are 32 bits here and in every table of the readers; "reference + 1" must fit too.
    if (count_ >= std::numeric_limits<Reference>::max() - 1)
        misuse("a property list holds at most 4,294,967,293 objects");
    *objects_.room(1) = object;
    objects_.commit(1);
    return static_cast<Reference>(count_++);
}

// Entries carry their full hash, so they move without a look at the scalars. The capacity stays a
// power of two, which the mask needs. A hash of 5125 sits at slot 5 of 1024 and at slot 1029 of
// 2048.
void NSBinaryPropertyListWriter::rehash() {
    const std::size_t capacity = table_.empty() ? 1024 : table_.size() * 2;
    decltype(table_) table(capacity, 0);
    for (std::uint64_t entry : table_) {
        // Zero marks a free slot; used entries cannot be zero, because they hold the reference
        // plus one.
        if (!entry)
            continue;
        std::size_t slot = (entry >> 32) & (capacity - 1);
        while (table[slot])
            slot = (slot + 1) & (capacity - 1);
        table[slot] = entry;
    }
    table_ = std::move(table);
}

// Probes for an equal scalar: its slot when found, else the free slot where the new one goes.
std::size_t NSBinaryPropertyListWriter::probe(const std::uint8_t* encoded, std::size_t length, std::uint32_t hash,
                                              bool& found) const {
    // Needs a table with at least one free slot, or the loop for an absent scalar would not end.
    // intern sees to that by growing the table first.
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    for (; table_[slot]; slot = (slot + 1) & mask) {
        const std::uint64_t entry = table_[slot];
        // Comparing hashes first spares most visits to the stored object. Equal hashes prove
        // nothing, so length and bytes decide below. The bytes include the marker, which keeps the
        // integer 1, the real 1.0 and the string "1" apart.
        if ((entry >> 32) != hash)
            continue;
        const Object& stored = object(static_cast<Reference>((entry & 0xffffffffu) - 1));
        if (stored.length == length && std::memcmp(stored.encoded, encoded, length) == 0) {
            found = true;
            return slot;
        }
    }
    found = false;
    return slot;
}

// The encoded bytes must lie at the start of uncommitted room in scalars_, since a new object
// keeps this pointer and the commit below claims that room. Growth comes before the probe, because
// a rehash would make the slot stale. With 1024 slots, the 641st scalar triggers it: 641 * 8 =
// 5128 is above 5120.
NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::intern(const std::uint8_t* encoded,
                                                                         std::size_t length, Kind kind) {
    // The table is kept at most five-eighths full: short probes, in a table half the size of a half-full one.
    if ((scalarCount_ + 1) * 8 > table_.size() * 5)
        rehash();
    const std::uint32_t hash = hashBytes(encoded, length);
    bool found;
    const std::size_t slot = probe(encoded, length, hash, found);
    // The room is left uncommitted here, so the next scalar overwrites the duplicate.
    if (found)
        return static_cast<Reference>((table_[slot] & 0xffffffffu) - 1);
    Object stored;
    stored.encoded = encoded;
    stored.length = static_cast<std::uint32_t>(length);
    stored.kind = kind;
    const Reference reference = add(stored);
    // Committed only after add has succeeded; if add raises, the room and the table are as before.
    scalars_.commit(length);
    table_[slot] = std::uint64_t(hash) << 32 | (std::uint64_t(reference) + 1);
    ++scalarCount_;
    return reference;
}

// Gives one stretch for marker and payload, with the marker already written. The caller fills the
// payload and passes start and length to intern before asking for other scalar room.
NSBinaryPropertyListWriter::MarkedRoom NSBinaryPropertyListWriter::markedRoom(std::uint8_t type, std::uint64_t count,
                                                                             std::uint64_t payloadBytes) {
    // A scalar's encoded bytes are counted in 32 bits.
    const std::uint64_t length = markerSize(count) + payloadBytes;
    if (length > std::numeric_limits<std::uint32_t>::max())
        misuse("a property-list value of " + std::to_string(length) + " bytes is too large");
    std::uint8_t* start = scalars_.room(length);
    return {start, putMarker(start, type, count), static_cast<std::size_t>(length)};
}

// For encodings built in a local array: they are copied into the block, because a stored object
// keeps the pointer beyond the call.
NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::internCopy(const std::uint8_t* encoded,
                                                                             std::size_t length, Kind kind) {
    std::uint8_t* room = scalars_.room(length);
    std::memcpy(room, encoded, length);
    return intern(room, length, kind);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::boolean(bool value) {
    const std::uint8_t encoded = value ? markerTrue : markerFalse;
    return internCopy(&encoded, 1, Kind::Scalar);
}

// Negative numbers take the full eight bytes, as the shorter widths are read as unsigned. -1
// becomes 13 followed by eight ff bytes.
NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::integer(std::int64_t value) {
    if (value >= 0)
        return unsignedInteger(static_cast<std::uint64_t>(value));
    std::uint8_t encoded[9] = {markerInteger | 3};
    putBig(encoded + 1, static_cast<std::uint64_t>(value), 8);
    return internCopy(encoded, sizeof encoded, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::unsignedInteger(std::uint64_t value) {
    std::uint8_t encoded[17] = {};
    // The eight-byte form is read as signed, so values from 2 to the power 63 need sixteen bytes:
    // marker 14, eight zero bytes from the initialiser, then the value.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        encoded[0] = markerInteger | 4;
        putBig(encoded + 9, value, 8);
        return internCopy(encoded, 17, Kind::Scalar);
    }
    // The shortest width gives each value one encoding, which lets equal numbers be found as equal
    // bytes. 300 becomes 11 01 2c.
    const unsigned width = widthFor(value);
    encoded[0] = static_cast<std::uint8_t>(markerInteger | log2Width(width));
    putBig(encoded + 1, value, width);
    return internCopy(encoded, 1 + width, Kind::Scalar);
}

// Compared by bits when interned, so 0.0 and -0.0 stay two objects. 1.5 becomes 23 3f f8 and six
// zero bytes.
NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::real(double value) {
    std::uint8_t encoded[9] = {markerReal | 3};
    putBig(encoded + 1, std::bit_cast<std::uint64_t>(value), 8);
    return internCopy(encoded, sizeof encoded, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::date(double secondsSinceReferenceDate) {
    std::uint8_t encoded[9] = {markerDate | 3};
    putBig(encoded + 1, std::bit_cast<std::uint64_t>(secondsSinceReferenceDate), 8);
    return internCopy(encoded, sizeof encoded, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::string(std::string_view utf8) {
    // ASCII without NUL as one byte a character; anything else as UTF-16, which every reader takes whole
    // (readers of the one-byte form stop at a NUL or refuse bytes above 0x7F).
    bool ascii = true;
    // One unsigned comparison covers both ends: NUL minus 1 wraps to a huge number, 0x7f gives
    // 0x7e and passes, 0x80 gives 0x7f and fails. An empty string stays ASCII.
    for (char c : utf8)
        if (static_cast<std::uint8_t>(c) - 1u >= 0x7fu) {
            ascii = false;
            break;
        }
    if (ascii) {
        const MarkedRoom room = markedRoom(markerASCII, utf8.size(), utf8.size());
        std::memcpy(room.payload, utf8.data(), utf8.size());
        return intern(room.start, room.length, Kind::String);
    }
    // Measured before any room is asked for, since the marker counts UTF-16 units and not bytes.
    // The two UTF-8 bytes c3 a9 are one unit and become 61 00 e9.
    const std::int64_t units = utf16Length(utf8);
    if (units < 0)
        misuse("a string of " + std::to_string(utf8.size()) + " bytes is not well-formed UTF-8");
    const auto count = static_cast<std::uint64_t>(units);
    const MarkedRoom room = markedRoom(markerUTF16, count, 2 * count);
    putUTF16(room.payload, utf8);
    return intern(room.start, room.length, Kind::String);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::data(std::span<const std::uint8_t> bytes) {
    const MarkedRoom room = markedRoom(markerData, bytes.size(), bytes.size());
    if (!bytes.empty())
        std::memcpy(room.payload, bytes.data(), bytes.size());
    return intern(room.start, room.length, Kind::Scalar);
}

// The marker's low bits hold the width minus one, unlike the power used for integers: UID 300
// becomes 81 01 2c. UIDs below directUIDLimit skip the hash table and are found by value in
// uidReferences_.
NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::uid(std::uint64_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        misuse("UID " + std::to_string(value) + " is above 4,294,967,295");
    const unsigned width = widthFor(value);
    std::uint8_t encoded[5] = {static_cast<std::uint8_t>(markerUID | (width - 1))};
    putBig(encoded + 1, value, width);
    if (value >= directUIDLimit)
        return internCopy(encoded, 1 + width, Kind::Scalar);
    // Grows to at least twice the old size, so UIDs that arrive in rising order do not cause a
    // copy each time.
    if (uidReferences_.size() <= value)
        uidReferences_.resize(std::max<std::size_t>(value + 1, 2 * uidReferences_.size()), 0);
    // Entries hold the reference plus one, so that 0 can mean a UID not yet added.
    if (const Reference known = uidReferences_[value])
        return known - 1;
    std::uint8_t* room = scalars_.room(1 + width);
    std::memcpy(room, encoded, 1 + width);
    Object stored;
    stored.encoded = room;
    stored.length = 1 + width;
    stored.kind = Kind::Scalar;
    const Reference reference = add(stored);
    scalars_.commit(1 + width);
    uidReferences_[value] = reference + 1;
    return reference;
}

// Since containers accept only references below the current count, they point back to earlier
// objects and cannot form a cycle.
void NSBinaryPropertyListWriter::checkReference(Reference reference) const {
    if (reference >= count_)
        misuse("property-list reference " + std::to_string(reference) + " names no object written before");
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::array(std::span<const Reference> items) {
    if (items.size() > std::numeric_limits<std::uint32_t>::max())
        misuse("an array of " + std::to_string(items.size()) + " items is too large");
    // The whole list is checked before anything is stored, so a bad reference leaves the writer
    // unchanged.
    for (Reference item : items)
        checkReference(item);
    // Containers are not compared with earlier ones: two equal arrays become two objects. As with
    // scalars, the room is committed after add, so a raise there claims nothing.
    Reference* stored = references_.room(items.size());
    std::copy(items.begin(), items.end(), stored);
    Object array;
    array.references = stored;
    array.length = static_cast<std::uint32_t>(items.size());
    array.kind = Kind::Array;
    const Reference reference = add(array);
    references_.commit(items.size());
    return reference;
}

// Readers disagree on a key given twice (the first or the last value wins): it is refused. Keys are stored once
// per text, so equal keys are equal references.
void NSBinaryPropertyListWriter::checkKeys(std::span<const Reference> keys) {
    for (Reference key : keys) {
        checkReference(key);
        if (object(key).kind != Kind::String)
            misuse("a dictionary key must be a string");
    }
    bool repeated = false;
    if (keys.size() <= pairwiseKeyCheckLimit) {
        // Each key is looked for among those before it, at most 120 comparisons for 16 keys.
        for (std::size_t i = 1; i < keys.size() && !repeated; ++i)
            repeated = std::find(keys.begin(), keys.begin() + i, keys[i]) != keys.begin() + i;
    } else {
        // Sorts a copy, because the entries keep the order the caller gave. Equal references then
        // stand side by side.
        sortedKeys_.assign(keys.begin(), keys.end());
        std::sort(sortedKeys_.begin(), sortedKeys_.end());
        repeated = std::adjacent_find(sortedKeys_.begin(), sortedKeys_.end()) != sortedKeys_.end();
    }
    if (repeated)
        misuse("a dictionary holds one key twice");
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::dictionary(std::span<const Reference> keys,
                                                                             std::span<const Reference> values) {
    if (keys.size() != values.size())
        misuse("a dictionary of " + std::to_string(keys.size()) + " keys and " + std::to_string(values.size()) +
               " values");
    if (keys.size() > std::numeric_limits<std::uint32_t>::max())
        misuse("a dictionary of " + std::to_string(keys.size()) + " entries is too large");
    checkKeys(keys);
    for (Reference value : values)
        checkReference(value);
    // All keys come first, then all values, in one stretch, while length counts entries. Keys 3, 5
    // with values 4, 6 are stored as 3 5 4 6.
    Reference* stored = references_.room(2 * keys.size());
    std::copy(values.begin(), values.end(), std::copy(keys.begin(), keys.end(), stored));
    Object dictionary;
    dictionary.references = stored;
    dictionary.length = static_cast<std::uint32_t>(keys.size());
    dictionary.kind = Kind::Dictionary;
    const Reference reference = add(dictionary);
    references_.commit(2 * keys.size());
    return reference;
}

// Lets a value be filled in after the dictionary was added; the scalar may be newer than the
// dictionary. The object it replaces stays in the list and is still written.
void NSBinaryPropertyListWriter::replaceDictionaryValue(Reference dictionary, std::size_t position, Reference scalar) {
    checkReference(dictionary);
    checkReference(scalar);
    const Object& stored = object(dictionary);
    if (stored.kind != Kind::Dictionary || position >= stored.length)
        misuse("no dictionary entry " + std::to_string(position) + " to replace");
    // Only a scalar: a container put there later could contain the dictionary itself.
    const Kind kind = object(scalar).kind;
    if (kind == Kind::Array || kind == Kind::Dictionary)
        misuse("a dictionary value is replaced only by a scalar");
    // Values start after the keys: in a dictionary of two entries, position 1 is item 2 + 1 = 3.
    stored.references[stored.length + position] = scalar;
}

// Visits objects in the order of their references. Locating once per block leaves a plain array
// walk inside it, and the limit by count_ keeps out places not yet filled.
template <typename F> void NSBinaryPropertyListWriter::forEachObject(F each) const {
    for (std::size_t done = 0; done < count_;) {
        const Object* block = &objects_[done];
        const std::size_t inBlock = std::min(objects_.runFrom(done), count_ - done);
        for (std::size_t i = 0; i < inBlock; ++i)
            each(block[i]);
        done += inBlock;
    }
}

// Two walks over the same objects: the first adds up sizes to fix the offset width and the total,
// the second writes. sizeOf must match what the second walk writes, byte for byte, or the offsets
// and the buffer size are wrong. Objects that top does not reach are written as well.
std::vector<std::uint8_t> NSBinaryPropertyListWriter::bytes(Reference top) const {
    checkReference(top);
    const std::uint64_t count = count_;
    // The check above guarantees at least one object, so count - 1 does not wrap. It is the
    // highest reference: 256 objects still need one byte, 257 need two.
    const unsigned referenceWidth = widthFor(count - 1);
    auto sizeOf = [&](const Object& object) -> std::uint64_t {
        switch (object.kind) {
        case Kind::Scalar:
        case Kind::String:
            return object.length;
        case Kind::Array:
            return markerSize(object.length) + std::uint64_t(object.length) * referenceWidth;
        case Kind::Dictionary:
            return markerSize(object.length) + std::uint64_t(object.length) * 2 * referenceWidth;
        }
        return 0;
    };

    static constexpr char magic[] = "bplist00";
    std::uint64_t offset = 8, lastOffset = 8;
    forEachObject([&](const Object& object) {
        lastOffset = offset;
        offset += sizeOf(object);
    });
    const std::uint64_t offsetTable = offset;
    // The start of the last object is the largest offset in the table, so it alone sets the width,
    // even when the table itself begins further on.
    const unsigned offsetWidth = widthFor(lastOffset);
    // A list of one boolean takes 42 bytes: 8 of magic, 1 of object, 1 of offset and 32 of
    // trailer.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(offsetTable + count * offsetWidth + 32));

    std::uint8_t* at = out.data();
    std::memcpy(at, magic, 8);
    at += 8;
    std::uint8_t* table = out.data() + offsetTable;
    forEachObject([&](const Object& object) {
        // The offset is recorded before the object moves the write position on.
        putBig(table, static_cast<std::uint64_t>(at - out.data()), offsetWidth);
        table += offsetWidth;
        if (object.kind == Kind::Scalar || object.kind == Kind::String) {
            std::memcpy(at, object.encoded, object.length);
            at += object.length;
            return;
        }
        const bool isDictionary = object.kind == Kind::Dictionary;
        at = putMarker(at, isDictionary ? markerDictionary : markerArray, object.length);
        const Reference* references = object.references;
        const std::size_t total = std::size_t(object.length) * (isDictionary ? 2 : 1);
        // The width is chosen outside the loops to keep them simple. References have 32 bits, so
        // the remaining case is four bytes.
        switch (referenceWidth) {
        case 1:
            for (std::size_t i = 0; i < total; ++i)
                *at++ = static_cast<std::uint8_t>(references[i]);
            break;
        case 2:
            for (std::size_t i = 0; i < total; ++i, at += 2)
                putBig(at, references[i], 2);
            break;
        default:
            for (std::size_t i = 0; i < total; ++i, at += 4)
                putBig(at, references[i], 4);
            break;
        }
    });
    // The trailer: five unused bytes, the sort version, the two widths, then three eight-byte numbers.
    std::uint8_t* trailer = table;
    std::memset(trailer, 0, 6);
    trailer[6] = static_cast<std::uint8_t>(offsetWidth);
    trailer[7] = static_cast<std::uint8_t>(referenceWidth);
    putBig(trailer + 8, count, 8);
    putBig(trailer + 16, top, 8);
    putBig(trailer + 24, offsetTable, 8);
    return out;
}

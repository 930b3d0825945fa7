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

unsigned log2Width(unsigned width) { return static_cast<unsigned>(std::countr_zero(width)); }

void putBig(std::uint8_t* out, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// The marker of a length-prefixed object: counts of 15 and more follow as an integer object.
std::size_t markerSize(std::uint64_t count) { return count < 15 ? 1 : 2 + widthFor(count); }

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

void appendMarker(std::vector<std::uint8_t>& out, std::uint8_t type, std::uint64_t count) {
    std::uint8_t marker[10];
    out.insert(out.end(), marker, putMarker(marker, type, count));
}

// 64-bit multiply-and-fold over eight bytes at a time: scalars are mostly short keys and small numbers.
std::uint32_t hashBytes(const std::uint8_t* bytes, std::size_t length) {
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
        if (code < 0)
            return -1;
        units += code >= 0x10000 ? 2 : 1;
    }
    return units;
}

// Appends well-formed UTF-8 text (checked by utf16Length) as big-endian UTF-16.
void appendUTF16(std::vector<std::uint8_t>& out, std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u));
    };
    while (p < end) {
        // Checked by utf16Length first: every code point decodes.
        auto code = static_cast<std::uint32_t>(NSDecodeUTF8CodePoint(p, end));
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xd800 | (code >> 10));
            unit(0xdc00 | (code & 0x3ff));
        } else {
            unit(code);
        }
    }
}
} // namespace

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::add(Object object) {
    // References are 32 bits here and in every table of the readers; "reference + 1" must fit too.
    if (objects_.size() >= std::numeric_limits<Reference>::max() - 1)
        misuse("a property list holds at most 4,294,967,293 objects");
    objects_.push_back(object);
    return static_cast<Reference>(objects_.size() - 1);
}

void NSBinaryPropertyListWriter::rehash() {
    const std::size_t capacity = table_.empty() ? 1024 : table_.size() * 2;
    std::vector<std::uint64_t> table(capacity, 0);
    for (std::uint64_t entry : table_) {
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
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    for (; table_[slot]; slot = (slot + 1) & mask) {
        const std::uint64_t entry = table_[slot];
        if ((entry >> 32) != hash)
            continue;
        const Object& object = objects_[(entry & 0xffffffffu) - 1];
        if (object.length == length && std::memcmp(scalars_.data() + object.start, encoded, length) == 0) {
            found = true;
            return slot;
        }
    }
    found = false;
    return slot;
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::store(std::size_t slot, std::uint32_t hash,
                                                                        std::size_t start, std::size_t length,
                                                                        Kind kind) {
    const Reference reference = add({start, static_cast<std::uint32_t>(length), kind});
    table_[slot] = std::uint64_t(hash) << 32 | (std::uint64_t(reference) + 1);
    ++scalarCount_;
    return reference;
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::intern(const std::uint8_t* encoded,
                                                                         std::size_t length, Kind kind) {
    if ((scalarCount_ + 1) * 2 > table_.size())
        rehash();
    const std::uint32_t hash = hashBytes(encoded, length);
    bool found;
    const std::size_t slot = probe(encoded, length, hash, found);
    if (found)
        return static_cast<Reference>((table_[slot] & 0xffffffffu) - 1);
    const std::size_t start = scalars_.size();
    scalars_.insert(scalars_.end(), encoded, encoded + length);
    return store(slot, hash, start, length, kind);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::internTail(std::size_t start, Kind kind) {
    const std::size_t length = scalars_.size() - start;
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        scalars_.resize(start);
        misuse("a property-list value of " + std::to_string(length) + " bytes is too large");
    }
    if ((scalarCount_ + 1) * 2 > table_.size())
        rehash();
    const std::uint8_t* encoded = scalars_.data() + start;
    const std::uint32_t hash = hashBytes(encoded, length);
    bool found;
    const std::size_t slot = probe(encoded, length, hash, found);
    if (found) {
        scalars_.resize(start);
        return static_cast<Reference>((table_[slot] & 0xffffffffu) - 1);
    }
    return store(slot, hash, start, length, kind);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::boolean(bool value) {
    const std::uint8_t encoded = value ? markerTrue : markerFalse;
    return intern(&encoded, 1, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::integer(std::int64_t value) {
    if (value >= 0)
        return unsignedInteger(static_cast<std::uint64_t>(value));
    std::uint8_t encoded[9] = {markerInteger | 3};
    putBig(encoded + 1, static_cast<std::uint64_t>(value), 8);
    return intern(encoded, sizeof encoded, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::unsignedInteger(std::uint64_t value) {
    std::uint8_t encoded[17] = {};
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        encoded[0] = markerInteger | 4;
        putBig(encoded + 9, value, 8);
        return intern(encoded, 17, Kind::Scalar);
    }
    const unsigned width = widthFor(value);
    encoded[0] = static_cast<std::uint8_t>(markerInteger | log2Width(width));
    putBig(encoded + 1, value, width);
    return intern(encoded, 1 + width, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::real(double value) {
    std::uint8_t encoded[9] = {markerReal | 3};
    putBig(encoded + 1, std::bit_cast<std::uint64_t>(value), 8);
    return intern(encoded, sizeof encoded, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::date(double secondsSinceReferenceDate) {
    std::uint8_t encoded[9] = {markerDate | 3};
    putBig(encoded + 1, std::bit_cast<std::uint64_t>(secondsSinceReferenceDate), 8);
    return intern(encoded, sizeof encoded, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::string(std::string_view utf8) {
    // ASCII without NUL as one byte a character; anything else as UTF-16, which every reader takes whole
    // (readers of the one-byte form stop at a NUL or refuse bytes above 0x7F).
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<std::uint8_t>(c) - 1u >= 0x7fu) {
            ascii = false;
            break;
        }
    const std::size_t start = scalars_.size();
    if (ascii) {
        appendMarker(scalars_, markerASCII, utf8.size());
        scalars_.insert(scalars_.end(), utf8.begin(), utf8.end());
    } else {
        const std::int64_t units = utf16Length(utf8);
        if (units < 0)
            misuse("a string of " + std::to_string(utf8.size()) + " bytes is not well-formed UTF-8");
        appendMarker(scalars_, markerUTF16, static_cast<std::uint64_t>(units));
        scalars_.reserve(scalars_.size() + 2 * static_cast<std::size_t>(units));
        appendUTF16(scalars_, utf8);
    }
    return internTail(start, Kind::String);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::data(std::span<const std::uint8_t> bytes) {
    const std::size_t start = scalars_.size();
    appendMarker(scalars_, markerData, bytes.size());
    scalars_.insert(scalars_.end(), bytes.begin(), bytes.end());
    return internTail(start, Kind::Scalar);
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::uid(std::uint64_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        misuse("UID " + std::to_string(value) + " is above 4,294,967,295");
    const unsigned width = widthFor(value);
    std::uint8_t encoded[5] = {static_cast<std::uint8_t>(markerUID | (width - 1))};
    putBig(encoded + 1, value, width);
    if (value >= directUIDLimit)
        return intern(encoded, 1 + width, Kind::Scalar);
    if (uidReferences_.size() <= value)
        uidReferences_.resize(std::max<std::size_t>(value + 1, 2 * uidReferences_.size()), 0);
    if (const Reference known = uidReferences_[value])
        return known - 1;
    const std::size_t start = scalars_.size();
    scalars_.insert(scalars_.end(), encoded, encoded + 1 + width);
    const Reference reference = add({start, 1 + width, Kind::Scalar});
    uidReferences_[value] = reference + 1;
    return reference;
}

void NSBinaryPropertyListWriter::checkReference(Reference reference) const {
    if (reference >= objects_.size())
        misuse("property-list reference " + std::to_string(reference) + " names no object written before");
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::array(std::span<const Reference> items) {
    if (items.size() > std::numeric_limits<std::uint32_t>::max())
        misuse("an array of " + std::to_string(items.size()) + " items is too large");
    for (Reference item : items)
        checkReference(item);
    const std::size_t start = references_.size();
    references_.insert(references_.end(), items.begin(), items.end());
    return add({start, static_cast<std::uint32_t>(items.size()), Kind::Array});
}

NSBinaryPropertyListWriter::Reference NSBinaryPropertyListWriter::dictionary(std::span<const Reference> keys,
                                                                             std::span<const Reference> values) {
    if (keys.size() != values.size())
        misuse("a dictionary of " + std::to_string(keys.size()) + " keys and " + std::to_string(values.size()) +
               " values");
    if (keys.size() > std::numeric_limits<std::uint32_t>::max())
        misuse("a dictionary of " + std::to_string(keys.size()) + " entries is too large");
    // Readers disagree on a key given twice (the first or the last value wins): refuse it. Keys are stored once
    // per text, so equal keys are equal references; a stamp per object finds them in one pass.
    if (++dictionaryStamp_ == 0) {
        std::fill(keyStamps_.begin(), keyStamps_.end(), 0);
        dictionaryStamp_ = 1;
    }
    if (keyStamps_.size() < objects_.size())
        keyStamps_.resize(objects_.size(), 0);
    for (Reference key : keys) {
        checkReference(key);
        if (objects_[key].kind != Kind::String)
            misuse("a dictionary key must be a string");
        if (keyStamps_[key] == dictionaryStamp_)
            misuse("a dictionary holds one key twice");
        keyStamps_[key] = dictionaryStamp_;
    }
    for (Reference value : values)
        checkReference(value);
    const std::size_t start = references_.size();
    references_.insert(references_.end(), keys.begin(), keys.end());
    references_.insert(references_.end(), values.begin(), values.end());
    return add({start, static_cast<std::uint32_t>(keys.size()), Kind::Dictionary});
}

void NSBinaryPropertyListWriter::replaceDictionaryValue(Reference dictionary, std::size_t position, Reference scalar) {
    checkReference(dictionary);
    checkReference(scalar);
    const Object& object = objects_[dictionary];
    if (object.kind != Kind::Dictionary || position >= object.length)
        misuse("no dictionary entry " + std::to_string(position) + " to replace");
    // Only a scalar: a container put there later could contain the dictionary itself.
    if (objects_[scalar].kind == Kind::Array || objects_[scalar].kind == Kind::Dictionary)
        misuse("a dictionary value is replaced only by a scalar");
    references_[object.start + object.length + position] = scalar;
}

std::vector<std::uint8_t> NSBinaryPropertyListWriter::bytes(Reference top) const {
    checkReference(top);
    const std::uint64_t count = objects_.size();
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
    for (const Object& object : objects_) {
        lastOffset = offset;
        offset += sizeOf(object);
    }
    const std::uint64_t offsetTable = offset;
    const unsigned offsetWidth = widthFor(lastOffset);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(offsetTable + count * offsetWidth + 32));

    std::uint8_t* at = out.data();
    std::memcpy(at, magic, 8);
    at += 8;
    std::uint8_t* table = out.data() + offsetTable;
    for (const Object& object : objects_) {
        putBig(table, static_cast<std::uint64_t>(at - out.data()), offsetWidth);
        table += offsetWidth;
        if (object.kind == Kind::Scalar || object.kind == Kind::String) {
            std::memcpy(at, scalars_.data() + object.start, object.length);
            at += object.length;
            continue;
        }
        const bool isDictionary = object.kind == Kind::Dictionary;
        at = putMarker(at, isDictionary ? markerDictionary : markerArray, object.length);
        const Reference* references = references_.data() + object.start;
        const std::size_t total = std::size_t(object.length) * (isDictionary ? 2 : 1);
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
    }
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

/*
 * Serialises binary property lists by hand: encoders turn each value into raw bytes, add() stores
 * those bytes and hands back the index by which other objects refer to them, and bytes() lays
 * everything out with the offset table and trailer. Nothing checks that references, counts or the
 * top index make sense, so malformed lists can be produced on purpose. The archive function uses
 * the same pieces to build a well-formed keyed archive, where plist indexes and archive UIDs are
 * two separate numberings.
 */
#pragma once
// Binary property lists written byte by byte, for inputs the program's own writers never make (hostile
// structures) and for archives too large to build quickly through the object model.
#include <cstdint>
#include <string>
#include <vector>

/// A binary property list from raw object encodings; references and offsets are 4 bytes wide.
class YKTestBinaryPlist {
public:
    /// Appends an encoded object and answers its index.
    uint32_t add(std::vector<uint8_t> encoded) {
        objects_.push_back(std::move(encoded));
        return static_cast<uint32_t>(objects_.size() - 1);
    }

    // The count is passed separately because a dictionary's marker counts pairs, not references: 3
    // keys give marker 0xd3 followed by 6 references. It is not checked against the references.
    static std::vector<uint8_t> container(uint8_t type, const std::vector<uint32_t>& references, size_t count) {
        std::vector<uint8_t> out;
        appendMarker(out, type, count);
        for (uint32_t reference : references)
            appendBig(out, reference, 4);
        return out;
    }
    static std::vector<uint8_t> array(const std::vector<uint32_t>& references) {
        return container(0xa, references, references.size());
    }
    static std::vector<uint8_t> dictionary(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& values) {
        std::vector<uint32_t> references = keys;
        // All key references come first, then all value references in the same order; they are not
        // interleaved.
        references.insert(references.end(), values.begin(), values.end());
        return container(0xd, references, keys.size());
    }
    static std::vector<uint8_t> ascii(const std::string& text) {
        std::vector<uint8_t> out;
        appendMarker(out, 0x5, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    static std::vector<uint8_t> utf16(const std::u16string& text) {
        std::vector<uint8_t> out;
        // The length is in UTF-16 code units, so a surrogate pair counts as 2.
        appendMarker(out, 0x6, text.size());
        for (char16_t unit : text)
            appendBig(out, unit, 2);
        return out;
    }
    static std::vector<uint8_t> integer(uint64_t value) {
        // The low nibble is a power of two: 3 means 2^3 = 8 bytes.
        std::vector<uint8_t> out{0x13};
        appendBig(out, value, 8);
        return out;
    }
    static std::vector<uint8_t> uid(uint32_t value) {
        // For a UID the low nibble is the byte count minus one, so 3 means 4 bytes.
        std::vector<uint8_t> out{0x83};
        appendBig(out, value, 4);
        return out;
    }

    std::string bytes(uint32_t top = 0) const {
        std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint64_t> offsets;
        for (const auto& object : objects_) {
            // Taken before the object's bytes are appended, so it marks the object's start; the
            // first is 8, just past the header.
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        const uint64_t table = out.size();
        for (uint64_t offset : offsets)
            appendBig(out, offset, 4);
        // The trailer is 32 bytes: 6 zeros, the offset and reference widths, then object count,
        // top index and table position. Both widths must match the 4 used for the offsets above
        // and in container().
        out.insert(out.end(), 6, 0);
        out.push_back(4);
        out.push_back(4);
        appendBig(out, objects_.size(), 8);
        appendBig(out, top, 8);
        appendBig(out, table, 8);
        return std::string(out.begin(), out.end());
    }

private:
    // Writes the lowest `size` bytes of the value, most significant first: 0x0102 in 4 bytes
    // becomes 00 00 01 02. Higher bytes are dropped.
    static void appendBig(std::vector<uint8_t>& out, uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    static void appendMarker(std::vector<uint8_t>& out, uint8_t type, size_t count) {
        // 15 in the low nibble signals that a length follows, so only 0 to 14 fit inline. A
        // 20-character ASCII string starts 5f 12 00 00 00 14, where 0x12 marks a 4-byte integer.
        if (count < 15) {
            out.push_back(static_cast<uint8_t>(type << 4 | count));
            return;
        }
        out.push_back(static_cast<uint8_t>(type << 4 | 0xf));
        out.push_back(0x12);
        appendBig(out, count, 4);
    }
    std::vector<std::vector<uint8_t>> objects_;
};

/// A keyed archive whose root is an NSDictionary of `keys` entries "key <i>" -> i, as NSKeyedArchiver would
/// write it, built directly (filling a dictionary key by key is itself slow for hundreds of thousands).
inline std::string YKTestDictionaryArchive(uint32_t keys) {
    using P = YKTestBinaryPlist;
    P plist;
    // Archive objects: 0 "$null", 1 the dictionary, 2 its class record, then the keys, then the values.
    std::vector<uint32_t> archiveObjects;
    archiveObjects.push_back(plist.add(P::ascii("$null")));
    const uint32_t classKey = plist.add(P::ascii("$class"));
    const uint32_t keysKey = plist.add(P::ascii("NS.keys"));
    const uint32_t objectsKey = plist.add(P::ascii("NS.objects"));
    std::vector<uint32_t> keyUIDs, valueUIDs;
    for (uint32_t i = 0; i < keys; ++i) {
        // These UIDs point to objects added later. With 2 keys, the keys get UIDs 3 and 4 and the
        // values 5 and 6.
        keyUIDs.push_back(plist.add(P::uid(3 + i)));
        valueUIDs.push_back(plist.add(P::uid(3 + keys + i)));
    }
    const uint32_t keyArray = plist.add(P::array(keyUIDs));
    const uint32_t valueArray = plist.add(P::array(valueUIDs));
    archiveObjects.push_back(
        plist.add(P::dictionary({classKey, keysKey, objectsKey}, {plist.add(P::uid(2)), keyArray, valueArray})));
    const uint32_t classes = plist.add(P::array({plist.add(P::ascii("NSDictionary")), plist.add(P::ascii("NSObject"))}));
    archiveObjects.push_back(plist.add(P::dictionary(
        {plist.add(P::ascii("$classname")), plist.add(P::ascii("$classes"))}, {plist.add(P::ascii("NSDictionary")), classes})));
    for (uint32_t i = 0; i < keys; ++i)
        archiveObjects.push_back(plist.add(P::ascii("key " + std::to_string(i))));
    for (uint32_t i = 0; i < keys; ++i)
        archiveObjects.push_back(plist.add(P::integer(i)));
    // Built only once the list is complete, since the encoding copies the references.
    const uint32_t objects = plist.add(P::array(archiveObjects));
    const uint32_t top = plist.add(P::dictionary({plist.add(P::ascii("root"))}, {plist.add(P::uid(1))}));
    const uint32_t root = plist.add(P::dictionary(
        {plist.add(P::ascii("$archiver")), plist.add(P::ascii("$version")), plist.add(P::ascii("$top")),
         plist.add(P::ascii("$objects"))},
        {plist.add(P::ascii("NSKeyedArchiver")), plist.add(P::integer(100000)), top, objects}));
    // The root was added last, so its index must be passed; the default 0 would select the "$null"
    // string.
    return plist.bytes(root);
}

/*
 * Converts property-list values to XML or binary bytes and reads either form back. XML goes
 * through a libplist node tree, while binary output is built by a separate writer that works with
 * references to objects already added. Reading checks the size and structure first, then lets
 * libplist parse, and finally copies the node tree into values. Failures on all these paths are
 * raised as exceptions.
 */
#include "NSPropertyListValue.h"

#include "NSBinaryPropertyListWriter.h"
#include "NSException.h"
#include "NSPropertyListScan.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {
constexpr const char* corruptError = "NSPropertyListReadCorruptError";
// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr std::int64_t referenceDateOffset = 978307200;
// Deeper nesting than any setting needs; the limit keeps a hostile file from exhausting the stack.
constexpr int maximumDepth = 256;

// plist_free releases a node with everything below it, so only the root of a tree may be held this
// way; a child belongs to its parent once attached.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPointer = std::unique_ptr<void, PlistDeleter>;

// Declared ahead because the array and dictionary cases below call back into it for their
// elements.
plist_t makeNode(const NSPropertyListValue& value);

struct NodeMaker {
    plist_t operator()(bool value) const { return plist_new_bool(value ? 1 : 0); }
    // libplist has no signed constructor; it writes the two's-complement bits and reads them back as signed.
    plist_t operator()(std::int64_t value) const { return plist_new_uint(static_cast<std::uint64_t>(value)); }
    plist_t operator()(double value) const { return plist_new_real(value); }
    plist_t operator()(const std::string& value) const { return plist_new_string(value.c_str()); }
    plist_t operator()(const NSPropertyListData& value) const {
        return plist_new_data(reinterpret_cast<const char*>(value.data()), value.size());
    }
    plist_t operator()(const NSPropertyListDate& value) const {
        // Microseconds since 2001 rather than 1970, kept as integers so no fraction is lost to
        // rounding.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(value.time_since_epoch()).count() -
                            referenceDateOffset * 1000000;
        auto seconds = micros / 1000000;
        auto rest = micros % 1000000;
        // Division truncates toward zero, but the fraction must not be negative. Half a second
        // before 2001 gives -500000 micros, so seconds 0 and rest -500000, which becomes seconds
        // -1 and rest 500000.
        if (rest < 0) {
            rest += 1000000;
            seconds -= 1;
        }
        // Tested after the borrow above, since that can move seconds one below the minimum; the
        // cast to 32 bits would otherwise wrap.
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
            NSException::raise(NSInvalidArgumentException, "date out of the property-list range");
        return plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(rest));
    }
    plist_t operator()(const NSPropertyListArray& value) const {
        // Held by the smart pointer while it fills, so a nested date that raises frees the
        // half-built array. release() then hands the finished node to the caller, who has to free
        // or attach it.
        PlistPointer array(plist_new_array());
        for (const auto& item : value)
            plist_array_append_item(array.get(), makeNode(item));
        return array.release();
    }
    plist_t operator()(const NSPropertyListDictionary& value) const {
        PlistPointer dictionary(plist_new_dict());
        for (const auto& [key, item] : value)
            plist_dict_set_item(dictionary.get(), key.c_str(), makeNode(item));
        return dictionary.release();
    }
};

plist_t makeNode(const NSPropertyListValue& value) {
    return std::visit(NodeMaker{}, value.storage());
}

// Adds a value to the writer depth first: the elements go in before their container, because the
// container is described by the references they returned. The visitor passes itself on, so the
// whole tree ends up in one writer.
struct BinaryMaker {
    NSBinaryPropertyListWriter& writer;
    using Reference = NSBinaryPropertyListWriter::Reference;

    Reference operator()(bool value) const { return writer.boolean(value); }
    Reference operator()(std::int64_t value) const { return writer.integer(value); }
    Reference operator()(double value) const { return writer.real(value); }
    Reference operator()(const std::string& value) const { return writer.string(value); }
    Reference operator()(const NSPropertyListData& value) const { return writer.data(value); }
    Reference operator()(const NSPropertyListDate& value) const {
        const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(value.time_since_epoch()).count();
        // The readers keep whole seconds from 2001 in 32 bits (1933 to 2069), as the other writer does; this also
        // keeps the subtraction below inside 64 bits of nanoseconds.
        const std::int64_t seconds = since1970 / 1000000000 - referenceDateOffset;
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
            NSException::raise(NSInvalidArgumentException, "date out of the property-list range");
        constexpr std::int64_t offset = referenceDateOffset * 1000000000;
        // Subtracts as integers and only then converts, because nanoseconds since 1970 need more
        // digits than a double holds. For 1.5 seconds past the start of 2001 the difference is
        // 1500000000, written as 1.5.
        return writer.date(static_cast<double>(since1970 - offset) / 1e9);
    }
    Reference operator()(const NSPropertyListArray& value) const {
        std::vector<Reference> items;
        items.reserve(value.size());
        for (const auto& item : value)
            items.push_back(std::visit(*this, item.storage()));
        return writer.array(items);
    }
    Reference operator()(const NSPropertyListDictionary& value) const {
        // The two lists run in parallel: the key at an index belongs to the value at the same
        // index, so both must grow together.
        std::vector<Reference> keys, values;
        keys.reserve(value.size());
        values.reserve(value.size());
        for (const auto& [key, item] : value) {
            keys.push_back(writer.string(key));
            values.push_back(std::visit(*this, item.storage()));
        }
        return writer.dictionary(keys, values);
    }
};

// Copies a node and everything below it into a value; the node stays owned by its tree. The root
// has depth 0, so a node at depth 256 is still read and one at 257 is refused. The structure scan
// lets 512 levels through to protect the parser, so files between the two limits are parsed and
// then refused here.
NSPropertyListValue readNode(plist_t node, int depth) {
    if (depth > maximumDepth)
        NSException::raise(corruptError, "property list nested too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return NSPropertyListValue(value != 0);
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Takes the 64 bits as signed, the reverse of what the XML path writes: -1 is stored as
        // 18446744073709551615 and comes back as -1.
        return NSPropertyListValue(static_cast<long long>(static_cast<std::int64_t>(value)));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return NSPropertyListValue(value);
    }
    case PLIST_STRING: {
        // By pointer and length: a string may hold a NUL, on which the library's copying accessor asserts.
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return NSPropertyListValue(text ? std::string(text, length) : std::string());
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        // The pointer refers to memory inside the node, so the bytes are copied and not freed
        // here. A null pointer or zero length leaves the value empty.
        const char* bytes = plist_get_data_ptr(node, &length);
        NSPropertyListData value;
        if (bytes && length)
            value.assign(reinterpret_cast<const std::uint8_t*>(bytes),
                         reinterpret_cast<const std::uint8_t*>(bytes) + length);
        return NSPropertyListValue(std::move(value));
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0, micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // Widened to 64 bits before multiplying, as 32 bits would overflow. Seconds -1 with 500000
        // micros gives 978307199.5 seconds since 1970, half a second before 2001.
        const auto since1970 =
            std::chrono::microseconds((std::int64_t(seconds) + referenceDateOffset) * 1000000 + std::int64_t(micros));
        return NSPropertyListValue(
            NSPropertyListDate(std::chrono::duration_cast<NSPropertyListDate::duration>(since1970)));
    }
    case PLIST_ARRAY: {
        NSPropertyListArray value;
        const std::uint32_t count = plist_array_get_size(node);
        value.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (!item)
                NSException::raise(corruptError, "missing array item");
            value.push_back(readNode(item, depth + 1));
        }
        return NSPropertyListValue(std::move(value));
    }
    // The library allocates the iterator and each key for the caller. A key is freed as soon as it
    // is copied; the iterator must also be freed before an exception leaves the loop.
    case PLIST_DICT: {
        NSPropertyListDictionary value;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            // A null key marks the end of the dictionary, whereas a key without a value is treated
            // as corruption.
            if (!key) {
                break;
            }
            std::string name = key;
            free(key);
            if (!item) {
                free(iterator);
                NSException::raise(corruptError, "missing dictionary value");
            }
            try {
                // Should a key turn up twice, the later value replaces the earlier one.
                value.insert_or_assign(std::move(name), readNode(item, depth + 1));
            } catch (...) {
                free(iterator);
                throw;
            }
        }
        free(iterator);
        return NSPropertyListValue(std::move(value));
    }
    // Reached by node types that have no counterpart among the values, such as the UIDs of keyed
    // archives. No return follows, so raise must not come back.
    default:
        NSException::raise(corruptError, "unsupported property-list type");
    }
}
} // namespace

std::string NSPropertyListXMLFromValue(const NSPropertyListValue& value) {
    PlistPointer root(makeNode(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        NSException::raise(NSInternalInconsistencyException, "property list could not be written");
    // Copied with its length, after which the library's buffer goes back through the library's own
    // free function.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

std::string NSPropertyListBinaryFromValue(const NSPropertyListValue& value) {
    NSBinaryPropertyListWriter writer;
    // Adds the whole tree first; bytes() needs the root's reference, which exists only once
    // everything below it has been added.
    const auto root = std::visit(BinaryMaker{writer}, value.storage());
    const std::vector<std::uint8_t> bytes = writer.bytes(root);
    return std::string(bytes.begin(), bytes.end());
}

NSPropertyListValue NSPropertyListValueFromData(const std::string& bytes) {
    // libplist takes the length as 32 bits, so a larger size would be cut short by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        NSException::raise(corruptError, "not a property list");
    // Has to come before parsing: the scan walks the bytes without recursion and refuses
    // structures on which the library would crash.
    if (auto problem = NSPropertyListStructureProblem(bytes.data(), bytes.size()))
        NSException::raise(corruptError, *problem);
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    if (!node)
        NSException::raise(corruptError, "not a property list");
    // Owns the tree from here on, so it is freed even when readNode raises; the returned value
    // holds copies and does not depend on it.
    PlistPointer root(node);
    return readNode(root.get(), 0);
}

#include "NSPropertyListScan.h"
#include "YKMappedTableAllocator.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
template <class T> using Table = std::vector<T, YKMappedTableAllocator<T>>;

std::string tooDeep() {
    return "the property list nests arrays or dictionaries more than " +
           std::to_string(NSPropertyListMaximumNesting) + " levels deep";
}

// ---- binary form ------------------------------------------------------------------------------------------

class BinaryScan {
public:
    BinaryScan(const uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    std::optional<std::string> problem() {
        if (!readTrailer())
            return std::nullopt; // not a binary property list the library could read either
        return walk();
    }

private:
    static constexpr std::size_t trailerSize = 32;

    const uint8_t* bytes_;
    std::size_t length_;
    unsigned offsetSize_ = 0, referenceSize_ = 0;
    uint64_t objectCount_ = 0, topObject_ = 0, offsetTable_ = 0;

    uint64_t bigEndian(std::size_t at, unsigned size) const {
        // The common widths of references and offsets read whole: this runs for every reference of the file.
        switch (size) {
        case 1:
            return bytes_[at];
        case 2: {
            uint16_t value;
            std::memcpy(&value, bytes_ + at, 2);
            return __builtin_bswap16(value);
        }
        case 4: {
            uint32_t value;
            std::memcpy(&value, bytes_ + at, 4);
            return __builtin_bswap32(value);
        }
        default: {
            uint64_t value = 0;
            for (unsigned i = 0; i < size; ++i)
                value = (value << 8) | bytes_[at + i];
            return value;
        }
        }
    }

    bool readTrailer() {
        if (length_ < 8 + trailerSize || std::memcmp(bytes_, "bplist00", 8) != 0)
            return false;
        const std::size_t trailer = length_ - trailerSize;
        offsetSize_ = bytes_[trailer + 6];
        referenceSize_ = bytes_[trailer + 7];
        objectCount_ = bigEndian(trailer + 8, 8);
        topObject_ = bigEndian(trailer + 16, 8);
        offsetTable_ = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            return false;
        // The offset table lies inside the file, so the object count is bounded by the file's size.
        if (objectCount_ == 0 || topObject_ >= objectCount_ || offsetTable_ >= trailer ||
            objectCount_ > (trailer - offsetTable_) / offsetSize_)
            return false;
        return true;
    }

    // Where object `index` starts; nullopt when that is past the objects. The library reads an object at any
    // offset before the offset table, the header's eight bytes included, so the scan looks there too.
    std::optional<std::size_t> objectOffset(uint64_t index) const {
        const uint64_t offset = bigEndian(static_cast<std::size_t>(offsetTable_ + index * offsetSize_), offsetSize_);
        if (offset >= offsetTable_)
            return std::nullopt;
        return static_cast<std::size_t>(offset);
    }

    struct Container {
        std::size_t references = 0; // where its references start
        uint64_t keys = 0;          // how many of them are dictionary keys (they come first)
        uint64_t count = 0;         // how many references in all
    };

    // The count of an object whose marker's low nibble is `low` (0xF: an integer object follows), and where
    // its content begins; nullopt when the count runs off the end.
    std::optional<std::pair<uint64_t, std::size_t>> countAt(std::size_t offset) const {
        const unsigned low = bytes_[offset] & 0x0f;
        if (low != 0x0f)
            return std::pair<uint64_t, std::size_t>{low, offset + 1};
        if (offset + 2 > offsetTable_ || (bytes_[offset + 1] & 0xf0) != 0x10)
            return std::nullopt;
        const unsigned size = 1u << (bytes_[offset + 1] & 0x0f);
        if (size > 8 || offset + 2 + size > offsetTable_)
            return std::nullopt;
        return std::pair<uint64_t, std::size_t>{bigEndian(offset + 2, size), offset + 2 + size};
    }

    std::optional<Container> containerAt(uint64_t index) const {
        const auto offset = objectOffset(index);
        if (!offset)
            return std::nullopt;
        const unsigned type = bytes_[*offset] >> 4;
        if (type != 0xa && type != 0xb && type != 0xc && type != 0xd)
            return std::nullopt;
        const auto count = countAt(*offset);
        if (!count)
            return std::nullopt;
        Container container;
        container.references = count->second;
        const uint64_t room = (offsetTable_ - container.references) / referenceSize_;
        const uint64_t references = type == 0xd ? count->first * 2 : count->first;
        if (count->first > room || references > room)
            return std::nullopt; // the library refuses it
        container.count = references;
        container.keys = type == 0xd ? count->first : 0;
        return container;
    }

    bool keyHoldsNul(uint64_t index) const {
        const auto offset = objectOffset(index);
        if (!offset)
            return false;
        const unsigned type = bytes_[*offset] >> 4;
        if (type != 0x5 && type != 0x6 && type != 0x7)
            return false;
        const auto count = countAt(*offset);
        if (!count)
            return false;
        const uint64_t unit = type == 0x6 ? 2 : 1;
        const std::size_t start = count->second;
        if (count->first > (offsetTable_ - start) / unit)
            return false;
        for (uint64_t i = 0; i < count->first; ++i) {
            const std::size_t at = start + static_cast<std::size_t>(i * unit);
            if (bytes_[at] == 0 && (unit == 1 || bytes_[at + 1] == 0))
                return true;
        }
        return false;
    }

    uint64_t referenceAt(const Container& container, uint64_t i) const {
        return bigEndian(container.references + static_cast<std::size_t>(i * referenceSize_), referenceSize_);
    }

    // Depth-first over the references with an explicit stack; each object is entered once and its height
    // (levels of containers below and including it) remembered.
    std::optional<std::string> walk() {
        enum : uint8_t { Unseen, Open, Closed };
        Table<uint8_t> state(static_cast<std::size_t>(objectCount_), Unseen);
        Table<uint16_t> height(static_cast<std::size_t>(objectCount_), 0);
        // The library copies an object for every reference to it: count the nodes it would make.
        Table<uint64_t> expanded(static_cast<std::size_t>(objectCount_), 1);
        // Without shared containers there is at most one value per reference, and every reference takes a byte
        // of the file at least: more values than bytes can only come from copying.
        const uint64_t maximumNodes = std::max<uint64_t>(length_, uint64_t(1) << 16);
        struct Frame {
            uint64_t index;
            Container container;
            uint64_t next;
        };
        std::vector<Frame> stack;
        auto enter = [&](uint64_t index) -> std::optional<std::string> {
            if (index >= objectCount_)
                return std::nullopt;
            if (state[index] == Open)
                return "object " + std::to_string(index) + " of the property list contains itself";
            if (state[index] == Closed)
                return std::nullopt;
            const auto container = containerAt(index);
            if (!container) {
                state[index] = Closed;
                return std::nullopt;
            }
            if (stack.size() >= static_cast<std::size_t>(NSPropertyListMaximumNesting))
                return tooDeep();
            state[index] = Open;
            stack.push_back({index, *container, 0});
            return std::nullopt;
        };
        if (auto problem = enter(topObject_))
            return problem;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.container.count) {
                const uint64_t index = frame.index;
                uint16_t own = 0;
                uint64_t nodes = 1;
                for (uint64_t i = 0; i < frame.container.count; ++i) {
                    const uint64_t child = referenceAt(frame.container, i);
                    if (child >= objectCount_)
                        continue;
                    if (height[child] > own)
                        own = height[child];
                    nodes += expanded[child];
                    if (nodes > maximumNodes)
                        return "the property list's shared objects expand to more than " +
                               std::to_string(maximumNodes) + " values";
                }
                expanded[index] = nodes;
                stack.pop_back();
                state[index] = Closed;
                height[index] = static_cast<uint16_t>(own + 1);
                if (stack.size() + height[index] > static_cast<std::size_t>(NSPropertyListMaximumNesting))
                    return tooDeep();
                continue;
            }
            const uint64_t i = frame.next++;
            const uint64_t child = referenceAt(frame.container, i);
            if (i < frame.container.keys && child < objectCount_ && keyHoldsNul(child))
                return std::string("a dictionary key of the property list holds a NUL character");
            if (auto problem = enter(child))
                return problem;
            // A shared object below: its height counts at this level too.
            if (child < objectCount_ && state[child] == Closed && stack.size() + height[child] >
                                                                     static_cast<std::size_t>(NSPropertyListMaximumNesting))
                return tooDeep();
        }
        return std::nullopt;
    }
};

// ---- XML form ---------------------------------------------------------------------------------------------

std::optional<std::string> xmlProblem(const char* text, std::size_t length) {
    const std::string_view xml(text, length);
    if (xml.find('\0') != std::string_view::npos)
        return std::string("the property list holds a NUL character");
    auto skipPast = [&](std::size_t from, std::string_view end) {
        const std::size_t found = xml.find(end, from);
        return found == std::string_view::npos ? length : found + end.size();
    };
    int depth = 0;
    std::size_t i = 0;
    while (i < length) {
        const char c = xml[i];
        if (c == '&' && i + 1 < length && xml[i + 1] == '#') {
            // A character reference to U+0000 would put a NUL into a string or key.
            std::size_t j = i + 2;
            const bool hex = j < length && (xml[j] == 'x' || xml[j] == 'X');
            if (hex)
                ++j;
            bool zero = true, digits = false;
            for (; j < length && xml[j] != ';'; ++j) {
                digits = true;
                if (xml[j] != '0')
                    zero = false;
            }
            if (digits && zero)
                return std::string("the property list holds a reference to the NUL character");
            i = j;
            continue;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = xml.substr(i);
        if (rest.starts_with("<?")) {
            i = skipPast(i, "?>");
        } else if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i, "]]>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(i, ">");
        } else if (rest.starts_with("</")) {
            --depth;
            i = skipPast(i, ">");
        } else {
            const std::size_t end = xml.find('>', i);
            if (end == std::string_view::npos)
                break;
            if (xml[end - 1] != '/' && ++depth > NSPropertyListMaximumNesting)
                return tooDeep();
            i = end + 1;
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<std::string> NSPropertyListStructureProblem(const char* bytes, std::size_t length) {
    if (!bytes)
        return std::nullopt;
    if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0)
        return BinaryScan(reinterpret_cast<const uint8_t*>(bytes), length).problem();
    return xmlProblem(bytes, length);
}

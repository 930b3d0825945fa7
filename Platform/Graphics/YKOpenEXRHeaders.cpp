/*
 * Walks an OpenEXR file's attributes in order and refuses the file at the first claim that does
 * not hold, without reading pixels. Reader counts the bytes consumed, so each attribute's claimed
 * size is measured against what remains before its value is read or skipped. Only the data window
 * and the channel list are parsed; together they give the size passed to YKDecodedSizeFits once a
 * header ends. A single-part file is done after one header, a multi-part one at an empty header.
 */
#include "YKOpenEXRHeaders.h"

#include "YKDecodedSizeLimit.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kMagic[4] = {0x76, 0x2f, 0x31, 0x01};
constexpr uint32_t kLongNamesFlag = 0x400, kDeepFlag = 0x800, kMultiPartFlag = 0x1000;
// A channel list beyond this is not a picture's: thousands of channels.
constexpr int32_t kMaxChannelListBytes = 1 << 16;
constexpr int kMaxHeaders = 1024;

struct Reader {
    std::FILE* file;
    uint64_t fileBytes;
    uint64_t position = 0;

    bool bytes(void* out, size_t n) {
        if (std::fread(out, 1, n, file) != n)
            return false;
        position += n;
        return true;
    }
    bool int32(int32_t& v) {
        uint8_t b[4];
        if (!bytes(b, 4))
            return false;
        // Put together byte by byte, lowest first, so the result does not depend on the machine's
        // byte order.
        v = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        return true;
    }
    // A NUL-terminated name of at most `longest` characters; false when it runs on or the file ends.
    bool name(std::string& out, size_t longest) {
        out.clear();
        for (;;) {
            const int c = std::fgetc(file);
            if (c == EOF)
                return false;
            ++position;
            if (c == 0)
                return true;
            // Tested after the NUL, so a name of exactly `longest` characters still passes.
            if (out.size() == longest)
                return false;
            out.push_back(char(c));
        }
    }
    // Seeking past the end of a file can succeed, so the caller must first check that n is not
    // negative and lies within the bytes left.
    bool skip(int32_t n) { return std::fseek(file, n, SEEK_CUR) == 0 && (position += uint64_t(n), true); }
};

// Channels in an OpenEXR channel list: name, pixel type, linear flag, 3 reserved bytes, x and y sampling.
bool countChannels(const std::vector<uint8_t>& list, int& channels) {
    size_t at = 0;
    channels = 0;
    while (at < list.size() && list[at] != 0) {
        const void* end = std::memchr(list.data() + at, 0, list.size() - at);
        if (!end)
            return false;
        // Steps over the NUL and 16 fixed bytes: for a channel "R" at 0 the NUL is at 1 and the
        // next name at 18.
        at = size_t(static_cast<const uint8_t*>(end) - list.data()) + 1 + 16;
        if (at > list.size())
            return false;
        ++channels;
    }
    return at < list.size();
}

bool fail(std::string* error, const std::string& why) {
    if (error)
        *error = "damaged OpenEXR file: " + why;
    return false;
}

} // namespace

bool YKIsOpenEXRSignature(const uint8_t* bytes, size_t count) {
    return count >= 4 && std::memcmp(bytes, kMagic, 4) == 0;
}

bool YKCheckOpenEXRHeaders(std::FILE* file, uint64_t fileBytes, std::string* error) {
    Reader in{file, fileBytes};
    std::rewind(file);
    // Its destructor puts the file back at the start on every return below.
    struct Rewind {
        std::FILE* f;
        ~Rewind() { std::rewind(f); }
    } rewindAfter{file};

    uint8_t magic[4];
    int32_t version = 0;
    if (!in.bytes(magic, 4) || !YKIsOpenEXRSignature(magic, 4) || !in.int32(version))
        return fail(error, "no OpenEXR signature");
    if (version & kDeepFlag)
        return fail(error, "deep data is not a picture");
    const size_t longestName = version & kLongNamesFlag ? 255 : 31;
    const bool multiPart = version & kMultiPartFlag;

    for (int header = 0; header < kMaxHeaders; ++header) {
        // -1 marks a value not yet seen; set afresh for each header, so a part cannot pass on an
        // earlier part's values.
        int64_t width = -1, height = -1;
        int channels = -1;
        std::string name, type;
        bool first = true;
        for (;;) {
            if (!in.name(name, longestName))
                return fail(error, "an attribute name runs past its limit or the end of the file");
            if (name.empty())
                break;
            first = false;
            int32_t size = 0;
            if (!in.name(type, longestName) || !in.int32(size))
                return fail(error, "attribute " + name + " is cut short");
            if (size < 0 || uint64_t(size) > fileBytes - in.position)
                return fail(error, "attribute " + name + " claims " + std::to_string(size) + " bytes, the file holds " +
                                       std::to_string(fileBytes - in.position) + " more");
            if (name == "dataWindow" && type == "box2i" && size == 16) {
                int32_t box[4];
                for (int32_t& v : box)
                    if (!in.int32(v))
                        return fail(error, "the data window is cut short");
                // Both corners lie inside the window, so 0 to 1919 is 1920 wide; 64 bits keep the
                // extremes of int32 from overflowing.
                width = int64_t(box[2]) - box[0] + 1;
                height = int64_t(box[3]) - box[1] + 1;
            } else if (name == "channels" && type == "chlist") {
                if (size > kMaxChannelListBytes)
                    return fail(error, "a channel list of " + std::to_string(size) + " bytes");
                std::vector<uint8_t> list(static_cast<size_t>(size));
                if (!in.bytes(list.data(), list.size()) || !countChannels(list, channels))
                    return fail(error, "the channel list is damaged");
            } else if (!in.skip(size)) {
                return fail(error, "attribute " + name + " is cut short");
            }
        }
        if (first && (multiPart ? header > 0 : true))
            break; // the empty header that ends a multi-part list (or an empty single header)
        // Also refuses a window whose corners are reversed, and an empty header at the start of a
        // multi-part file.
        if (width <= 0 || height <= 0 || channels < 0)
            return fail(error, "a part without data window or channels");
        std::string why;
        // Counted at four bytes a channel, so four channels make 16 a pixel; an empty channel list
        // counts as one channel, so the product is not zero.
        if (!YKDecodedSizeFits(width, height, int64_t(channels > 0 ? channels : 1) * 4, &why)) {
            if (error)
                *error = "refused: " + why;
            return false;
        }
        if (!multiPart)
            return true;
    }
    return true;
}

/*
 * Reads the header of a Photoshop file, steps over three length-prefixed sections to reach the
 * merged picture, and works out where each row of its first four channels lies. Only then does it
 * visit the rows: for every y it seeks to that row in each of the four planes, unpacks it if
 * needed, and hands the four together to the callback. File positions are absolute, so reads do
 * not depend on one another's order. The helpers report failure as false, and the reader turns
 * that into a message and stops.
 */
#include "YKPhotoshopInks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A null error is accepted, and the reason is then dropped.
void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// Holds up to 8 bytes; more would push the first ones out of the value. The bytes 01 2C give 1 *
// 256 + 44 = 300.
uint64_t bigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// A short read counts as failure, so callers never go on with a partly filled buffer.
bool readAt(std::FILE* file, uint64_t at, void* into, size_t count) {
    return fseeko(file, off_t(at), SEEK_SET) == 0 && std::fread(into, 1, count, file) == count;
}

// PackBits: a count byte n, then n + 1 bytes as they are (n >= 0) or one byte 1 - n times (n < 0; -128 is
// nothing). True when the row comes out exactly `outSize` long.
bool unpackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
    // With outSize 5, the bytes FE 07 01 05 06 unpack so: FE is -2, giving three 7s, then 01
    // copies the two bytes 05 06, and o ends at 5.
    size_t i = 0, o = 0;
    while (i < inSize && o < outSize) {
        const int n = int8_t(in[i++]);
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            // i and o never pass their sizes, so these subtractions cannot wrap.
            if (count > inSize - i || count > outSize - o)
                return false;
            std::memcpy(out + o, in + i, count);
            i += count, o += count;
        } else if (n != -128) {
            const size_t count = size_t(1 - n);
            // The count byte may have been the last one of the input, leaving no value to repeat.
            if (i >= inSize || count > outSize - o)
                return false;
            std::memset(out + o, in[i++], count);
            o += count;
        }
    }
    // Input left over once the row is full is ignored; a row that comes out short fails.
    return o == outSize;
}

} // namespace

bool YKReadPhotoshopInks(const std::filesystem::path& path,
                         const std::function<void(int y, const uint8_t* const planes[4], int width)>& row,
                         std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        setError(error, "cannot open " + path.string());
        return false;
    }
    const uint64_t fileBytes = uint64_t(ftello(file.get()));
    uint8_t header[26];
    if (!readAt(file.get(), 0, header, sizeof header) || std::memcmp(header, "8BPS", 4) != 0) {
        setError(error, "not a Photoshop document");
        return false;
    }
    const unsigned version = unsigned(bigEndian(header + 4, 2)), channels = unsigned(bigEndian(header + 12, 2));
    const uint64_t height = bigEndian(header + 14, 4), width = bigEndian(header + 18, 4);
    const unsigned depth = unsigned(bigEndian(header + 22, 2)), mode = unsigned(bigEndian(header + 24, 2));
    // The limit also keeps the later products well inside 64 bits, and lets y and width be passed
    // on as int.
    const uint64_t largestSide = version == 2 ? 300000 : 30000;
    if ((version != 1 && version != 2) || width < 1 || height < 1 || width > largestSide || height > largestSide) {
        setError(error, "a Photoshop document of an unknown version or size");
        return false;
    }
    // Mode 4 is CMYK. Channels past the fourth are allowed but never handed over.
    if (mode != 4 || channels < 4 || channels > 56 || (depth != 8 && depth != 16)) {
        setError(error, "not a CMYK Photoshop document of 8 or 16 bits");
        return false;
    }
    // The colour mode data, the resources and the layers come first, each after its length (8 bytes long for the
    // layers of a large document).
    uint64_t at = sizeof header;
    for (const int lengthBytes : {4, 4, version == 2 ? 8 : 4}) {
        uint8_t length[8];
        if (!readAt(file.get(), at, length, size_t(lengthBytes))) {
            setError(error, "the Photoshop document is cut short");
            return false;
        }
        at += uint64_t(lengthBytes);
        const uint64_t skip = bigEndian(length, lengthBytes);
        // The length was just read, so at is within the file and the subtraction cannot wrap.
        // Adding skip to at instead could overflow with an 8-byte length.
        if (skip > fileBytes - at) {
            setError(error, "a section of the Photoshop document runs past its end");
            return false;
        }
        at += skip;
    }
    uint8_t compressionBytes[2];
    if (!readAt(file.get(), at, compressionBytes, 2)) {
        setError(error, "the Photoshop document is cut short");
        return false;
    }
    at += 2;
    const unsigned compression = unsigned(bigEndian(compressionBytes, 2));
    const uint64_t rowBytes = width * (depth / 8);
    const uint64_t rows = uint64_t(channels) * height;
    // Where each row of the first four channels starts, and how long it is as stored.
    std::vector<uint64_t> start(size_t(4 * height)), stored(size_t(4 * height));
    if (compression == 0) {
        // The length must cover every channel, even those that are not read.
        if (rows * rowBytes > fileBytes - at) {
            setError(error, "the Photoshop document is cut short");
            return false;
        }
        // Rows are indexed channel by channel, i = c * height + y: with a height of 100, row 5 of
        // channel 2 is entry 205.
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = at + i * rowBytes, stored[i] = rowBytes;
    } else if (compression == 1) {
        // Every row's compressed length comes first, for all channels.
        const int countBytes = version == 2 ? 4 : 2;
        if (rows * uint64_t(countBytes) > fileBytes - at) {
            setError(error, "the Photoshop document is cut short");
            return false;
        }
        // Only the first four channels' lengths are loaded, as their rows come first.
        std::vector<uint8_t> counts(size_t(4 * height) * size_t(countBytes));
        if (!readAt(file.get(), at, counts.data(), counts.size())) {
            setError(error, "the Photoshop document is cut short");
            return false;
        }
        // The row data starts after the lengths of all channels: 5 channels of 100 rows with
        // 2-byte lengths take 1000 bytes, of which 800 were read.
        uint64_t next = at + rows * uint64_t(countBytes);
        const uint64_t longestRow = rowBytes + rowBytes / 64 + 2; // PackBits never grows a row more
        for (size_t i = 0; i < start.size(); ++i) {
            stored[i] = bigEndian(&counts[i * size_t(countBytes)], countBytes);
            // The first test keeps the row within the packed buffer allocated below, the second
            // within the file, so next never passes fileBytes.
            if (stored[i] > longestRow || stored[i] > fileBytes - next) {
                setError(error, "a row of the Photoshop document is damaged");
                return false;
            }
            start[i] = next;
            next += stored[i];
        }
    } else {
        setError(error, "a Photoshop document compressed in a way not read here (" + std::to_string(compression) + ")");
        return false;
    }

    std::vector<uint8_t> packed(static_cast<size_t>(rowBytes + rowBytes / 64 + 2));
    std::vector<uint8_t> unpacked(static_cast<size_t>(rowBytes));
    // One buffer serves every row, so the callback must copy what it wants to keep.
    std::vector<uint8_t> planes(static_cast<size_t>(4 * width));
    const uint8_t* const planeStarts[4] = {&planes[0], &planes[size_t(width)], &planes[size_t(2 * width)],
                                           &planes[size_t(3 * width)]};
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t c = 0; c < 4; ++c) {
            const size_t i = size_t(c * height + y);
            uint8_t* plane = &planes[size_t(c * width)];
            // 8-bit rows go straight into their plane; 16-bit ones pass through unpacked, being
            // twice as long as a plane.
            uint8_t* samples = depth == 8 ? plane : unpacked.data();
            const bool read = compression == 0
                                  ? readAt(file.get(), start[i], samples, size_t(rowBytes))
                                  : readAt(file.get(), start[i], packed.data(), size_t(stored[i])) &&
                                        unpackBits(packed.data(), size_t(stored[i]), samples, size_t(rowBytes));
            if (!read) {
                setError(error, "a row of the Photoshop document is damaged");
                return false;
            }
            if (depth == 16)
                for (uint64_t x = 0; x < width; ++x)
                    plane[x] = unpacked[size_t(2 * x)]; // big-endian: the high byte first
        }
        row(int(y), planeStarts, int(width));
    }
    return true;
}

/*
 * Moves time values and pairs of doubles between memory and a keyed coder as 16-byte blocks. Time
 * values pass through their swapped form, while vectors are packed and unpacked here with shifts.
 * Both readers test the block's length before they use its bytes.
 */
#include "NSCoder+PaxBase.h"

#include "NSException.h"

#include <bit>
#include <cstring>
#include <vector>

void yk_encodeTimeValue(NSCoder& coder, _YKTimeValue timeValue, const std::string& key) {
    _YKSwappedTimeValue swapped = YKTimeValueToSwapped(timeValue);
    coder.encodeBytes(swapped.bytes, sizeof swapped.bytes, key);
}

_YKTimeValue yk_decodeTimeValueForKey(NSCoder& coder, const std::string& key) {
    std::vector<uint8_t> bytes = coder.decodeBytes(key);
    _YKSwappedTimeValue swapped;
    // Has to come before the memcpy, which would read past the end of a shorter block.
    if (bytes.size() != sizeof swapped.bytes)
        NSException::raise(YKTimeValueEncodingMismatch);
    std::memcpy(swapped.bytes, bytes.data(), sizeof swapped.bytes);
    return YKTimeValueFromSwapped(swapped);
}

void yk_encodeVector2(NSCoder& coder, const double vector[2], const std::string& key) {
    uint8_t bytes[16];
    for (int i = 0; i < 2; ++i) {
        uint64_t bits = std::bit_cast<uint64_t>(vector[i]);
        // Byte 0 takes the top eight bits, so 1.0 (0x3FF0000000000000) is stored as 3F F0 and six
        // zero bytes.
        for (int b = 0; b < 8; ++b)
            bytes[8 * i + b] = static_cast<uint8_t>(bits >> (56 - 8 * b));
    }
    coder.encodeBytes(bytes, sizeof bytes, key);
}

void yk_decodeVector2(NSCoder& coder, double vector[2], const std::string& key) {
    std::vector<uint8_t> bytes = coder.decodeBytes(key);
    if (bytes.size() != 16)
        NSException::raise(YKTimeValueEncodingMismatch);
    for (int i = 0; i < 2; ++i) {
        uint64_t bits = 0;
        // Each step pushes the earlier bytes up by eight, which leaves the first byte on top
        // again.
        for (int b = 0; b < 8; ++b)
            bits = (bits << 8) | bytes[8 * i + b];
        vector[i] = std::bit_cast<double>(bits);
    }
}

void yk_requireKeyedCoding(const NSCoder& coder) {
    if (!coder.allowsKeyedCoding())
        NSException::raise("Keyed coding required");
}

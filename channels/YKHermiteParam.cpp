/*
 * Builds and compares tension, bias and continuity records and converts them to and from bytes.
 * The stored form is big-endian on every host, while the plain byte form is a memory image in the
 * host's own order, so the two readers are not interchangeable.
 */
#include "YKHermiteParam.h"

#include "NSException.h"

#include <cstring>

namespace {
void storeBigEndian(float value, uint8_t* out) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Highest byte first: 1.0f has the bits 0x3F800000 and is written as 3F 80 00 00.
    out[0] = static_cast<uint8_t>(bits >> 24);
    out[1] = static_cast<uint8_t>(bits >> 16);
    out[2] = static_cast<uint8_t>(bits >> 8);
    out[3] = static_cast<uint8_t>(bits);
}

float loadBigEndian(const uint8_t* in) {
    const uint32_t bits = (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
} // namespace

_TDHermiteParam yk_hermiteDataWithTCB(float tension, float continuity, float bias) {
    _TDHermiteParam param;
    param.tension = tension;
    param.bias = bias;
    param.continuity = continuity;
    return param;
}

std::array<uint8_t, 36> YKHermiteParamToStored(const _TDHermiteParam& param) {
    std::array<uint8_t, 36> stored{};
    storeBigEndian(param.tension, stored.data());
    // Bias comes before continuity here, unlike the argument order of yk_hermiteDataWithTCB; bytes
    // 12 to 35 stay zero.
    storeBigEndian(param.bias, stored.data() + 4);
    storeBigEndian(param.continuity, stored.data() + 8);
    return stored;
}

_TDHermiteParam YKHermiteParamFromStored(const uint8_t* bytes, size_t length) {
    if (length != sizeof(_TDHermiteParam) || !bytes)
        NSException::raise(YKHermiteParamSizeMismatch);
    _TDHermiteParam param;
    param.tension = loadBigEndian(bytes);
    param.bias = loadBigEndian(bytes + 4);
    param.continuity = loadBigEndian(bytes + 8);
    return param;
}

_TDHermiteParam YKHermiteParamFromBytes(const std::vector<uint8_t>& bytes) {
    if (bytes.size() != sizeof(_TDHermiteParam))
        NSException::raise(YKHermiteParamSizeMismatch);
    _TDHermiteParam param;
    std::memcpy(&param, bytes.data(), sizeof param);
    return param;
}

bool operator==(const _TDHermiteParam& a, const _TDHermiteParam& b) {
    // Compares bits, not numbers: 0.0f and -0.0f differ, and NaNs with identical bits match.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

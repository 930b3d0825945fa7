#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/// The tension/bias/continuity record of one keyframe: 36 bytes, the three parameters then six reserved
/// floats (zero when created). Host byte order in memory.
struct _TDHermiteParam {
    float tension = 0;
    float bias = 0;
    float continuity = 0;
    float reserved[6] = {};
};
static_assert(sizeof(_TDHermiteParam) == 36);

/// The record of the given parameters, in the argument order tension, continuity, bias.
_TDHermiteParam yk_hermiteDataWithTCB(float tension, float continuity, float bias);

/// The stored form: the first three words big-endian (tension, bias, continuity), bytes 12..35 zero.
std::array<uint8_t, 36> YKHermiteParamToStored(const _TDHermiteParam& param);
/// Reads the stored form back; the reserved bytes are ignored. Any length but 36 raises the exception
/// "YKHermiteParam size mismatch".
_TDHermiteParam YKHermiteParamFromStored(const uint8_t* bytes, size_t length);
/// The record from its 36 bytes in host order (a record handed over as raw data); other lengths raise
/// "YKHermiteParam size mismatch".
_TDHermiteParam YKHermiteParamFromBytes(const std::vector<uint8_t>& bytes);

bool operator==(const _TDHermiteParam& a, const _TDHermiteParam& b);

inline constexpr const char* YKHermiteParamSizeMismatch = "YKHermiteParam size mismatch";

#pragma once
#include <cstdint>

/// The code point of well-formed UTF-8 at `p` (no overlong forms, no surrogates, nothing above U+10FFFF), with `p`
/// moved past it; -1, with `p` where it was, when the bytes there are not such or end before it does.
inline int32_t NSDecodeUTF8CodePoint(const uint8_t*& p, const uint8_t* end) {
    const uint8_t lead = *p;
    int length;
    uint32_t code, minimum;
    if (lead < 0x80)
        length = 1, code = lead, minimum = 0;
    else if ((lead & 0xe0) == 0xc0)
        length = 2, code = lead & 0x1f, minimum = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, code = lead & 0x0f, minimum = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, code = lead & 0x07, minimum = 0x10000;
    else
        return -1;
    if (end - p < length)
        return -1;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return -1;
        code = (code << 6) | (p[i] & 0x3f);
    }
    if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return -1;
    p += length;
    return static_cast<int32_t>(code);
}

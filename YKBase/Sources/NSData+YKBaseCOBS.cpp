// Consistent-overhead byte stuffing: frames that contain no zero byte but the one that ends them.
#include "NSData+YKBase.h"

std::vector<std::uint8_t> yk_encodeCOBS(std::span<const std::uint8_t> data) {
    if (data.empty())
        return {};
    std::vector<std::uint8_t> out;
    out.reserve(data.size() + data.size() / 254 + 2);
    std::size_t codeAt = out.size();
    out.push_back(1);
    for (std::uint8_t b : data) {
        if (b == 0) {
            codeAt = out.size();
            out.push_back(1);
            continue;
        }
        out.push_back(b);
        if (++out[codeAt] == 255) { // 254 data bytes: close the group, open the next at once
            codeAt = out.size();
            out.push_back(1);
        }
    }
    out.push_back(0);
    return out;
}

std::optional<std::vector<std::uint8_t>> yk_decodeCOBS(std::span<const std::uint8_t> data) {
    if (data.empty())
        return std::vector<std::uint8_t>();
    // The frame ends at its zero byte; a zero anywhere else cannot come from the encoder.
    std::size_t end = data.size();
    if (data.back() == 0)
        --end;
    if (end == 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(end);
    std::size_t at = 0;
    while (at < end) {
        const std::uint8_t code = data[at++];
        if (code == 0)
            return std::nullopt;
        const std::size_t count = code - 1u;
        if (count > end - at)
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            if (data[at + i] == 0)
                return std::nullopt;
            out.push_back(data[at + i]);
        }
        at += count;
        // A group shorter than 254 bytes stood for a zero in the input, except the last group of the frame.
        if (code != 255 && at < end)
            out.push_back(0);
    }
    return out;
}

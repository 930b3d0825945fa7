// Marks the name and title lines of a vCard as UTF-8 for readers that would otherwise guess the encoding.
#include "NSData+YKBase.h"

#include "YKUTF8.h"

#include <array>
#include <string>

// Lines keep their own terminator while being copied, so both LF and CRLF endings come through
// unchanged, as does a last line without a newline. Input that is not valid UTF-8 is returned byte
// for byte, since the label would be false.
std::vector<std::uint8_t> yk_vCardDataWithFullySpecifiedUTF8Encoding(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!YKUTF8IsValid(text))
        return {data.begin(), data.end()};
    static constexpr std::array<std::string_view, 4> names = {"TITLE", "ORG", "N", "FN"};
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, end - at);
        at = end;
        bool rewritten = false;
        for (std::string_view name : names) {
            // The colon must directly follow the name: "FN:Ann" becomes "FN;CHARSET=utf-8:Ann",
            // while "NOTE:x" and "N;LANGUAGE=de:x" pass through as they are.
            if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
                out += name;
                out += ";CHARSET=utf-8";
                out += line.substr(name.size());
                rewritten = true;
                break;
            }
        }
        if (!rewritten)
            out += line;
    }
    return {out.begin(), out.end()};
}

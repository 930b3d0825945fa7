#pragma once
#include <string>
#include <string_view>

/// Text is kept as UTF-8; the helpers that count, pad, cut or reverse characters work on code points.
/// Bytes that are not valid UTF-8 decode to U+FFFD each, so a bad byte never stops the text.
std::u32string YKUTF8Decode(std::string_view utf8);
std::string YKUTF8Encode(std::u32string_view codePoints);
/// Appends one code point (U+FFFD for surrogates and values above U+10FFFF).
void YKUTF8Append(std::string& out, char32_t codePoint);
bool YKUTF8IsValid(std::string_view utf8);

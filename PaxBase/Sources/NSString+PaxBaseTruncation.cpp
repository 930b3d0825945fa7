// Padding and truncation of texts to a number of characters.
#include "NSString+PaxBase.h"

#include "YKUTF8.h"

namespace {
constexpr char32_t kEllipsis = 0x2026;

// A field of width w: w - 1 spaces, then the character. A zero-width field is empty, so the padded text has
// exactly the asked length (printf's "%*c" would still print the character and overshoot by one).
std::u32string field(std::size_t width, char32_t character) {
    // This check also keeps `width - 1` below from wrapping round to a huge count.
    if (width == 0)
        return {};
    std::u32string out(width - 1, U' ');
    out.push_back(character);
    return out;
}

// The list starts with one empty word, so back() is valid from the first character and the result
// is never empty. Doubled spaces give empty words ("a  b" is "a", "", "b"), which lets
// joinWithSpaces restore the text exactly.
std::vector<std::u32string> splitAtSpaces(const std::u32string& chars) {
    std::vector<std::u32string> words(1);
    for (char32_t c : chars) {
        if (c == U' ')
            words.emplace_back();
        else
            words.back().push_back(c);
    }
    return words;
}

std::string joinWithSpaces(const std::vector<std::u32string>& words) {
    std::u32string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out.push_back(U' ');
        out += words[i];
    }
    return YKUTF8Encode(out);
}
} // namespace

std::string yk_stringByPaddingToLength(std::string_view text, std::size_t length, char32_t character, int alignment) {
    const std::u32string chars = YKUTF8Decode(text);
    // Returning here keeps the unsigned difference `d` at 1 or more.
    if (length <= chars.size())
        return std::string(text);
    const std::size_t d = length - chars.size();
    switch (alignment) {
    case 0:
        return YKUTF8Encode(chars + field(d, character));
    case 1:
        // The odd place goes after the text: 2 characters padded to 7 give d = 5, so 2 places
        // before and 3 after. With d = 1 the front field is empty.
        return YKUTF8Encode(field(d / 2, character) + chars + field((d + 1) / 2, character));
    case 2:
        return YKUTF8Encode(field(d, character) + chars);
    default:
        return std::string(text);
    }
}

std::string yk_stringByPostPaddingToLength(std::string_view text, std::size_t length) {
    return yk_stringByPaddingToLength(text, length, U' ', 0);
}

std::string yk_stringByCenteredPaddingToLength(std::string_view text, std::size_t length) {
    return yk_stringByPaddingToLength(text, length, U' ', 1);
}

std::string yk_stringByPrePaddingToLength(std::string_view text, std::size_t length) {
    return yk_stringByPaddingToLength(text, length, U' ', 2);
}

std::string yk_spacerOfLength(std::size_t length) { return std::string(std::max<std::size_t>(length, 1), ' '); }

std::string yk_stringByTruncatingEndToLength(std::string_view text, std::size_t length, bool wholeWords) {
    const std::u32string chars = YKUTF8Decode(text);
    if (length >= chars.size())
        return std::string(text);
    if (length == 0)
        return {};
    if (wholeWords) {
        std::vector<std::u32string> words = splitAtSpaces(chars);
        std::size_t running = chars.size();
        while (words.size() > 1) {
            // `running` is the length the remaining words would have once joined, so each dropped
            // word takes the space before it along.
            running -= words.back().size() + 1;
            words.pop_back();
            // One place is kept for the ellipsis. "one two three" cut to 9 goes from 13 to 7
            // characters, 7 fits into 8, and the result is "one two…".
            if (running <= length - 1) {
                words.back().push_back(kEllipsis);
                return joinWithSpaces(words);
            }
        }
    }
    // Reached without `wholeWords`, or when even the first word alone is too long. The result has
    // exactly `length` characters.
    return YKUTF8Encode(chars.substr(0, length - 1) + kEllipsis);
}

std::string yk_stringByTruncatingMiddleToLength(std::string_view text, std::size_t length, bool wholeWords) {
    const std::u32string chars = YKUTF8Decode(text);
    if (length >= chars.size())
        return std::string(text);
    if (length == 0)
        return {};
    // Signed on purpose: for lengths 1 and 2, `wanted - 3` is negative, and as an unsigned value
    // it would let every text pass as fitting.
    const auto wanted = static_cast<long long>(length);
    if (wholeWords) {
        std::vector<std::u32string> words = splitAtSpaces(chars);
        auto running = static_cast<long long>(chars.size());
        while (words.size() > 1) {
            // With two or more words this index is at least 1 and below the count, so `removed -
            // 1` below is valid.
            const std::size_t removed = 2 * words.size() / 3;
            running -= static_cast<long long>(words[removed].size()) + 1;
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(removed));
            // "one two three four five" (23 characters) cut to 20 first loses "four", leaving 18,
            // which is over 17. Then "three" goes, leaving 12, and the result is "one two … five".
            if (running <= wanted - 3) {
                words[removed - 1] += U" \u2026";
                return joinWithSpaces(words);
            }
        }
    }
    const auto tail = static_cast<std::size_t>((wanted - 3) / 3); // toward zero: 0 for lengths below 6
    // Head, ellipsis and tail add up to `length`: for 10 the tail is 2 and the head 7. For 1 both
    // are 0 and only the ellipsis is left.
    const std::size_t head = length - tail - 1;
    return YKUTF8Encode(chars.substr(0, head) + kEllipsis + chars.substr(chars.size() - tail));
}

/*
 * Turns the text of a strings table into a key-to-value map with a hand-written one-pass parser.
 * The parser keeps a single cursor into the text; each reader starts at the cursor and leaves it
 * just past what it consumed, and white space and comments are skipped between tokens. Quoted text
 * is decoded on the way, with hex escapes turned into UTF-8. Syntax errors raise through one
 * routine that derives the line number from the cursor, so a failed parse returns no partial
 * table.
 */
#include "NSStringsTable.h"

#include "NSException.h"

#include <cctype>
#include <cstdint>

namespace {
class StringsParser {
public:
    explicit StringsParser(const std::string& text) : text_(text) {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            position_ = 3;
    }

    std::map<std::string, std::string> parse() {
        std::map<std::string, std::string> table;
        // Skipping before each test of the end lets an empty text, or one that ends in blanks or
        // comments, finish normally instead of failing on a missing key.
        for (skipSpaceAndComments(); position_ < text_.size(); skipSpaceAndComments()) {
            std::string key = readToken();
            skipSpaceAndComments();
            std::string value = key;
            if (peek() == '=') {
                ++position_;
                skipSpaceAndComments();
                value = readToken();
                skipSpaceAndComments();
            }
            if (peek() != ';')
                fail("';' expected");
            ++position_;
            table.insert_or_assign(std::move(key), std::move(value));
        }
        return table;
    }

private:
    char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }

    [[noreturn]] void fail(const std::string& what) const {
        int line = 1;
        for (std::size_t i = 0; i < position_ && i < text_.size(); ++i)
            line += text_[i] == '\n';
        NSException::raise("NSStringsTableParseError", what + " at line " + std::to_string(line));
    }

    void skipSpaceAndComments() {
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++position_;
            } else if (text_.compare(position_, 2, "//") == 0) {
                const auto end = text_.find('\n', position_);
                position_ = end == std::string::npos ? text_.size() : end + 1;
            } else if (text_.compare(position_, 2, "/*") == 0) {
                // The search starts after both opening characters, so a slash directly behind the
                // opening star does not close the comment.
                const auto end = text_.find("*/", position_ + 2);
                if (end == std::string::npos)
                    fail("unterminated comment");
                position_ = end + 2;
            } else {
                return;
            }
        }
    }

    static bool isBareCharacter(char c) {
        // The slash counts as a word character, so a comment after a bare word needs a space or
        // another separator before it. The cast keeps bytes above 0x7F from reaching isalnum as
        // negative values.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '$' ||
               c == ':' || c == '/';
    }

    std::string readToken() {
        if (peek() == '"')
            return readQuoted();
        const std::size_t start = position_;
        while (position_ < text_.size() && isBareCharacter(text_[position_]))
            ++position_;
        if (position_ == start)
            fail("string expected");
        return text_.substr(start, position_ - start);
    }

    std::string readQuoted() {
        ++position_; // opening quote
        std::string result;
        for (;;) {
            if (position_ >= text_.size())
                fail("unterminated string");
            const char c = text_[position_++];
            if (c == '"')
                return result;
            if (c != '\\') {
                result += c;
                continue;
            }
            if (position_ >= text_.size())
                fail("unterminated string");
            const char escaped = text_[position_++];
            switch (escaped) {
            case 'n':
                result += '\n';
                break;
            case 't':
                result += '\t';
                break;
            case 'r':
                result += '\r';
                break;
            case '0':
                result += '\0';
                break;
            case 'U':
            case 'u':
                appendUtf8(readCodePoint(), result);
                break;
            default:
                result += escaped;
                break; // \" \\ \' and anything else stand for themselves
            }
        }
    }

    std::uint32_t readHexUnit() {
        if (position_ + 4 > text_.size())
            fail("incomplete \\U escape");
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[position_++];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                fail("bad \\U escape");
            // Each digit shifts the total by four bits: 00E9 gives 14 * 16 + 9 = 233.
            unit = unit * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                              ? c - '0'
                                                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        return unit;
    }

    std::uint32_t readCodePoint() {
        const std::uint32_t unit = readHexUnit();
        if (unit >= 0xD800 && unit < 0xDC00 && text_.compare(position_, 2, "\\U") == 0) {
            position_ += 2;
            const std::uint32_t low = readHexUnit();
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            if (low >= 0xDC00 && low < 0xE000)
                return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            fail("unpaired surrogate in \\U escape");
        }
        // What is left in this range is a low half on its own or a high half with no escape after
        // it; neither has a valid UTF-8 form.
        if (unit >= 0xD800 && unit < 0xE000)
            fail("unpaired surrogate in \\U escape");
        return unit;
    }

    // The first byte tells the length and each later byte carries six bits. Code 0xE9 becomes C3
    // A9, and 0x1F600 becomes F0 9F 98 80.
    static void appendUtf8(std::uint32_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Held by reference, so the text must outlive the parser.
    const std::string& text_;
    std::size_t position_ = 0;
};
} // namespace

std::map<std::string, std::string> NSParseStringsTable(const std::string& text) {
    return StringsParser(text).parse();
}

#include "NSAttributedString+PaxBase.h"

#include "NSAttributedString.h"
#include "YKUTF8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kParagraphStart = "<p style=\"margin: 0; white-space: pre-wrap\">";

bool endsParagraph(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x85 || c == 0x2029;
}
constexpr char32_t kLineSeparator = 0x2028;

/// Characters that HTML text may not hold: controls other than tab and line breaks, and noncharacters.
bool isUnfitForHTML(char32_t c) {
    if (c < 0x20)
        return c != U'\t' && c != U'\n' && c != U'\r';
    if (c >= 0x7F && c <= 0x9F)
        return c != 0x85;
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

/// `value` with at most `digits` decimals and no trailing zeros; "0" for what is too large to write.
std::string decimal(double value, int digits) {
    char buffer[400]; // the largest double written in full
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return "0";
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

/// A component of 0...1 as 0...255; out-of-range values are clamped, one that is not a number counts as 0.
int channel(double component) {
    if (!(component > 0))
        return 0;
    return component >= 1 ? 255 : static_cast<int>(std::lround(component * 255));
}

std::string cssColor(const NSColor& color) {
    const int r = channel(color.redComponent()), g = channel(color.greenComponent()),
              b = channel(color.blueComponent());
    const double alpha = color.alphaComponent();
    char buffer[64];
    if (std::isnan(alpha) || alpha >= 1) {
        std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", r, g, b);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "rgba(%d, %d, %d, ", r, g, b);
    return buffer + decimal(alpha > 0 ? alpha : 0, 3) + ")";
}

/// `text` as a quoted CSS string. Only letters, digits, spaces, "-", "_", "." and characters beyond ASCII are
/// written as they are; every other ASCII character is a hex escape (its terminating space included), so the
/// string can hold no quote, ";", "&" or "<" that would end it, its declaration or the HTML attribute around it.
std::string cssString(std::string_view text) {
    std::string out = "'";
    for (char32_t c : YKUTF8Decode(text)) {
        if (c == 0 || isUnfitForHTML(c))
            c = kReplacement;
        const bool plain = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
                           c == U' ' || c == U'-' || c == U'_' || c == U'.' || c >= 0x80;
        if (plain) {
            YKUTF8Append(out, c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%x ", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "'";
}

std::string cssStyle(const NSTextAttributes& attributes) {
    std::string style;
    if (!attributes.fontFamily.empty())
        style += "font-family: " + cssString(attributes.fontFamily) + "; ";
    if (std::isfinite(attributes.pointSize) && attributes.pointSize > 0)
        style += "font-size: " + decimal(attributes.pointSize, 2) + "pt; ";
    style += attributes.bold ? "font-weight: bold; " : "font-weight: normal; ";
    style += attributes.italic ? "font-style: italic; " : "font-style: normal; ";
    return style + "color: " + cssColor(attributes.color);
}

void appendEscaped(std::string& out, char32_t c) {
    switch (c) {
    case U'&':
        out += "&amp;";
        break;
    case U'<':
        out += "&lt;";
        break;
    case U'>':
        out += "&gt;";
        break;
    case U'"':
        out += "&quot;";
        break;
    case U'\'':
        out += "&#39;";
        break;
    default:
        YKUTF8Append(out, isUnfitForHTML(c) ? kReplacement : c);
    }
}

/// Writes paragraphs and spans as the characters of the runs come. A span stays open while the runs after it
/// are styled alike, and is closed at every paragraph's end so that the elements nest.
class HTMLWriter {
public:
    void append(std::string_view text, const std::string& style) {
        for (char32_t c : YKUTF8Decode(text)) {
            const bool secondOfPair = afterCarriageReturn_ && c == U'\n';
            afterCarriageReturn_ = c == U'\r';
            if (secondOfPair)
                continue;
            if (endsParagraph(c)) {
                endParagraph(style);
            } else {
                enterSpan(style);
                if (c == kLineSeparator)
                    html_ += "<br />";
                else
                    appendEscaped(html_, c);
            }
        }
    }

    std::string finish() {
        if (inParagraph_) {
            leaveSpan();
            html_ += "</p>\n";
            inParagraph_ = false;
        }
        return std::move(html_);
    }

private:
    void enterSpan(const std::string& style) {
        if (!inParagraph_) {
            html_ += kParagraphStart;
            inParagraph_ = true;
        }
        if (inSpan_ && spanStyle_ == style)
            return;
        leaveSpan();
        html_ += "<span style=\"" + style + "\">";
        spanStyle_ = style;
        inSpan_ = true;
    }

    void leaveSpan() {
        if (inSpan_)
            html_ += "</span>";
        inSpan_ = false;
    }

    // An empty paragraph still takes a line, as high as the font of its line break.
    void endParagraph(const std::string& style) {
        const bool empty = !inParagraph_;
        if (empty) {
            enterSpan(style);
            html_ += "<br />";
        }
        leaveSpan();
        html_ += "</p>\n";
        inParagraph_ = false;
    }

    std::string html_;
    std::string spanStyle_;
    bool inSpan_ = false;
    bool inParagraph_ = false;
    bool afterCarriageReturn_ = false;
};

} // namespace

std::string yk_HTMLRepresentation(const NSAttributedString& string) {
    HTMLWriter writer;
    for (const NSAttributedString::Run& run : string.runs())
        writer.append(string.textOfRun(run), cssStyle(run.attributes));
    return writer.finish();
}

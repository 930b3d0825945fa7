/*
 * Checks the HTML that yk_HTMLRepresentation makes from an attributed string. Small builders
 * assemble the input runs and the expected markup, so the first test can compare whole output
 * strings byte for byte. The second test feeds random runs, for which no expected text exists, and
 * relies on expectFragment alone. That helper joins a UTF-8 check, the hand-written scanner
 * wellFormednessError and a search for document-level tags, and the table test applies it as well.
 */
#include "NSAttributedString+PaxBase.h"
#include "NSAttributedString.h"
#include "YKUTF8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

namespace {

// The style the table expects for default NSTextAttributes. Order, spacing and quoting of the
// declarations count, because whole strings are compared.
const std::string kPlain =
    "font-family: 'Helvetica'; font-size: 12pt; font-weight: normal; font-style: normal; color: #000000";

// Stands in the expected text once for each replaced character or stray byte, so the rows also fix
// how many replacements appear.
const std::string kReplaced = "\xEF\xBF\xBD"; // U+FFFD

// Inserts both arguments unescaped, so a row must pass style and content in the form they take in
// the output, such as &amp; for an ampersand.
std::string span(const std::string& style, const std::string& content) {
    return "<span style=\"" + style + "\">" + content + "</span>";
}
// The line feed after the closing tag belongs to the expected output. The pre-wrap style makes a
// browser show runs of spaces and tabs, which is why they can be expected unchanged in the text.
std::string paragraph(const std::string& content) {
    return "<p style=\"margin: 0; white-space: pre-wrap\">" + content + "</p>\n";
}
std::string plain(const std::string& content) {
    return span(kPlain, content);
}

NSTextAttributes bold() {
    NSTextAttributes attributes;
    attributes.bold = true;
    return attributes;
}
// Components are passed on as given, in range or not. The table expects 0.5 to come out as hex 80
// (127.5 rounded up to 128), and -1 and 2 to be clamped to 0 and 255.
NSTextAttributes withColor(double r, double g, double b, double a, bool calibrated = true) {
    NSTextAttributes attributes;
    attributes.color = NSColor(r, g, b, a, calibrated);
    return attributes;
}

// Appends the runs one by one exactly as listed, even when a cut falls inside a UTF-8 character or
// between a carriage return and its line feed. Several rows depend on such cuts.
NSAttributedString pieces(std::initializer_list<std::pair<std::string, NSTextAttributes>> runs) {
    NSAttributedString string;
    for (const auto& [text, attributes] : runs)
        string.appendString(text, attributes);
    return string;
}

// Takes the text between "&" and ";". Beyond the five names XML predefines it accepts decimal
// references: "#39" passes, while "nbsp" and the hexadecimal "#x27" do not.
bool isReference(std::string_view name) {
    static const std::set<std::string_view> named{"amp", "lt", "gt", "quot", "apos"};
    if (named.count(name))
        return true;
    // The size test comes first: it guards name[0] against an empty name, and it refuses a lone
    // "#", for which all_of over an empty range would return true.
    return name.size() > 1 && name[0] == '#' && std::all_of(name.begin() + 1, name.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c));
           });
}

// Why `text` would not parse as the content of an XML element (empty when it would): tags nest and close, attribute
// values are quoted and unique, no raw "<" stands in text or attributes, every "&" begins a known reference.
std::string wellFormednessError(std::string_view text) {
    // Narrower than XML's own rule for names: a colon or a period ends the name here, so a
    // prefixed tag is reported as an error. The cast keeps bytes above 0x7F from reaching isalnum
    // as negative values.
    const auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
    // Checks the references in text[from, to).
    const auto referencesError = [&](std::size_t from, std::size_t to) -> std::string {
        // find returns npos when no "&" is left, and npos is not below `to`, so the same condition
        // ends the loop in that case and at the end of the range.
        for (std::size_t i = text.find('&', from); i < to; i = text.find('&', i + 1)) {
            // A missing semicolon gives npos and one beyond the range gives a larger index; the
            // test against `to` catches both. In "&amp;" at index 0 the semicolon is at 4, and the
            // three characters from 1 are looked up.
            const std::size_t end = text.find(';', i);
            if (end >= to || !isReference(text.substr(i + 1, end - i - 1)))
                return "a bare & at " + std::to_string(i);
        }
        return {};
    };
    // Names of the elements entered but not yet closed, innermost last.
    std::vector<std::string> open;
    std::size_t i = 0;
    while (i < text.size()) {
        // Turns npos into the text size, so the text after the last tag goes through the same
        // reference check before the loop ends.
        const std::size_t tag = std::min(text.find('<', i), text.size());
        if (auto error = referencesError(i, tag); !error.empty())
            return error;
        if (tag == text.size())
            break;
        const bool closing = tag + 1 < text.size() && text[tag + 1] == '/';
        // The bool adds one to skip the slash of a closing tag.
        std::size_t j = tag + 1 + closing;
        const std::size_t nameStart = j;
        while (j < text.size() && isNameChar(text[j]))
            ++j;
        const std::string name(text.substr(nameStart, j - nameStart));
        // Besides a stray "<" this refuses comments, doctypes and processing instructions, since
        // "!" and "?" are not name characters.
        if (name.empty())
            return "a raw < at " + std::to_string(tag);
        if (closing) {
            if (j >= text.size() || text[j] != '>')
                return "</" + name + " is not closed";
            // The emptiness test must stand before back(), which is undefined on an empty vector.
            // The message repeats the test for the same reason.
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " + (open.empty() ? "nothing" : "<" + open.back() + ">");
            open.pop_back();
            i = j + 1;
            continue;
        }
        // Created afresh for each opening tag, so an attribute name may recur in different tags
        // but not within one.
        std::set<std::string> attributes;
        while (true) {
            while (j < text.size() && text[j] == ' ')
                ++j;
            if (j >= text.size())
                return "<" + name + " is not closed";
            // Tested before attribute parsing, which would take the slash for an empty attribute
            // name. For "<br />" the scan resumes behind the tag and nothing is pushed, since no
            // closing tag will follow.
            if (text.substr(j, 2) == "/>") {
                i = j + 2;
                break;
            }
            if (text[j] == '>') {
                open.push_back(name);
                i = j + 1;
                break;
            }
            const std::size_t attributeStart = j;
            while (j < text.size() && isNameChar(text[j]))
                ++j;
            const std::string attribute(text.substr(attributeStart, j - attributeStart));
            // insert reports false in `second` when the name is already in the set, which is how a
            // repeated attribute is found.
            if (attribute.empty() || !attributes.insert(attribute).second)
                return "a bad or repeated attribute in <" + name + ">";
            if (text.substr(j, 2) != "=\"")
                return "the attribute " + attribute + " is not quoted";
            // A value ends at the first double quote. An unescaped quote from a font name would
            // therefore cut the style short, and the rest would be read as further attributes.
            const std::size_t valueEnd = text.find('"', j + 2);
            if (valueEnd == std::string_view::npos)
                return "the attribute " + attribute + " does not end";
            if (text.substr(j + 2, valueEnd - j - 2).find('<') != std::string_view::npos)
                return "a < in the attribute " + attribute;
            if (auto error = referencesError(j + 2, valueEnd); !error.empty())
                return error;
            j = valueEnd + 1;
        }
    }
    // Elements still open at the end are an error; the innermost one is named.
    return open.empty() ? std::string() : "<" + open.back() + "> is left open";
}

// Fails when `html` is not what any HTML export of a string may be: valid UTF-8, well-formed, and free of the
// elements of a whole document.
void expectFragment(const std::string& html) {
    EXPECT_TRUE(YKUTF8IsValid(html)) << html;
    // The wrapper supplies an enclosing element, so a surplus closing tag such as "</p>" is
    // reported as closing <root>.
    EXPECT_EQ(wellFormednessError("<root>" + html + "</root>"), "") << html;
    // The search below is case-sensitive, so it runs on a lower-cased copy and also finds "<HTML".
    std::string lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Tags are matched without their closing bracket, so attributes cannot hide them. Escaped text
    // such as "&lt;html&gt;" holds no "<html" and passes.
    for (const char* element : {"<!doctype", "<html", "<head", "<body", "<?xml"})
        EXPECT_EQ(lower.find(element), std::string::npos) << element << " in " << html;
}

} // namespace

TEST(NSAttributedStringHTML, table) {
    NSTextAttributes italic;
    italic.italic = true;
    NSTextAttributes small;
    small.pointSize = 10.5;
    NSTextAttributes times;
    times.fontFamily = "Times New Roman";
    NSTextAttributes quoted;
    // Holds every character that could end the CSS string, the declaration or the attribute. In
    // the expected text the space after a hex escape ends that escape, so "\27 Brien" reads as
    // 'Brien; where two spaces follow, the second is the name's own.
    quoted.fontFamily = "O'Brien \"Sans\"; color: red";
    NSTextAttributes unsized;
    unsized.fontFamily = "";
    // With a NaN size and an empty family, both declarations are expected to be left out rather
    // than written with a made-up value.
    unsized.pointSize = std::nan("");
    const std::string boldStyle =
        "font-family: 'Helvetica'; font-size: 12pt; font-weight: bold; font-style: normal; color: #000000";

    struct Case {
        const char* name;
        NSAttributedString string;
        std::string expected;
    };
    // Two details of the literals matter. The control character row passes its length of 8 because
    // the text contains a zero byte, which would otherwise end it after "a". The row with invalid
    // UTF-8 is joined from two literals because "\xFF" directly followed by "b" would be read as
    // one longer hex escape.
    const Case cases[] = {
        {"empty", NSAttributedString(), ""},
        {"plain", NSAttributedString("Hello world"), paragraph(plain("Hello world"))},
        {"bold", NSAttributedString("B", bold()), paragraph(span(boldStyle, "B"))},
        {"italic", NSAttributedString("I", italic),
         paragraph(span("font-family: 'Helvetica'; font-size: 12pt; font-weight: normal; font-style: italic; "
                        "color: #000000",
                        "I"))},
        {"size in points", NSAttributedString("S", small),
         paragraph(span("font-family: 'Helvetica'; font-size: 10.5pt; font-weight: normal; font-style: normal; "
                        "color: #000000",
                        "S"))},
        {"font", NSAttributedString("T", times),
         paragraph(span("font-family: 'Times New Roman'; font-size: 12pt; font-weight: normal; font-style: normal; "
                        "color: #000000",
                        "T"))},
        {"opaque colour", NSAttributedString("C", withColor(1, 0, 0.5, 1)),
         paragraph(span("font-family: 'Helvetica'; font-size: 12pt; font-weight: normal; font-style: normal; "
                        "color: #ff0080",
                        "C"))},
        {"translucent colour, out of range components clamped", NSAttributedString("C", withColor(-1, 2, 1, 0.25)),
         paragraph(span("font-family: 'Helvetica'; font-size: 12pt; font-weight: normal; font-style: normal; "
                        "color: rgba(0, 255, 255, 0.25)",
                        "C"))},
        {"no family, no size", NSAttributedString("U", unsized),
         paragraph(span("font-weight: normal; font-style: normal; color: #000000", "U"))},
        {"a font name cannot end the string, the declaration or the attribute", NSAttributedString("Q", quoted),
         paragraph(span("font-family: 'O\\27 Brien \\22 Sans\\22 \\3b  color\\3a  red'; font-size: 12pt; "
                        "font-weight: normal; font-style: normal; color: #000000",
                        "Q"))},
        {"runs styled otherwise", pieces({{"a", bold()}, {"b", {}}}), paragraph(span(boldStyle, "a") + plain("b"))},
        {"neighbouring runs styled alike share a span", pieces({{"Hel", bold()}, {"lo", bold()}, {"!", {}}}),
         paragraph(span(boldStyle, "Hello") + plain("!"))},
        {"colours that differ only by colour space look alike",
         pieces({{"a", withColor(0, 0, 0, 1, true)}, {"b", withColor(0, 0, 0, 1, false)}}), paragraph(plain("ab"))},
        {"line feed", NSAttributedString("one\ntwo"), paragraph(plain("one")) + paragraph(plain("two"))},
        {"carriage return and line feed", NSAttributedString("one\r\ntwo"),
         paragraph(plain("one")) + paragraph(plain("two"))},
        {"carriage return", NSAttributedString("one\rtwo"), paragraph(plain("one")) + paragraph(plain("two"))},
        {"a pair cut between runs is one break", pieces({{"one\r", {}}, {"\ntwo", bold()}}),
         paragraph(plain("one")) + paragraph(span(boldStyle, "two"))},
        {"paragraph separator", NSAttributedString("one\xE2\x80\xA9two"),
         paragraph(plain("one")) + paragraph(plain("two"))},
        {"empty paragraph takes a line", NSAttributedString("one\n\ntwo"),
         paragraph(plain("one")) + paragraph(plain("<br />")) + paragraph(plain("two"))},
        {"leading break", NSAttributedString("\nx"), paragraph(plain("<br />")) + paragraph(plain("x"))},
        {"trailing break ends the paragraph", NSAttributedString("x\n"), paragraph(plain("x"))},
        {"line separator", NSAttributedString("one\xE2\x80\xA8two"), paragraph(plain("one<br />two"))},
        {"a run across paragraphs", pieces({{"a\nb", bold()}, {"c", {}}}),
         paragraph(span(boldStyle, "a")) + paragraph(span(boldStyle, "b") + plain("c"))},
        {"spaces and tabs kept", NSAttributedString("a  \tb"), paragraph(plain("a  \tb"))},
        {"accents, CJK and an emoji pass through",
         NSAttributedString("Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80"),
         paragraph(plain("Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80"))},
        {"every character HTML escapes", NSAttributedString("& < > \" '"),
         paragraph(plain("&amp; &lt; &gt; &quot; &#39;"))},
        {"markup in the text stays text", NSAttributedString("<html><body>x</body></html>"),
         paragraph(plain("&lt;html&gt;&lt;body&gt;x&lt;/body&gt;&lt;/html&gt;"))},
        {"bytes that are not UTF-8 are replaced", NSAttributedString(std::string("a\xFF") + "b\xC3"),
         paragraph(plain("a" + kReplaced + "b" + kReplaced))},
        {"a character cut between runs is replaced in each", pieces({{"\xC3", {}}, {"\xA9", bold()}}),
         paragraph(plain(kReplaced) + span(boldStyle, kReplaced))},
        {"controls and noncharacters are replaced", NSAttributedString(std::string("a\0b\x01\x7F\xEF\xBF\xBF", 8)),
         paragraph(plain("a" + kReplaced + "b" + kReplaced + kReplaced + kReplaced))},
    };
    // Each row is also put through expectFragment, which shows that the scanner accepts the exact
    // markup the rows ask for, not just that the strings match.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = yk_HTMLRepresentation(c.string);
        EXPECT_EQ(html, c.expected);
        expectFragment(html);
    }
}

// Whatever bytes and attributes the runs hold, the export is valid UTF-8 and well-formed, and names no document.
TEST(NSAttributedStringHTML, anyBytesInAnyRunsGiveAWellFormedFragment) {
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated. The
    // values are reduced with % because the library's distributions may differ between platforms.
    std::mt19937 random(7);
    // Drawn from byte by byte, so the multi-byte characters mostly arrive in pieces, between
    // quotes, markup and line breaks.
    const std::string alphabet = "ab<>&\"';:\\ \t\n\r/=#\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\xFF\x80\x01";
    for (int round = 0; round < 300; ++round) {
        NSAttributedString string;
        // Zero to four runs, so strings without any run are covered too.
        const int runs = static_cast<int>(random() % 5);
        for (int r = 0; r < runs; ++r) {
            std::string text, family;
            // Up to eleven bytes; about one in four is an arbitrary byte, the rest come from the
            // alphabet.
            for (unsigned k = random() % 12; k > 0; --k)
                text += random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
            for (unsigned k = random() % 6; k > 0; --k)
                family += alphabet[random() % alphabet.size()];
            NSTextAttributes attributes;
            attributes.fontFamily = family;
            attributes.bold = random() % 2;
            // Ranges from -5 to 34, so zero and negative sizes are exported as well.
            attributes.pointSize = static_cast<double>(random() % 40) - 5;
            string.appendString(text, attributes);
        }
        SCOPED_TRACE(string.string());
        expectFragment(yk_HTMLRepresentation(string));
    }
}

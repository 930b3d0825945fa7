/*
 * Swaps the variable letter of an expression between t and x, looking at the neighbouring
 * characters to leave function names alone.
 */
#include "YKX_TSubstitution.h"

#include <algorithm>

namespace {
// Changes ASCII letters only, whatever the locale.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string withoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
} // namespace

std::string cleanedAlgebricString(const std::string& text) {
    return withoutBlanks(lowered(text));
}

std::string cleanedXStringFromTString(const std::string& text) {
    std::string out = lowered(text);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 't')
            continue;
        // "sqrt(T) + tan(t)" becomes "sqrt(x)+tan(x)". compare stops at the end of the text, so a
        // final "t" needs no bounds check.
        const bool endsSqrt = out.compare(i, 2, "t(") == 0;
        const bool startsTan = out.compare(i, 3, "tan") == 0;
        if (!endsSqrt && !startsTan)
            out[i] = 'x';
    }
    return withoutBlanks(out);
}

std::string tStringFromXString(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        // Both neighbours are tested, so "exp(x)" gives "exp(t)".
        const bool ofExp = i > 0 && out[i - 1] == 'e' && i + 1 < out.size() && out[i + 1] == 'p';
        if (out[i] == 'x' && !ofExp)
            out[i] = 't';
    }
    return out;
}

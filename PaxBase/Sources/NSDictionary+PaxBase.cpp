/*
 * Converts booleans, integers, doubles and geometry to dictionary values and back. Scalars are
 * stored as numbers, but are read from a number or a text. A rectangle has three stored forms, a
 * nested dictionary, a text and a boxed value, each with its own setter and reader, so a value
 * must be read with the partner of the function that stored it. An absent scalar or nested
 * dictionary reads as zero or false, whereas a nested dictionary that lacks a component fails an
 * assertion.
 */
#include "NSDictionary+PaxBase.h"

#include "NSException.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSValue+PaxBase.h"

#include <cstdlib>
#include <strings.h>

namespace {
void setNumber(NSDictionary& dictionary, const char* key, double value) {
    dictionary.setObject(NSNumber::numberWithDouble(value), key);
}

// Asks for a number only: a component stored as the text "10" is not parsed, unlike in
// yk_doubleForKey.
std::shared_ptr<NSNumber> numberForKey(const NSDictionary& dictionary, const char* key) {
    return dictionary.objectOfClassForKey<NSNumber>(key);
}

// A text read as the platform reads numbers and flags: leading white space skipped, the longest number
// prefix taken, 0 when there is none.
double textAsDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
// Base 10 is fixed, so "010" is 10 and "0x1F" is 0. Reading stops at the first character that does
// not fit ("42.9" gives 42), and a value out of range is clamped to the nearest limit.
std::int64_t textAsInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }
// Looks for the one character that decides, after white space, one sign and leading zeros. "YES",
// "true" and "-007" give true; "no", "0" and "0.5" give false, the last because it is judged by
// its point.
bool textAsBool(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t\n\r");
    if (at == std::string::npos)
        return false;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    while (at < text.size() && text[at] == '0')
        ++at;
    // Reached at the end by a text of zeros alone, such as "000", and by a lone sign.
    if (at >= text.size())
        return false;
    const char c = text[at];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
} // namespace

std::shared_ptr<NSDictionary> yk_dictionaryWithCGSize(const CGSize& size) {
    auto dictionary = NSDictionary::make();
    setNumber(*dictionary, "w", size.width);
    setNumber(*dictionary, "h", size.height);
    return dictionary;
}

std::shared_ptr<NSDictionary> yk_dictionaryWithCGPoint(const CGPoint& point) {
    auto dictionary = NSDictionary::make();
    setNumber(*dictionary, "x", point.x);
    setNumber(*dictionary, "y", point.y);
    return dictionary;
}

std::shared_ptr<NSDictionary> yk_dictionaryWithCGRect(const CGRect& rect) {
    auto dictionary = NSDictionary::make();
    setNumber(*dictionary, "x", rect.origin.x);
    setNumber(*dictionary, "y", rect.origin.y);
    setNumber(*dictionary, "w", rect.size.width);
    setNumber(*dictionary, "h", rect.size.height);
    return dictionary;
}

CGSize yk_CGSize(const NSDictionary& dictionary) {
    const auto w = numberForKey(dictionary, "w"), h = numberForKey(dictionary, "h");
    // Has to stand before the dereferences below, since either pointer may be null.
    YK_PARAMETER_ASSERT(w != nullptr && h != nullptr);
    return {w->doubleValue(), h->doubleValue()};
}

CGPoint yk_CGPoint(const NSDictionary& dictionary) {
    const auto x = numberForKey(dictionary, "x"), y = numberForKey(dictionary, "y");
    YK_PARAMETER_ASSERT(x != nullptr && y != nullptr);
    return {x->doubleValue(), y->doubleValue()};
}

CGRect yk_CGRect(const NSDictionary& dictionary) {
    const auto x = numberForKey(dictionary, "x"), y = numberForKey(dictionary, "y");
    const auto w = numberForKey(dictionary, "w"), h = numberForKey(dictionary, "h");
    // A rectangle needs all four components; a missing one is not filled in with zero.
    YK_PARAMETER_ASSERT(x != nullptr && y != nullptr && w != nullptr && h != nullptr);
    return {{x->doubleValue(), y->doubleValue()}, {w->doubleValue(), h->doubleValue()}};
}

// Tries a number first and a text second. An absent key gives a null pointer, which fails both
// casts and ends at false, as does a value of another class. The integer and double readers work
// the same way.
bool yk_boolForKey(const NSDictionary& dictionary, const std::string& key) {
    const auto value = dictionary.objectForKey(key);
    if (const auto number = std::dynamic_pointer_cast<NSNumber>(value))
        return number->boolValue();
    if (const auto text = std::dynamic_pointer_cast<NSString>(value))
        return textAsBool(text->value());
    return false;
}

std::int64_t yk_integerForKey(const NSDictionary& dictionary, const std::string& key) {
    const auto value = dictionary.objectForKey(key);
    // Reads the number as a 64-bit integer and not through a double, which holds whole numbers
    // exactly only up to 2^53.
    if (const auto number = std::dynamic_pointer_cast<NSNumber>(value))
        return number->longLongValue();
    if (const auto text = std::dynamic_pointer_cast<NSString>(value))
        return textAsInteger(text->value());
    return 0;
}

// The text "0.5" gives 0.5 here, but 0 from yk_integerForKey and false from yk_boolForKey.
double yk_doubleForKey(const NSDictionary& dictionary, const std::string& key) {
    const auto value = dictionary.objectForKey(key);
    if (const auto number = std::dynamic_pointer_cast<NSNumber>(value))
        return number->doubleValue();
    if (const auto text = std::dynamic_pointer_cast<NSString>(value))
        return textAsDouble(text->value());
    return 0;
}

CGSize yk_sizeForKey(const NSDictionary& dictionary, const std::string& key) {
    const auto nested = dictionary.objectOfClassForKey<NSDictionary>(key);
    // Only a missing dictionary becomes zero; one that is found goes through the strict
    // conversion, as for points and rectangles below.
    return nested ? yk_CGSize(*nested) : CGSize{};
}

CGPoint yk_pointForKey(const NSDictionary& dictionary, const std::string& key) {
    const auto nested = dictionary.objectOfClassForKey<NSDictionary>(key);
    return nested ? yk_CGPoint(*nested) : CGPoint{};
}

CGRect yk_rectForKey(const NSDictionary& dictionary, const std::string& key) {
    const auto nested = dictionary.objectOfClassForKey<NSDictionary>(key);
    return nested ? yk_CGRect(*nested) : CGRect{};
}

CGRect yk_rectFromStringForKey(const NSDictionary& dictionary, const std::string& key) {
    const auto text = dictionary.objectOfClassForKey<NSString>(key);
    if (!text)
        return {};
    // A text can be present and still not parse, hence this second test after the one for absence.
    const auto rect = NSRectFromString(text->value());
    return rect ? YKCGRectFromNSRect(*rect) : CGRect{};
}

CGRect yk_rectFromValueForKey(const NSDictionary& dictionary, const std::string& key) {
    // The lookup result is passed on without a null test, so the zero for an absent key has to
    // come from yk_CGRectValue.
    return yk_CGRectValue(dictionary.objectOfClassForKey<NSValue>(key));
}

std::shared_ptr<NSSet> yk_allKeysSet(const NSDictionary& dictionary) {
    // The set is built anew on each call, so keys added to the dictionary later do not appear in
    // it.
    auto keys = NSSet::make();
    for (const auto& [key, value] : dictionary.entries())
        keys->addObject(key);
    return keys;
}

void yk_setBool(NSDictionary& dictionary, bool value, const std::string& key) {
    dictionary.setObject(NSNumber::numberWithBool(value), key);
}

void yk_setInteger(NSDictionary& dictionary, std::int64_t value, const std::string& key) {
    // Stored as a 64-bit integer to match the longLongValue call in yk_integerForKey.
    dictionary.setObject(NSNumber::numberWithLongLong(value), key);
}

void yk_setDouble(NSDictionary& dictionary, double value, const std::string& key) {
    dictionary.setObject(NSNumber::numberWithDouble(value), key);
}

void yk_setSize(NSDictionary& dictionary, const CGSize& size, const std::string& key) {
    dictionary.setObject(yk_dictionaryWithCGSize(size), key);
}

void yk_setPoint(NSDictionary& dictionary, const CGPoint& point, const std::string& key) {
    dictionary.setObject(yk_dictionaryWithCGPoint(point), key);
}

void yk_setRect(NSDictionary& dictionary, const CGRect& rect, const std::string& key) {
    // The rectangle at (1, 2) sized 3 by 4 is stored as x = 1, y = 2, w = 3, h = 4 in a new nested
    // dictionary, which yk_rectForKey reads back.
    dictionary.setObject(yk_dictionaryWithCGRect(rect), key);
}

void yk_setRectAsString(NSDictionary& dictionary, const CGRect& rect, const std::string& key) {
    // The text functions work on NSRect, so the rectangle is converted here and converted back in
    // yk_rectFromStringForKey.
    dictionary.setObject(NSString::make(NSStringFromRect(YKNSRectFromCGRect(rect))), key);
}

void yk_setRectAsValue(NSDictionary& dictionary, const CGRect& rect, const std::string& key) {
    dictionary.setObject(yk_valueWithCGRect(rect), key);
}

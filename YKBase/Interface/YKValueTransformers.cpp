/*
 * Builds the value conversions that bindings apply, each a forward function and, where the way
 * back exists, a reverse one. The held type of a QVariant is usually tested before its value is
 * used, because QVariant's own conversions would accept more than is wanted here. A static table
 * ties each transformer's name to the function that makes it and to its result type, and the two
 * lookups by name at the end read that table.
 */
#include "YKValueTransformers.h"

#include "NSBundle.h"
#include "NSString+PaxBaseLocalization.h"

#include <QStringList>
#include <QUrl>

#include <cmath>
#include <map>

QVariant YKNullValue() {
    return QVariant::fromValue(nullptr);
}

bool YKIsNilOrNull(const QVariant& value) {
    // The null object is itself a valid QVariant, so the validity test alone would let it through.
    return !value.isValid() || value.isNull();
}

namespace {

// Both list types qualify, and the callers then use `toList()`, which turns a string list into a
// list of variants. A single string is not a list.
bool isList(const QVariant& value) {
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

bool isNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString localized(const QString& key) {
    return QString::fromStdString(yk_localizedStringFrom(key.toStdString(), NSBundle::mainBundle(), "translate", "en"));
}

} // namespace

// Works character by character and keeps the white space as it is: "heLLO  wORLD" becomes "Hello
// World". Only white space starts a new word, so "well-known" becomes "Well-known", and a leading
// digit uses up the word's start: "3D" becomes "3d".
QString YKCapitalizedString(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const QChar character : text) {
        if (character.isSpace()) {
            wordStart = true;
            result.append(character);
            continue;
        }
        result.append(wordStart ? character.toUpper() : character.toLower());
        wordStart = false;
    }
    return result;
}

YKValueTransformer YKURLFromPathStringTransformer() {
    return {[](const QVariant& value) -> QVariant {
                if (YKIsNilOrNull(value) || value.metaType().id() != QMetaType::QString)
                    return {};
                return QUrl::fromLocalFile(value.toString());
            },
            [](const QVariant& value) -> QVariant {
                if (YKIsNilOrNull(value) || value.metaType().id() != QMetaType::QUrl)
                    return {};
                // A URL that is not a file URL gives an empty string here, not nothing.
                return value.toUrl().toLocalFile();
            }};
}

YKValueTransformer YKIsZeroValueTransformer() {
    return {[](const QVariant& value) -> QVariant {
                if (YKIsNilOrNull(value) || !isNumber(value))
                    return {};
                // Fractions are not cut off, unlike in `YKBoolFromIntegerTransformer`: 0.4 is not
                // zero.
                return value.toDouble() == 0.0; // false for NaN
            },
            {}};
}

YKValueTransformer YKCapitalizedStringTransformer() {
    return {[](const QVariant& value) -> QVariant {
                if (value.metaType().id() == QMetaType::QString)
                    return YKCapitalizedString(value.toString());
                // Nothing and the null object also leave here, unchanged.
                if (!isList(value))
                    return value;
                // Elements that are not strings stay as they are rather than being turned into text.
                QVariantList result;
                // The answer is a QVariantList even when a QStringList came in; order and length
                // stay the same.
                for (const QVariant& element : value.toList())
                    result.append(element.metaType().id() == QMetaType::QString
                                      ? QVariant(YKCapitalizedString(element.toString()))
                                      : element);
                return result;
            },
            {}};
}

YKValueTransformer YKBoolFromIntegerTransformer() {
    return {[](const QVariant& value) -> QVariant {
                if (YKIsNilOrNull(value) || !isNumber(value))
                    return {};
                // The integer value: fractions are cut off, as an integer conversion does.
                const double number = value.toDouble();
                // 1.9 is cut to 1 and gives true; 0.5, 2 and -1 give false. Infinity and NaN give
                // false as well.
                return std::isfinite(number) && std::trunc(number) == 1.0;
            },
            [](const QVariant& value) -> QVariant {
                if (YKIsNilOrNull(value))
                    return {};
                // The way back does not restore the original number: 5 goes forward to false and
                // returns as 0. The type is not tested here, so QVariant's own reading of true and
                // false decides.
                return value.toBool() ? 1 : 0;
            }};
}

YKValueTransformer YKLocalizeStringTransformer() {
    return {[](const QVariant& value) -> QVariant {
                if (YKIsNilOrNull(value))
                    return {};
                // There is no type test, so a number is looked up by its text: 7 uses the key "7".
                return localized(value.toString());
            },
            {}};
}

YKValueTransformer YKLocalizeStringArrayTransformer() {
    return {[](const QVariant& value) -> QVariant {
                if (!isList(value))
                    return {};
                QVariantList result;
                // Each key yields one text at the same position. An empty list gives an empty
                // list, while a value that is no list gives nothing.
                for (const QVariant& key : value.toList())
                    result.append(localized(key.toString()));
                return result;
            },
            {}};
}

YKValueTransformer YKArrayIsNotEmptyTransformer() {
    return {[](const QVariant& value) -> QVariant {
                if (!isList(value))
                    return {};
                // An empty list answers false and a non-list answers nothing, so a binding can
                // tell the two apart.
                return !value.toList().isEmpty();
            },
            {}};
}

YKValueTransformer YKArrayHasTwoOrMoreObjects() {
    return {[](const QVariant& value) -> QVariant {
                if (!isList(value))
                    return {};
                // The elements themselves are not looked at, so null ones count too.
                return value.toList().size() > 1;
            },
            {}};
}

namespace {

// Holds the making function rather than a finished transformer. `resultType` is entered by hand
// and not checked against what the transformer returns, so the two must be changed together.
struct NamedTransformer {
    YKValueTransformer (*make)();
    QMetaType resultType;
};

const std::map<std::string, NamedTransformer>& namedTransformers() {
    // Built on the first call and kept for the life of the program. A new transformer can be found
    // by name only after it gets an entry here.
    static const std::map<std::string, NamedTransformer> transformers = {
        {"YKURLFromPathStringTransformer", {YKURLFromPathStringTransformer, QMetaType::fromType<QUrl>()}},
        {"YKIsZeroValueTransformer", {YKIsZeroValueTransformer, QMetaType::fromType<bool>()}},
        {"YKCapitalizedStringTransformer", {YKCapitalizedStringTransformer, QMetaType::fromType<QString>()}},
        {"YKBoolFromIntegerTransformer", {YKBoolFromIntegerTransformer, QMetaType::fromType<bool>()}},
        {"YKLocalizeStringTransformer", {YKLocalizeStringTransformer, QMetaType::fromType<QString>()}},
        {"YKLocalizeStringArrayTransformer", {YKLocalizeStringArrayTransformer, QMetaType::fromType<QVariantList>()}},
        {"YKArrayIsNotEmptyTransformer", {YKArrayIsNotEmptyTransformer, QMetaType::fromType<bool>()}},
        {"YKArrayHasTwoOrMoreObjects", {YKArrayHasTwoOrMoreObjects, QMetaType::fromType<bool>()}},
    };
    return transformers;
}

} // namespace

// The name must match exactly, including case. Each successful call makes a fresh transformer.
std::optional<YKValueTransformer> YKValueTransformerNamed(const std::string& name) {
    const auto found = namedTransformers().find(name);
    if (found == namedTransformers().end())
        return std::nullopt;
    return found->second.make();
}

QMetaType YKTransformedValueClass(const std::string& name) {
    const auto found = namedTransformers().find(name);
    // Callers can detect an unknown name with `isValid()` on the answer.
    return found == namedTransformers().end() ? QMetaType() : found->second.resultType;
}

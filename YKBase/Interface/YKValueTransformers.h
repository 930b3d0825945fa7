#pragma once
#include "YKBinding.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>
#include <string>

/// The kit's value transformers for bindings, each stateless. "Nothing" is an invalid QVariant; the null object
/// that bindings use for "no value" is a QVariant holding nullptr (YKNullValue). A transformer allows reverse
/// transformation exactly when its `reverseTransformedValue` is set.

/// The null object of bindings.
QVariant YKNullValue();
/// Nothing or the null object.
bool YKIsNilOrNull(const QVariant& value);

/// A path string -> a file URL; a URL -> its path string back. Nothing or null -> nothing.
YKValueTransformer YKURLFromPathStringTransformer();
/// A number -> true when its double value is 0 (so -0.0 too, never NaN). Nothing or null -> nothing.
YKValueTransformer YKIsZeroValueTransformer();
/// A string -> capitalized; a list -> each string element capitalized (other elements unchanged); anything
/// else unchanged.
YKValueTransformer YKCapitalizedStringTransformer();
/// A number -> true only when its integer value is 1; back: 1 for true, 0 for false. Nothing or null -> nothing.
YKValueTransformer YKBoolFromIntegerTransformer();
/// A key -> its text in the main bundle's table "translate" (English when the user's language lacks it).
YKValueTransformer YKLocalizeStringTransformer();
/// A list of keys -> the list of their texts. Nothing -> nothing.
YKValueTransformer YKLocalizeStringArrayTransformer();
/// A list -> whether it has an element; anything that is not a list -> nothing.
YKValueTransformer YKArrayIsNotEmptyTransformer();
/// A list -> whether it has two or more elements; anything that is not a list -> nothing.
YKValueTransformer YKArrayHasTwoOrMoreObjects();

/// Every word's first letter in upper case and its other letters in lower case; words are separated by white
/// space.
QString YKCapitalizedString(const QString& text);

/// The transformer an interface names by its class name ("YKBoolFromIntegerTransformer"); nothing for a name
/// the kit does not have.
std::optional<YKValueTransformer> YKValueTransformerNamed(const std::string& name);
/// The type a named transformer answers (QUrl, bool, QString, QVariantList); an invalid type for unknown names.
QMetaType YKTransformedValueClass(const std::string& name);

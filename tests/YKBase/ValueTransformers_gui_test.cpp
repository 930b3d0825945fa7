/*
 * Checks the value transformers one by one, then by name, and last at work inside a YKBinding. A
 * transformer holds two callables, one towards the control and an optional one back to the model;
 * where the second is empty, the binding passes the control's value on unchanged. Many cases use
 * an empty QVariant or YKNullValue, which the transformers tested with them turn into an empty
 * QVariant instead of a default such as false or 0.
 */
#include "YKValueTransformers.h"

#include "CapturedLog.h"
#include "QtTestApplication.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Taking a QVariant lets the tests pass plain numbers, strings and lists, which convert at the
// call.
QVariant forward(const YKValueTransformer& transformer, const QVariant& value) {
    return transformer.transformedValue(value);
}

// Looks for the text anywhere in a line, so whatever else the logger puts around the message
// doesn't matter.
bool containsLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(YKValueTransformers, NumbersToBooleans) {
    const auto fromInteger = YKBoolFromIntegerTransformer();
    struct Case {
        QVariant value;
        QVariant shown;
    };
    // Only the integer 1 counts as true: 2 and -1 give false, while 1.7 loses its fraction first
    // and gives true. A missing value stays missing and does not become false.
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{-1, false}, Case{0, false}, Case{1.7, true},
                          Case{qlonglong(1), true}, Case{QVariant(), QVariant()}, Case{YKNullValue(), QVariant()}})
        EXPECT_EQ(forward(fromInteger, c.value), c.shown) << c.value.toString().toStdString();
    // Back to the model a checkbox writes 0 or 1.
    EXPECT_EQ(fromInteger.reverseTransformedValue(true), QVariant(1));
    EXPECT_EQ(fromInteger.reverseTransformedValue(false), QVariant(0));
    EXPECT_EQ(fromInteger.reverseTransformedValue(YKNullValue()), QVariant());

    const auto isZero = YKIsZeroValueTransformer();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Here the fraction counts, so 0.5 is not zero. Negative zero equals zero, and NaN equals
    // nothing, so it gives false.
    for (const Case& c : {Case{0, true}, Case{-0.0, true}, Case{nan, false}, Case{3, false}, Case{0.5f, false},
                          Case{QVariant(), QVariant()}, Case{YKNullValue(), QVariant()}})
        EXPECT_EQ(forward(isZero, c.value), c.shown) << c.value.toString().toStdString();
    // An empty callable is how a transformer says that it has no way back; callers must test it
    // before calling.
    EXPECT_FALSE(isZero.reverseTransformedValue);
}

TEST(YKValueTransformers, PathsAndFileURLs) {
    const auto transformer = YKURLFromPathStringTransformer();
    const QString path = "/tmp/My Pictures/face one.png";
    const QVariant url = forward(transformer, path);
    // The type is checked first because toUrl() would also convert a plain string, which would
    // hide a transformer that had returned the path itself.
    ASSERT_EQ(url.metaType().id(), QMetaType::QUrl);
    EXPECT_TRUE(url.toUrl().isLocalFile());
    // The path has spaces in it, so this also shows that they survive the trip into the URL and
    // back.
    EXPECT_EQ(url.toUrl().toLocalFile(), path);
    EXPECT_EQ(transformer.reverseTransformedValue(url), QVariant(path));
    EXPECT_EQ(forward(transformer, QVariant()), QVariant());
    EXPECT_EQ(forward(transformer, YKNullValue()), QVariant());
}

TEST(YKValueTransformers, CapitalizedStrings) {
    const auto transformer = YKCapitalizedStringTransformer();
    EXPECT_EQ(forward(transformer, "hello wORLD"), QVariant("Hello World"));
    // A value that is neither a string nor a list passes through with its type kept: 42 stays a
    // number.
    EXPECT_EQ(forward(transformer, 42), QVariant(42));
    EXPECT_EQ(forward(transformer, QVariant()), QVariant());
    // Elements that are not strings are kept as they are.
    EXPECT_EQ(forward(transformer, QVariantList{"left eye", 7, "MOUTH"}), (QVariantList{"Left Eye", 7, "Mouth"}));
    // A QStringList comes back as a QVariantList, so callers should not expect the list type they
    // put in.
    EXPECT_EQ(forward(transformer, QStringList{"a b"}), (QVariantList{"A B"}));
    // Tabs and newlines start a new word just as spaces do, and the white space itself is kept,
    // leading blanks included.
    EXPECT_EQ(YKCapitalizedString("  two\twords\nthree"), "  Two\tWords\nThree");
}

TEST(YKValueTransformers, ListsAndLocalizedKeys) {
    QtTestApplication();
    const auto notEmpty = YKArrayIsNotEmptyTransformer();
    const auto twoOrMore = YKArrayHasTwoOrMoreObjects();
    struct Case {
        QVariant value;
        QVariant notEmpty;
        QVariant twoOrMore;
    };
    // The map and the string "ab" both have a size of two but are not lists, so the answer is an
    // empty QVariant, not true or false.
    for (const Case& c : {Case{QVariantList{}, false, false}, Case{QVariantList{1}, true, false},
                          Case{QVariantList{1, 2}, true, true}, Case{QStringList{"a", "b", "c"}, true, true},
                          Case{QVariantMap{{"a", 1}, {"b", 2}}, QVariant(), QVariant()},
                          Case{QString("ab"), QVariant(), QVariant()}, Case{QVariant(), QVariant(), QVariant()}}) {
        EXPECT_EQ(forward(notEmpty, c.value), c.notEmpty) << c.value.typeName();
        EXPECT_EQ(forward(twoOrMore, c.value), c.twoOrMore) << c.value.typeName();
    }

    const auto localize = YKLocalizeStringTransformer();
    EXPECT_EQ(forward(localize, "layer_default_name0"), QVariant("Default Layer"));
    const auto localizeArray = YKLocalizeStringArrayTransformer();
    // An empty list stays an empty list, while a missing one stays missing.
    EXPECT_EQ(forward(localizeArray, QVariantList{}), QVariant(QVariantList{}));
    EXPECT_EQ(forward(localizeArray, QVariant()), QVariant());
    // A key without a translation comes back as itself, so one unknown key doesn't spoil the rest
    // of the list.
    EXPECT_EQ(forward(localizeArray, QStringList{"layer_default_name", "no such key"}),
              (QVariantList{"Layer", "no such key"}));
}

TEST(YKValueTransformers, NamedByClass) {
    for (const char* name : {"YKURLFromPathStringTransformer", "YKIsZeroValueTransformer",
                             "YKCapitalizedStringTransformer", "YKBoolFromIntegerTransformer",
                             "YKLocalizeStringTransformer", "YKLocalizeStringArrayTransformer",
                             "YKArrayIsNotEmptyTransformer", "YKArrayHasTwoOrMoreObjects"}) {
        const auto transformer = YKValueTransformerNamed(name);
        ASSERT_TRUE(transformer) << name;
        EXPECT_TRUE(transformer->transformedValue) << name;
        EXPECT_TRUE(YKTransformedValueClass(name).isValid()) << name;
        // Only these two can turn a control's value back into the model's; a new reversible
        // transformer in the list above must be added here too.
        const bool reversible = std::string(name) == "YKURLFromPathStringTransformer" ||
                                std::string(name) == "YKBoolFromIntegerTransformer";
        EXPECT_EQ(bool(transformer->reverseTransformedValue), reversible) << name;
    }
    // An unknown name gives an empty result, so the caller has to test it before use, as the loop
    // above does.
    EXPECT_FALSE(YKValueTransformerNamed("NSNegateBoolean"));
    EXPECT_EQ(YKTransformedValueClass("YKURLFromPathStringTransformer"), QMetaType::fromType<QUrl>());
}

TEST(YKBinding, PropagatesAValueBackThroughTheTransformer) {
    QtTestApplication();
    QCheckBox box;
    QVariant model = 0;
    // Both lambdas capture the model by reference, so it is declared before the binding and
    // outlives it.
    YKBinding binding(&box, "checked", [&] { return model; }, [&](const QVariant& value) { model = value; },
                      YKBoolFromIntegerTransformer());
    binding.propagateValue(true);
    EXPECT_EQ(model, QVariant(1));
    binding.propagateValue(false);
    EXPECT_EQ(model, QVariant(0));
    // A click on the box writes through the same way.
    box.setChecked(true);
    EXPECT_EQ(model, QVariant(1));

    // A transformer without a way back: the value goes unchanged, with a warning.
    auto log = CapturedLog::fresh();
    QLineEdit field;
    QVariant text;
    YKBinding localized(&field, "text", [&] { return text; }, [&](const QVariant& value) { text = value; },
                        YKLocalizeStringTransformer());
    localized.propagateValue(QString("typed"));
    EXPECT_EQ(text, QVariant("typed"));
    EXPECT_TRUE(containsLine(log->takeLines(),
                             "Binding \"text\" has value transformer, but it doesn't allow reverse transformations"));

    // A one-way binding writes nothing and says why.
    YKBinding oneWay(&field, "text", [&] { return text; });
    // With no setter there is nowhere to write, so the text keeps "typed" from the binding before.
    oneWay.propagateValue(QString("lost"));
    EXPECT_EQ(text, QVariant("typed"));
    EXPECT_TRUE(containsLine(log->takeLines(), "was nil for binding \"text\""));
}

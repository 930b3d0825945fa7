#pragma once
#include <QLocale>
#include <QString>

#include <optional>

// How every number field of the program reads what the user types and shows its value, so that one window never
// mixes two rules. A number is read in the field's locale: its digits (Arabic-Indic ones too) or ASCII digits, an
// optional sign, at most one decimal mark (the locale's or "."), and an optional exponent ("e-7"). Group separators are
// never read: "1.234,5" or, in English, "2,5" is refused rather than taken as 12345 or 25, a misreading the user would
// only find out about later. Numbers are shown with the locale's digits and decimal mark and without group separators,
// so that what a field shows can be typed back.

/// The number `text` holds (blanks around it ignored), or nothing when it is not a number of that form.
std::optional<double> YKReadNumber(const QString& text, const QLocale& locale = QLocale());

/// `value` with `decimals` digits after the decimal mark; with `trimZeros`, trailing zeros and a mark left alone
/// are dropped ("12.5", "100").
QString YKNumberText(double value, int decimals, const QLocale& locale = QLocale(), bool trimZeros = false);

/// `value` with at most `digits` significant digits, in exponent form only when very large or small (as "%g").
QString YKNumberTextSignificant(double value, int digits, const QLocale& locale = QLocale());

/// The sentence that tells the user why `typed` was not taken: which decimal marks the field reads, and that
/// group separators are not read.
QString YKUnreadableNumberSentence(const QString& typed, const QLocale& locale = QLocale());
/// The sentence for a number that was read but lies outside `minimum` ... `maximum`, shown with `decimals`.
QString YKNumberOutOfRangeSentence(const QString& typed, double minimum, double maximum, int decimals,
                                   const QLocale& locale = QLocale());
/// The sentence for a number with decimals typed where only whole numbers are taken.
QString YKWholeNumberSentence(const QString& typed, const QLocale& locale = QLocale());

/// A text of the interface kit's string table with its "%@" placeholders filled in order.
QString YKInterfaceText(const char* key, std::initializer_list<QString> arguments = {});

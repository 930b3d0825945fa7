/*
 * Converts between typed text and numbers under a locale, and builds the sentences shown when a
 * number is refused. Reading rewrites the text character by character into the C locale's form and
 * lets QLocale convert that, so this code and not the locale's own parser decides what is allowed.
 * Writing leaves out group separators because the reader refuses them. The sentences take their
 * wording from the string table and their limits from the same number formatting.
 */
#include "YKNumberText.h"

#include "NSBundle+PaxBase.h"
#include "NSString+PaxBaseLocalization.h"

#include <cmath>

namespace {

/// Marks that only steer the direction of the text (Arabic locales put them around a sign).
bool isDirectionMark(QChar c) {
    return c == QChar(0x200E) || c == QChar(0x200F) || c == QChar(0x061C);
}

QString withoutDirectionMarks(const QString& text) {
    QString plain;
    for (QChar c : text)
        if (!isDirectionMark(c))
            plain += c;
    return plain;
}

} // namespace

std::optional<double> YKReadNumber(const QString& text, const QLocale& locale) {
    // Marks go before trimming, since a mark at the end would shield the blanks next to it. The
    // locale's signs and decimal mark are stripped the same way, or they would never match the
    // plain text.
    const QString plain = withoutDirectionMarks(text).trimmed();
    const QString decimal = withoutDirectionMarks(locale.decimalPoint());
    const QString minus = withoutDirectionMarks(locale.negativeSign());
    const QString plus = withoutDirectionMarks(locale.positiveSign());
    // The text in the C locale's form, which QLocale::c() reads without any group separator.
    QString ascii;
    qsizetype at = 0;
    // ASCII "-" and the minus sign U+2212 count in every locale, besides the locale's own sign.
    // One sign is consumed here; a second, as in "--5", is refused in the loop. A plus is skipped
    // without being copied.
    if (plain.startsWith(QLatin1Char('-')) || plain.startsWith(QChar(0x2212))) {
        ascii += QLatin1Char('-');
        at = 1;
    } else if (!minus.isEmpty() && plain.startsWith(minus)) {
        ascii += QLatin1Char('-');
        at = minus.size();
    } else if (plain.startsWith(QLatin1Char('+'))) {
        at = 1;
    } else if (!plus.isEmpty() && plain.startsWith(plus)) {
        at = plus.size();
    }
    bool hasDigit = false, hasMark = false;
    while (at < plain.size()) {
        const QChar c = plain.at(at);
        // Digits of other scripts become ASCII through their value, so an Arabic-Indic three is
        // appended as "3".
        if (c.isDigit() && c.digitValue() >= 0) {
            ascii += QLatin1Char(char('0' + c.digitValue()));
            hasDigit = true;
            ++at;
        } else if (!hasMark && c == QLatin1Char('.')) {
            ascii += QLatin1Char('.');
            hasMark = true;
            // "." is a decimal mark in every locale. In a decimal-comma locale "12.5" therefore
            // reads as 12.5, and "1.234,5" fails at the comma, which would be a second mark.
            ++at;
        } else if (!hasMark && !decimal.isEmpty() && QStringView(plain).mid(at).startsWith(decimal)) {
            ascii += QLatin1Char('.');
            hasMark = true;
            at += decimal.size();
        } else if (hasDigit && (c == QLatin1Char('e') || c == QLatin1Char('E') ||
                                QStringView(plain).mid(at).startsWith(withoutDirectionMarks(locale.exponential()),
                                                                      Qt::CaseInsensitive))) {
            break; // the exponent, read below
        } else {
            return std::nullopt; // a group separator, a second mark, a letter, a blank inside the number
        }
    }
    // Refuses an empty text, a lone sign and a lone decimal mark.
    if (!hasDigit)
        return std::nullopt;
    // An exponent, as the field shows a very large or small value: "e" (or the locale's sign) and a whole number.
    if (at < plain.size()) {
        const QString exponential = withoutDirectionMarks(locale.exponential());
        const QStringView rest = QStringView(plain).mid(at);
        qsizetype markSize = 0;
        if (rest.startsWith(QLatin1Char('e'), Qt::CaseInsensitive))
            markSize = 1;
        else if (!exponential.isEmpty() && rest.startsWith(exponential, Qt::CaseInsensitive))
            markSize = exponential.size();
        if (markSize == 0)
            return std::nullopt;
        // For "1e-7" the mark, the sign and the digit are copied in turn, and `ascii` ends as
        // "1e-7".
        at += markSize;
        ascii += QLatin1Char('e');
        if (at < plain.size() && (plain.at(at) == QLatin1Char('-') || plain.at(at) == QChar(0x2212) ||
                                  QStringView(plain).mid(at).startsWith(minus))) {
            ascii += QLatin1Char('-');
            at += plain.at(at) == QLatin1Char('-') || plain.at(at) == QChar(0x2212) ? 1 : minus.size();
        } else if (at < plain.size() && plain.at(at) == QLatin1Char('+')) {
            ++at;
        }
        bool exponentDigit = false;
        for (; at < plain.size() && plain.at(at).isDigit() && plain.at(at).digitValue() >= 0; ++at) {
            ascii += QLatin1Char(char('0' + plain.at(at).digitValue()));
            exponentDigit = true;
        }
        // The exponent needs a digit and must reach the end of the text: "1e", "1e5x" and "1e2.5"
        // are refused.
        if (!exponentDigit || at < plain.size())
            return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(ascii, &ok);
    // A well-formed text can still be too large for a double, such as "1e999".
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString YKNumberText(double value, int decimals, const QLocale& locale, bool trimZeros) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // -0 is shown as 0.
    QString text = plain.toString(value == 0 ? 0.0 : value, 'f', decimals);
    // "12.50" becomes "12.5", and "100.00" becomes "100." and then "100". Without decimals this
    // must not run, as the zeros of "100" belong to the number.
    if (trimZeros && decimals > 0) {
        const QString zero = plain.zeroDigit();
        const QString mark = plain.decimalPoint();
        const qsizetype markAt = text.lastIndexOf(mark);
        if (markAt >= 0) {
            // The size test stops the loop at the mark, so zeros before it stay.
            while (text.endsWith(zero) && text.size() - zero.size() > markAt)
                text.chop(zero.size());
            if (text.endsWith(mark))
                text.chop(mark.size());
        }
    }
    return text;
}

QString YKNumberTextSignificant(double value, int digits, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // `digits` counts from the first significant digit, not from the decimal mark: 12.345 with 3
    // digits gives "12.3".
    return plain.toString(value == 0 ? 0.0 : value, 'g', digits);
}

QString YKInterfaceText(const char* key, std::initializer_list<QString> arguments) {
    QString text =
        QString::fromStdString(yk_localizedStringFrom(key, yk_bundleNamed("YKBaseResources"), "translate", "en"));
    qsizetype at = 0;
    for (const QString& argument : arguments) {
        at = text.indexOf(QLatin1String("%@"), at);
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        // Searching goes on behind the inserted text, so a "%@" the user typed is not taken for a
        // placeholder. Placeholders without an argument stay as they are, and surplus arguments
        // are dropped.
        at += argument.size();
    }
    return text;
}

QString YKUnreadableNumberSentence(const QString& typed, const QLocale& locale) {
    const QString mark = locale.decimalPoint();
    // Where the locale's mark is already ".", there is no second mark to name, so that text gets
    // the typed number alone.
    if (mark == QLatin1String("."))
        return YKInterfaceText("number_unreadable_point", {typed.trimmed()});
    return YKInterfaceText("number_unreadable", {typed.trimmed(), mark});
}

QString YKNumberOutOfRangeSentence(const QString& typed, double minimum, double maximum, int decimals,
                                   const QLocale& locale) {
    // Limits are trimmed to stay short: 0 and 100 with 2 decimals appear as "0" and "100". The
    // typed number is repeated as the user wrote it.
    return YKInterfaceText("number_out_of_range", {typed.trimmed(), YKNumberText(minimum, decimals, locale, true),
                                                   YKNumberText(maximum, decimals, locale, true)});
}

QString YKWholeNumberSentence(const QString& typed, const QLocale&) {
    return YKInterfaceText("number_not_whole", {typed.trimmed()});
}

/*
 * Reads, checks and shows the numbers of two spin boxes, one decimal and one whole, with one
 * shared set of checks. `refusalOf` decides both whether `validate` accepts a text and which
 * sentence the user gets, so the two cannot disagree. When typing ends, the boxes work in a fixed
 * order: work out the refusal from the typed text, let the Qt base class restore the old value,
 * then report.
 */
#include "YKNumberFields.h"

#include "YKInterfaceExtensions.h"
#include "YKNumberText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>

namespace {

/// The number a spin box's text holds, without the box's prefix and suffix.
QString numberPart(QString text, const QString& prefix, const QString& suffix) {
    text = text.trimmed();
    // Comparing with trimmed affixes makes the blank optional: with the suffix " px", both "120
    // px" and "120px" give "120".
    const QString head = prefix.trimmed(), tail = suffix.trimmed();
    if (!head.isEmpty() && text.startsWith(head))
        text.remove(0, head.size());
    if (!tail.isEmpty() && text.endsWith(tail))
        text.chop(tail.size());
    return text.trimmed();
}

/// Why `number` (the typed text without prefix and suffix) is not a value of [minimum, maximum]; empty when it is.
QString refusalOf(const QString& number, double minimum, double maximum, int decimals, bool whole,
                  const QLocale& locale) {
    // The order of the checks picks the sentence: unreadable first, then not whole, then out of
    // range.
    const std::optional<double> value = YKReadNumber(number, locale);
    if (!value)
        return YKUnreadableNumberSentence(number, locale);
    if (whole && *value != std::round(*value))
        return YKWholeNumberSentence(number, locale);
    // The value the field would hold, rounded as it shows it.
    const double scale = std::pow(10.0, decimals);
    // With 2 decimals and a maximum of 10, 10.004 rounds to 10 and passes, while 10.006 rounds to
    // 10.01 and is refused.
    const double rounded = std::round(*value * scale) / scale;
    if (rounded < minimum || rounded > maximum)
        return YKNumberOutOfRangeSentence(number, minimum, maximum, decimals, locale);
    return {};
}

bool isReturn(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace

QMessageBox* YKReportRefusedNumber(QWidget* field, const QString& sentence) {
    QWidget* window = field ? field->window() : nullptr;
    // Found by the object name set below, so the two strings must stay the same. Without a window
    // there is nothing to search, and a new message is made.
    auto* alert = window ? window->findChild<QMessageBox*>("numberRefusal", Qt::FindDirectChildrenOnly) : nullptr;
    if (!alert) {
        alert = new QMessageBox(QMessageBox::Warning, YKInterfaceText("number_refused_title"), sentence,
                                QMessageBox::NoButton, window);
        alert->setObjectName("numberRefusal");
        // The message deletes itself when closed, so callers must not keep the returned pointer
        // beyond that.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        QPushButton* ok = alert->addButton(YKInterfaceText("OK"), QMessageBox::AcceptRole);
        yk_prepareAlert(*alert, ok);
    } else {
        alert->setText(sentence);
    }
    alert->open();
    return alert;
}

QString YKNumberRefusal(const QString& text, double minimum, double maximum, int decimals, const QLocale& locale) {
    // Whole numbers are not demanded here: with 0 decimals and a maximum of 3, "2.5" rounds to 3
    // and passes, while "3.5" rounds to 4 and is refused.
    return refusalOf(text.trimmed(), minimum, maximum, decimals, false, locale);
}

// ---- decimal spin box ----

YKNumberSpinBox::YKNumberSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

QValidator::State YKNumberSpinBox::validate(QString& input, int&) const {
    const QString number = numberPart(input, prefix(), suffix());
    // Intermediate, not Invalid, because Qt blocks a keystroke that makes the text Invalid. With a
    // minimum of 10 the user could then not type the "1" of "15".
    return refusalOf(number, minimum(), maximum(), decimals(), false, locale()).isEmpty() ? QValidator::Acceptable
                                                                                          : QValidator::Intermediate;
}

double YKNumberSpinBox::valueFromText(const QString& text) const {
    return YKReadNumber(numberPart(text, prefix(), suffix()), locale()).value_or(value());
}

QString YKNumberSpinBox::textFromValue(double value) const {
    return YKNumberText(value, decimals(), locale());
}

QString YKNumberSpinBox::refusal() const {
    const QString shown = lineEdit()->displayText();
    // Text that still matches the value is not checked, so passing through an untouched field
    // brings up no message.
    if (shown == prefix() + textFromValue(value()) + suffix())
        return {};
    return refusalOf(numberPart(shown, prefix(), suffix()), minimum(), maximum(), decimals(), false, locale());
}

void YKNumberSpinBox::focusOutEvent(QFocusEvent* event) {
    // Must come before the base call, which replaces the refused text and with it the reason.
    const QString why = refusal();
    QDoubleSpinBox::focusOutEvent(event); // goes back to the value it had
    // A window going away takes its field's text with it; nothing is left to tell.
    if (!why.isEmpty() && window()->isVisible())
        YKReportRefusedNumber(this, why);
}

void YKNumberSpinBox::keyPressEvent(QKeyEvent* event) {
    // Other keys leave a half-typed number alone. Reporting after the base call also matters: by
    // the time the message takes the focus, the field shows its value again, and `focusOutEvent`
    // finds nothing more to report.
    const QString why = isReturn(*event) ? refusal() : QString();
    QDoubleSpinBox::keyPressEvent(event);
    if (!why.isEmpty())
        YKReportRefusedNumber(this, why);
}

// ---- whole-number spin box ----

YKWholeNumberSpinBox::YKWholeNumberSpinBox(QWidget* parent) : QSpinBox(parent) {}

QValidator::State YKWholeNumberSpinBox::validate(QString& input, int&) const {
    const QString number = numberPart(input, prefix(), suffix());
    // "12.0" is accepted because it equals its rounded value; "12.5" is not.
    return refusalOf(number, minimum(), maximum(), 0, true, locale()).isEmpty() ? QValidator::Acceptable
                                                                                : QValidator::Intermediate;
}

int YKWholeNumberSpinBox::valueFromText(const QString& text) const {
    const std::optional<double> number = YKReadNumber(numberPart(text, prefix(), suffix()), locale());
    // The limit lies below the largest int, 2147483647, so neither the rounding nor the conversion
    // can overflow. Anything larger keeps the current value.
    return number && std::abs(*number) < 2e9 ? int(std::lround(*number)) : value();
}

QString YKWholeNumberSpinBox::textFromValue(int value) const {
    return YKNumberText(value, 0, locale());
}

QString YKWholeNumberSpinBox::refusal() const {
    const QString shown = lineEdit()->displayText();
    if (shown == prefix() + textFromValue(value()) + suffix())
        return {};
    return refusalOf(numberPart(shown, prefix(), suffix()), minimum(), maximum(), 0, true, locale());
}

void YKWholeNumberSpinBox::focusOutEvent(QFocusEvent* event) {
    // Same order as in the decimal box: the reason is taken while the typed text is still there.
    const QString why = refusal();
    QSpinBox::focusOutEvent(event);
    if (!why.isEmpty() && window()->isVisible())
        YKReportRefusedNumber(this, why);
}

void YKWholeNumberSpinBox::keyPressEvent(QKeyEvent* event) {
    const QString why = isReturn(*event) ? refusal() : QString();
    QSpinBox::keyPressEvent(event);
    if (!why.isEmpty())
        YKReportRefusedNumber(this, why);
}

#pragma once
#include <QDoubleSpinBox>
#include <QSpinBox>

class QMessageBox;

// The number fields of the program, which read and show numbers as YKNumberText.h says. A text that cannot be
// read, or lies outside the field's range, is never taken in part or guessed at: when the user is done typing
// (Return, or leaving the field) the field goes back to the value it had and a message says why.

/// Tells the user in `sentence` why a number typed in `field` was not taken: a message over the field's window,
/// window-modal but not waited for (the field already shows its value again). A message still open is reused.
QMessageBox* YKReportRefusedNumber(QWidget* field, const QString& sentence);

/// Why `text`, typed in a field of values from `minimum` to `maximum` shown with `decimals` decimals, would not be
/// taken, in a sentence; empty when it would be. For fields other than the spin boxes below (line edits, combo
/// boxes), which check what was typed when the user is done.
QString YKNumberRefusal(const QString& text, double minimum, double maximum, int decimals,
                        const QLocale& locale = QLocale());

/// A spin box of decimal numbers (seconds, frames, percentages).
class YKNumberSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit YKNumberSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& position) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString&) const override {}
    /// Why the field's text would not be taken, in a sentence; empty when it would be (or is the value shown).
    QString refusal() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

/// A spin box of whole numbers (pixels, indexes).
class YKWholeNumberSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit YKWholeNumberSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& position) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString&) const override {}
    QString refusal() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

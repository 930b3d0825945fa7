// Numbers typed into the program's fields are read by one rule in every locale: the locale's decimal mark or ".",
// never a group separator; what cannot be read is refused with a sentence and the field keeps its value.
#include "YKNumberFields.h"
#include "YKNumberText.h"

#include "QtTestApplication.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

// One row of the reading table. An empty `read` means the text must be refused, not that it reads
// as 0.
struct Reading {
    const char* locale;
    QString typed;
    std::optional<double> read;
};

/// The refusal message over `window`, once it shows.
QMessageBox* shownRefusal(QWidget& window) {
    QMessageBox* alert = nullptr;
    // qWaitFor keeps the event loop turning while it polls, so a message opened only after the key
    // or focus event has been handled is still found. The lookup is repeated on every poll because
    // the box may not exist yet on the first.
    const bool shown = QTest::qWaitFor([&] {
        alert = window.findChild<QMessageBox*>("numberRefusal");
        return alert && alert->isVisible();
    });
    // On a timeout `alert` can still point to a box that exists but never became visible, so the
    // result depends on `shown`. Callers check for null before touching the box.
    return shown ? alert : nullptr;
}

} // namespace

TEST(YKNumberText, ReadsTheLocalesDecimalMarkAndThePointButNoGroupSeparator) {
    const QString arabicTwoPointFive = QString::fromUtf8("٢٫٥");    // Arabic-Indic digits, Arabic decimal mark
    const QString arabicMinusThree = QString::fromUtf8("\u061C-٣"); // the sign as the locale writes it
    // The same text can change meaning with the locale: "2,5" is refused in en_US, where the comma
    // is the group separator, while "3,25" reads as 3.25 in de_DE. The refused en_US rows at the
    // end cover text that is incomplete ("-", "2e"), has a unit ("3 s"), or would not give a
    // finite number ("nan", "1e999").
    const Reading cases[] = {
        {"de_DE", "3.25", 3.25},
        {"de_DE", "3,25", 3.25},
        {"de_DE", " -0,5 ", -0.5},
        {"de_DE", "1.234,5", std::nullopt},
        {"de_DE", "1,234.5", std::nullopt},
        {"de_DE", "3,25,1", std::nullopt},
        {"fr_FR", "3.25", 3.25},
        {"fr_FR", "3,25", 3.25},
        {"fr_FR", QString::fromUtf8("1\u202F234,5"), std::nullopt}, // the locale's group separator
        {"fr_FR", "1 234", std::nullopt},
        {"en_US", "2,5", std::nullopt},
        {"en_US", "1,000", std::nullopt},
        {"en_US", "2.5", 2.5},
        {"en_US", ".5", 0.5},
        {"en_US", "7.", 7},
        {"en_US", "-3e-1", -0.3},
        {"en_US", "+4", 4},
        {"ar_EG", "2.5", 2.5},
        {"ar_EG", arabicTwoPointFive, 2.5},
        {"ar_EG", arabicMinusThree, -3},
        {"en_US", "", std::nullopt},
        {"en_US", "-", std::nullopt},
        {"en_US", ".", std::nullopt},
        {"en_US", "abc", std::nullopt},
        {"en_US", "3 s", std::nullopt},
        {"en_US", "nan", std::nullopt},
        {"en_US", "inf", std::nullopt},
        {"en_US", "1e999", std::nullopt},
        {"en_US", "2e", std::nullopt},
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed.toStdString() + "\"");
        const std::optional<double> read = YKReadNumber(c.typed, QLocale(QString::fromLatin1(c.locale)));
        // Both sides must agree on whether there is a number before either is dereferenced. The
        // ASSERT leaves the test at the first row that disagrees, so later rows are not run then.
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (c.read)
            EXPECT_DOUBLE_EQ(*read, *c.read);
    }
}

// Each value is formatted, compared with the exact text and then read back in the same locale,
// which ties YKNumberText to YKReadNumber: what a field shows must be accepted when it is entered
// again.
TEST(YKNumberText, ShowsTheLocalesMarkWithoutGroupSeparatorsAndReadsItBack) {
    // `trim` drops trailing zeros, and the mark too when nothing is left behind it: 100 with two
    // decimals gives "100", while 1234.5 untrimmed gives "1234,50". Negative zero is shown without
    // its sign.
    const struct {
        const char* locale;
        double value;
        int decimals;
        bool trim;
        QString shown;
    } cases[] = {
        {"de_DE", 1234.5, 2, false, "1234,50"},
        {"de_DE", 4.48, 2, true, "4,48"},
        {"de_DE", 100, 2, true, "100"},
        {"en_US", 12.5, 3, true, "12.5"},
        {"en_US", -0.0, 1, false, "0.0"},
        {"fr_FR", 1234.5, 1, false, "1234,5"},
        {"ar_EG", 2.5, 1, false, QString::fromUtf8("٢٫٥")},
    };
    for (const auto& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.value));
        const QString shown = YKNumberText(c.value, c.decimals, locale, c.trim);
        EXPECT_EQ(shown, c.shown);
        const std::optional<double> back = YKReadNumber(shown, locale);
        ASSERT_TRUE(back.has_value());
        // No row has more decimal places than it asks for, so formatting rounds nothing away and
        // the tight tolerance holds. A row such as 4.485 with two decimals would fail here.
        EXPECT_NEAR(*back, c.value, 1e-9);
    }
    // Very large and small values keep their digits through the exponent form.
    for (double value : {1.5e-7, 2.5e12}) {
        const QString shown = YKNumberTextSignificant(value, 6, QLocale(QStringLiteral("de_DE")));
        const std::optional<double> back = YKReadNumber(shown, QLocale(QStringLiteral("de_DE")));
        ASSERT_TRUE(back.has_value()) << shown.toStdString();
        // The ratio is compared because the values lie far apart: an absolute 1e-9 would be a
        // loose check for 1.5e-7, yet finer than the spacing of doubles near 2.5e12.
        EXPECT_NEAR(*back / value, 1, 1e-9);
    }
}

// Each row gets a fresh window and field, types the text and commits it with Return. A row with
// `taken` expects the new value and no message; the others expect the old value, the old text and
// a refusal that can be closed.
TEST(YKNumberFields, ASpinBoxTakesWhatItReadsAndRefusesTheRestWithASentenceKeepingItsValue) {
    QtTestApplication();
    const struct {
        const char* locale;
        const char* typed;
        std::optional<double> taken; ///< nothing: refused
        const char* saying;          ///< in the refusal
    } cases[] = {
        {"de_DE", "3.25", 3.25, ""},
        {"de_DE", "3,25", 3.25, ""},
        {"de_DE", "1.234,5", std::nullopt, "“1.234,5” is not a number"},
        {"en_US", "2,5", std::nullopt, "“2,5” is not a number"},
        {"en_US", "2.5", 2.5, ""},
        {"en_US", "garbage", std::nullopt, "“garbage” is not a number"},
        {"en_US", "5000", std::nullopt, "“5000” is outside what this field takes, 0 to 3600"},
        {"fr_FR", "3.25", 3.25, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        QWidget window;
        // The locale is set on the window only; a child widget without a locale of its own takes
        // its parent's, so the field follows it.
        window.setLocale(QLocale(QString::fromLatin1(c.locale)));
        auto* field = new YKNumberSpinBox(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        field->setRange(0, 3600);
        field->setSuffix(" s");
        // Without keyboard tracking the half-typed states, such as "3" on the way to "3.25", are
        // not reported as values; the text counts when Return is pressed or the focus leaves.
        field->setKeyboardTracking(false);
        // No accepted row ends at 1, so a field that ignored its input could not pass as one that
        // took it.
        field->setValue(1);
        window.show();
        window.activateWindow();
        // Keyboard focus only takes effect in an active window, so the field is focused after this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // The typed text has to replace the shown number; without the selection it would be
        // inserted next to it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        if (c.taken) {
            EXPECT_DOUBLE_EQ(field->value(), *c.taken);
            EXPECT_EQ(window.findChild<QMessageBox*>("numberRefusal"), nullptr);
            continue;
        }
        EXPECT_DOUBLE_EQ(field->value(), 1) << "its value kept";
        EXPECT_EQ(field->text(), YKNumberText(1, 2, window.locale()) + " s") << "and shown again";
        QMessageBox* alert = shownRefusal(window);
        ASSERT_NE(alert, nullptr);
        // Only the start of the sentence is compared, so the message may go on after it. The whole
        // text is printed on a failure.
        EXPECT_TRUE(alert->text().startsWith(QString::fromUtf8(c.saying))) << alert->text().toStdString();
        alert->buttons().front()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QMessageBox*>("numberRefusal"); }));
    }
}

// Here the commit comes from moving the focus to another widget instead of from Return, and the
// field takes whole numbers only.
TEST(YKNumberFields, LeavingAFieldWithWhatItCannotReadSaysSoToo) {
    QtTestApplication();
    QWidget window;
    window.setLocale(QLocale(QStringLiteral("de_DE")));
    auto* field = new YKWholeNumberSpinBox(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    // 1234 lies inside this range, so if "1.234" were read with the point as a group separator it
    // would be accepted and change the value, instead of being refused for its size.
    field->setRange(1, 16384);
    field->setKeyboardTracking(false);
    field->setValue(451);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // All rows share one field, so their order matters: the refused rows come first and must leave
    // 451, then "600" is taken. "600,0" starts from 600 and shows that a zero fraction still
    // counts as whole.
    const struct {
        const char* typed;
        int value;
        const char* saying;
    } cases[] = {
        {"1.5", 451, "“1.5” is not a whole number"},
        {"1.234", 451, "“1.234” is not a whole number"}, // not 1234: the point is a decimal mark here
        {"600", 600, ""},
        {"600,0", 600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        field->setFocus();
        // Typing starts only once the field really has the focus, which the previous row gave to
        // `other`.
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        // Taking the focus away is what makes the field read its text.
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
        EXPECT_EQ(field->value(), c.value);
        if (!*c.saying) {
            EXPECT_EQ(window.findChild<QMessageBox*>("numberRefusal"), nullptr);
            continue;
        }
        QMessageBox* alert = shownRefusal(window);
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->text().startsWith(QString::fromUtf8(c.saying))) << alert->text().toStdString();
        alert->buttons().front()->click();
        // The window is reused, so a box left over from this row would be found by the next one
        // and mistaken for its own refusal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QMessageBox*>("numberRefusal"); }));
    }
}

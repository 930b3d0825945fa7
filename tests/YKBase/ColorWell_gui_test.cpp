/*
 * Exercises the colour well through real mouse and key events, through a binding, and by rendering
 * it to an image. The first test follows a colour from the dialog to the well and counts
 * colourChanged signals, so that trying, rejecting and accepting colours can be told apart. The
 * others cover two-way binding, the drawing of transparent colours and the conversion to and from
 * NSColor. The well holds the current colour throughout, and the dialog exists only between
 * opening and closing.
 */
#include "NSColor.h"
#include "YKBinding.h"
#include "YKColorWell.h"

#include "QtTestApplication.h"
#include "WidgetRendering.h"

#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// The dialog a click opened, answered as the user would.
void answerDialog(YKColorWell& well, const QColor& chosen, bool accept) {
    QColorDialog* dialog = well.dialog();
    // A failed ASSERT returns from this helper only; the calling test goes on with its next
    // statement.
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(chosen);
    if (accept)
        dialog->accept();
    else
        dialog->reject();
    // Events posted while the dialog closes are delivered here, before the caller looks at the
    // well again.
    QCoreApplication::processEvents();
}

} // namespace

TEST(YKColorWell, AClickOpensTheDialogWithAlphaAndOnlyTheAcceptedColourCounts) {
    QtTestApplication();
    QWidget window;
    auto* well = new YKColorWell(&window);
    well->setDialogTitle("Pick");
    well->setColor(QColor(10, 20, 30));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The spy is attached after the starting colour is set, so that first setColor is not counted.
    QSignalSpy changes(well, &YKColorWell::colorChanged);

    QTest::mouseClick(well, Qt::LeftButton);
    QColorDialog* dialog = well->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->windowTitle(), "Pick");
    EXPECT_EQ(dialog->currentColor(), QColor(10, 20, 30));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Colours tried in the dialog change nothing until one is accepted.
    dialog->setCurrentColor(QColor(200, 0, 0));
    EXPECT_EQ(changes.count(), 0);
    // A second click while the dialog is open opens no second one.
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_EQ(well->dialog(), dialog);
    // findChildren searches the whole tree below the window, so a second dialog parented to the
    // well or to the window would be counted.
    EXPECT_EQ(window.findChildren<QColorDialog*>().size(), 1);

    // The rejected colour differs from the well's, so a well that took it anyway would fail both
    // the signal count and the colour check.
    answerDialog(*well, QColor(0, 128, 255, 64), false);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(well->color(), QColor(10, 20, 30));
    EXPECT_EQ(well->dialog(), nullptr) << "the dialog goes when it closes";

    // The keyboard opens it too; the accepted colour keeps its alpha and is announced once.
    well->setFocus();
    QTest::keyClick(well, Qt::Key_Space);
    answerDialog(*well, QColor(0, 128, 255, 64), true);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QColor>(), QColor(0, 128, 255, 64));
    EXPECT_EQ(well->color().alpha(), 64);

    // Accepting the colour shown is no change.
    QTest::mouseClick(well, Qt::LeftButton);
    // The well already holds exactly this colour, alpha included, so the count stays at 1.
    answerDialog(*well, QColor(0, 128, 255, 64), true);
    EXPECT_EQ(changes.count(), 1);
}

TEST(YKColorWell, BindingsReachItsColourBothWaysWithoutEcho) {
    QtTestApplication();
    YKColorWell well;
    QColor model(Qt::red);
    int writes = 0;
    // The first function reads the model for the well and the second stores what the well reports;
    // writes counts only the second.
    YKBinding binding(
        &well, "color", [&] { return QVariant(model); },
        [&](const QVariant& value) {
            ++writes;
            model = value.value<QColor>();
        });
    binding.refresh();
    EXPECT_EQ(well.color(), QColor(Qt::red));
    EXPECT_EQ(writes, 0) << "showing the model's colour writes nothing back";

    well.setColor(QColor(0, 255, 0, 128));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(model, QColor(0, 255, 0, 128));
    // Neither an equal nor an invalid colour may reach the model, so writes stays at 1 after both
    // calls.
    well.setColor(QColor(0, 255, 0, 128));
    well.setColor(QColor()); // invalid: ignored
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(well.color(), QColor(0, 255, 0, 128));
}

TEST(YKColorWell, TransparencyShowsACheckerboardAndAnOpaqueColourHidesIt) {
    QtTestApplication();
    YKColorWell well;
    well.resize(44, 22);
    // Collects the distinct colours of the well's interior. Columns 5 to 38 and rows 5 to 16 of
    // the 44 x 22 widget are read, which leaves out five pixels along each edge so that a border
    // does not add colours.
    const auto insideColours = [&] {
        const QImage image = renderedWidget(well);
        std::set<QRgb> colours;
        for (int y = 5; y < 17; ++y)
            for (int x = 5; x < 39; ++x)
                colours.insert(image.pixel(x, y));
        return colours;
    };
    well.setColor(QColor(255, 0, 0));
    const auto opaque = insideColours();
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_EQ(*opaque.begin(), qRgb(255, 0, 0));

    well.setColor(QColor(255, 0, 0, 128));
    const auto translucent = insideColours();
    EXPECT_EQ(translucent.size(), 2u) << "light and dark squares under the colour";
    for (QRgb pixel : translucent) {
        // Half-transparent red over a grey g gives roughly 128 + g/2 in red and g/2 in both green
        // and blue.
        EXPECT_GT(qRed(pixel), qGreen(pixel)) << "red over grey";
        EXPECT_EQ(qGreen(pixel), qBlue(pixel));
    }
}

TEST(YKColorWell, ConversionsKeepAlphaAndShowStoredNonsenseWithinRange) {
    QtTestApplication();
    struct Case {
        double r, g, b, a;
        QColor shown;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Stored components may lie outside 0 to 1: -2 is shown as 0, 7 and 1.5 as 1, and NaN as 0,
    // for alpha too. The result must still be a valid QColor.
    const Case cases[] = {
        {1.0, 0.0, 0.45, 1.0, QColor::fromRgbF(1.0f, 0.0f, 0.45f, 1.0f)},
        {0.0, 0.3, 1.0, 0.25, QColor::fromRgbF(0.0f, 0.3f, 1.0f, 0.25f)},
        {-2.0, 7.0, nan, 1.5, QColor::fromRgbF(0.0f, 1.0f, 0.0f, 1.0f)},
        {nan, 0.5, 0.5, nan, QColor::fromRgbF(0.0f, 0.5f, 0.5f, 0.0f)},
    };
    for (const Case& c : cases) {
        const QColor shown = YKQColorFromNSColor(NSColor(c.r, c.g, c.b, c.a));
        EXPECT_TRUE(shown.isValid());
        EXPECT_EQ(shown, c.shown) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
    const auto back = YKNSColorFromQColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_TRUE(back->isCalibrated());
    // QColor keeps 16 bits a channel, so 0.25 comes back as 16384/65535, about 0.250004; hence the
    // tolerance.
    EXPECT_NEAR(back->redComponent(), 0.25, 1e-4);
    EXPECT_NEAR(back->blueComponent(), 0.75, 1e-4);
    EXPECT_NEAR(back->alphaComponent(), 0.5, 1e-4);
}

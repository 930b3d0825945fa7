/*
 * Chooses colours in the inspector's wells and follows them to where they are kept. The background
 * colour and a curve's own colour and matte belong to the document, so each change must be exactly
 * one undo step. The colours for selected and normal curves belong to the application: they are
 * shared with the preferences window, announced by a notification and leave the document's undo
 * history alone. The wells catch up with changes made elsewhere through the event loop, so the
 * tests process events before reading them.
 */
#include "ColorWellChoice.h"
#include "InspectorFixture.h"
#include "NSColor.h"
#include "NSNotificationCenter.h"
#include "VLApplicationController.h"
#include "VLCurve.h"
#include "VLMorphTarget.h"
#include "VLPreferencesWindow.h"
#include "YKColorWell.h"

#include <QCheckBox>
#include <QColorDialog>

#include <functional>

namespace {

// The dialog deals in 8-bit components.
void expectColor(const NSColor& color, QColor expected) {
    // One 8-bit step is 1/255, about 0.004, so the tolerance of 1e-6 forgives rounding but not a
    // neighbouring value.
    EXPECT_TRUE(color.isCalibrated());
    EXPECT_NEAR(color.redComponent(), expected.redF(), 1e-6);
    EXPECT_NEAR(color.greenComponent(), expected.greenF(), 1e-6);
    EXPECT_NEAR(color.blueComponent(), expected.blueF(), 1e-6);
    EXPECT_NEAR(color.alphaComponent(), expected.alphaF(), 1e-6);
}

// Alpha is part of the value, so a well that lost the transparency would not compare equal.
QRgb shown(const YKColorWell& well) {
    return well.color().rgba();
}

/// Puts the application's curve colours back after a test changed them (they are the whole process's).
struct CurveColoursKept {
    // The colours are read when the object is built, so it has to be declared before the test
    // changes them. The destructor also runs when an ASSERT leaves the test early.
    VLApplicationController& application = VLApplicationController::sharedController();
    std::shared_ptr<NSColor> selected = application.selectedCurveColor();
    std::shared_ptr<NSColor> normal = application.normalCurveColor();
    ~CurveColoursKept() {
        application.setSelectedCurveColor(selected);
        application.setNormalCurveColor(normal);
    }
};

} // namespace

TEST(VLInspectorColorWells, TheBackgroundColourChosenInItsWellIsOneUndoStep) {
    Inspector f;
    const QColor before(51, 102, 153), chosen(255, 128, 0, 64);
    f.document->setBackgroundColor(YKNSColorFromQColor(before));
    // Setting up the colour must not count as a step, or the canUndo() check after the undo would
    // find it.
    f.document->undoManager()->removeAllActions();
    f.panes.refresh();
    auto* well = f.child<YKColorWell>("backgroundColor");
    ASSERT_NE(well, nullptr);
    EXPECT_TRUE(f.panes.inspectorPanes()[3]->isAncestorOf(well)) << "in the document pane";
    EXPECT_EQ(shown(*well), before.rgba());

    chooseInColorWell(*well, chosen);
    // The chosen alpha of 64, about 0.25, has to arrive in the document along with the colour.
    expectColor(*f.document->backgroundColor(), chosen);
    NSUndoManager& undo = *f.document->undoManager();
    EXPECT_EQ(undo.undoActionName(), "Background Colour");

    undo.undo();
    expectColor(*f.document->backgroundColor(), before);
    EXPECT_FALSE(undo.canUndo()) << "the choice was one step";
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(*well), before.rgba()) << "the well follows the undo";
    undo.redo();
    expectColor(*f.document->backgroundColor(), chosen);

    // Accepting the colour the document has already is no edit.
    undo.removeAllActions();
    // The redo changed the document, but the well may still show the earlier colour. Without this
    // turn of the event loop the next line could choose that one and make a real edit.
    QCoreApplication::processEvents();
    chooseInColorWell(*well, well->color());
    EXPECT_FALSE(undo.canUndo());
}

TEST(VLInspectorColorWells, CurveColoursAreTheApplicationsAndNoEditOfTheDocument) {
    Inspector f;
    CurveColoursKept kept;
    VLApplicationController& application = kept.application;
    const QColor pink(255, 0, 115), green(0, 255, 0, 128), lilac(128, 128, 255);
    application.setSelectedCurveColor(YKNSColorFromQColor(pink));
    QCoreApplication::processEvents();
    auto* selected = f.child<YKColorWell>("selectedCurveColor");
    auto* normal = f.child<YKColorWell>("normalCurveColor");
    ASSERT_NE(selected, nullptr);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(shown(*selected), pink.rgba());
    // This colour is not set by the test, so the well is compared with whatever the application
    // holds.
    EXPECT_EQ(shown(*normal), YKQColorFromNSColor(*application.normalCurveColor()).rgba());

    // Counts the notification from any sender: one after the first choice, two after the second. A
    // higher number would mean that one choice redraws more than once.
    int posts = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(VLDrawingContentDidChange, nullptr,
                                                                          [&](const NSNotification&) { ++posts; });
    // Opened before the choice, so the new colour must reach a window that already shows the old
    // one.
    VLPreferencesWindow preferences(application);
    chooseInColorWell(*normal, green);
    expectColor(*application.normalCurveColor(), green);
    EXPECT_EQ(posts, 1) << "every document redraws once";
    expectColor(*application.selectedCurveColor(), pink);
    EXPECT_FALSE(f.document->undoManager()->canUndo()) << "a preference, not an edit of the document";
    EXPECT_EQ(shown(*preferences.normalCurveColorWell()), green.rgba())
        << "the preferences show the colour the inspector set";

    // Set in the preferences, the colour reaches the inspector.
    chooseInColorWell(*preferences.selectedCurveColorWell(), lilac);
    expectColor(*application.selectedCurveColor(), lilac);
    EXPECT_EQ(posts, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(*selected), lilac.rgba());
}

TEST(VLInspectorColorWells, TheSelectedCurvesOwnColourAndMatteAreEachOneUndoStep) {
    Inspector f;
    VLMorphTarget* target = f.document->selectedMorphTarget();
    const uint64_t index = target->addCurve();
    target->selectCurvesWithIndexes({index}, false);
    QCoreApplication::processEvents();
    // The reference is used through every undo and redo below. That works because the loop clears
    // the history first, so no undo reaches back to the adding of the curve.
    const VLCurve& curve = *target->curveAtIndex(int64_t(index));
    auto* well = f.child<YKColorWell>("curveColor");
    ASSERT_NE(well, nullptr);
    EXPECT_TRUE(f.panes.inspectorPanes()[1]->isAncestorOf(well)) << "in the selected curve's pane";
    EXPECT_EQ(shown(*well), QColor(Qt::white).rgba()) << "no colour of its own: white landmarks";

    const QColor orange(255, 128, 0, 200);
    const auto click = [&](const char* box) {
        // Runs later, from the table of cases, so the name is captured by value; the parameter is
        // gone by then.
        return [&f, box] {
            auto* check = f.child<QCheckBox>(box);
            ASSERT_NE(check, nullptr);
            // Eight pixels from the left edge hits the box itself. The middle of a wide check box
            // may lie beyond its label, where a click does nothing.
            QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(8, check->height() / 2));
        };
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> changed;
        const char* step;
    };
    // The cases build on each other: each ends with a redo, so the curve already uses its own
    // colour when the last one picks orange. Two steps share a name, which is why each case also
    // has its own test of the result.
    const Case cases[] = {
        {"matte", click("curveMatte"), [&] { return curve.isMatte(); }, "Matte"},
        {"own colour", click("curveUsesColor"), [&] { return curve.usesColor(); }, "Curve Colour"},
        {"colour", [&] { chooseInColorWell(*well, orange); },
         [&] { return curve.color() && YKQColorFromNSColor(*curve.color()).rgba() == orange.rgba(); }, "Curve Colour"},
    };
    NSUndoManager& undo = *f.document->undoManager();
    for (const Case& c : cases) {
        undo.removeAllActions();
        QCoreApplication::processEvents();
        c.change();
        // The same question is asked after the change, the undo and the redo, and must answer yes,
        // no, yes.
        EXPECT_TRUE(c.changed()) << c.what;
        EXPECT_EQ(undo.undoActionName(), c.step) << c.what;
        undo.undo();
        EXPECT_FALSE(c.changed()) << c.what;
        EXPECT_FALSE(undo.canUndo()) << c.what << ": one step";
        undo.redo();
        EXPECT_TRUE(c.changed()) << c.what;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(*well), orange.rgba()) << "the well shows the curve's colour";
}

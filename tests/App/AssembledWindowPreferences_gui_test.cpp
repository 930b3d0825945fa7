// The preferences as a user meets them in the assembled window: every control of the Preferences window and the
// inspector's curve colours takes effect at once (the editor panes redraw the curves in the new colours, dash
// them for smart fit, a new Bézier curve gets its handles as the switch says) and is kept for the next start,
// which reads the settings again from the file under the test's home.
#include "ColorWellChoice.h"
#include "MenuTestSupport.h"
#include "NSUserDefaults.h"
#include "ScopedEnvironment.h"
#include "ShellTestSupport.h"
#include "VLApplication.h"
#include "VLApplicationController.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"
#include "VLPoint.h"
#include "VLPreferencesWindow.h"
#include "YKColorWell.h"
#include "YKStackedView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

/// Counts the paint events of the widget it watches: those it gets when it, not only its window, is drawn again.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

/// A new document's window with a picture and two curves on it, nearly flat so that their lines lie along rows of
/// the left editor pane: a polygon at the picture's height 0.7 and a Bézier curve (its handles on its anchors) at
/// 0.3. No curve is selected.
struct PreferencesWindow {
    PreferencesKept kept; // made first, gone last
    NewDocumentWindow w{"preferences-window"};
    VLApplicationController& application = w.shell.application;
    VLOpenGLEditorView* pane = w.controller->editorViews()[0];
    VLCurve* polygon = nullptr;
    VLCurve* bezier = nullptr;

    PreferencesWindow() {
        w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / "grey.ppm", 160, 120);
        w.controller->windowActions.at("addImage:").perform();
        polygon = w.curveAt(w.addCurveThrough(false, {{0.2f, 0.7f}, {0.8f, 0.7f}}));
        bezier = w.curveAt(w.addCurveThrough(true, {{0.2f, 0.3f}, {0.5f, 0.3f}, {0.8f, 0.3f}}));
        w.target->deselectAllCurves();
        w.document.undoManager()->removeAllActions();
        QCoreApplication::processEvents();
        paint();
    }

    /// Edit > Preferences…, as the menu offers it.
    VLPreferencesWindow* openPreferences() {
        if (!chooseMenuItem(*w.controller, "menu_edit", "menu_preferences"))
            return nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* preferences = qobject_cast<VLPreferencesWindow*>(window); preferences && preferences->isVisible())
                return QTest::qWaitForWindowExposed(preferences) ? preferences : nullptr;
        return nullptr;
    }

    /// A display pass now: the pane's conversions are those of its latest pass.
    /// (A repaint request draws only when the window system lets the window paint at that moment; a grab of the
    /// pane's frame buffer always draws.)
    void paint() { pane->grabFramebuffer(); }
    QImage drawn() const { return pane->grabFramebuffer(); }
    /// The widget pixel over a picture point.
    QPoint at(float u, float v) const {
        const NSPoint view = pane->image2view(NSPoint{u, v});
        return QPoint(int(std::lround(view.x)), int(std::lround(pane->height() - view.y)));
    }
    /// Whether the pane shows `colour` within two pixels of `where`.
    static bool showsColourNear(const QImage& image, QPoint where, QColor colour) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint p = where + QPoint(dx, dy);
                if (!image.rect().contains(p))
                    continue;
                const QColor shown = image.pixelColor(p);
                if (std::abs(shown.red() - colour.red()) <= 24 && std::abs(shown.green() - colour.green()) <= 24 &&
                    std::abs(shown.blue() - colour.blue()) <= 24)
                    return true;
            }
        return false;
    }
    /// The part of the Bézier curve's middle stretch drawn in `colour`: all of it drawn solid, about half dashed.
    double bezierInkedFraction(QColor colour) const {
        const QImage image = drawn();
        const QPoint from = at(0.3f, 0.3f), to = at(0.7f, 0.3f);
        int inked = 0, columns = 0;
        for (int x = from.x(); x <= to.x(); ++x, ++columns)
            for (int dy = -1; dy <= 1; ++dy) {
                const QPoint p(x, from.y() + dy);
                const QColor shown = image.pixelColor(p);
                if (std::abs(shown.red() - colour.red()) <= 24 && std::abs(shown.green() - colour.green()) <= 24 &&
                    std::abs(shown.blue() - colour.blue()) <= 24) {
                    ++inked;
                    break;
                }
            }
        return columns ? double(inked) / columns : 0;
    }
    /// Whether the pane draws again after `change`, as the window does after a change of what it shows. What the
    /// window still had to draw is drawn first (until a tenth of a second passes without a frame), so that a frame
    /// after the change is the change's.
    bool paneRedraws(const std::function<void()>& change) {
        PaintCounter paints;
        pane->installEventFilter(&paints);
        for (int wait = 0; wait < 100 && (wait == 0 || paints.count > 0); ++wait) {
            paints.count = 0;
            QTest::qWait(100);
        }
        paints.count = 0;
        change();
        const bool redrew = QTest::qWaitFor([&] { return paints.count > 0; }, 10000);
        paint();
        return redrew;
    }

    /// Draws a Bézier curve with the window's Bézier tool, four clicks without a drag, and answers it.
    VLCurve* drawBezierCurve() {
        auto* bar = w.controller->window()->findChild<QToolBar*>("tools");
        for (QAction* action : bar ? bar->actions() : QList<QAction*>())
            if (action->text() == VLLocalizedText("tool_bezier"))
                QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
        // A new curve, not the next points of the one drawn last.
        w.target->deselectAllCurves();
        paint();
        const uint64_t before = w.target->curveCount();
        for (const auto& [u, v] : {std::pair{0.15f, 0.45f}, {0.35f, 0.55f}, {0.55f, 0.45f}, {0.75f, 0.55f}}) {
            QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, at(u, v));
            paint();
        }
        return w.target->curveCount() == before + 1 ? w.curveAt(before) : nullptr;
    }
    /// Whether the inner anchors of a curve drawn with the Bézier tool got handles away from them.
    bool newCurvesGetAutomaticHandles() {
        VLCurve* drawn = drawBezierCurve();
        if (!drawn || drawn->pointCount() < 9) {
            ADD_FAILURE() << "the Bézier tool drew no curve of four anchors";
            return false;
        }
        const auto coords = [&](uint64_t point) {
            float c[2];
            drawn->pointAtIndex(int64_t(point))->getCoords(c, 0);
            return std::pair{c[0], c[1]};
        };
        const bool automatic = coords(3) != coords(4) || coords(5) != coords(4); // the second anchor's handles
        // The drawing undone, click by click, so that the next one starts from the same window.
        while (w.document.undoManager()->canUndo())
            w.document.undoManager()->undo();
        paint();
        return automatic;
    }
};

const QColor BuiltInNormal = QColor::fromRgbF(0.0f, 0.3f, 1.0f);
const QColor BuiltInSelected = QColor::fromRgbF(1.0f, 0.0f, 0.45f);

/// A click on the box of a check box, where a user clicks it (a click right of a short title misses it).
void clickBox(QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

} // namespace

TEST(AssembledWindowPreferences, CurveColoursRedrawThePanesAtOnceAndAreKeptForTheNextStart) {
    PreferencesWindow f;
    const QPoint polygonLine = f.at(0.5f, 0.7f);
    ASSERT_TRUE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, BuiltInNormal));

    // The other curves' colour, in the Preferences window.
    VLPreferencesWindow* preferences = f.openPreferences();
    ASSERT_NE(preferences, nullptr);
    auto* normalWell = preferences->findChild<YKColorWell*>("normalCurveColor");
    ASSERT_NE(normalWell, nullptr);
    const QColor green(0, 200, 0), yellow(255, 220, 0);
    EXPECT_TRUE(f.paneRedraws([&] { chooseInColorWell(*normalWell, green); })) << "the pane draws again at once";
    EXPECT_TRUE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, green));
    EXPECT_FALSE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, BuiltInNormal));

    // The selected curve's colour, in the inspector's well (in its document section).
    f.w.target->selectCurveWithIndex(0);
    f.paint();
    EXPECT_TRUE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, BuiltInSelected));
    auto* inspectorWell = f.w.controller->window()->findChild<YKColorWell*>("selectedCurveColor");
    ASSERT_NE(inspectorWell, nullptr);
    YKStackedView& inspector = *f.w.controller->inspectorStackView();
    for (int32_t index = 0; index < int32_t(inspector.viewCount()); ++index)
        if (inspector.isCollapsedAtIndex(index) && inspector.itemAtIndex(size_t(index)).contentView()->isAncestorOf(inspectorWell))
            inspector.toggleViewAtIndex(index);
    EXPECT_TRUE(f.paneRedraws([&] { chooseInColorWell(*inspectorWell, yellow); }));
    EXPECT_TRUE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, yellow));
    EXPECT_EQ(f.w.document.undoManager()->canUndo(), false) << "a preference is no edit of the document";

    // The next start: the settings file holds both, and reading it gives the panes both again.
    const fs::path store = NSUserDefaults::standardUserDefaults().storeFile();
    NSUserDefaults nothingStored(f.w.folder.path() / "none.plist", {});
    f.application.readPreferences(nothingStored);
    f.paint();
    EXPECT_TRUE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, BuiltInSelected)) << "built-in colours";
    NSUserDefaults nextStart(store, {});
    EXPECT_TRUE(f.paneRedraws([&] { f.application.readPreferences(nextStart); }));
    EXPECT_TRUE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, yellow));
    f.w.target->deselectAllCurves();
    f.paint();
    EXPECT_TRUE(PreferencesWindow::showsColourNear(f.drawn(), polygonLine, green));
    EXPECT_EQ(normalWell->color().rgb(), green.rgb()) << "the preferences show what the start read";
}

TEST(AssembledWindowPreferences, EveryOtherControlTakesEffectAndIsKeptForTheNextStart) {
    PreferencesWindow f;
    VLPreferencesWindow* preferences = f.openPreferences();
    ASSERT_NE(preferences, nullptr);
    const fs::path renders = f.w.folder.path() / "renders";
    fs::create_directories(renders);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    struct Case {
        const char* control;               ///< its name in the Preferences window
        const char* key;                   ///< the setting it keeps
        bool heldByTheApplication;         ///< read again from the settings at a start
        bool redrawsThePanes;              ///< changes how the panes draw the curves they show
        std::function<bool()> inEffect;    ///< the changed setting works
        std::function<void()> change = {}; ///< for anything but a check box, which is clicked
    };
    const Case cases[] = {
        {"usesSmartFit", "usesSmartFit", true, true, [&] { return f.bezierInkedFraction(BuiltInNormal) < 0.8; }},
        {"usesAutoBezier", "usesAutoBezier", true, false, [&] { return !f.newCurvesGetAutomaticHandles(); }},
        {"forceSoftwareRendering", "VLForceSoftwareRendering", false, false,
         [] {
             // From the next start: the program asks for software OpenGL before it makes its windows.
             ScopedEnvironment environment;
             environment.set("LIBGL_ALWAYS_SOFTWARE", nullptr);
             VLApplication::prepareEnvironment({"velora"});
             const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
             return software && std::string(software) == "1";
         }},
        {"showsStartupWindow", "YKShowsStartupWindow", false, false,
         [&] { return !NSUserDefaults::standardUserDefaults().boolForKey("YKShowsStartupWindow"); }},
        {"chooseRenderFolder", "moviePath", false, false,
         [&] {
             // A new document renders into the chosen folder, and the window shows it.
             VLDocument fresh;
             return fs::path(fresh.outputPath()).parent_path() == renders &&
                    preferences->findChild<QLabel*>("renderFolder")->text().toStdString() == renders.string();
         },
         [&] {
             f.w.shell.prompts.folderAnswer = renders;
             QTest::mouseClick(preferences->findChild<QPushButton*>("chooseRenderFolder"), Qt::LeftButton);
         }},
    };
    // Smart fit dashes the Bézier curve: drawn solid before.
    ASSERT_GT(f.bezierInkedFraction(BuiltInNormal), 0.9);
    ASSERT_TRUE(f.newCurvesGetAutomaticHandles());
    f.paint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        auto* control = preferences->findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr);
        ASSERT_FALSE(c.inEffect());
        const std::optional<NSPropertyListValue> before = defaults.objectForKey(c.key);
        const auto change = [&] {
            if (c.change)
                c.change();
            else
                clickBox(*qobject_cast<QCheckBox*>(control));
        };
        if (c.redrawsThePanes)
            EXPECT_TRUE(f.paneRedraws(change)) << "the panes draw again at once";
        else
            change();
        EXPECT_TRUE(c.inEffect()) << "at once";

        // Kept in the settings file under the test's home, for the next start.
        NSUserDefaults nextStart(defaults.storeFile(), {});
        ASSERT_TRUE(nextStart.objectForKey(c.key));
        EXPECT_FALSE(before && *nextStart.objectForKey(c.key) == *before) << "stored changed";
        if (c.heldByTheApplication) {
            NSUserDefaults nothingStored(f.w.folder.path() / "none.plist", {});
            f.application.readPreferences(nothingStored);
            f.paint();
            EXPECT_FALSE(c.inEffect()) << "back to the built-in setting";
            f.application.readPreferences(nextStart);
            f.paint();
            EXPECT_TRUE(c.inEffect()) << "read again at the next start";
        }
        preferences->refresh();
        if (auto* box = qobject_cast<QCheckBox*>(control))
            EXPECT_NE(box->isChecked(), before && before->get<bool>() && *before->get<bool>())
                << "the window shows the stored setting";
    }
}

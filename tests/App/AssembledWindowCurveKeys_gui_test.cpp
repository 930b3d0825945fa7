// The blend and motion curves as a user reaches them in the assembled window: Edit > Copy, Paste, Delete and Select
// All act on the curve view that has the focus (the inspector's blend view, the blend and motion editor), the
// curve going to the clipboard under the curve editor's own type; a double click on a key, or Edit Key… in its
// menu, opens the channel editor panel, where the key's value (a number or an expression of t) and the curve's
// interpolation are typed. Each edit is one named undo step of the document.
#include "ChannelViewKeys.h"
#include "CutTexts.h"
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "NSUndoManager.h"
#include "ShellTestSupport.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLInspectorBlendViews.h"
#include "VLInterfaceText.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLPanesController.h"
#include "YKChannelPasteboard.h"
#include "YKChannelView.h"
#include "YKChannelsLocalization.h"
#include "YKKeyFramedChannel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

/// A new document's window with two pictures, so one transition, which is selected; its blend curve has a third
/// key, at the middle of the transition, of value 0.25. The undo history starts empty.
struct CurveKeysWindow : NewDocumentWindow {
    std::shared_ptr<VLMorphTransition> transition;
    std::shared_ptr<YKKeyFramedChannel> blend;

    CurveKeysWindow() : NewDocumentWindow("curve-keys-window") {
        for (const char* name : {"first.ppm", "second.ppm"}) {
            shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / name, 40, 30);
            controller->windowActions.at("addImage:").perform();
        }
        transition = target->morphTransitions().at(0);
        blend = transition->blendChannel();
        blend->setValueForKeyframe(0.25f, *YKTime::timeWithReal(0.5f));
        target->setSelectedTransition(transition.get());
        undo().removeAllActions();
        QCoreApplication::processEvents();
    }

    NSUndoManager& undo() const { return *document.undoManager(); }
    YKChannelView& inspectorCurves() const { return *controller->panesController().blendViews()->channelView(); }
    /// View > Blend and Motion Editor, and the curve view in the window it opens.
    YKChannelView* openBlendMotionEditor() {
        if (auto* editor = controller->window()->findChild<QWidget*>("blendMotionWindow"); editor && editor->isVisible())
            return editor->findChild<YKChannelView*>();
        if (!chooseMenuItem(*controller, "menu_view", "menu_toggle_curves"))
            return nullptr;
        auto* editor = controller->window()->findChild<QWidget*>("blendMotionWindow");
        return editor && editor->isVisible() ? editor->findChild<YKChannelView*>() : nullptr;
    }
    /// Gives `view` the keyboard focus in its window, made the active one as the user's click would.
    static void focus(QWidget& view) {
        view.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
        view.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    }
    /// The widget pixel over key `index` of the view's edited curve.
    static QPoint keyAt(YKChannelView& view, size_t index) { return ChannelViewKeyAt(view, index); }

    bool editItemEnabled(const char* key) { return menuItemEnabled(*controller, "menu_edit", key); }
    void choose(const char* key) { ASSERT_TRUE(chooseMenuItem(*controller, "menu_edit", key)) << key; }
    /// The Edit menu's Undo title, as it shows the step's name.
    QString undoTitle() {
        QAction* item = menuItem(*controller, "menu_edit", "menu_undo");
        return item ? item->text() : QString();
    }

    std::vector<float> keyTimes() const {
        std::vector<float> times;
        for (const auto& key : blend->allKeyframes())
            times.push_back(key->seconds());
        return times;
    }
    /// The channel editor panel of the window, when it is on screen.
    QWidget* keyPanel() const {
        auto* panel = controller->window()->findChild<QWidget*>("channelEditorPanel");
        return panel && panel->isVisible() ? panel : nullptr;
    }
    /// The panel opened by a double click on key `index` of `view`; nullptr (a failure told) when it does not open.
    QWidget* openKeyPanel(YKChannelView& view, size_t index) {
        focus(view);
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, keyAt(view, index));
        QWidget* panel = keyPanel();
        EXPECT_NE(panel, nullptr) << "the double click opened the channel editor panel";
        return panel;
    }
    std::vector<float> keyValues() const {
        std::vector<float> values;
        for (const auto& key : blend->allKeyframes())
            values.push_back(blend->valueForKeyframe(*key));
        return values;
    }
};

/// The text of `key` in the curve editor's string table.
QString channelText(const char* key) {
    return QString::fromStdString(YKChannelsLocalizedString(key));
}

/// A curve view of the selected transition, as the user reaches it.
struct CurveView {
    const char* where;
    std::function<YKChannelView*(CurveKeysWindow&)> open;

    /// The view opened in `w` and given the focus; nullptr (a failure told) when it does not open.
    YKChannelView* focused(CurveKeysWindow& w) const {
        YKChannelView* view = open(w);
        EXPECT_NE(view, nullptr) << where;
        if (view)
            CurveKeysWindow::focus(*view);
        return view;
    }
};
const CurveView curveViews[] = {
    {"the inspector's blend view", [](CurveKeysWindow& w) { return &w.inspectorCurves(); }},
    {"the blend and motion editor", [](CurveKeysWindow& w) { return w.openBlendMotionEditor(); }},
};

} // namespace

TEST(AssembledWindowCurveKeys, TheEditMenuCopiesPastesDeletesAndSelectsTheKeysOfTheFocusedCurveView) {
    for (const CurveView& c : curveViews) {
        SCOPED_TRACE(c.where);
        CurveKeysWindow w;
        YKChannelView* view = c.focused(w);
        ASSERT_NE(view, nullptr);
        QApplication::clipboard()->clear();
        EXPECT_TRUE(w.editItemEnabled("menu_copy"));
        EXPECT_FALSE(w.editItemEnabled("menu_paste")) << "nothing on the clipboard";
        EXPECT_FALSE(w.editItemEnabled("menu_cut")) << "the clipboard holds the whole curve: no cut of some keys";
        EXPECT_FALSE(w.editItemEnabled("menu_delete")) << "no key selected";

        w.choose("menu_copy");
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_TRUE(copied && copied->hasFormat(YKKeyframedChannelPBoardType));
        EXPECT_FALSE(w.undo().canUndo()) << "a copy is no edit";

        // The middle key clicked, then deleted from the menu: one named step.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, CurveKeysWindow::keyAt(*view, 1));
        ASSERT_EQ(view->selectedKeys().size(), 1u);
        w.choose("menu_delete");
        EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 1}));
        EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " Delete Keys");

        // The copy pasted back: the curve as it was, one named step.
        w.choose("menu_paste");
        EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 0.5f, 1}));
        EXPECT_FLOAT_EQ(w.blend->valueForKeyframe(*YKTime::timeWithReal(0.5f)), 0.25f);
        EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " Paste Channel");
        EXPECT_TRUE(w.document.isDocumentEdited());
        w.choose("menu_undo");
        EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 1}));
        w.choose("menu_undo");
        EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 0.5f, 1}));
        EXPECT_FALSE(w.undo().canUndo());

        CurveKeysWindow::focus(*view);
        w.choose("menu_select_all");
        EXPECT_EQ(view->selectedKeys().size(), 3u);
    }
}

TEST(AssembledWindowCurveKeys, TheEditMenusKeysWorkInTheBlendAndMotionEditorsWindow) {
    CurveKeysWindow w;
    YKChannelView* view = w.openBlendMotionEditor();
    ASSERT_NE(view, nullptr);
    CurveKeysWindow::focus(*view);
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(copied && copied->hasFormat(YKKeyframedChannelPBoardType)) << "Ctrl+C copied the curve";

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, CurveKeysWindow::keyAt(*view, 1));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 1}));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 0.5f, 1})) << "Ctrl+V pasted it back";
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 1})) << "Ctrl+Z undid the paste";
}

TEST(AssembledWindowCurveKeys, TheEditMenuOpenedWithTheMouseActsInTheBlendAndMotionEditorTheUserWorksIn) {
    CurveKeysWindow w;
    // The inspector's curve view had the focus in the document window before the user went to the editor.
    CurveKeysWindow::focus(w.inspectorCurves());
    YKChannelView* editor = w.openBlendMotionEditor();
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, CurveKeysWindow::keyAt(*editor, 1));
    ASSERT_EQ(editor->selectedKeys().size(), 1u);

    // The user goes to the document window's menu bar: the window system brings the document window to the front,
    // with the inspector's view focused again, and the menu opens under the click.
    w.controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.controller->window()));
    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_edit", "menu_delete")) << "Delete is enabled for the editor's key";
    EXPECT_EQ(w.keyTimes(), (std::vector<float>{0, 1}));
    EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " Delete Keys");

    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_edit", "menu_select_all"));
    EXPECT_EQ(editor->selectedKeys().size(), 2u);
    EXPECT_TRUE(w.inspectorCurves().selectedKeys().empty()) << "the inspector's keys were selected instead";

    // Back in the document window, the menu acts on its focused view again.
    QTest::mouseClick(&w.inspectorCurves(), Qt::LeftButton, Qt::NoModifier, CurveKeysWindow::keyAt(w.inspectorCurves(), 0));
    ASSERT_TRUE(clickMenuItem(*w.controller, "menu_edit", "menu_select_all"));
    EXPECT_EQ(w.inspectorCurves().selectedKeys().size(), 2u);
}

TEST(AssembledWindowCurveKeys, ADoubleClickOnAKeyOpensThePanelWhereItsValueAndInterpolationAreTyped) {
    for (const CurveView& c : curveViews) {
        SCOPED_TRACE(c.where);
        CurveKeysWindow w;
        YKChannelView* view = c.focused(w);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(w.keyPanel(), nullptr);
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, CurveKeysWindow::keyAt(*view, 1));
        QWidget* panel = w.keyPanel();
        ASSERT_NE(panel, nullptr) << "the double click opened the channel editor panel";
        EXPECT_FALSE(w.undo().canUndo()) << "the double click edited nothing";
        auto* panelCurves = panel->findChild<YKChannelView*>();
        ASSERT_NE(panelCurves, nullptr);
        EXPECT_EQ(panelCurves->primaryChannel(), w.blend) << "the panel edits the curve double-clicked";
        ASSERT_EQ(panelCurves->selectedKeys().size(), 1u);
        EXPECT_FLOAT_EQ(panelCurves->selectedKeys().front()->seconds(), 0.5f);
        auto* value = panel->findChild<QLineEdit*>("keyValue");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), "0.25");
        ASSERT_TRUE(QTest::qWaitFor([&] { return value->hasFocus(); })) << "ready for typing";

        struct Typed {
            const char* text;
            float value;
        };
        for (const Typed& typed : {Typed{"0.75", 0.75f}, Typed{"t / 2 + 0.25", 0.5f}}) {
            SCOPED_TRACE(typed.text);
            value->selectAll();
            QTest::keyClicks(value, typed.text);
            QTest::keyClick(value, Qt::Key_Return);
            EXPECT_FLOAT_EQ(w.blend->valueForKeyframe(*YKTime::timeWithReal(0.5f)), typed.value);
        }
        EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " Key Value");
        w.choose("menu_undo");
        EXPECT_FLOAT_EQ(w.blend->valueForKeyframe(*YKTime::timeWithReal(0.5f)), 0.75f);
        w.choose("menu_undo");
        EXPECT_FLOAT_EQ(w.blend->valueForKeyframe(*YKTime::timeWithReal(0.5f)), 0.25f);
        EXPECT_FALSE(w.undo().canUndo()) << "each typed value was one step";
        EXPECT_EQ(value->text(), "0.25") << "the panel follows the undo";

        // A text that is no number and no expression of t: told over the panel, in its words, and answered with
        // Return; nothing changes.
        {
            const ModalAnswer answering = answerModalWithKey<QMessageBox>(Qt::Key_Return, [&](QMessageBox& alert) {
                EXPECT_EQ(alert.windowTitle(), channelText("channel_bad_value_title"));
                EXPECT_EQ(alert.text(), channelText("channel_bad_value_message").replace("%@", "t +"));
                EXPECT_EQ(alert.parentWidget(), panel);
            });
            value->selectAll();
            QTest::keyClicks(value, "t +");
            QTest::keyClick(value, Qt::Key_Return);
        }
        EXPECT_FALSE(w.undo().canUndo());
        EXPECT_EQ(value->text(), "0.25");

        // The curve's interpolation, chosen in its pop-up.
        auto* interpolation = panel->findChild<QComboBox*>("interpolation");
        ASSERT_NE(interpolation, nullptr);
        ASSERT_EQ(w.blend->keyFrameChannelMode(), YKKeyFrameModeHermite);
        interpolation->setFocus();
        QTest::keyClick(interpolation, Qt::Key_Down);
        EXPECT_EQ(w.blend->keyFrameChannelMode(), YKKeyFrameModeLinear);
        EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " Interpolation");
        w.choose("menu_undo");
        EXPECT_EQ(w.blend->keyFrameChannelMode(), YKKeyFrameModeHermite);
        panel->hide();
    }
}

TEST(AssembledWindowCurveKeys, AKeysMenuOpensThePanelOnIt) {
    CurveKeysWindow w;
    YKChannelView& view = w.inspectorCurves();
    CurveKeysWindow::focus(view);
    const QPoint key = CurveKeysWindow::keyAt(view, 2);
    QContextMenuEvent right(QContextMenuEvent::Mouse, key, view.mapToGlobal(key));
    QApplication::sendEvent(&view, &right);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* editKey = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QString::fromUtf8("Edit Key…"))
            editKey = action;
    ASSERT_NE(editKey, nullptr);
    editKey->trigger();
    menu->close();
    QWidget* panel = w.keyPanel();
    ASSERT_NE(panel, nullptr);
    auto* panelCurves = panel->findChild<YKChannelView*>();
    ASSERT_TRUE(panelCurves && panelCurves->selectedKeys().size() == 1u);
    EXPECT_FLOAT_EQ(panelCurves->selectedKeys().front()->seconds(), 1.0f);
    EXPECT_EQ(panel->findChild<QLineEdit*>("keyValue")->text(), "1");
    EXPECT_FALSE(w.undo().canUndo());
}

TEST(AssembledWindowCurveKeys, ThePanelsPopUpKeepsHomeAndEndWhichElsewhereMoveTheTime) {
    CurveKeysWindow w;
    YKChannelView& view = w.inspectorCurves();
    CurveKeysWindow::focus(view);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, CurveKeysWindow::keyAt(view, 1));
    QWidget* panel = w.keyPanel();
    ASSERT_NE(panel, nullptr);
    auto* interpolation = panel->findChild<QComboBox*>("interpolation");
    ASSERT_NE(interpolation, nullptr);
    const double middle = w.document.totalDurationInSeconds() / 2;
    w.document.setEditingTimeInSeconds(middle);

    CurveKeysWindow::focus(*interpolation);
    QTest::keyClick(interpolation, Qt::Key_End);
    EXPECT_EQ(interpolation->currentIndex(), interpolation->count() - 1);
    QTest::keyClick(interpolation, Qt::Key_Home);
    EXPECT_EQ(interpolation->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(w.document.editingTimeInSeconds(), middle) << "the keys went to the transport";

    // Where no control uses it, Home in the panel still goes to the beginning, as in the window.
    CurveKeysWindow::focus(*panel->findChild<YKChannelView*>());
    QTest::keyClick(panel->findChild<YKChannelView*>(), Qt::Key_Home);
    EXPECT_DOUBLE_EQ(w.document.editingTimeInSeconds(), 0);
    panel->hide();
}

TEST(AssembledWindowCurveKeys, ThePanelsValueFieldWritesOnlyWhatIsTypedOnReturnAsOneStep) {
    CurveKeysWindow w;
    w.blend->setValueForKeyframe(0.268f, *YKTime::timeWithReal(0.5f));
    w.undo().removeAllActions();
    QWidget* panel = w.openKeyPanel(w.inspectorCurves(), 1);
    ASSERT_NE(panel, nullptr);
    auto* panelCurves = panel->findChild<YKChannelView*>();
    auto* value = panel->findChild<QLineEdit*>("keyValue");
    auto* outline = panel->findChild<QTreeView*>();
    ASSERT_TRUE(panelCurves && value && outline);
    const std::vector<float> before = w.keyValues();

    // The key at 1 added to the selection with Shift: two keys of different values.
    CurveKeysWindow::focus(*panelCurves);
    QTest::mouseClick(panelCurves, Qt::LeftButton, Qt::ShiftModifier, CurveKeysWindow::keyAt(*panelCurves, 2));
    ASSERT_EQ(panelCurves->selectedKeys().size(), 2u);
    EXPECT_EQ(value->text(), "") << "no number stands for both";
    EXPECT_EQ(value->placeholderText(), channelText("channel_key_values_differ"));

    // A click into the field, then on the outline's row of the curve: nothing typed, nothing written.
    QTest::mouseClick(value, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return value->hasFocus(); }));
    const QModelIndex row = outline->currentIndex();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier, outline->visualRect(row).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return outline->hasFocus(); }));
    EXPECT_EQ(w.keyValues(), before);
    EXPECT_FALSE(w.undo().canUndo());
    ASSERT_EQ(panelCurves->selectedKeys().size(), 2u);

    // The pop-ups opened and closed with Escape, or their shown item taken again with Return: nothing written.
    for (const char* name : {"interpolation", "repeat"}) {
        SCOPED_TRACE(name);
        auto* popUp = panel->findChild<QComboBox*>(name);
        ASSERT_NE(popUp, nullptr);
        for (Qt::Key closing : {Qt::Key_Escape, Qt::Key_Return}) {
            QTest::mouseClick(popUp, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return popUp->view()->isVisible(); }));
            QTest::keyClick(popUp->view(), closing);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !popUp->view()->isVisible(); }));
        }
    }
    EXPECT_FALSE(w.undo().canUndo());
    EXPECT_EQ(w.blend->keyFrameChannelMode(), YKKeyFrameModeHermite);

    // A value typed and Return: both keys take it, one named step.
    QTest::mouseClick(value, Qt::LeftButton);
    QTest::keyClicks(value, "0.5");
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_EQ(w.keyValues(), (std::vector<float>{0, 0.5f, 0.5f}));
    EXPECT_EQ(w.undoTitle(), VLLocalizedText("menu_undo") + " Key Value");
    EXPECT_EQ(value->text(), "0.5");
    w.choose("menu_undo");
    EXPECT_EQ(w.keyValues(), before);
    EXPECT_FALSE(w.undo().canUndo()) << "one step";

    // The panel closed after the undo, its field still holding the keyboard: nothing written, the redo kept.
    EXPECT_EQ(value->text(), "");
    panel->close();
    EXPECT_EQ(w.keyPanel(), nullptr);
    EXPECT_EQ(w.keyValues(), before);
    EXPECT_FALSE(w.undo().canUndo());
    EXPECT_TRUE(w.undo().canRedo());
}

TEST(AssembledWindowCurveKeys, ThePanelShowsTheWholeCurveWithItsTextsWholeAndComesBackBelowTheMenuBar) {
    CurveKeysWindow w;
    QWidget* panel = w.openKeyPanel(w.inspectorCurves(), 1);
    ASSERT_NE(panel, nullptr);
    expectWholeTexts(*panel, {channelText("channel_key_value")});
    // The outline's names show whole, the layer's ("Default Layer") indented under its transition included, and
    // each tells its whole name as its tooltip.
    auto* outline = panel->findChild<QTreeView*>();
    ASSERT_NE(outline, nullptr);
    QStringList names;
    const int margin = 2 * (outline->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, outline) + 1);
    for (QModelIndex row = outline->model()->index(0, 0); row.isValid(); row = outline->indexBelow(row)) {
        const QString name = row.data().toString();
        names << name;
        const QFontMetrics metrics(row.data(Qt::FontRole).isValid() ? row.data(Qt::FontRole).value<QFont>()
                                                                    : outline->font());
        EXPECT_LE(metrics.horizontalAdvance(name) + margin, outline->visualRect(row).width())
            << "\"" << name.toStdString() << "\" is cut";
        EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), name);
    }
    EXPECT_TRUE(names.contains(QString::fromStdString(w.target->layers().at(0)->name())))
        << names.join(", ").toStdString();

    // The blend's keys run over 0..1 in time and value: the view shows that range with a margin, the keys spread
    // over it.
    auto* panelCurves = panel->findChild<YKChannelView*>();
    ASSERT_NE(panelCurves, nullptr);
    const _YKRect shown = panelCurves->displayedBounds();
    EXPECT_NEAR(shown.x, -0.1, 1e-6);
    EXPECT_NEAR(shown.x + shown.width, 1.1, 1e-6);
    EXPECT_NEAR(shown.y, -0.1, 1e-6);
    EXPECT_NEAR(shown.y + shown.height, 1.1, 1e-6);
    const QPoint first = CurveKeysWindow::keyAt(*panelCurves, 0), last = CurveKeysWindow::keyAt(*panelCurves, 2);
    EXPECT_NEAR(first.x(), panelCurves->width() / 12.0, 2);
    EXPECT_NEAR(last.x(), panelCurves->width() * 11 / 12.0, 2);

    // Left over the document window's menu bar, the panel comes back whole on the screen, below the bar.
    QMenuBar* bar = w.controller->window()->menuBar();
    ASSERT_TRUE(bar && bar->isVisible());
    const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    panel->move(barArea.topLeft() + QPoint(1, 0));
    panel->close();
    panel = w.openKeyPanel(w.inspectorCurves(), 2);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_FALSE(panel->frameGeometry().intersects(barArea)) << "Edit > Undo stays in reach";
    EXPECT_GT(panel->geometry().top(), barArea.bottom());
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(panel->frameGeometry()));
    panel->hide();
}

// The document window as the program assembles it, menu bar included, walked as a user walks it: the View, Morph
// and Help commands, the image table's controls, the stacks' menus beside the timeline's rows, the blend and
// motion editor and the Delete key. Each control is found where the user finds it, is enabled exactly when it
// applies, and changes the model or the window as it says.
#include "NSUndoManager.h"
#include "PMContextPool.h"
#include "PMMovieTexture.h"
#include "PMTexture.h"
#include "ShellTestSupport.h"
#include "TestFolder.h"
#include "VLBlendMotionController.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLImageTableView.h"
#include "VLInterfaceText.h"
#include "VLLayer.h"
#include "VLMediaImportController.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLPoint.h"
#include "VLRoiController.h"
#include "VLStack.h"
#include "VLStackCollectionView.h"
#include "VLTimeline.h"
#include "YKChannelView.h"
#include "YKRoiView.h"
#include "YKSplitView.h"
#include "YKTimebase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

_YKTimeValue seconds(double s) {
    return YKTimeValueMake(int64_t(s * 600), 600);
}

/// A binary PPM of one grey: a picture the picture reader takes.
std::filesystem::path writeGreyPicture(const std::filesystem::path& path, int width, int height, char grey) {
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << width << " " << height << " 255\n" << std::string(size_t(width) * size_t(height) * 3, grey);
    return path;
}

/// A movie texture of two seconds at 24 frames a second, without a movie file: its stack needs only its times.
struct TwoSecondMovie : PMMovieTexture {
    TwoSecondMovie() {
        setTimebase(YKTimebase::timebaseWithPeriod(YKTimeValueMake(24, 1), YKTimeValueZero, YKTimeValueMake(24, 48)));
    }
};

QString localized(const std::string& key) {
    return QString::fromStdString(VLLocalizedString(key));
}

/// A new document's window on screen, as the program opens it, with two pictures added through its import and two
/// curves: a Bézier curve of three anchors, selected, and a polygon of two points. The undo history starts empty.
struct AssembledWindow : NewDocumentWindow {
    VLCurve* curve = nullptr;
    VLCurve* other = nullptr;
    int pictures = 0;

    AssembledWindow() : NewDocumentWindow("assembled-window") {
        addPicture();
        addPicture();
        const uint64_t bezier = addCurveThrough(true, {{0.2f, 0.2f}, {0.5f, 0.8f}, {0.8f, 0.2f}});
        curve = curveAt(bezier);
        other = curveAt(addCurveThrough(false, {{0.3f, 0.6f}, {0.6f, 0.6f}}));
        target->deselectAllCurves();
        target->selectCurveWithIndex(bezier);
        document.undoManager()->removeAllActions();
        QCoreApplication::processEvents(); // the inspector reads the document once per turn of the event loop
    }

    /// A picture of the same size as the first (no size question), through the window's import.
    void addPicture() {
        const std::string name = "picture" + std::to_string(++pictures) + ".ppm";
        shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / name, 40, 30, char(40 * pictures));
        controller->panesController().mediaImportController()->addImage();
        QCoreApplication::processEvents();
    }

    QMenu* menu(const char* titleKey) const {
        for (QAction* action : controller->window()->menuBar()->actions())
            if (action->menu() && action->text() == VLLocalizedText(titleKey))
                return action->menu();
        return nullptr;
    }
    /// The item of a menu as the user sees it: the menu is opened and closed again. Closing enables every item
    /// for the shortcuts, so the state shown while open is kept in the item's "shownEnabled".
    QAction* item(const char* menuKey, const char* itemKey) const {
        QMenu* owner = menu(menuKey);
        if (!owner)
            return nullptr;
        emit owner->aboutToShow();
        QAction* found = nullptr;
        for (QAction* action : owner->actions())
            if (action->text() == VLLocalizedText(itemKey) || action->text().startsWith(VLLocalizedText(itemKey) + " ")) {
                found = action;
                found->setProperty("shownEnabled", found->isEnabled());
            }
        emit owner->aboutToHide();
        return found;
    }
    static bool shownEnabled(QAction* action) { return action->property("shownEnabled").toBool(); }

    template <class T> T* child(const char* name) const { return controller->window()->findChild<T*>(name); }
    VLImageTableView* imageTable() const { return controller->panesController().imageTV(); }
    void selectImage(int row) {
        imageTable()->selectRow(row);
        QCoreApplication::processEvents();
    }
    std::string undoName() const { return document.undoManager()->undoActionName(); }
};

// ---- the menu bar ----

TEST(AssembledWindow, TheViewMenusPaneCommandsShowTheirStateAndChangeTheWindow) {
    AssembledWindow w;
    YKSplitView& editors = *w.controller->editorSplitView();
    const auto panes = w.controller->editorViews();
    auto collapsed = [&](std::initializer_list<int> subviews) {
        for (int i = 0; i < 3; ++i)
            if (editors.isSubviewCollapsed(i) != (std::find(subviews.begin(), subviews.end(), i) != subviews.end()))
                return false;
        return true;
    };
    struct Case {
        const char* itemKey;
        std::function<bool()> isOn;
    };
    const Case cases[] = {
        {"menu_toggle_editor", [&] { return collapsed({1, 2}); }},
        {"menu_toggle_preview", [&] { return collapsed({0, 1}); }},
        {"menu_hide_curves",
         [&] {
             return std::all_of(panes.begin(), panes.end(), [](VLOpenGLEditorView* p) { return p->pane().hideCurves; });
         }},
        {"menu_toggle_curves",
         [&] {
             auto* editor = w.controller->window()->findChild<QWidget*>("blendMotionWindow");
             return editor && editor->isVisible();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemKey);
        ASSERT_TRUE(collapsed({})) << "three panes before";
        QAction* toggle = w.item("menu_view", c.itemKey);
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(AssembledWindow::shownEnabled(toggle));
        EXPECT_TRUE(toggle->isCheckable());
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(c.isOn());

        toggle->trigger();
        EXPECT_TRUE(c.isOn());
        EXPECT_TRUE(w.item("menu_view", c.itemKey)->isChecked());
        toggle->trigger();
        EXPECT_FALSE(c.isOn());
        EXPECT_FALSE(w.item("menu_view", c.itemKey)->isChecked());
    }
    // The three panes are back in thirds.
    const QList<int> sizes = editors.sizes();
    EXPECT_NEAR(sizes[0], sizes[2], 3);
    EXPECT_FALSE(w.document.undoManager()->canUndo()) << "showing and hiding edit nothing";
}

TEST(AssembledWindow, TheRegionOfInterestSheetEditsTheSelectedImageFromTheMenuAndTheImageTable) {
    AssembledWindow w;
    VLPanesController& panes = w.controller->panesController();
    w.selectImage(1);
    const std::shared_ptr<PMTexture> second = w.target->textures()[1];
    const CGRect before = second->roi();
    const bool usedBefore = second->useRoi();

    // Each way in opens the sheet on the selected image.
    struct Way {
        const char* what;
        std::function<void()> open;
    };
    const Way ways[] = {
        {"Morph menu", [&] {
             QAction* item = w.item("menu_morph", "menu_roi");
             ASSERT_NE(item, nullptr);
             EXPECT_TRUE(AssembledWindow::shownEnabled(item));
             item->trigger();
         }},
        {"image table button", [&] {
             auto* button = w.child<QPushButton>("roiSheetShow");
             ASSERT_NE(button, nullptr);
             EXPECT_TRUE(button->isEnabled());
             button->click();
         }},
        {"image table context menu", [&] {
             auto* action = w.imageTable()->findChild<QAction*>("roiSheetShowAction");
             ASSERT_NE(action, nullptr);
             EXPECT_TRUE(w.imageTable()->actions().contains(action));
             EXPECT_TRUE(action->isEnabled());
             action->trigger();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        way.open();
        VLRoiController* sheet = panes.roiController();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), w.controller->window());
        EXPECT_EQ(sheet->texture(), second);
        sheet->roiView()->setRoi(QRectF(0.1, 0.2, 0.5, 0.4));
        sheet->cancel();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(second->roi().size.width, before.size.width) << "cancel leaves the image alone";
    }

    // Apply stores the region and its switch as one undo step.
    w.item("menu_morph", "menu_roi")->trigger();
    VLRoiController* sheet = panes.roiController();
    sheet->roiView()->setRoi(QRectF(0.1, 0.2, 0.5, 0.4));
    sheet->useRoiCheckBox()->setChecked(true);
    sheet->apply();
    EXPECT_TRUE(second->useRoi());
    EXPECT_DOUBLE_EQ(second->roi().origin.x, 0.1);
    EXPECT_DOUBLE_EQ(second->roi().size.height, 0.4);
    EXPECT_EQ(w.undoName(), VLLocalizedString("undo_roi"));
    w.document.undoManager()->undo();
    EXPECT_EQ(second->useRoi(), usedBefore);
    EXPECT_DOUBLE_EQ(second->roi().size.height, before.size.height);
    EXPECT_NE(w.target->textures()[0]->roi().size.height, 0.4) << "the other image is untouched";

    // The image the sheet edited last is replaced; with no image selected the sheet edits the target's first,
    // never the image the document no longer shows.
    w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / "replacement.ppm", 40, 30, 7);
    panes.mediaImportController()->replaceImage(1);
    ASSERT_NE(w.target->textures()[1], second);
    w.imageTable()->clearSelection();
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.imageTable()->selectedTextureIndex());
    QAction* item = w.item("menu_morph", "menu_roi");
    EXPECT_TRUE(AssembledWindow::shownEnabled(item));
    item->trigger();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->texture(), w.target->textures()[0]);
    sheet->roiView()->setRoi(QRectF(0.1, 0.2, 0.5, 0.4));
    sheet->useRoiCheckBox()->setChecked(true);
    sheet->apply();
    EXPECT_TRUE(w.target->textures()[0]->useRoi());
    EXPECT_EQ(second->useRoi(), usedBefore) << "the replaced image is not written to";
}

TEST(AssembledWindow, TheImageTableReplacesAndRemovesImagesAndKeepsTheLastOne) {
    AssembledWindow w;
    auto* replace = w.child<QPushButton>("replaceImage");
    auto* remove = w.child<QPushButton>("removeImage");
    ASSERT_NE(replace, nullptr);
    ASSERT_NE(remove, nullptr);
    QAction* replaceAction = w.imageTable()->findChild<QAction*>("replaceImageAction");
    QAction* removeAction = w.imageTable()->findChild<QAction*>("removeImageAction");
    ASSERT_NE(replaceAction, nullptr);
    ASSERT_NE(removeAction, nullptr);

    // Removing needs a selected image of two or more, replacing a selected image.
    struct State {
        const char* what;
        int selectedRow; // -1: none
        bool removable;
    };
    for (const State& state : {State{"nothing selected", -1, false}, State{"the second of two", 1, true}}) {
        SCOPED_TRACE(state.what);
        if (state.selectedRow >= 0)
            w.selectImage(state.selectedRow);
        EXPECT_EQ(remove->isEnabled(), state.removable);
        EXPECT_EQ(removeAction->isEnabled(), state.removable);
        EXPECT_EQ(replace->isEnabled(), state.selectedRow >= 0);
        EXPECT_EQ(replaceAction->isEnabled(), state.selectedRow >= 0);
        EXPECT_EQ(w.controller->windowActions.at("replaceImage:").isEnabled(), state.selectedRow >= 0);
    }

    // With no image selected, Replace… adds nothing, however it is reached.
    w.imageTable()->clearSelection();
    QCoreApplication::processEvents();
    w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / "not-added.ppm", 40, 30, 7);
    const std::string undoBefore = w.undoName();
    const int askedBefore = w.shell.prompts.mediaAsked;
    QTest::mouseClick(replace, Qt::LeftButton);
    replaceAction->trigger();
    w.controller->windowActions.at("replaceImage:").perform();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.target->textureCount(), 2u);
    EXPECT_EQ(w.shell.prompts.mediaAsked, askedBefore) << "no file is asked for";
    EXPECT_EQ(w.undoName(), undoBefore);

    // Replace: the selected image makes way for the chosen file; the other stays.
    w.selectImage(0);
    const auto first = w.target->textures()[0];
    const auto second = w.target->textures()[1];
    w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / "replacement.ppm", 40, 30, 7);
    replace->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.target->textureCount(), 2u);
    EXPECT_NE(w.target->textures()[0], first);
    EXPECT_EQ(w.target->textures()[1], second);

    // Remove the second image, without a question (Undo brings it back): the other stays. The one left cannot go,
    // whether selected or not.
    w.selectImage(1);
    const auto replacement = w.target->textures()[0];
    remove->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.shell.prompts.confirmations.empty());
    ASSERT_EQ(w.target->textureCount(), 1u);
    EXPECT_EQ(w.target->textures()[0], replacement);
    EXPECT_TRUE(w.target->hasRealTexture());
    w.selectImage(0);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(removeAction->isEnabled());
    remove->click();
    removeAction->trigger();
    w.controller->windowActions.at("removeTexture:").perform();
    EXPECT_EQ(w.target->textureCount(), 1u);
    EXPECT_FALSE(w.controller->windowActions.at("removeTexture:").isEnabled());
}

TEST(AssembledWindow, TheUserGuideIsTheInstalledPageAndAnAlertNamesItWhenNoBrowserStarts) {
    AssembledWindow w;
    std::vector<QUrl> opened;
    bool browserStarts = true;
    const auto opener = [&](const QUrl& url) {
        opened.push_back(url);
        return browserStarts;
    };
    w.shell.application.setUrlOpener(opener);
    QAction* guide = w.item("menu_help", "menu_user_guide");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(AssembledWindow::shownEnabled(guide));
    guide->trigger();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0].isLocalFile()) << opened[0].toString().toStdString();
    QFile page(opened[0].toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<title>Velora User Guide</title>"));
    EXPECT_EQ(localized("userguide_url"), "userguide_url") << "no placeholder address is left";
    ASSERT_EQ(w.shell.prompts.confirmations.size(), 1u) << "told first that the browser opens";
    EXPECT_EQ(w.shell.prompts.confirmations[0].first, VLLocalizedText("userguide_alert_title"));
    EXPECT_TRUE(w.shell.prompts.alerts().empty());

    // Nothing could show it: one message, the one that says where the guide is, and no question before it.
    w.shell.prompts.confirmations.clear();
    browserStarts = false;
    w.shell.application.setUrlOpener(opener, false);
    guide->trigger();
    EXPECT_TRUE(w.shell.prompts.confirmations.empty());
    ASSERT_EQ(w.shell.prompts.alerts().size(), 1u);
    ASSERT_EQ(w.shell.prompts.informations.size(), 1u);
    EXPECT_EQ(w.shell.prompts.informations[0].first, VLLocalizedText("userguide_not_opened_title"));
    EXPECT_TRUE(w.shell.prompts.informations[0].second.contains(opened[0].toLocalFile()));
}

TEST(AssembledWindow, TheApplicationKnowsTheLargestTextureOfTheWindowsPool) {
    AssembledWindow w;
    const int limit = w.document.hardwarePool().maxTextureSize();
    ASSERT_GT(limit, 2);
    EXPECT_EQ(w.shell.application.maxTextureSize(), limit - 2);
}

// ---- the blend and motion editor ----

TEST(AssembledWindow, TheBlendAndMotionEditorIsAToolWindowOfItsDocumentWindowEditingTheChosenLayersMotion) {
    AssembledWindow w;
    w.target->insertObjectInLayersAtIndex(VLLayer::layer(), 1);
    const std::shared_ptr<VLMorphTransition> transition = w.target->transitions().front();
    transition->updateMotionChannels();
    w.target->setSelectedTransition(transition.get());
    ASSERT_EQ(transition->motionChannels().size(), 2u);

    w.item("menu_view", "menu_toggle_curves")->trigger();
    auto* editor = w.controller->window()->findChild<QWidget*>("blendMotionWindow");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowType(), Qt::Tool);
    EXPECT_EQ(editor->parentWidget(), w.controller->window()) << "it stays above its own document window";
    EXPECT_EQ(editor->windowTitle(), VLLocalizedText("blend_motion_title"));
    auto* view = editor->findChild<YKChannelView*>();
    auto* mode = editor->findChild<QComboBox*>("mode");
    auto* layers = editor->findChild<QListWidget*>("layers");
    ASSERT_TRUE(view && mode && layers);
    EXPECT_EQ(view->primaryChannel(), transition->blendChannel());

    // The layer list names the target's layers; Motion edits the one chosen there.
    ASSERT_EQ(layers->count(), 2);
    EXPECT_EQ(layers->item(1)->text().toStdString(), w.target->layers()[1]->name());
    EXPECT_FALSE(layers->isEnabled()) << "layers matter in motion mode only";
    // Motion chosen with no layer chosen edits the first layer's motion, never the blend under the Motion title.
    ASSERT_TRUE(layers->selectedItems().isEmpty());
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    EXPECT_TRUE(layers->isEnabled());
    EXPECT_EQ(view->primaryChannel(), transition->motionChannels()[0]);
    EXPECT_TRUE(layers->item(0)->isSelected());
    // One layer at a time: a click with Ctrl, which adds rows to a list that takes several, chooses instead.
    QTest::mouseClick(layers->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      layers->visualItemRect(layers->item(1)).center());
    EXPECT_EQ(layers->selectedItems().size(), 1);
    EXPECT_EQ(view->primaryChannel(), transition->motionChannels()[1]);
    QTest::mouseClick(layers->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      layers->visualItemRect(layers->item(0)).center());
    EXPECT_EQ(view->primaryChannel(), transition->motionChannels()[0]);

    // Space typed in the editor plays the document, as in the document window.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    view->setFocus();
    ASSERT_FALSE(w.document.playing());
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(w.document.playing());
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(w.document.playing());
}

// ---- the stacks beside the timeline's rows ----

/// The item of `stack` in the header column, and its menu's entries as shown (opened, with or without Shift).
struct StackMenus {
    AssembledWindow& w;

    VLStackCollectionViewItem* itemOf(int64_t stack) const {
        for (VLStackCollectionViewItem* item : w.controller->stackCollectionView()->items())
            if (item->stack().get() == w.target->stackAtIndex(uint64_t(stack)))
                return item;
        return nullptr;
    }
    /// Opens the stack's menu (Shift held or not), finds the entry titled `titleKey` (in the submenu titled
    /// `submenuKey` when given, by the source stack's name), and answers it with the enabled state shown.
    QAction* entry(int64_t stack, const char* titleKey, bool shift, const char* submenuKey = nullptr,
                   bool* enabled = nullptr) const {
        VLStackCollectionViewItem* item = itemOf(stack);
        if (!item)
            return nullptr;
        VLStackMenu* menu = item->menu();
        emit menu->aboutToShow();
        QKeyEvent key(shift ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                      shift ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(menu, &key);
        QMenu* in = menu;
        QString title = localized(titleKey);
        if (submenuKey) {
            in = nullptr;
            for (QAction* action : menu->actions())
                if (action->menu() && action->text() == localized(submenuKey))
                    in = action->menu();
            if (!in)
                return nullptr;
        }
        for (QAction* action : in->actions())
            if (action->text() == title) {
                if (enabled)
                    *enabled = action->isEnabled();
                return action;
            }
        return nullptr;
    }
};

TEST(AssembledWindow, EveryStackHasItsMenuBesideItsTimelineRowRebuiltWithTheStacks) {
    AssembledWindow w;
    VLStackCollectionView* column = w.controller->stackCollectionView();
    ASSERT_NE(column, nullptr);
    auto* timeline = w.controller->timelineView()->findChild<VLTimeline*>();
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(column->isVisible());

    auto expectBesideRows = [&] {
        ASSERT_EQ(column->items().size(), w.target->stackCount());
        for (size_t i = 0; i < column->items().size(); ++i) {
            VLStackCollectionViewItem* item = column->items()[i];
            EXPECT_EQ(item->stack().get(), w.target->stackAtIndex(i));
            const QRect inTimeline(item->mapTo(timeline, QPoint(0, 0)), item->size());
            const QRect row = timeline->stackRect(int32_t(i), *w.target);
            EXPECT_EQ(inTimeline.top(), row.top()) << "item " << i;
            EXPECT_EQ(inTimeline.height(), row.height()) << "item " << i;
            EXPECT_TRUE(timeline->channelHeaderRect().contains(inTimeline)) << "item " << i;
            EXPECT_TRUE(item->pullDownButton()->isVisible());
            EXPECT_EQ(item->pullDownButton()->menu(), item->menu());
        }
    };
    expectBesideRows();
    EXPECT_TRUE(column->items().back()->stack()->isWarp());

    // A third picture adds a row: a new item, and every menu lists the new stack.
    w.addPicture();
    ASSERT_EQ(w.target->stackCount(), 4u);
    expectBesideRows();
    StackMenus menus{w};
    EXPECT_NE(menus.entry(0, w.target->stackAtIndex(2)->name().c_str(), false, "stack_menu_copyfrom"), nullptr);

    // Another target shows its own stacks; selecting the first again brings its items back.
    w.document.addMorphTarget();
    VLMorphTarget* second = w.document.selectedMorphTarget();
    ASSERT_NE(second, w.target);
    ASSERT_EQ(column->items().size(), second->stackCount());
    EXPECT_EQ(column->items().front()->stack().get(), second->stackAtIndex(0));
    w.document.selectMorphTarget(w.target);
    expectBesideRows();
}

TEST(AssembledWindow, TheStackMenusActOnTheSelectedCurvesOrWithShiftOnAll) {
    AssembledWindow w;
    StackMenus menus{w};
    NSUndoManager& undo = *w.document.undoManager();
    const _YKTimeValue now = w.document.editingTime();
    w.document.setTimeSelectionStart(now);
    w.document.setTimeSelectionStop(seconds(1));
    const int64_t warp = int64_t(w.target->stackCount() - 1);
    const size_t warpTransitions = w.target->warpTransitions().size();
    // Keys are made frame by frame on an animated stack; a still picture's stack has one time only.
    w.target->warpStack()->setAnimated(true);
    // The first anchor sits elsewhere on the first image than on the second, and off the morph on the warp.
    const float moved[2] = {0.1f, 0.9f};
    const std::array<float, 2> offMorph{0.95f, 0.05f};
    w.curve->pointAtIndex(1)->setCoords(moved, 0);
    w.curve->pointAtIndex(1)->setCoords(offMorph.data(), warp);
    undo.removeAllActions();
    auto warpKeys = [&] { return w.curve->keyframeTimesOfStack(uint64_t(warp)).size(); };
    ASSERT_EQ(warpKeys(), 1u);
    auto anchorOn = [&](int64_t stack) {
        float at[2];
        w.curve->pointAtIndex(1)->getCoords(at, stack);
        return std::array<float, 2>{at[0], at[1]};
    };

    struct Case {
        const char* what;
        int64_t stack;
        const char* titleKey;
        bool shift;
        const char* submenuKey; // the entry is a source stack in this submenu
        std::function<bool()> done;
    };
    const std::string firstImage = w.target->stackAtIndex(0)->name();
    const Case cases[] = {
        {"deactivate the selected curve", 1, "stack_menu_deactivate", false, nullptr,
         [&] { return !w.curve->isActiveAtTime(now, 1) && w.other->isActiveAtTime(now, 1); }},
        {"activate it again", 1, "stack_menu_activate", false, nullptr, [&] { return w.curve->isActiveAtTime(now, 1); }},
        {"deactivate all curves", 1, "stack_menu_deactivate_all", true, nullptr,
         [&] { return !w.curve->isActiveAtTime(now, 1) && !w.other->isActiveAtTime(now, 1); }},
        {"activate all curves", 1, "stack_menu_activate_all", true, nullptr,
         [&] { return w.curve->isActiveAtTime(now, 1) && w.other->isActiveAtTime(now, 1); }},
        {"fix the selected curve", 0, "stack_menu_setfixed", false, nullptr,
         [&] { return w.curve->isReferenceAtTime(now, 0) && !w.other->isReferenceAtTime(now, 0); }},
        {"let it float", 0, "stack_menu_setfloat", false, nullptr, [&] { return !w.curve->isReferenceAtTime(now, 0); }},
        {"create keyframes, one a frame", warp, "stack_menu_createkeys", false, nullptr,
         [&] { return warpKeys() == 24; }},
        {"delete them but the first", warp, "stack_menu_deletekeys", false, nullptr, [&] { return warpKeys() == 1; }},
        {"copy keyframes from the first image", 1, firstImage.c_str(), false, "stack_menu_copyfrom",
         [&] { return anchorOn(1) == anchorOn(0); }},
        {"warp keys from the morph", warp, "stack_menu_set_warp_from_morph", false, nullptr,
         [&] { return anchorOn(warp) != offMorph; }},
        {"add a warp transition", warp, "stack_menu_add_warp_transition", false, nullptr,
         [&] { return w.target->warpTransitions().size() == warpTransitions + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool enabled = false;
        QAction* action = menus.entry(c.stack, c.titleKey, c.shift, c.submenuKey, &enabled);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(enabled);
        EXPECT_FALSE(c.done());
        action->trigger();

        EXPECT_TRUE(c.done());
        // One undo step, named as the menu named the choice; undo takes it back.
        EXPECT_EQ(QString::fromStdString(w.undoName()), c.submenuKey ? localized(c.submenuKey) : localized(c.titleKey));
        undo.undo();
        EXPECT_FALSE(c.done());
        undo.redo();
        EXPECT_TRUE(c.done());
    }

    // Removing a warp transition applies while one is selected; undo brings it back.
    bool enabled = true;
    ASSERT_NE(menus.entry(warp, "stack_menu_remove_warp_transition", false, nullptr, &enabled), nullptr);
    EXPECT_FALSE(enabled) << "no warp transition selected";
    w.target->setSelectedTransition(w.target->warpTransitions().back().get());
    menus.entry(warp, "stack_menu_remove_warp_transition", false, nullptr, &enabled)->trigger();
    EXPECT_TRUE(enabled);
    EXPECT_EQ(w.target->warpTransitions().size(), warpTransitions);
    undo.undo();
    EXPECT_EQ(w.target->warpTransitions().size(), warpTransitions + 1);

    // With no curve selected the curve entries wait for Shift, which puts all curves in reach.
    w.target->deselectAllCurves();
    menus.entry(0, "stack_menu_createkeys", false, nullptr, &enabled);
    EXPECT_FALSE(enabled);
    menus.entry(0, "stack_menu_createkeys_all", true, nullptr, &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_NE(menus.entry(0, "stack_menu_copyfrom", false), nullptr) << "the submenus stay in reach";
}

TEST(AssembledWindow, AMovieStackOffersTrackingThatChangesNothing) {
    AssembledWindow w;
    w.target->replaceTextureAtIndex(0, std::make_shared<TwoSecondMovie>());
    StackMenus menus{w};
    ASSERT_NE(menus.itemOf(0), nullptr);
    ASSERT_TRUE(menus.itemOf(0)->stack()->isMovie());
    EXPECT_EQ(menus.itemOf(1)->menu()->actions().size() + 3, menus.itemOf(0)->menu()->actions().size())
        << "only the movie's menu has the two track entries and their separator";
    w.document.undoManager()->removeAllActions();
    for (const auto& [key, shift] : {std::pair{"stack_menu_track_next", false}, {"stack_menu_track_previous", false},
                                     {"stack_menu_track_next_all", true}, {"stack_menu_track_previous_all", true}}) {
        SCOPED_TRACE(key);
        bool enabled = false;
        QAction* action = menus.entry(0, key, shift, nullptr, &enabled);
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(enabled) << "an entry that does nothing looks unavailable";
        action->trigger();
        EXPECT_FALSE(w.document.undoManager()->canUndo());
    }
}

TEST(AssembledWindow, MorphCommandsThatWouldChangeNothingAreShownDisabledAndAddNoStep) {
    struct Case {
        const char* what;
        const char* itemKey;
        std::function<void(AssembledWindow&)> setUp;
        bool applies;                  ///< else shown disabled, and chosen all the same it changes nothing
        const char* stepKey = nullptr; ///< the step's name, when it applies
    };
    const auto noCurveSelected = [](AssembledWindow& w) { w.target->deselectAllCurves(); };
    const auto samePictureInBothPanes = [](AssembledWindow& w) { w.target->setChannelForEditor(0, 1); };
    const auto keep = [](AssembledWindow&) {};
    const Case cases[] = {
        {"copy to the right, no curve selected", "menu_copy_curves_right", noCurveSelected, false},
        {"copy to the left, no curve selected", "menu_copy_curves_left", noCurveSelected, false},
        {"copy, both panes on one picture", "menu_copy_curves_right", samePictureInBothPanes, false},
        {"copy to the right, a curve selected", "menu_copy_curves_right", keep, true, "undo_copy_curves_right"},
        {"copy to the left, a curve selected", "menu_copy_curves_left", keep, true, "undo_copy_curves_left"},
        {"automatic handles, no curve selected", "menu_recompute_auto_bezier", noCurveSelected, false},
        {"automatic handles, a curve selected", "menu_recompute_auto_bezier", keep, true,
         "undo_recompute_auto_bezier"},
        {"set a keyframe, no curve selected", "menu_set_keyframe", noCurveSelected, false},
        {"set a keyframe, a curve selected", "menu_set_keyframe",
         [](AssembledWindow& w) {
             // Where the curve holds no key yet: the animated warp stack, shown in the middle pane, at 1 s.
             w.target->warpStack()->setAnimated(true);
             w.target->setChannelForEditor(VLWarpChannel, 1);
             w.document.setEditingTime(YKTimeValueMake(600, 600));
         },
         true, "undo_set_keyframe"},
        {"unset a keyframe, no curve selected", "menu_unset_keyframe", noCurveSelected, false},
        {"unset a picture's only keyframe", "menu_unset_keyframe", keep, false},
        {"reverse the order of one picture", "menu_reverse_image_order",
         [](AssembledWindow& w) { w.target->removeLastTexture(); }, false},
        {"reverse the order of two pictures", "menu_reverse_image_order", keep, true, "undo_reverse_images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssembledWindow w;
        // The first image's anchors sit elsewhere on the second, so a copy between them changes something.
        const float moved[2] = {0.3f, 0.3f};
        w.curve->pointAtIndex(1)->setCoords(moved, 1);
        c.setUp(w);
        NSUndoManager& undo = *w.document.undoManager();
        undo.removeAllActions();
        w.document.updateChangeCountCleared();

        QAction* item = w.item("menu_morph", c.itemKey);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(AssembledWindow::shownEnabled(item), c.applies);
        item->trigger(); // as a shortcut would, with the menu closed
        if (c.applies) {
            EXPECT_TRUE(undo.canUndo());
            EXPECT_EQ(w.undoName(), VLLocalizedString(c.stepKey));
        } else {
            EXPECT_FALSE(undo.canUndo()) << "no step";
            EXPECT_FALSE(w.document.isDocumentEdited()) << "nothing changed";
        }
    }
}

TEST(AssembledWindow, TheStackMenusCopyAndSetEntriesWaitForACurve) {
    AssembledWindow w;
    StackMenus menus{w};
    const std::string secondImage = w.target->stackAtIndex(1)->name();
    auto shown = [&](const char* submenuKey, bool shift) {
        bool submenu = false, entry = false;
        QAction* found = menus.entry(0, secondImage.c_str(), shift, submenuKey, &entry);
        EXPECT_NE(found, nullptr);
        for (QAction* action : menus.itemOf(0)->menu()->actions())
            if (action->menu() && action->text() == localized(submenuKey))
                submenu = action->isEnabled();
        return std::pair{submenu, entry};
    };
    for (const char* submenuKey : {"stack_menu_copyfrom", "stack_menu_setfrom"}) {
        SCOPED_TRACE(submenuKey);
        w.target->deselectAllCurves();
        EXPECT_EQ(shown(submenuKey, false), (std::pair{false, false})) << "no curve selected: nothing to copy or set";
        EXPECT_EQ(shown(submenuKey, true), (std::pair{true, true})) << "Shift reaches all curves";
        // Chosen all the same, the entry changes nothing and adds no step.
        menus.entry(0, secondImage.c_str(), false, submenuKey)->trigger();
        EXPECT_FALSE(w.document.undoManager()->canUndo());

        w.target->selectCurveWithIndex(0);
        EXPECT_EQ(shown(submenuKey, false), (std::pair{true, true}));
    }
}

// ---- the Delete key ----

TEST(AssembledWindow, DeleteWithOnePointSelectedRemovesThatPointOnlyAsOneUndoStep) {
    AssembledWindow w;
    VLOpenGLEditorView* pane = w.controller->editorViews()[0];
    auto* timeline = w.controller->timelineView()->findChild<VLTimeline*>();
    ASSERT_NE(timeline, nullptr);
    w.controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.controller->window()));
    struct Case {
        const char* what;
        Qt::Key key;
        bool focusInPane; // else the focus is on the timeline and the pointer over the pane
    };
    const Case cases[] = {{"Delete, focus in the pane", Qt::Key_Delete, true},
                          {"Backspace, focus in the pane", Qt::Key_Backspace, true},
                          {"Delete, pointer over the pane", Qt::Key_Delete, false},
                          {"Backspace, pointer over the pane", Qt::Key_Backspace, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t points = w.curve->pointCount();
        ASSERT_EQ(points, 9u);
        w.target->selectPointAtIndex(4); // the middle anchor
        ASSERT_EQ(w.target->indexOfSelectedPoint(), 4);
        QWidget* focus = c.focusInPane ? static_cast<QWidget*>(pane) : timeline;
        focus->setFocus();
        QCursor::setPos(c.focusInPane ? QPoint(0, 0) : pane->mapToGlobal(pane->rect().center()));
        QCoreApplication::processEvents();
        QTest::keyClick(focus, c.key);

        EXPECT_EQ(w.target->curveCount(), 2u) << "the curve stays";
        EXPECT_EQ(w.curve->pointCount(), points - 3) << "one anchor with its two handles goes";
        EXPECT_EQ(w.other->pointCount(), 6u);
        EXPECT_EQ(w.undoName(), VLLocalizedString("remove_point"));
        QAction* undo = w.item("menu_edit", "menu_undo");
        ASSERT_NE(undo, nullptr);
        undo->trigger();
        EXPECT_EQ(w.curve->pointCount(), points);
        EXPECT_FALSE(w.document.undoManager()->canUndo()) << "one step";
    }

    // With no point selected the key takes the selected curves, the Edit menu's Delete likewise.
    pane->setFocus();
    w.target->selectPointAtIndex(-1);
    QTest::keyClick(pane, Qt::Key_Delete);
    EXPECT_EQ(w.target->curveCount(), 1u);
    EXPECT_EQ(w.target->curveAtIndex(0).get(), w.other);
}

TEST(AssembledWindow, DeletingACurvesLastPointRemovesTheCurveInTheSameStep) {
    AssembledWindow w;
    VLOpenGLEditorView* pane = w.controller->editorViews()[0];
    w.controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.controller->window()));
    pane->setFocus();
    const std::shared_ptr<VLCurve> curve = w.target->curveAtIndex(0);
    const auto points = curve->points();
    ASSERT_EQ(points.size(), 9u);

    // The Delete key on the selected anchor, three times: one vertex each, and the curve with the last.
    for (int vertex = 0; vertex < 3; ++vertex) {
        w.target->selectCurveAtIndex(0);
        w.target->selectPointAtIndex(1);
        QTest::keyClick(pane, Qt::Key_Delete);
    }
    ASSERT_EQ(w.target->curveCount(), 1u) << "no empty curve is left";
    EXPECT_EQ(w.target->curveAtIndex(0).get(), w.other);
    EXPECT_TRUE(w.target->selectedCurveIndices().empty()) << "nothing stays selected";
    EXPECT_EQ(w.undoName(), VLLocalizedString("remove_point"));
    pane->renderWithPicking(false); // draws with the curve gone

    QAction* undo = w.item("menu_edit", "menu_undo");
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    ASSERT_EQ(w.target->curveCount(), 2u) << "one undo brings the curve back with its last vertex";
    EXPECT_EQ(w.target->curveAtIndex(0), curve);
    EXPECT_EQ(curve->pointCount(), 3u);
    undo->trigger();
    undo->trigger();
    EXPECT_EQ(curve->points(), points);
    EXPECT_FALSE(w.document.undoManager()->canUndo());
}

} // namespace

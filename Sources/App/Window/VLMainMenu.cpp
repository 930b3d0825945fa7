#include "VLMainMenu.h"

#include "NSUndoManager.h"
#include "PMEngineTuning.h"
#include "VLApplication.h"
#include "VLApplicationController.h"
#include "VLDocument.h"
#include "VLDocumentController.h"
#include "VLDocumentWindowController.h"
#include "VLInterfaceText.h"
#include "VLMenuAccessLetters.h"
#include "VLStartupWindow.h"
#include "VLUndoGroup.h"
#include "VLWindowBusy.h"
#include "YKAboutPanelController.h"
#include "YKInterfaceExtensions.h"
#include "YKWindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <QScopeGuard>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Runs `perform`, the command `title` of `window` (nullptr for a command of the application). A command that
/// shows a dialog goes on until its dialog ended; chosen again meanwhile (a double click on its item, its shortcut
/// in another window), it does not start a second time inside its own dialog: the dialog on top comes forward
/// instead. While a command of a window runs, the window counts as busy (VLWindowWork): its questions and the
/// work that follows them hold it, so quitting waits for the command to end before closing it.
void runCommandOnce(QWidget* window, const QString& title, const std::function<void()>& perform) {
    static std::set<std::pair<const QWidget*, QString>> running;
    const auto command = std::make_pair(static_cast<const QWidget*>(window), title);
    if (!running.insert(command).second) {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->raise();
            dialog->activateWindow();
        }
        return;
    }
    const auto ended = qScopeGuard([&] { running.erase(command); });
    std::optional<VLWindowWork> work;
    if (window)
        work.emplace(window);
    perform();
}

/// One menu and the rules that bring its items up to date when it opens. While it is closed every item stays
/// enabled, so that a shortcut never meets a state computed for an earlier opening; each command checks for
/// itself whether it applies.
class MenuBuilder {
public:
    /// A menu of `window`'s menu bar; its commands belong to the window unless added as the application's.
    MenuBuilder(QMenuBar* bar, const QString& title, VLDocumentWindowController& window)
        : menu_(bar->addMenu(title)), window_(window.window()) {
        QObject::connect(menu_, &QMenu::aboutToShow, menu_, [rules = rules_] {
            for (const auto& rule : *rules)
                rule();
        });
        QObject::connect(menu_, &QMenu::aboutToHide, menu_, [menu = menu_] {
            for (QAction* action : menu->actions())
                action->setEnabled(true);
        });
    }

    QMenu* menu() const { return menu_; }

    /// A command of the window.
    QAction* add(const QString& title, std::function<void()> perform, QKeySequence keys = {},
                 std::function<bool()> enabled = {}) {
        return addCommand(window_, title, std::move(perform), keys, std::move(enabled));
    }
    QAction* add(const QString& title, std::function<void()> perform, QKeySequence::StandardKey keys,
                 std::function<bool()> enabled = {}) {
        return add(title, std::move(perform), QKeySequence(keys), std::move(enabled));
    }
    /// A command of the application, the same in every window's menu: while it runs (its dialog up), choosing it
    /// in any window does not start it again.
    QAction* addForApplication(const QString& title, std::function<void()> perform, QKeySequence keys = {}) {
        return addCommand(nullptr, title, std::move(perform), keys, {});
    }
    QAction* addForApplication(const QString& title, std::function<void()> perform, QKeySequence::StandardKey keys) {
        return addForApplication(title, std::move(perform), QKeySequence(keys));
    }

    /// A command of the window, found by name in its controller's `windowActions` when triggered.
    QAction* addWindowCommand(VLDocumentWindowController& window, const QString& title, const std::string& name,
                              QKeySequence keys = {}) {
        QPointer<VLDocumentWindowController> owner(&window);
        auto find = [owner, name]() -> const VLWindowAction* {
            if (!owner)
                return nullptr;
            auto found = owner->windowActions.find(name);
            return found == owner->windowActions.end() || !found->second.perform ? nullptr : &found->second;
        };
        QAction* action = add(title, [find] {
            if (const VLWindowAction* command = find(); command && (!command->isEnabled || command->isEnabled()))
                command->perform();
        }, keys);
        rules_->push_back([action, find] {
            const VLWindowAction* command = find();
            action->setEnabled(command && (!command->isEnabled || command->isEnabled()));
            action->setCheckable(command && command->isChecked);
            if (command && command->isChecked)
                action->setChecked(command->isChecked());
        });
        return action;
    }

    void onShow(std::function<void()> rule) { rules_->push_back(std::move(rule)); }
    void separator() { menu_->addSeparator(); }

private:
    QAction* addCommand(QWidget* window, const QString& title, std::function<void()> perform, QKeySequence keys,
                        std::function<bool()> enabled) {
        QAction* action = menu_->addAction(title);
        if (!keys.isEmpty())
            action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, menu_, [window, title, perform = std::move(perform)] {
            runCommandOnce(window, title, perform);
        });
        if (enabled)
            rules_->push_back([action, enabled = std::move(enabled)] { action->setEnabled(enabled()); });
        return action;
    }

    QMenu* menu_;
    QWidget* window_;
    std::shared_ptr<std::vector<std::function<void()>>> rules_ = std::make_shared<std::vector<std::function<void()>>>();
};

/// The desktop's keys for Save As, or Ctrl+Shift+S where it gives none (as on a desktop without a theme of keys).
QKeySequence saveAsKeys() {
    const QKeySequence desktop(QKeySequence::SaveAs);
    return desktop.isEmpty() ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) : desktop;
}

QString undoTitle(const char* key, const std::string& actionName) {
    return actionName.empty() ? VLLocalizedText(key)
                              : VLLocalizedText(key) + QStringLiteral(" ") +
                                    VLMenuTitleOf(QString::fromStdString(actionName));
}

void buildFileMenu(QMenuBar* bar, VLDocumentWindowController& window, VLDocumentController& documents,
                   VLApplicationController& application) {
    MenuBuilder file(bar, VLLocalizedText("menu_file"), window);
    VLDocumentWindowController* self = &window;
    file.addForApplication(VLLocalizedText("menu_new"), [&documents] { documents.newDocument(); }, QKeySequence::New);
    file.addForApplication(VLLocalizedText("menu_open"), [&documents] { documents.openDocument(); },
                           QKeySequence::Open);
    QMenu* recent = file.menu()->addMenu(VLLocalizedText("menu_open_recent"));
    QObject::connect(recent, &QMenu::aboutToShow, recent, [recent, &documents] {
        recent->clear();
        const std::vector<std::filesystem::path> paths = documents.recentDocuments();
        const std::vector<QString> titles = VLDocumentController::recentDocumentTitles(paths);
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::filesystem::path path = paths[i];
            QAction* item = recent->addAction(VLMenuTitleOf(titles[i]));
            item->setToolTip(QFile::decodeName(path.c_str()));
            QObject::connect(item, &QAction::triggered, recent, [&documents, path] { documents.openDocumentAtPath(path); });
        }
        recent->addSeparator();
        recent->addAction(VLLocalizedText("menu_clear_recent"), recent, [&documents] { documents.clearRecentDocuments(); });
        VLGiveAccessLetters(*recent);
    });
    file.separator();
    file.add(VLLocalizedText("menu_close"), [&documents, self] { documents.closeDocument(self); }, QKeySequence::Close);
    file.add(VLLocalizedText("menu_save"), [&documents, self] { documents.saveDocument(self); }, QKeySequence::Save);
    file.add(VLLocalizedText("menu_save_as"), [&documents, self] { documents.saveDocumentAs(self); }, saveAsKeys());
    file.add(VLLocalizedText("menu_revert"), [&documents, self] { documents.revertDocument(self); }, QKeySequence(),
             [&documents, self] { return documents.fileURL(self).has_value() && self->document()->isDocumentEdited(); });
    file.separator();
    file.addWindowCommand(window, VLLocalizedText("menu_add_image"), "addImage:",
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    file.addForApplication(VLLocalizedText("menu_camera_capture"),
                           [&application] { application.showCameraCaptureWindow(); });
    file.addForApplication(VLLocalizedText("menu_media_browser"), [&application] { application.showMediaBrowser(); });
    file.addForApplication(VLLocalizedText("menu_choose_render_folder"),
                           [&application] { application.chooseRenderPath(); });
    file.addWindowCommand(window, VLLocalizedText("menu_render"), "render:", QKeySequence(Qt::CTRL | Qt::Key_R));
    file.addWindowCommand(window, VLLocalizedText("menu_compute_preview"), "computePreview:");
    file.addWindowCommand(window, VLLocalizedText("menu_show_still"), "showRenderedImage:");
    file.addWindowCommand(window, VLLocalizedText("menu_print"), "print:", QKeySequence::Print);
    file.separator();
    // Closing the last document ends the program (VLConnectApplicationShell).
    QAction* quit =
        file.addForApplication(VLApplication::quitMenuTitle(), [&documents] { documents.quit(); }, QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
}

void buildEditMenu(QMenuBar* bar, VLDocumentWindowController& window, VLApplicationController& application) {
    MenuBuilder edit(bar, VLLocalizedText("menu_edit"), window);
    VLDocumentWindowController* self = &window;
    QAction* undo = edit.add(VLLocalizedText("menu_undo"), [self] {
        NSUndoManager* manager = self->document()->undoManager();
        if (manager->canUndo()) {
            manager->undo();
            self->document()->didChangeDisplay();
        }
    }, QKeySequence::Undo, [self] { return self->document()->undoManager()->canUndo(); });
    QAction* redo = edit.add(VLLocalizedText("menu_redo"), [self] {
        NSUndoManager* manager = self->document()->undoManager();
        if (manager->canRedo()) {
            manager->redo();
            self->document()->didChangeDisplay();
        }
    }, QKeySequence::Redo, [self] { return self->document()->undoManager()->canRedo(); });
    edit.onShow([self, undo, redo] {
        NSUndoManager* manager = self->document()->undoManager();
        undo->setText(undoTitle("menu_undo", manager->canUndo() ? manager->undoActionName() : std::string()));
        redo->setText(undoTitle("menu_redo", manager->canRedo() ? manager->redoActionName() : std::string()));
    });
    edit.separator();
    edit.addWindowCommand(window, VLLocalizedText("menu_cut"), "cut:", QKeySequence::Cut);
    edit.addWindowCommand(window, VLLocalizedText("menu_copy"), "copy:", QKeySequence::Copy);
    edit.addWindowCommand(window, VLLocalizedText("menu_paste"), "paste:", QKeySequence::Paste);
    QAction* deleteItem = edit.addWindowCommand(window, VLLocalizedText("menu_delete"), "delete:", QKeySequence::Delete);
    // Backspace deletes too, as it does in an editor pane (which takes both keys itself while it has the focus).
    deleteItem->setShortcuts(QKeySequence::keyBindings(QKeySequence::Delete) << QKeySequence(Qt::Key_Backspace));
    edit.addWindowCommand(window, VLLocalizedText("menu_select_all"), "selectAll:", QKeySequence::SelectAll);
    // The windows the document window owns (the blend and motion editor, the channel editor panel) take its
    // actions' keys as their own: Undo, Copy and Paste answer there too, on what has the focus there.
    window.window()->addActions(edit.menu()->actions());
    edit.separator();
    QAction* preferences = edit.addForApplication(VLLocalizedText("menu_preferences"),
                                                  [&application] { application.showPreferences(); },
                                                  QKeySequence::Preferences);
    preferences->setMenuRole(QAction::PreferencesRole);
}

void buildViewMenu(QMenuBar* bar, VLDocumentWindowController& window) {
    MenuBuilder view(bar, VLLocalizedText("menu_view"), window);
    view.addWindowCommand(window, VLLocalizedText("menu_toggle_timeline"), "toggleTimeline:");
    view.addWindowCommand(window, VLLocalizedText("menu_toggle_inspector"), "toggleInspector:");
    view.addWindowCommand(window, VLLocalizedText("menu_toggle_editor"), "toggleEditor:");
    view.addWindowCommand(window, VLLocalizedText("menu_toggle_preview"), "togglePreview:");
    view.addWindowCommand(window, VLLocalizedText("menu_hide_curves"), "changeHideCurves:");
    view.addWindowCommand(window, VLLocalizedText("menu_maximize_image_pane"), "maximizeImagePane:");
    view.addWindowCommand(window, VLLocalizedText("menu_toggle_curves"), "toggleCurves:");
    view.separator();
    view.addWindowCommand(window, VLLocalizedText("menu_enter_fullscreen"), "enterFullscreen:", QKeySequence::FullScreen);
}

void buildMorphMenu(QMenuBar* bar, VLDocumentWindowController& window) {
    MenuBuilder morph(bar, VLLocalizedText("menu_morph"), window);
    VLDocumentWindowController* self = &window;
    // Each command is one undo step, named as the menu names it.
    morph.add(VLLocalizedText("menu_add_target"), [self] {
        VLUndoGroup step(self->document()->undoManager());
        step.setActionName(VLLocalizedString("undo_add_target"));
        self->document()->addMorphTarget();
    });
    morph.add(VLLocalizedText("menu_remove_target"), [self] {
        if (!self->document()->canRemoveMorphTarget())
            return;
        VLUndoGroup step(self->document()->undoManager());
        step.setActionName(VLLocalizedString("undo_remove_target"));
        self->document()->removeMorphTarget();
    }, QKeySequence(), [self] { return self->document()->canRemoveMorphTarget(); });
    morph.separator();
    morph.addWindowCommand(window, VLLocalizedText("menu_add_frame"), "addFrame:");
    morph.addWindowCommand(window, VLLocalizedText("menu_detect_face"), "detectFace:");
    morph.addWindowCommand(window, VLLocalizedText("menu_reverse_image_order"), "reverseImageOrder:");
    morph.addWindowCommand(window, VLLocalizedText("menu_copy_curves_right"), "copyCurvesRight:");
    morph.addWindowCommand(window, VLLocalizedText("menu_copy_curves_left"), "copyCurvesLeft:");
    morph.addWindowCommand(window, VLLocalizedText("menu_recompute_auto_bezier"), "recomputeAutoBezier:");
    morph.addWindowCommand(window, VLLocalizedText("menu_set_keyframe"), "setKeyframe:");
    morph.addWindowCommand(window, VLLocalizedText("menu_unset_keyframe"), "unsetKeyframe:");
    morph.separator();
    morph.addWindowCommand(window, VLLocalizedText("menu_roi"), "roiSheetShow:");
    morph.separator();
    // Space itself belongs to the window's transport keys: the same shortcut on two actions of one window would
    // make Qt run neither.
    morph.add(VLLocalizedText("menu_play"), [self] { self->document()->play(); });
}

void buildHelpMenu(QMenuBar* bar, VLDocumentWindowController& window, VLApplicationController& application) {
    MenuBuilder help(bar, VLLocalizedText("menu_help"), window);
    help.addForApplication(VLLocalizedText("menu_help_contents"), [&application] { application.showHelp(); },
                           QKeySequence::HelpContents);
    help.addForApplication(VLLocalizedText("menu_user_guide"), [&application] { application.getUserGuide(); });
    const auto titles = application.exampleTitles();
    if (!titles.empty()) {
        QMenu* examples = help.menu()->addMenu(VLLocalizedText("example_menu_title"));
        for (const QString& title : titles)
            examples->addAction(VLMenuTitleOf(title), examples, [&application, title] { application.openExample(title); });
        VLGiveAccessLetters(*examples);
    }
    help.addForApplication(VLLocalizedText("menu_check_updates"), [&application] { application.checkForUpdates(); });
    help.separator();
    QAction* wireframe = help.addForApplication(VLLocalizedText("menu_show_mesh_wireframe"), [] {});
    wireframe->setCheckable(true);
    QObject::connect(wireframe, &QAction::toggled, wireframe, [&application](bool on) {
        application.debugAction(0, on ? Qt::Checked : Qt::Unchecked);
    });
    help.onShow([wireframe] { wireframe->setChecked(VLShowsMeshWireframe != 0); });
    help.separator();
    // The credits on the about panel send the reader here for the free software the program is built with.
    help.addForApplication(VLLocalizedText("menu_acknowledgments"), [] { yk_showAcknowledgments(); });
    QAction* about = help.addForApplication(VLApplication::aboutMenuTitle(), [] {
        // One panel for the life of the program, as the about panel keeps itself between showings.
        static YKAboutPanelController* panel = new YKAboutPanelController;
        panel->showWindow();
    });
    about->setMenuRole(QAction::AboutRole);
}

} // namespace

QMenuBar* VLInstallMainMenu(VLDocumentWindowController& window, VLDocumentController& documents,
                            VLApplicationController& application) {
    QMenuBar* bar = window.window()->menuBar();
    bar->clear();
    buildFileMenu(bar, window, documents, application);
    buildEditMenu(bar, window, application);
    buildViewMenu(bar, window);
    buildMorphMenu(bar, window);
    buildHelpMenu(bar, window, application);
    return bar;
}

void VLConnectApplicationShell(VLApplicationController& application, VLDocumentController& documents) {
    application.setDocumentController(&documents);
    // However large a window was made, it opens where the user can reach all of it.
    YKKeepWindowsInsideScreens(&documents);
    QObject::connect(&documents, &VLDocumentController::documentOpened, &documents,
                     [&application, &documents](VLDocumentWindowController* controller) {
                         VLInstallMainMenu(*controller, documents, application);
                         // A document that arrives while the startup window is up (handed over by another start)
                         // ends it, as one chosen in it does: the startup window would block the document's.
                         if (VLStartupWindow* startup = application.startupWindow())
                             startup->hide();
                     });
    QObject::connect(&documents, &VLDocumentController::lastDocumentClosed, &documents, [] { QApplication::quit(); });
}
